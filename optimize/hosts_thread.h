#pragma once

#include "app/base_thread.h"
#include "platform/kernel/thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class IHostResolver;
class IModemStatus;

/// The background worker of the hosts cache: a queue of host names and one job a second,
/// either adding the queued names (up to kNamesPerPass, in one save) or refreshing the
/// oldest obsolete entry.
///
/// Before it starts working it checks once that it may replace the hosts file. When it may
/// not (the usual case for a desktop user and /etc/hosts), it says so through
/// GetAccessProblem and then only waits for its stop, instead of failing every second.
class CHostsThread : public CBaseThread {
  public:
    static constexpr platform::DWORD kStopWaitMs = 500;
    static constexpr platform::DWORD kPassMs = 1000;
    static constexpr size_t kNamesPerPass = 1000;

    CHostsThread();
    ~CHostsThread() override;

    /// Wakes the worker out of its pass wait, then stops it as every worker stops.
    void Stop() override;

    /// The resolver the jobs use (the system's by default); it must outlive the worker.
    void SetResolver(IHostResolver* resolver);
    /// The line monitor; without one the modem check is skipped.
    void SetModemStatus(const IModemStatus* status);

    /// Queues the URL's server name; false when the URL is empty or has none.
    bool QueueUrl(const std::string& url);
    /// What the bookmarks do after loading, with every bookmark's URL: entries of sites no
    /// longer bookmarked leave the hosts file, and (when "Use Hosts Optimizer" is on) the
    /// servers that have no entry yet are queued. Runs on the caller's thread.
    void SyncWithBookmarks(std::vector<std::string> urls);
    /// Takes the first queued name; false when the queue is empty.
    bool TakeName(std::string& host);
    size_t QueuedCount();

    /// Empty while the hosts file may be replaced; otherwise why not, as the worker found
    /// at its start.
    std::string GetAccessProblem();
    /// Completed jobs (adds and refreshes that saved), for the page and tests.
    unsigned JobsDone() const { return jobsDone.load(); }

  protected:
    platform::DWORD Run() override;

  private:
    bool MaySkipPass() const;
    void RunOnePass(const std::string& path, int obsoleteDays);
    void Idle();

    platform::CriticalSection queueLock;
    std::deque<std::string> queue;
    std::string accessProblem; // guarded by queueLock
    std::unique_ptr<IHostResolver> systemResolver;
    IHostResolver* resolver = nullptr;
    const IModemStatus* modem = nullptr;
    std::unique_ptr<platform::Event> wake;
    std::atomic<unsigned> jobsDone{0};
};

/// The program-wide hosts worker.
CHostsThread& TheHostsThread();

/// The command that gives this user the right to keep the hosts cache in `path`.
std::string HostsGrantCommand(const std::string& path);
