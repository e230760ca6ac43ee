/*
 * Compares, trims, classifies and hashes text byte by byte under fixed ASCII rules, so no result
 * depends on the locale. The case-blind tests all rest on CompareNoCase, which folds single
 * characters with ToLowerAscii.
 */
#include "platform/base/text.h"

namespace platform {

// Bytes outside A to Z pass through unchanged, so multi-byte UTF-8 sequences survive.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = ToLowerAscii(c);
    return result;
}

std::string ToUpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = ToUpperAscii(c);
    return result;
}

// The first differing byte decides, then the length: "abc" against "ABD" gives -1, and "ab"
// against "ABC" gives -1 as the shorter text.
int CompareNoCase(std::string_view a, std::string_view b) {
    size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Unsigned values sort bytes from 0x80 up after ASCII, even where char is signed.
        unsigned char ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// An empty prefix matches every text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the caller's characters and lives no longer than they do. For " a b "
// first is 1 and last is 3, so three characters remain.
std::string_view TrimSpaces(std::string_view text) {
    const char* spaces = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool IsAllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int MonthFromName(std::string_view name) {
    static constexpr const char* kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only three letters count: "february" is compared as "feb" and gives 1.
    if (name.size() < 3)
        return -1;
    for (int i = 0; i < 12; ++i) {
        if (EqualsNoCase(name.substr(0, 3), kMonths[i]))
            return i;
    }
    return -1;
}

uint64_t Fnv1a64(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes keep values from 0x80 up from being sign-extended into the upper hash bits.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
