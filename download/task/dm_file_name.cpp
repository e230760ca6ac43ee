/*
 * Turns the tail of a URL into a name fit for a directory entry. FileNameOfUrl() cuts and decodes,
 * and its result may still hold separators, so it must pass through MakeSafeFileName() before it
 * names a file.
 */
#include "download/task/dm_file_name.h"

#include "platform/base/text.h"

#include <cctype>

namespace {

constexpr size_t kMaxName = 255;
constexpr size_t kMaxExtension = 16;

} // namespace

std::string DecodeUrlEscapes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it is. Decoding is a single pass:
        // "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 &&
            platform::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::HexDigitValue(text[i + 1]) * 16 + platform::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

bool IsUnsafe(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '/' || c == '\\';
}

/// The length not above `limit` that does not cut a UTF-8 sequence.
size_t CharBoundary(const std::string& text, size_t limit) {
    if (limit >= text.size())
        return text.size();
    // text[limit] is the first byte dropped; while it continues a character, the cut moves back to
    // that character's start.
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80)
        --limit;
    return limit;
}

std::string Shorten(const std::string& name) {
    if (name.size() <= kMaxName)
        return name;
    const size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtension)
        extension = name.substr(dot);
    // A 300-byte name ending in ".zip" keeps 251 bytes and then the extension, 255 in all.
    const size_t keep = CharBoundary(name, kMaxName - extension.size());
    return name.substr(0, keep) + extension;
}

} // namespace

std::string FileNameOfUrl(const std::string& url) {
    std::string rest = url;
    const size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos)
        rest.resize(cut);
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos)
        rest.erase(0, slash + 1);
    return DecodeUrlEscapes(rest);
}

std::string MakeSafeFileName(const std::string& name, const std::string& fallback) {
    std::string safe = name;
    for (char& c : safe) {
        if (IsUnsafe(static_cast<unsigned char>(c)))
            c = '_';
    }
    // Catches the empty name, "." and ".."; the fallback is returned unchecked.
    if (safe.find_first_not_of('.') == std::string::npos)
        return fallback;
    return Shorten(safe);
}
