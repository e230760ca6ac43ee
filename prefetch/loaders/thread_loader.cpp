#include "prefetch/loaders/thread_loader.h"

#include "platform/base/clock.h"
#include "prefetch/loaders/loader_temp_file.h"

#include <cerrno>
#include <unistd.h>

CThreadLoader::CThreadLoader() {
    tempPath = CLoaderTempFile::PickName();
    thread.SetCancelHook([this] { OnForceEnd(); });
    created = thread.Create([this, shared = sync] { return ThreadProc(*shared); },
                            platform::Thread::Start::Suspended);
}

CThreadLoader::~CThreadLoader() {
    StopWorker();
}

void CThreadLoader::StopWorker() {
    if (!created)
        return;
    {
        std::lock_guard<std::mutex> lock(sync->mutex);
        control = EndThread;
        sync->pending = true;
    }
    sync->wake.notify_all();
    // A thread never resumed never runs its body: the thread object releases it.
    if (!resumed)
        return;
    CancelTransfer();
    std::unique_lock<std::mutex> lock(sync->mutex);
    sync->wake.wait(lock, [this] { return sync->returned; });
}

void CThreadLoader::WakeWorker() {
    {
        std::lock_guard<std::mutex> lock(sync->mutex);
        sync->pending = true;
    }
    sync->wake.notify_all();
    if (!resumed) {
        resumed = true;
        thread.Resume();
    }
}

void CThreadLoader::Abort(bool timeoutMark) {
    {
        // Under the lock FinishJob takes: the job is either still running (the loader
        // becomes Stopping, and Finished when the worker ends it) or already Finished, and
        // left so.
        std::lock_guard<std::mutex> lock(sync->mutex);
        CBaseLoader::Abort(timeoutMark);
        if (state != LoaderState::Stopping)
            return;
    }
    // A worker blocked in a read would only see the abort once its chunk came in: on a slow
    // line that chunk shares the line with the user's own page. Closing the transfer ends
    // the job at once. Outside the lock: closing may wait for the worker's transfer call.
    StopTransfer();
}

void CThreadLoader::Kill() {
    if (created && resumed)
        thread.ForceEnd();
    std::lock_guard<std::mutex> lock(sync->mutex);
    CBaseLoader::Kill();
}

bool CThreadLoader::WaitForExit(platform::DWORD ms) {
    if (!created || !resumed)
        return state == LoaderState::Exited;
    return thread.Wait(ms) || state == LoaderState::Exited;
}

void CThreadLoader::OnForceEnd() {
    {
        std::lock_guard<std::mutex> lock(sync->mutex);
        control = EndThread;
        sync->pending = true;
    }
    sync->wake.notify_all();
    CancelTransfer();
}

platform::DWORD CThreadLoader::ThreadProc(Sync& shared) {
    try {
        WaitForWork(shared);
        while (control != EndThread) {
            LoadStep();
            FinishJob(shared);
            if (control == EndThread)
                break;
            WaitForWork(shared);
        }
    } catch (...) {
        // Whatever LoadStep let through ends the thread; the loader reports Exited.
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    state = LoaderState::Exited;
    shared.returned = true;
    shared.wake.notify_all();
    return 0;
}

void CThreadLoader::WaitForWork(Sync& shared) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    // The flag, not the notification, carries the request: one that came while the worker
    // was still finishing the last job is found here and not lost.
    shared.wake.wait(lock, [&shared] { return shared.pending; });
    shared.pending = false;
}

void CThreadLoader::FinishJob(Sync& shared) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    elapsedMs = platform::TickCount() - startTick;
    const LoaderState now = state;
    // A killed loader stays Exited.
    if (now == LoaderState::Loading || now == LoaderState::Stopping)
        state = LoaderState::Finished;
}

void CThreadLoader::SetErrorKind(uint32_t kind) {
    // Under the lock that Abort holds while it writes its own kind.
    std::lock_guard<std::mutex> lock(sync->mutex);
    if (control == Run)
        errorKind = kind;
}

bool CThreadLoader::CreateTempFile() {
    CloseTempFile();
    fileHandle = CLoaderTempFile::CreateForWriting(tempPath);
    return fileHandle >= 0;
}

bool CThreadLoader::WriteTempFile(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fileHandle, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void CThreadLoader::CloseTempFile() {
    if (fileHandle >= 0)
        ::close(fileHandle);
    fileHandle = -1;
}
