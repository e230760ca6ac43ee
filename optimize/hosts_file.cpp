#include "optimize/hosts_file.h"

#include "app/url_helpers.h"
#include "optimize/host_name.h"
#include "optimize/host_resolver.h"
#include "platform/base/text.h"

#include <algorithm>
#include <set>

namespace {

/// Clears the array whatever way the job ends.
class CJobScope {
  public:
    explicit CJobScope(CHostArray& hosts) : hosts(hosts) {}
    ~CJobScope() { hosts.Clear(); }

  private:
    CHostArray& hosts;
};

} // namespace

bool HostOfUrl(const std::string& url, std::string& host) {
    const std::string trimmed(platform::TrimSpaces(url));
    return !trimmed.empty() && GetServerName(trimmed, host) && !host.empty();
}

CHostsFile::CHostsFile(const std::string& path, IHostResolver& resolver) : resolver(resolver) {
    hosts.SetPath(path);
}

bool CHostsFile::AddName(const std::string& host) {
    if (!IsCacheableHostName(host))
        return SetError("'" + host + "' is no host name that the hosts file may hold");
    std::string address;
    if (!resolver.Resolve(host, address) || !IsDottedAddress(address))
        return SetError("Could not resolve '" + host + "'");
    CJobScope scope(hosts);
    if (!hosts.Load())
        return Fail(hosts);
    if (hosts.IsMappedByOthers(host))
        return true; // the user's own line for it wins and stays alone
    hosts.Set(host, address);
    return hosts.Save() || Fail(hosts);
}

CHostsFile::RefreshResult CHostsFile::RefreshOne(int obsoletePeriodDays) {
    CJobScope scope(hosts);
    if (!hosts.Load()) {
        Fail(hosts);
        return RefreshResult::Failed;
    }
    const CHost* oldest = hosts.FirstObsolete(obsoletePeriodDays);
    if (oldest == nullptr)
        return RefreshResult::NothingObsolete;
    CHost copy = *oldest;
    hosts.Remove(oldest);
    if (!hosts.Save()) {
        Fail(hosts);
        return RefreshResult::Failed;
    }
    hosts.Clear();
    std::string address;
    const bool resolved = resolver.Resolve(copy.HostName(), address) && IsDottedAddress(address);
    if (!hosts.Load()) {
        Fail(hosts);
        return RefreshResult::Failed;
    }
    if (resolved)
        copy.SetAddress(address);
    else
        copy.Touch();
    hosts.Append(copy);
    if (!hosts.Save()) {
        Fail(hosts);
        return RefreshResult::Failed;
    }
    return RefreshResult::Refreshed;
}

bool CHostsFile::Prune(const std::vector<std::string>& urls) {
    CJobScope scope(hosts);
    if (!hosts.Load())
        return Fail(hosts);
    std::set<std::string> servers;
    for (const std::string& url : urls) {
        std::string host;
        if (HostOfUrl(url, host))
            servers.insert(host);
    }
    for (const std::string& name : hosts.EntryNames()) {
        if (servers.count(name) == 0)
            hosts.RemoveByName(name);
    }
    return hosts.Save() || Fail(hosts);
}

bool CHostsFile::FilterNew(std::vector<std::string>& urls) {
    CJobScope scope(hosts);
    if (!hosts.Load())
        return Fail(hosts);
    std::erase_if(urls, [&](const std::string& url) {
        std::string host;
        return !HostOfUrl(url, host) || !IsCacheableHostName(host) || hosts.Find(host) != nullptr ||
               hosts.IsMappedByOthers(host);
    });
    return true;
}
