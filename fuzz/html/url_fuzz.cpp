// Cracks any text as a URL, rebuilds what cracks, and combines the text with a base.
#include "platform/inet/url/url.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::UrlComponents parts;
    if (platform::CrackUrl(text, parts)) {
        std::string rebuilt;
        platform::UrlComponents again;
        // What cracks must rebuild into a URL that cracks to the same parts.
        if (platform::CreateUrl(parts, rebuilt)) {
            if (!platform::CrackUrl(rebuilt, again) || again.hostName != parts.hostName ||
                again.port != parts.port || again.scheme != parts.scheme)
                std::abort();
        }
    }
    std::string combined;
    if (platform::CombineUrl("http://h/a/b/c.htm?q#f", text, combined) && combined.empty())
        std::abort();
    platform::CombineUrl(text, "../x/./y.htm", combined);
    return 0;
}
