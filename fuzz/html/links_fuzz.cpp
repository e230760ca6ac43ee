// Feeds any page to the link extractor; the first byte picks the base URL.
#include "prefetch/html/html_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kBases[] = {
        "http://h/a/b/page.htm", "http://h",  "https://u:p@h:81/a/b",
        "file:///tmp/x.htm",     "not a url", ""};
    // The modulus matches the six bases: a page starting with '<' (60) gets 60 % 6 = 0, the first.
    // Empty input has no byte to read, so it takes the first too.
    const std::string base = size ? kBases[data[0] % 6] : kBases[0];
    const std::string page(reinterpret_cast<const char*>(data), size);
    CHtmlParser parser;
    std::string title;
    CHtmlParser::StringList links, images, frames;
    // The page goes in as a C string, so nothing after its first zero byte is parsed.
    if (!parser.ParseText(page.c_str(), base, title, links, images, frames))
        std::abort(); // malformed HTML never fails
    if (title.size() > CHtmlParser::kMaxValue)
        std::abort();
    // Next pages come from the parser itself, not an output argument, but obey the same rule.
    const CHtmlParser::StringList* const lists[] = {&links, &images, &frames,
                                                    &parser.GetNextPages()};
    for (const auto* list : lists) {
        for (const std::string& url : *list) {
            if (url.empty())
                std::abort();
        }
    }
    return 0;
}
