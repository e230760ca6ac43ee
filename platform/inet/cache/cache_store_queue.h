#pragma once

#include "platform/inet/cache/cache_file.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class UrlCache;

/// Puts finished responses into the cache on a thread of its own, so that whoever read a
/// response does not wait for the cache's files: creating an entry, writing it and linking it
/// in place take longer than the whole transfer of a small page on a local network.
///
/// It holds one entry at a time: the next waits until the one before is in place. So a crash
/// loses at most the entry being written, and another process finds an entry one store's time
/// after its last byte was read (about a tenth of a millisecond; a few milliseconds on a loaded
/// machine), long before a user can click a link to it. Within the process nothing is missed:
/// a look-up, store or removal of an entry on its way waits for it, and listing, counting and
/// trimming the cache wait until nothing is on its way, and a fork waits for the entry in
/// hand, so that a child finds no lock of a cache held.
///
/// Under a clock that a test installed, entries are written by the caller, at once: their
/// times come from that clock, in the order the test gave.
class CacheStoreQueue {
  public:
    /// One response to store: what is not yet written of it, after what `file` holds.
    struct Job {
        std::shared_ptr<const UrlCache> cache;
        std::string url;
        std::string head;
        std::string body;
        std::unique_ptr<CacheFile> file; ///< the temporary file written so far, if any
    };

    /// Hands over a whole response. Waits while the one before is being written. False when
    /// the entry, written at once, could not be stored.
    static bool Put(Job job);
    /// Returns once no entry for the file `path` is on its way.
    static void WaitFor(const std::string& path);
    /// Returns once every entry handed over is in place or has failed.
    static void Flush();
    /// Writes the entry of `job` on the calling thread; false when it could not be stored.
    static bool Run(Job& job);

  private:
    CacheStoreQueue();
    static CacheStoreQueue& Instance();
    static CacheStoreQueue* Existing();

    bool Hand(Job job);
    /// Starts the writer thread unless it runs (the caller holds the lock).
    bool HasThread();
    void Wait(const std::string* path);
    void Serve();
    void Stop();
    void HoldForFork();
    void ForgetAfterFork();

    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<Job> job_; // the entry being written, owned here while the thread works
    std::string jobPath_;
    std::atomic<bool> busy_{false}; // job_ is set: lets idle look-ups skip the lock
    std::thread thread_;
    bool stopped_ = false; // at exit: later entries are written by their callers
};

} // namespace platform
