#include "optimize/hosts_thread.h"

#include "app/options.h"
#include "optimize/host_resolver.h"
#include "optimize/hosts_file.h"
#include "optimize/hosts_storage.h"
#include "platform/base/private_file.h"
#include "platform/kernel/file.h"

#include "prefetch/modem_status.h"
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kBusyLinePercent = 20;

} // namespace

CHostsThread::CHostsThread()
    : CBaseThread(kStopWaitMs), systemResolver(std::make_unique<CSystemHostResolver>()),
      resolver(systemResolver.get()),
      wake(std::make_unique<platform::Event>(platform::Event::Reset::Manual, false)) {
    SetName("hosts");
}

CHostsThread::~CHostsThread() {
    Stop();
}

void CHostsThread::Stop() {
    wake->Set();
    CBaseThread::Stop();
    wake->ResetEvent();
}

void CHostsThread::SetResolver(IHostResolver* newResolver) {
    resolver = newResolver != nullptr ? newResolver : systemResolver.get();
}

void CHostsThread::SetModemStatus(const IModemStatus* status) {
    modem = status;
}

bool CHostsThread::QueueUrl(const std::string& url) {
    std::string host;
    if (!HostOfUrl(url, host))
        return false;
    platform::Lock guard(queueLock);
    // A worker that may not write the file takes no work it would never do.
    if (accessProblem.empty())
        queue.push_back(host);
    return true;
}

bool CHostsThread::TakeName(std::string& host) {
    platform::Lock guard(queueLock);
    if (queue.empty())
        return false;
    host = std::move(queue.front());
    queue.pop_front();
    return true;
}

size_t CHostsThread::QueuedCount() {
    platform::Lock guard(queueLock);
    return queue.size();
}

std::string CHostsThread::GetAccessProblem() {
    platform::Lock guard(queueLock);
    return accessProblem;
}

bool CHostsThread::MaySkipPass() const {
    if (!TheOptions().modemCheckingEnabled || modem == nullptr)
        return false;
    return !modem->IsConnected() || modem->RecentLoad() >= kBusyLinePercent;
}

platform::DWORD CHostsThread::Run() {
    const std::string path = TheOptions().hostsFile;
    {
        // A run started for another file knows nothing yet of what its file allows.
        platform::Lock guard(queueLock);
        accessProblem.clear();
    }
    std::string problem;
    if (!hosts_storage::CheckReplaceable(path, problem)) {
        {
            platform::Lock guard(queueLock);
            accessProblem = problem;
            queue.clear();
        }
        Idle();
        return 0;
    }
    for (;;) {
        if (wake->Wait(kPassMs) || IsStopRequested())
            return 0;
        if (MaySkipPass())
            continue;
        if (IsStopRequested())
            return 0;
        // A period below a day would refresh some entry on every pass.
        RunOnePass(path, std::max(1, static_cast<int>(TheOptions().hostsObsoletePeriod)));
    }
}

void CHostsThread::RunOnePass(const std::string& path, int obsoleteDays) {
    CHostsFile file(path, *resolver);
    // The names waiting are added together: one read and one save of the file a round,
    // however many names came. A name that cannot be resolved is dropped; the bookmarks
    // queue it again later.
    std::vector<std::string> names;
    for (std::string host; names.size() < kNamesPerPass && TakeName(host);)
        names.push_back(std::move(host));
    if (!names.empty()) {
        jobsDone += file.AddNames(names, [this] { return IsStopRequested(); });
        return;
    }
    if (file.RefreshOne(obsoleteDays) == CHostsFile::RefreshResult::Refreshed)
        ++jobsDone;
}

void CHostsThread::Idle() {
    wake->Wait(platform::INFINITE);
}

void CHostsThread::SyncWithBookmarks(std::vector<std::string> urls) {
    CHostsFile file(TheOptions().hostsFile, *resolver);
    file.Prune(urls);
    if (!TheOptions().useHostsOptimizer || !file.FilterNew(urls))
        return;
    for (const std::string& url : urls)
        QueueUrl(url);
}

CHostsThread& TheHostsThread() {
    static CHostsThread thread;
    return thread;
}

std::string HostsGrantCommand(const std::string& path) {
    // The right to write that one file, for this user alone (an access control entry); the
    // program then writes it in place, as it may not replace files in a system folder.
    const passwd* user = getpwuid(geteuid());
    const std::string name = user != nullptr ? user->pw_name : std::to_string(geteuid());
    return "sudo setfacl -m u:" + name + ":rw " + platform::ShellQuoted(path);
}
