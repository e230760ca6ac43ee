// Feeds any text to the tokenizer and checks that every token lies inside the text and
// that the scan always moves forward to the end.
#include "prefetch/html/parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.c_str();
    const char* end = begin + std::char_traits<char>::length(begin);
    CParser parser(begin);
    const char* last = begin;
    // Alternate plain tokens with the skips the readers use.
    for (size_t round = 0;; ++round) {
        int kind = 0;
        if (round % 7 == 3)
            kind = parser.SkipTo('<');
        else if (round % 11 == 5)
            kind = parser.SkipToAny(" >");
        else if (round % 13 == 8)
            kind = parser.SkipToTagMark();
        else if (round % 17 == 9)
            kind = parser.SkipToValueEnd();
        else if (round % 19 == 10) {
            const auto wanted = [begin, end](const char* from, const char* tagEnd) {
                if (from <= begin || tagEnd < from || tagEnd > end ||
                    (*tagEnd != '<' && *tagEnd != '>' && *tagEnd))
                    std::abort();
                return (tagEnd - from) % 3 == 0;
            };
            kind = parser.SkipToTagWhere(wanted) ? '<' : 0;
        } else
            kind = parser.NextToken();
        const char* start = nullptr;
        size_t length = 0;
        parser.TokenText(start, length);
        if (start < begin || start + length > end || parser.Position() < last ||
            parser.Position() > end)
            std::abort();
        if (kind == 0 && parser.Position() == end)
            break;
        if (round > 2 * size + 2)
            std::abort(); // no progress
        last = parser.Position();
    }
    return 0;
}
