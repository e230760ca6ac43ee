/*
 * Converts text between plain UTF-8 and the form it has inside bookmark HTML, and shortens it
 * without splitting a character. Decoding and escaping are each a single pass, so what one step
 * produces is not converted a second time. Note line breaks escaped as "&#13;" and "&#10;" come
 * back through the numeric branch of the decoder.
 */
#include "bookmarks/html_text.h"

#include "platform/base/text.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Zero, surrogates and values above 0x10FFFF become U+FFFD, so the output stays valid UTF-8. For
// example 0xE9 gives the two bytes C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// The reference starting at `text[0]` ("&...;"); its length, 0 when it is none.
size_t DecodeOne(std::string_view text, std::string& out) {
    // The limit leaves one to nine characters between "&" and ";", so an ordinary "&" with a
    // distant semicolon is not taken for a reference.
    const size_t semi = text.find(';');
    if (semi == std::string_view::npos || semi < 2 || semi > 10)
        return 0;
    const std::string_view name = text.substr(1, semi - 1);
    static constexpr struct {
        const char* name;
        const char* text;
    } kNamed[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                  {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    for (const auto& entity : kNamed) {
        if (platform::EqualsNoCase(name, entity.name)) {
            out += entity.text;
            return semi + 1;
        }
    }
    if (name[0] != '#')
        return 0;
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string digits(name.substr(hex ? 2 : 1));
    // Seven digits are enough for the largest code point, 1114111 in decimal, and still fit 32
    // bits in hex.
    if (digits.empty() || digits.size() > 7)
        return 0;
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (end == nullptr || *end != '\0')
        return 0;
    AppendUtf8(out, static_cast<uint32_t>(code));
    return semi + 1;
}

} // namespace

// "&amp;lt;" gives "&lt;" and not "<", because scanning goes on behind the decoded reference. An
// "&" that starts none is copied alone, and the next character is tried afresh.
std::string DecodeHtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            const size_t used = DecodeOne(text.substr(i), out);
            if (used != 0) {
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string EscapeHtmlText(std::string_view text, bool lineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += lineBreaks ? "&#13;" : "\r";
            break;
        case '\n':
            out += lineBreaks ? "&#10;" : "\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// `text[end]` is the first byte left out. While it continues a character, the cut moves back: the
// bytes 61 C3 A9 with limit 2 give just 61.
std::string CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}
