#include "platform/inet/ftp/ftp_list_parser.h"

#include "platform/base/text.h"
#include "platform/inet/http/http_headers.h"

#include <cctype>

namespace platform {
namespace {

struct Token {
    std::string_view text;
    size_t end; // offset just past the token in the line
};

std::vector<Token> SplitSpaces(std::string_view line, size_t maxTokens) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size() && tokens.size() < maxTokens) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            tokens.push_back({line.substr(start, i - start), i});
    }
    return tokens;
}

bool Digits(std::string_view text) { return IsAllDigits(text); }

// Listings give the month as exactly three letters.
int Month(std::string_view name) { return name.size() == 3 ? MonthFromName(name) : -1; }

int Number(std::string_view text) {
    int value = 0;
    for (char c : text.substr(0, 6))
        value = value * 10 + (c - '0');
    return value;
}

std::string_view NameAfter(std::string_view line, size_t offset) {
    while (offset < line.size() && (line[offset] == ' ' || line[offset] == '\t'))
        ++offset;
    return line.substr(std::min(offset, line.size()));
}

bool IsDotName(std::string_view name) {
    return name == "." || name == "..";
}

} // namespace

bool FtpListParser::ParseLine(std::string_view line, FindData& entry) const {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty())
        return false;
    entry = FindData{};
    if (std::isdigit(static_cast<unsigned char>(line.front())))
        return ParseDos(line, entry);
    return ParseUnix(line, entry);
}

// "drwxr-xr-x 2 user group 4096 Jan  1 12:00 name" (the group column may be missing).
bool FtpListParser::ParseUnix(std::string_view line, FindData& entry) const {
    char type = line.front();
    if (std::string_view("-dlbcps").find(type) == std::string_view::npos)
        return false;
    std::vector<Token> tokens = SplitSpaces(line, 9);
    for (size_t m = 3; m + 2 < tokens.size(); ++m) {
        int month = Month(tokens[m].text);
        if (month < 0 || !Digits(tokens[m - 1].text) || !Digits(tokens[m + 1].text))
            continue;
        unsigned long long size = 0;
        if (!HttpResponseHeaders::ParseNumber(tokens[m - 1].text, size))
            return false;
        std::string_view when = tokens[m + 2].text;
        std::tm tm{};
        tm.tm_mon = month;
        tm.tm_mday = Number(tokens[m + 1].text);
        bool hasClock = when.size() == 5 && when[2] == ':' && Digits(when.substr(0, 2)) &&
                        Digits(when.substr(3, 2));
        if (hasClock) {
            tm.tm_hour = Number(when.substr(0, 2));
            tm.tm_min = Number(when.substr(3, 2));
            std::tm today{};
            gmtime_r(&now_, &today);
            tm.tm_year = today.tm_year;
            if (timegm(&tm) > now_ + 86400)
                --tm.tm_year;
        } else if (Digits(when) && when.size() == 4) {
            tm.tm_year = Number(when) - 1900;
        } else {
            return false;
        }
        if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59)
            return false;
        std::string_view name = NameAfter(line, tokens[m + 2].end);
        if (type == 'l') {
            size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos)
                name = name.substr(0, arrow);
        }
        if (name.empty())
            return false;
        entry.fileName = std::string(name);
        entry.fileSize = size;
        entry.lastWriteTime = timegm(&tm);
        entry.attributes = type == 'd' ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        return true;
    }
    return false;
}

// "01-15-20  10:30AM       <DIR>          name" or "01-15-2020  10:30PM  1234 name".
bool FtpListParser::ParseDos(std::string_view line, FindData& entry) const {
    std::vector<Token> tokens = SplitSpaces(line, 3);
    if (tokens.size() < 3)
        return false;
    std::string_view date = tokens[0].text;
    std::string_view when = tokens[1].text;
    if ((date.size() != 8 && date.size() != 10) || date[2] != '-' || date[5] != '-')
        return false;
    if (!Digits(date.substr(0, 2)) || !Digits(date.substr(3, 2)) || !Digits(date.substr(6)))
        return false;
    if (when.size() != 7 || when[2] != ':' || !Digits(when.substr(0, 2)) ||
        !Digits(when.substr(3, 2)))
        return false;
    std::string_view half = when.substr(5);
    if (!EqualsNoCase(half, "AM") && !EqualsNoCase(half, "PM"))
        return false;
    std::tm tm{};
    tm.tm_mon = Number(date.substr(0, 2)) - 1;
    tm.tm_mday = Number(date.substr(3, 2));
    int year = Number(date.substr(6));
    tm.tm_year = date.size() == 10 ? year - 1900 : (year < 70 ? year + 100 : year);
    tm.tm_hour = Number(when.substr(0, 2)) % 12 + (EqualsNoCase(half, "PM") ? 12 : 0);
    tm.tm_min = Number(when.substr(3, 2));
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_min > 59)
        return false;
    std::string_view sizeOrDir = tokens[2].text;
    std::string_view name = NameAfter(line, tokens[2].end);
    if (name.empty())
        return false;
    if (sizeOrDir == "<DIR>") {
        entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        unsigned long long size = 0;
        if (!HttpResponseHeaders::ParseNumber(sizeOrDir, size))
            return false;
        entry.fileSize = size;
    }
    entry.fileName = std::string(name);
    entry.lastWriteTime = timegm(&tm);
    return true;
}

std::vector<FindData> FtpListParser::ParseListing(std::string_view listing) const {
    std::vector<FindData> entries;
    while (!listing.empty()) {
        size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        FindData entry;
        if (ParseLine(line, entry) && !IsDotName(entry.fileName))
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace platform
