#include "download/dm_task_run.h"

#include "app/options.h"
#include "download/mirrors/dm_best_site.h"
#include "download/loaders/dm_ftp_loader.h"
#include "download/loaders/dm_http_loader.h"
#include "download/task/dm_local_file.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/zip/dm_zip_run.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

/// Bytes asked for per read: large enough that a fast line is not held up by the calls.
constexpr size_t kReadSize = 64 * 1024;
/// Progress snapshots during a transfer are posted at most this often.
constexpr uint32_t kSnapshotPeriodMs = 250;

/// The process's file mode mask, read without changing it (umask() would, for a moment,
/// for every thread); 022 when it cannot be read.
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 022;
    char line[128];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    }
    std::fclose(status);
    return static_cast<mode_t>(mask & 0777);
}

} // namespace

bool CDmTask::Start(bool reset) {
    if (!Claim())
        return false;
    ParseUrl(GetUrl()); // a bad URL fails the run at the connection, and is retried
    if (reset)
        stopRequest = dm::kNoStop;
    SetStatus(dm::kRunning);
    Save(); // other processes see it running
    auto thread = std::make_shared<platform::Thread>();
    std::weak_ptr<CDmTask> weak = weak_from_this();
    thread->SetCancelHook([weak] {
        if (auto self = weak.lock())
            self->Stop(true);
    });
    {
        platform::Lock guard(lock);
        worker = thread;
    }
    std::shared_ptr<CDmTask> self = shared_from_this();
    if (!thread->Create([self] { return static_cast<platform::DWORD>(self->Run()); })) {
        SetStatus(dm::kWaiting);
        Save();
        ReleaseClaim();
        return false;
    }
    return true;
}

int32_t CDmTask::Run() {
    {
        platform::Lock guard(lock);
        runStartTime = platform::Now();
        runWatch.Reset();
        receivedThisRun = 0;
    }
    CDmTaskRun run(*this);
    int32_t result = run.Execute();
    if (IsStopRequested())
        result = dm::kStoppedRun;
    int32_t runGoal;
    {
        platform::Lock guard(lock);
        runGoal = goal;
    }
    switch (result) {
    case dm::kGoalReached:
        if (runGoal == dm::kLoadZipHeader) {
            LogInfo(dm_log::kZipHeaderLoaded);
            SetGoal(dm::kLoadZipFiles);
            SetStatus(dm::kZipHeaderLoaded);
        } else {
            LogInfo(dm_log::kComplete);
            // A result that cannot be put in place is no completed download.
            SetStatus(run.DeliverResult() ? dm::kCompleted : dm::kError);
        }
        break;
    case dm::kFailed:
        LogInfo(dm_log::kErrorOccured);
        FallBackToMirrors();
        SetStatus(RegisterFailure() ? dm::kWaiting : dm::kError);
        break;
    case dm::kContinueLater:
        LogInfo(dm_log::kContinued);
        SetStatus(dm::kWaiting);
        break;
    case dm::kCriticalFailure:
        LogInfo(dm_log::kCritical);
        SetStatus(dm::kError);
        break;
    default:
        if (stopRequest == dm::kStopByUser)
            LogInfo(dm_log::kStoppedByUser);
        SetStatus(statusAfterStop);
        break;
    }
    LogNote(" ");
    UpdateSpeed();
    std::shared_ptr<CDmLoader> finished;
    {
        platform::Lock guard(lock);
        finished = std::move(loader);
    }
    if (finished)
        finished->Close();
    finished.reset();
    if (!Save())
        LogError(dm_log::kSavingTask, GetLastErrorText());
    PostSnapshot();
    const int32_t now = status;
    bool inform;
    {
        platform::Lock guard(lock);
        inform = informUser;
    }
    // The record holds the outcome now; another process may take the task from here.
    ReleaseClaim();
    if (now == dm::kZipHeaderLoaded ||
        (inform && (now == dm::kCompleted || now == dm::kError || now == dm::kStopped)))
        PostNotify(dm_notify::kFinished, id);
    lastRunResult = result;
    return result;
}

void CDmTask::FallBackToMirrors() {
    platform::Lock guard(lock);
    // A single listed URL leaves nothing to switch to. With A and B listed and A failing, A is
    // remembered and the next Execute runs the site test before it connects.
    if (alternativeUrls.size() < 2)
        return;
    lastFailedUrl = url;
    chooseBestSite = true;
}

bool CDmTaskRun::Stopping() const {
    return task.IsStopRequested();
}

int32_t CDmTaskRun::Execute() {
    bool bestSite;
    {
        platform::Lock guard(task.lock);
        bestSite = task.chooseBestSite;
    }
    // The site comes before the loader, because the scheme of the chosen URL decides which loader
    // class is needed. If the choice does not succeed, the flag stays set and the next run tests
    // again.
    if (bestSite) {
        const int32_t chosen = CDmBestSite(task).Choose();
        if (chosen != dm::kGoalReached)
            return chosen;
        task.ClearChooseBestSite();
    }
    std::shared_ptr<CDmLoader> loader;
    {
        platform::Lock guard(task.lock);
        if (task.isFtp)
            loader = std::make_shared<CDmFtpLoader>();
        else
            loader = std::make_shared<CDmHttpLoader>(task.isHttps);
        loader->SetTask(&task);
        task.loader = loader;
    }
    // A stop that came before the loader was published finds it here.
    if (Stopping())
        return dm::kStoppedRun;
    return Connect(*loader);
}

