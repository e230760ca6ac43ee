// Response heads as a server may send them, fed whole and line by line, plus the dates and
// numbers read from them and the head of a cache entry file.
#include "platform/inet/http/http_headers.h"
#include "platform/inet/cache/url_cache.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    platform::HttpResponseHeaders whole;
    if (whole.Parse(input)) {
        std::string raw = whole.RawCrlf();
        platform::HttpResponseHeaders again;
        // What we give back as the raw head must read the same way (line ends and the space
        // after each colon may make it longer than the limit, so only heads within it).
        if (raw.size() <= platform::HttpResponseHeaders::kMaxHeadBytes && !again.Parse(raw))
            std::abort();
        if (raw.size() <= platform::HttpResponseHeaders::kMaxHeadBytes &&
            (again.StatusCode() != whole.StatusCode() ||
             again.Fields().size() != whole.Fields().size()))
            std::abort();
        std::string value;
        if (whole.Find("Last-Modified", value)) {
            std::time_t time = 0;
            platform::HttpResponseHeaders::ParseHttpDate(value, time);
        }
        if (whole.Find("Content-Length", value)) {
            unsigned long long number = 0;
            platform::HttpResponseHeaders::ParseNumber(value, number);
        }
    }
    platform::HttpResponseHeaders lines;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        end = end == std::string_view::npos ? input.size() : end + 1;
        if (!lines.AddLine(input.substr(start, end - start)))
            break;
        start = end;
    }
    std::time_t time = 0;
    platform::HttpResponseHeaders::ParseHttpDate(input, time);
    platform::UrlCacheEntry entry;
    size_t bodyOffset = 0;
    if (platform::UrlCache::DecodeHead(input, entry, bodyOffset) && bodyOffset > size)
        std::abort();
    return 0;
}
