#include "prefetch/filters/robots_array.h"

#include "prefetch/filters/robots_txt.h"

#include "platform/base/text.h"

CRobotsArray::CRobotsArray() = default;
CRobotsArray::~CRobotsArray() = default;

const CRobotsTxt* CRobotsArray::Lookup(const std::string& host) const {
    auto it = entries.find(platform::ToLowerAscii(host));
    return it == entries.end() ? nullptr : it->second.get();
}

bool CRobotsArray::Add(const std::string& host, std::string_view text) {
    // Host names do not depend on case, so neither do the keys.
    std::string key = platform::ToLowerAscii(host);
    if (entries.count(key))
        return false;
    auto rules = std::make_unique<CRobotsTxt>();
    rules->Parse(text);
    entries.emplace(std::move(key), std::move(rules));
    return true;
}