int32_t CDmTaskRun::Connect(CDmLoader& loader) {
    task.LogInfo(dm_log::kOpeningSession);
    if (!loader.OpenSession()) {
        if (Stopping())
            return dm::kStoppedRun;
        task.LogError(dm_log::kOpeningSession, loader.GetErrorText());
        return dm::kFailed;
    }
    task.LogInfo(dm_log::kSessionOpened);
    if (Stopping())
        return dm::kStoppedRun;
    task.LogInfo(dm_log::kOpeningConnection);
    std::string server, user, password;
    uint16_t port;
    bool anonymous;
    {
        platform::Lock guard(task.lock);
        server = task.serverName;
        port = task.serverPort;
        user = task.user;
        password = task.password;
        anonymous = task.anonymous;
    }
    if (!loader.OpenConnection(server, port, user, password, anonymous)) {
        if (Stopping())
            return dm::kStoppedRun;
        task.LogError(dm_log::kOpeningConnection, loader.GetErrorText());
        return Failure(loader);
    }
    task.LogInfo(dm_log::kConnectionOpened);
    if (Stopping())
        return dm::kStoppedRun;
    int32_t goal;
    {
        platform::Lock guard(task.lock);
        goal = task.goal;
    }
    if (goal == dm::kLoadZipHeader)
        return CDmZipRun(task).LoadHeader(loader);
    if (goal == dm::kLoadZipFiles)
        return CDmZipRun(task).LoadSelected(loader);
    return LoadFile(loader);
}

int32_t CDmTaskRun::LoadFile(CDmLoader& loader) {
    task.LogInfo(dm_log::kOpeningLocalFile);
    const std::string path = task.GetDataPath("dat");
    platform::CreateDirectories(TheOptions().dmDataDirectory);
    CDmLocalFile file;
    uint64_t length = 0;
    if (!file.Open(path, false, length)) {
        task.LogError(dm_log::kOpeningLocalFile, file.GetErrorText(), " " + path);
        return dm::kFailed;
    }
    bool resume = false;
    const int32_t opened = OpenRemote(loader, file, resume);
    if (opened != dm::kGoalReached)
        return opened;
    {
        platform::Lock guard(task.lock);
        task.remoteSize = task.targetSize = loader.GetRemoteSize();
        task.remoteFileTime = loader.GetRemoteTime();
    }
    // Stored at once: a run that is killed leaves the size and time the partial data
    // belongs to, and the next run can tell whether the server's file changed meanwhile.
    if (!task.Save())
        task.LogError(dm_log::kSavingTask, task.GetLastErrorText());
    // After a restart for a changed file the server did not refuse to seek. Either way the
    // data comes from byte 0, and Transfer keeps what here agrees with it.
    if (!resume && !restartedForChange)
        task.LogInfo(dm_log::kNoSeek);
    {
        platform::Lock guard(task.lock);
        task.localSize = static_cast<int64_t>(file.Length());
    }
    if (file.Length() != 0)
        task.LogInfo(dm_log::kLocalFileExists, std::to_string(file.Length()));
    if (Stopping())
        return dm::kStoppedRun;
    return Transfer(loader, file, resume ? file.Length() : 0);
}

int32_t CDmTaskRun::OpenRemote(CDmLoader& loader, CDmLocalFile& file, bool& resume) {
    const auto offset = static_cast<int64_t>(file.Length());
    int64_t knownSize;
    std::time_t knownTime;
    std::string path;
    {
        platform::Lock guard(task.lock);
        knownSize = task.remoteSize;
        knownTime = task.remoteFileTime;
        path = task.objectPath;
    }
    task.LogInfo(dm_log::kReadingRemoteFile);
    bool ok = loader.OpenAt(path, offset, resume);
    // The partial data belongs to the file as it was: a different size or time means the
    // server now has another file, and the data must start again at byte 0.
    const bool sizeChanged = knownSize > 0 && loader.GetRemoteSize() != knownSize;
    const bool timeChanged = knownTime != 0 && loader.GetKnownRemoteTime() != 0 &&
                             loader.GetKnownRemoteTime() != knownTime;
    if (ok && offset > 0 && resume && (sizeChanged || timeChanged)) {
        task.LogInfo(dm_log::kRemoteChanged);
        ok = loader.Reopen(path, 0, resume);
        resume = false;
        restartedForChange = true;
    }
    if (ok)
        return dm::kGoalReached;
    if (Stopping())
        return dm::kStoppedRun;
    task.LogError(dm_log::kReadingRemoteFile, loader.GetErrorText());
    return Failure(loader);
}

