// The site of a URL from a page or a navigation of the browser: the host by the public
// suffix list. The input is the URL's text.
#include "browser/prefetcher_ext.h"
#include "browser/public_suffixes.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SiteOf(text);
    // A site is always the end of its host, taken at a label's start.
    std::string host = text;
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string site = CPublicSuffixes::Builtin().SiteHost(text);
    if (site.size() > host.size() ||
        host.compare(host.size() - site.size(), site.size(), site) != 0)
        __builtin_trap();
    if (site.size() < host.size() && host[host.size() - site.size() - 1] != '.')
        __builtin_trap();
    return 0;
}
