#include "prefetch/filters/filter.h"

#include "app/options.h"
#include "app/url_helpers.h"
#include "prefetch/filters/robots_txt.h"

namespace {

CFilter* theFilter = nullptr;

struct SplitParts {
    std::string scheme, host, path, extra, extension;
};

bool Split(const std::string& url, SplitParts& parts) {
    return SplitUrl(url, parts.scheme, parts.host, parts.path, parts.extra, parts.extension);
}

} // namespace

CFilter* GetTheFilter() {
    return theFilter;
}
void SetTheFilter(CFilter* filter) {
    theFilter = filter;
}

bool CFilter::IsBlockedByRules(const std::string& url, bool isPage) const {
    SplitParts parts;
    if (!Split(url, parts))
        return true;
    if (parts.extra.find('?') != std::string::npos)
        return true;
    const COptions& options = TheOptions();
    if (!options.extensions.Contains(parts.extension))
        return true;
    // A link that logs out, deletes or unsubscribes would do so when loaded.
    if (options.actionWords.NamedIn(parts.path))
        return true;
    if (parts.host.empty() || options.dontPrefetch.Contains(parts.host))
        return true;
    if (!isPage || !options.useRobotsTxt)
        return false;
    const CRobotsTxt* rules = robots.Lookup(parts.host);
    return rules && rules->IsDisallowed(parts.path);
}

bool CFilter::IsBlocked(const std::string& url, bool isPage) {
    return IsBlockedByRules(url, isPage) || IsServerBad(url);
}

bool CFilter::IsServerBad(const std::string& url) {
    std::string host;
    return GetServerName(url, host) && badServers.IsBad(host);
}

void CFilter::ReportServer(const std::string& url, bool unreachable) {
    std::string host;
    if (!GetServerName(url, host))
        return;
    if (unreachable)
        badServers.ReportFailure(host);
    else
        badServers.ReportSuccess(host);
}
