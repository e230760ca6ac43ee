#include "prefetch/filters/bad_servers.h"

#include "platform/base/clock.h"
#include "platform/base/text.h"

// Host names do not depend on case, so neither do the keys.
void CBadServers::ReportFailure(const std::string& host) {
    uint32_t now = platform::TickCount();
    std::string key = platform::ToLowerAscii(host);
    auto it = entries.find(key);
    if (it != entries.end()) {
        ++it->second.failures;
        it->second.lastFailureTick = now;
        return;
    }
    Entry entry;
    entry.host = host;
    entry.lastFailureTick = now;
    entries.emplace(std::move(key), std::move(entry));
}

void CBadServers::ReportSuccess(const std::string& host) {
    entries.erase(platform::ToLowerAscii(host));
}

bool CBadServers::IsBad(const std::string& host) {
    auto it = entries.find(platform::ToLowerAscii(host));
    if (it == entries.end())
        return false;
    Entry& entry = it->second;
    if (entry.failures >= entry.threshold)
        return true;
    uint32_t now = platform::TickCount();
    // A tick count below the stored one has wrapped: the period starts again from now.
    if (now < entry.lastFailureTick)
        entry.lastFailureTick = now;
    return now - entry.lastFailureTick < entry.periodMs;
}
