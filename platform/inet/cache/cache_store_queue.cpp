#include "platform/inet/cache/cache_store_queue.h"

#include "platform/inet/cache/url_cache.h"

#include <cstdlib>
#include <new>
#include <pthread.h>
#include <system_error>

namespace platform {
namespace {

std::atomic<CacheStoreQueue*> instance{nullptr};

} // namespace

CacheStoreQueue::CacheStoreQueue() = default;

CacheStoreQueue* CacheStoreQueue::Existing() {
    return instance.load();
}

CacheStoreQueue& CacheStoreQueue::Instance() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: entries still on their way are written at exit, before the
        // objects they use go.
        auto* queue = new CacheStoreQueue();
        instance = queue;
        std::atexit([] { Existing()->Stop(); });
        pthread_atfork([] { Existing()->HoldForFork(); }, [] { Existing()->lock_.unlock(); },
                       [] { Existing()->ForgetAfterFork(); });
    });
    return *instance.load();
}

bool CacheStoreQueue::Put(Job job) {
    if (!CacheFile::OnSystemClock()) {
        Flush();
        return Run(job);
    }
    return Instance().Hand(std::move(job));
}

void CacheStoreQueue::WaitFor(const std::string& path) {
    if (CacheStoreQueue* queue = Existing())
        queue->Wait(&path);
}

void CacheStoreQueue::Flush() {
    if (CacheStoreQueue* queue = Existing())
        queue->Wait(nullptr);
}

bool CacheStoreQueue::Run(Job& job) {
    if (!job.file) {
        job.file = std::make_unique<CacheFile>();
        if (!job.cache->CreateTemp(*job.file))
            return false;
    }
    if (!job.file->Write(job.head, job.body)) {
        job.file->Discard();
        return false;
    }
    return job.cache->Commit(*job.file, job.url);
}

bool CacheStoreQueue::Hand(Job job) {
    std::string path = job.cache->PathFor(job.url);
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !job_; });
    // At exit the thread may be past its last look at the queue; without a thread the caller
    // writes its entry itself.
    if (stopped_ || !HasThread()) {
        guard.unlock();
        return Run(job);
    }
    job_ = std::make_unique<Job>(std::move(job));
    jobPath_ = std::move(path);
    busy_ = true;
    changed_.notify_all();
    return true;
}

bool CacheStoreQueue::HasThread() {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&CacheStoreQueue::Serve, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    return true;
}

void CacheStoreQueue::Wait(const std::string* path) {
    if (!busy_)
        return;
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !job_ || (path && jobPath_ != *path); });
}

void CacheStoreQueue::Serve() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return job_ || stopped_; });
        if (!job_)
            return;
        // Nobody else touches the job while it is set; the files are written unlocked.
        guard.unlock();
        Run(*job_);
        guard.lock();
        std::unique_ptr<Job> done = std::move(job_);
        jobPath_.clear();
        busy_ = false;
        changed_.notify_all();
        guard.unlock();
        done.reset();
        guard.lock();
    }
}

void CacheStoreQueue::Stop() {
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

void CacheStoreQueue::HoldForFork() {
    // A fork waits for the entry on its way: the writer thread then holds no lock of a
    // cache that a child could want.
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !job_; });
    guard.release(); // until the fork is done
}

void CacheStoreQueue::ForgetAfterFork() {
    // Only the forking thread goes on in a child: it starts a writer thread of its own when
    // it stores. The lock, taken before the fork, and the condition, which may count the
    // parent's waiters, are made anew.
    new (&thread_) std::thread(); // the old one names a thread this process does not have
    new (&changed_) std::condition_variable();
    new (&lock_) std::mutex();
}

} // namespace platform
