/*
 * Cleans URLs as browsers do and recognises the script and data schemes; that test runs on the
 * cleaned text, so a TAB inside "javascript:" does not hide it.
 */
#include "bookmarks/bookmark_url.h"

#include "platform/base/text.h"

namespace {

bool IsControlOrSpace(char c) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and count
    // as control characters.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::string NormalizeBookmarkUrl(std::string_view url) {
    size_t begin = 0;
    size_t end = url.size();
    while (begin < end && IsControlOrSpace(url[begin]))
        ++begin;
    while (end > begin && IsControlOrSpace(url[end - 1]))
        --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        if (url[i] != '\t' && url[i] != '\r' && url[i] != '\n')
            out += url[i];
    }
    return out;
}

bool IsRefusedBookmarkUrl(std::string_view url) {
    const std::string text = NormalizeBookmarkUrl(url);
    for (const char* scheme : {"javascript:", "vbscript:", "data:", "livescript:"}) {
        if (platform::StartsWithNoCase(text, scheme))
            return true;
    }
    return false;
}
