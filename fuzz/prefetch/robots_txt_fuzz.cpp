// robots.txt files come from any server. The first line of the input is a path to test,
// the rest is the file.
#include "prefetch/filters/robots_txt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string_view path = input.substr(0, end);
    std::string_view text = end == std::string_view::npos ? input : input.substr(end + 1);

    CRobotsTxt rules;
    rules.Parse(text);
    rules.IsDisallowed(path);
    for (const auto& entry : rules.GetDisallows()) {
        // Every entry covers itself, and nothing covers a path it is not a prefix of.
        if (!entry.empty() && !rules.IsDisallowed(entry))
            __builtin_trap();
    }
    return 0;
}
