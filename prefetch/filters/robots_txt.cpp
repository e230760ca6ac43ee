/*
 * Reduces a robots.txt text to the disallowed path prefixes of its first "User-agent: *" record
 * and matches paths against them. Parse cuts the text into lines and ParseLine turns each into a
 * field of views into that text, so values are copied only when stored. IsDisallowed then reads
 * the stored list.
 */
#include "prefetch/filters/robots_txt.h"

#include "platform/base/text.h"

namespace {

constexpr std::string_view kSpaces = " \t\r\n\f\v";

std::string_view TrimLeft(std::string_view text) {
    size_t first = text.find_first_not_of(kSpaces);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
    size_t last = text.find_last_not_of(kSpaces);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

struct Field {
    std::string_view name;
    std::string_view value;
};

/// Splits a line into a field; false for blank lines, comments and lines without ":".
bool ParseLine(std::string_view line, Field& field) {
    line = TrimLeft(line);
    if (line.empty() || line.front() == '#')
        return false;
    // The comment goes before the colon is sought, so "Disallow # a: b" yields no field.
    line = line.substr(0, line.find('#'));
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    field.name = TrimRight(line.substr(0, colon));
    field.value = TrimRight(TrimLeft(line.substr(colon + 1)));
    return true;
}

} // namespace

void CRobotsTxt::Parse(std::string_view text) {
    bool inRecord = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        Field field;
        if (!ParseLine(line, field))
            continue;
        bool userAgent = platform::EqualsNoCase(field.name, "user-agent");
        if (!inRecord) {
            inRecord = userAgent && field.value == "*";
            continue;
        }
        // Any further user-agent line ends the record, and nothing after it is read.
        if (userAgent)
            return;
        if (platform::EqualsNoCase(field.name, "disallow"))
            disallows.emplace_back(field.value);
    }
}

bool CRobotsTxt::IsDisallowed(std::string_view path) const {
    for (const std::string& entry : disallows) {
        // An empty entry, as "Disallow:" stores, is a prefix of every path and must not match.
        if (entry.empty() || path.substr(0, entry.size()) != entry)
            continue;
        if (path.size() == entry.size() || entry.back() == '/')
            return true;
        // The path is longer than the entry here, so the index is in range; /private against
        // /privateer finds "e" at 8.
        char next = path[entry.size()];
        if (next == '/' || next == '.')
            return true;
    }
    return false;
}