int32_t CDmTaskRun::Failure(const CDmLoader& loader) const {
    if (!loader.IsPermanentFailure())
        return dm::kFailed;
    // Another site may still have the file: with mirrors the run fails as usual, and the
    // next one tests them.
    platform::Lock guard(task.lock);
    return task.alternativeUrls.size() >= 2 ? dm::kFailed : dm::kCriticalFailure;
}

// The data arrives for `position` on. When that is before the end of the file (the server
// sends the file from its start, having ignored the range or changed), the bytes already
// here are compared with what comes and kept as far as they agree; the file is cut where
// they differ, or where the server's data ends.
int32_t CDmTaskRun::Transfer(CDmLoader& loader, CDmLocalFile& file, uint64_t position) {
    std::vector<char> buffer(kReadSize);
    const int64_t expected = loader.GetRemoteSize();
    uint32_t lastPost = platform::TickCount();
    for (;;) {
        const long count = loader.Read(buffer.data(), buffer.size());
        if (Stopping())
            return dm::kStoppedRun;
        if (count < 0) {
            task.LogError(dm_log::kReadingRemoteFile, loader.GetErrorText());
            return dm::kFailed;
        }
        if (count == 0)
            break;
        size_t keep = static_cast<size_t>(count);
        const bool excess = expected > 0 && static_cast<int64_t>(position + keep) > expected;
        if (excess)
            keep = static_cast<int64_t>(position) < expected
                       ? static_cast<size_t>(expected - static_cast<int64_t>(position))
                       : 0;
        const int32_t stored = Store(file, buffer.data(), keep, position);
        {
            platform::Lock guard(task.lock);
            task.receivedThisRun += keep;
            task.localSize = static_cast<int64_t>(file.Length());
        }
        if (stored != dm::kGoalReached)
            return stored;
        if (excess) {
            task.LogError(dm_log::kReadingRemoteFile, "The server sent more data than announced");
            return dm::kFailed;
        }
        if (platform::TickCount() - lastPost >= kSnapshotPeriodMs) {
            lastPost = platform::TickCount();
            task.UpdateSpeed();
            task.PostSnapshot();
        }
    }
    task.UpdateSpeed();
    // The server's file is shorter than the data here: what lies beyond is not its.
    if (position < file.Length() && !file.Truncate(position)) {
        task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
        return dm::kFailed;
    }
    if (expected == 0 || static_cast<int64_t>(position) >= expected)
        return dm::kGoalReached;
    task.LogError(dm_log::kReadingRemoteFile, "Unknown error");
    return dm::kFailed;
}

// Puts `size` bytes of the data at `position`: past those the file holds already and that
// agree, cut where they differ, appended after the end. The reserve of free space reached
// fails the task for good: another try would only find the disk as full.
int32_t CDmTaskRun::Store(CDmLocalFile& file, const char* data, size_t size, uint64_t& position) {
    if (position < file.Length()) {
        const int64_t same =
            file.CountSame(position, data, std::min<uint64_t>(size, file.Length() - position));
        if (same < 0) {
            task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
            return dm::kFailed;
        }
        position += static_cast<uint64_t>(same);
        data += same;
        size -= static_cast<size_t>(same);
        if (size > 0 && position < file.Length() && !file.Truncate(position)) {
            task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
            return dm::kFailed;
        }
    }
    if (size == 0)
        return dm::kGoalReached;
    if (!file.Append(data, size)) {
        task.LogError(dm_log::kWritingLocalFile, file.GetErrorText(), " " + file.GetPath());
        return file.ReserveReached() ? dm::kCriticalFailure : dm::kFailed;
    }
    position += size;
    return dm::kGoalReached;
}

bool CDmTaskRun::DeliverResult() {
    const std::string from = task.GetDataPath("dat");
    const std::string to = task.GetResultPath();
    platform::CreateDirectories(task.GetLocalDir());
    // The result is a copy and the data file stays, so that Copy File can put the result
    // back once the user has removed or changed it (the copy shares the blocks where the
    // file system can). Only where there is no room for a second copy is the data moved.
    bool ok = platform::CopyFile(from, to, false);
    std::string why;
    if (!ok) {
        const std::string copyFailure = platform::ErrorText(platform::GetLastError());
        ok = std::rename(from.c_str(), to.c_str()) == 0;
        if (!ok) // "Read-only file system", "Permission denied"
            why = errno == EXDEV ? copyFailure : std::strerror(errno);
    }
    if (!ok) {
        task.LogError(dm_log::kCopying, why, " " + to);
        return false;
    }
    // The data file is private to the program; the result is the user's file, made as the
    // user's other files are.
    ::chmod(to.c_str(), 0666 & ~CurrentUmask());
    CDmLocalFile result;
    uint64_t length = 0;
    if (result.Open(to, false, length))
        result.SetTimes(task.GetRemoteFileTime());
    task.LogInfo(dm_log::kCopying, to);
    return true;
}
