/*
 * Runs each job on the hosts file as a load, a change and a save over one line array that is
 * cleared when the job ends. Changes go through Edit(), which may run its callback twice, so
 * callbacks must start their results afresh on each call. Names are resolved outside Edit(), which
 * keeps slow look-ups out of the span between load and save. A refresh needs two such edits, one
 * to take the entry out and one to put it back.
 */
#include "optimize/hosts_file.h"

#include "app/url_helpers.h"
#include "optimize/host_name.h"
#include "optimize/host_resolver.h"
#include "platform/base/text.h"

#include <algorithm>
#include <optional>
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

bool CHostsFile::ResolveForFile(const std::string& host, std::string& address) {
    // The name is checked before the look-up, so an unfit one costs no query; the answer is
    // checked too, since it is written into the file.
    if (!IsCacheableHostName(host))
        return SetError("'" + host + "' is no host name that the hosts file may hold");
    if (!resolver.Resolve(host, address) || !IsDottedAddress(address))
        return SetError("Could not resolve '" + host + "'");
    return true;
}

size_t CHostsFile::AddNames(const std::vector<std::string>& names,
                            const std::function<bool()>& stop) {
    std::vector<std::pair<std::string, std::string>> resolved;
    for (const std::string& host : names) {
        if (stop && stop())
            break;
        std::string address;
        if (ResolveForFile(host, address))
            resolved.emplace_back(host, address);
    }
    size_t written = 0;
    const bool saved = Edit([&](CHostArray& lines) {
        // A second run after a clash starts from a freshly loaded file, so the count of the first
        // run must not be added to.
        written = 0;
        for (const auto& [host, address] : resolved) {
            if (lines.IsMappedByOthers(host))
                continue; // the user's own line for it wins and stays alone
            lines.Set(host, address);
            ++written;
        }
        return written > 0;
    });
    return saved ? written : 0;
}

bool CHostsFile::AddName(const std::string& host) {
    std::string address;
    if (!ResolveForFile(host, address))
        return false;
    return Edit([&](CHostArray& lines) {
        if (lines.IsMappedByOthers(host))
            return false; // the user's own line for it wins and stays alone
        lines.Set(host, address);
        return true;
    });
}

CHostsFile::RefreshResult CHostsFile::RefreshOne(int obsoletePeriodDays) {
    std::optional<CHost> copy;
    const bool taken = Edit([&](CHostArray& lines) {
        const CHost* oldest = lines.FirstObsolete(obsoletePeriodDays);
        // A second run may find nothing obsolete any more; a copy left from the first would then
        // pass for an entry removed now.
        copy.reset();
        if (oldest == nullptr)
            return false;
        copy = *oldest;
        lines.Remove(oldest);
        return true;
    });
    if (!taken)
        return RefreshResult::Failed;
    // Edit() also reports success when there was nothing to write, so the copy tells the two cases
    // apart.
    if (!copy)
        return RefreshResult::NothingObsolete;
    std::string address;
    if (resolver.Resolve(copy->HostName(), address) && IsDottedAddress(address))
        copy->SetAddress(address);
    else
        copy->Touch();
    const bool put = Edit([&](CHostArray& lines) {
        lines.Append(*copy);
        return true;
    });
    return put ? RefreshResult::Refreshed : RefreshResult::Failed;
}

bool CHostsFile::Prune(const std::vector<std::string>& urls) {
    // URLs without a server name add nothing here, so an empty list makes the edit below drop
    // every entry.
    std::set<std::string> servers;
    for (const std::string& url : urls) {
        std::string host;
        if (HostOfUrl(url, host))
            servers.insert(host);
    }
    return Edit([&](CHostArray& lines) {
        for (const std::string& name : lines.EntryNames()) {
            if (servers.count(name) == 0)
                lines.RemoveByName(name);
        }
        return true;
    });
}

bool CHostsFile::Edit(const std::function<bool(CHostArray&)>& edit) {
    // Someone who changed the file between our load and our save keeps their change: the
    // edit is made once more over their version.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CJobScope scope(hosts);
        if (!hosts.Load())
            return Fail(hosts);
        // A false from edit() skips Save() and still counts as success.
        if (!edit(hosts) || hosts.Save())
            return true;
        // Only a clash with another writer is worth a second pass; other save errors end the loop.
        if (!hosts.WasChangedMeanwhile())
            break;
    }
    return Fail(hosts);
}

bool CHostsFile::FilterNew(std::vector<std::string>& urls) {
    CJobScope scope(hosts);
    if (!hosts.Load())
        return Fail(hosts);
    // Reached only after a successful load, so a failed one leaves urls as it was.
    std::erase_if(urls, [&](const std::string& url) {
        std::string host;
        return !HostOfUrl(url, host) || !IsCacheableHostName(host) || hosts.Find(host) != nullptr ||
               hosts.IsMappedByOthers(host);
    });
    return true;
}
