#include "platform/inet/http/http_headers.h"

#include "platform/base/text.h"

#include <cctype>
#include <cstring>

namespace platform {
namespace {

std::string_view StripLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

bool IsTokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}


// Splits on spaces, commas and dashes; keeps "hh:mm:ss" whole.
std::vector<std::string_view> DateTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t start = std::string_view::npos;
    for (size_t i = 0; i <= text.size(); ++i) {
        bool separator = i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-' ||
                         text[i] == '\t';
        if (!separator && start == std::string_view::npos)
            start = i;
        if (separator && start != std::string_view::npos) {
            tokens.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        }
    }
    return tokens;
}

bool ParseClock(std::string_view text, std::tm& tm) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    if (!IsAllDigits(text.substr(0, 2)) || !IsAllDigits(text.substr(3, 2)) ||
        !IsAllDigits(text.substr(6, 2)))
        return false;
    tm.tm_hour = (text[0] - '0') * 10 + (text[1] - '0');
    tm.tm_min = (text[3] - '0') * 10 + (text[4] - '0');
    tm.tm_sec = (text[6] - '0') * 10 + (text[7] - '0');
    return tm.tm_hour < 24 && tm.tm_min < 60 && tm.tm_sec < 61;
}

bool SmallNumber(std::string_view text, int& value) {
    if (!IsAllDigits(text) || text.size() > 4)
        return false;
    value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return true;
}

} // namespace

void HttpResponseHeaders::Clear() {
    version_.clear();
    statusCode_ = 0;
    statusText_.clear();
    fields_.clear();
    headBytes_ = 0;
    started_ = false;
    complete_ = false;
}

bool HttpResponseHeaders::AddLine(std::string_view rawLine) {
    if (complete_ && StartsWithNoCase(rawLine, "HTTP/"))
        Clear();
    if (complete_)
        return false;
    headBytes_ += rawLine.size();
    if (headBytes_ > kMaxHeadBytes)
        return false;
    std::string_view line = StripLineEnd(rawLine);
    if (!started_) {
        started_ = true;
        return ParseStatusLine(line, version_, statusCode_, statusText_);
    }
    if (line.empty()) {
        complete_ = true;
        return true;
    }
    return AddField(line);
}

bool HttpResponseHeaders::AddField(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {
        // A folded continuation of the previous field.
        if (fields_.empty())
            return false;
        std::string_view more = TrimSpaces(line);
        if (!more.empty()) {
            fields_.back().second += ' ';
            fields_.back().second += more;
        }
        return true;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string_view name = line.substr(0, colon);
    for (char c : name) {
        if (!IsTokenChar(c))
            return false;
    }
    fields_.emplace_back(std::string(name), std::string(TrimSpaces(line.substr(colon + 1))));
    return true;
}

bool HttpResponseHeaders::Parse(std::string_view block) {
    Clear();
    while (!block.empty() && !complete_) {
        size_t end = block.find('\n');
        std::string_view line =
            block.substr(0, end == std::string_view::npos ? block.size() : end + 1);
        block.remove_prefix(line.size());
        if (!AddLine(line))
            return false;
    }
    return started_;
}

std::string HttpResponseHeaders::RawCrlf() const {
    std::string raw = version_ + " " + std::to_string(statusCode_);
    if (!statusText_.empty())
        raw += " " + statusText_;
    raw += "\r\n";
    for (const auto& [name, value] : fields_)
        raw += name + ": " + value + "\r\n";
    raw += "\r\n";
    return raw;
}

bool HttpResponseHeaders::Find(std::string_view name, std::string& value) const {
    for (const auto& field : fields_) {
        if (EqualsNoCase(field.first, name)) {
            value = field.second;
            return true;
        }
    }
    return false;
}

bool HttpResponseHeaders::ParseStatusLine(std::string_view line, std::string& version, int& code,
                                          std::string& text) {
    line = StripLineEnd(line);
    if (!StartsWithNoCase(line, "HTTP/"))
        return false;
    size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return false;
    std::string_view number = line.substr(space + 1, 3);
    if (number.size() != 3 || !IsAllDigits(number) || number[0] < '1' || number[0] > '5')
        return false;
    std::string_view rest = line.substr(space + 1 + 3);
    if (!rest.empty() && rest.front() != ' ')
        return false;
    version = std::string(line.substr(0, space));
    code = (number[0] - '0') * 100 + (number[1] - '0') * 10 + (number[2] - '0');
    text = std::string(TrimSpaces(rest));
    return true;
}

bool HttpResponseHeaders::ParseNumber(std::string_view text, unsigned long long& value) {
    text = TrimSpaces(text);
    if (!IsAllDigits(text))
        return false;
    unsigned long long result = 0;
    for (char c : text) {
        unsigned digit = static_cast<unsigned>(c - '0');
        if (result > (~0ULL - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool HttpResponseHeaders::ParseHttpDate(std::string_view text, std::time_t& time) {
    std::vector<std::string_view> tokens = DateTokens(TrimSpaces(text));
    std::tm tm{};
    int day = 0;
    int year = 0;
    int month = -1;
    bool haveClock = false;
    // Weekday names are ignored; day, month, year and clock are recognised by their shape,
    // which covers all three date forms.
    for (std::string_view token : tokens) {
        if (!haveClock && ParseClock(token, tm)) {
            haveClock = true;
        } else if (month < 0 && MonthFromName(token) >= 0 && token.size() <= 9) {
            month = MonthFromName(token);
        } else if (IsAllDigits(token) && token.size() <= 2 && day == 0) {
            SmallNumber(token, day);
        } else if (IsAllDigits(token) && (token.size() == 2 || token.size() == 4) && year == 0) {
            SmallNumber(token, year);
            if (token.size() == 2)
                year += year < 70 ? 2000 : 1900;
        }
    }
    if (!haveClock || month < 0 || day < 1 || day > 31 || year < 1970)
        return false;
    tm.tm_mday = day;
    tm.tm_mon = month;
    tm.tm_year = year - 1900;
    time = timegm(&tm);
    return time != static_cast<std::time_t>(-1);
}

} // namespace platform
