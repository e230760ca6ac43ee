// The caching rules on response heads as a server may send them: freshness, validators,
// the merge of a 304 into a stored head, and Content-Range values.
#include "platform/inet/cache/cache_policy.h"
#include "platform/inet/http/http_headers.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    using platform::CachePolicy;
    uint64_t first = 0;
    uint64_t last = 0;
    int64_t total = 0;
    if (CachePolicy::ParseContentRange(input, first, last, total) &&
        (last < first || (total >= 0 && static_cast<uint64_t>(total) <= last)))
        std::abort();
    platform::HttpResponseHeaders head;
    if (!head.Parse(input))
        return 0;
    const std::time_t stored = 784111777;
    if (CachePolicy::FreshnessLifetime(head, stored) < 0 ||
        CachePolicy::CurrentAge(head, stored, stored + 60) < 60)
        std::abort();
    CachePolicy::IsFresh(head, stored, stored);
    CachePolicy::MayStore(head);
    CachePolicy::ConditionalHeaders(head);
    CachePolicy::IsResumable(head);
    // A stored head updated by the same head as a 304 still reads as a head.
    platform::HttpResponseHeaders merged;
    const std::string raw = CachePolicy::MergeNotModified(head, head);
    if (raw.size() <= platform::HttpResponseHeaders::kMaxHeadBytes && !merged.Parse(raw))
        std::abort();
    return 0;
}
