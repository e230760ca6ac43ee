#include "optimize/host_line.h"

#include "optimize/host.h"
#include "platform/base/text.h"

#include <cctype>
#include <cstdio>

namespace {

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

/// Midnight local time of a "month/day/year" text; 0 when it does not read as one.
std::time_t ReadEntryDate(std::string_view text) {
    const std::string date(Trim(text));
    int month = 0, day = 0, year = 0;
    if (date.empty() || std::sscanf(date.c_str(), "%d/%d/%d", &month, &day, &year) != 3)
        return 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 9999)
        return 0;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    return time < 0 ? 0 : time;
}

/// The address, host and comment tag machine over the trimmed line and one blank.
class CLineMachine {
  public:
    explicit CLineMachine(CHostLine& result) : result(result) {}

    void Run(std::string_view trimmed) {
        for (char c : trimmed) {
            if (!Step(c))
                return;
        }
        Step(' ');
    }
    bool IsEntry() const { return isEntry; }
    const std::string& Date() const { return date; }

  private:
    bool Step(char c) {
        const bool blank = IsBlank(c);
        switch (state) {
        case 0:
            if (!blank) {
                result.address.assign(1, c);
                state = 1;
            }
            return true;
        case 1:
            if (blank)
                state = 2;
            else
                result.address += c;
            return true;
        case 2:
            if (!blank) {
                result.host.assign(1, c);
                state = 3;
            }
            return true;
        case 3:
            if (c == '#')
                state = 4;
            else if (!blank)
                result.host += c;
            return true;
        case 4:
            return OnTag(c);
        default:
            if (blank)
                return false;
            date += c;
            return true;
        }
    }

    bool OnTag(char c) {
        if (c != ':') {
            // The tag is compared trimmed; blanks count only between other characters.
            if (IsBlank(c)) {
                pendingBlank = !tag.empty();
                return true;
            }
            if (pendingBlank)
                tag += ' ';
            pendingBlank = false;
            tag += c;
            // A tag longer than the marker cannot be it: a long comment is not read on.
            return tag.size() <= markerSize;
        }
        if (!platform::EqualsNoCase(Trim(tag), CHost::kMarker))
            return false;
        isEntry = true;
        state = 5;
        return true;
    }

    CHostLine& result;
    int state = 0;
    const size_t markerSize = std::string_view(CHost::kMarker).size();
    std::string tag;
    bool pendingBlank = false;
    std::string date;
    bool isEntry = false;
};

/// The names of an address line: every word after the address, up to a comment.
std::vector<std::string> MappedNames(std::string_view trimmed) {
    std::vector<std::string> words;
    std::string word;
    for (char c : trimmed) {
        if (c == '#')
            break;
        if (!IsBlank(c)) {
            word += c;
            continue;
        }
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    }
    if (!word.empty())
        words.push_back(std::move(word));
    if (!words.empty())
        words.erase(words.begin());
    return words;
}

} // namespace

CHostLine ParseHostLine(std::string_view line) {
    CHostLine result;
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#')
        return result;
    CLineMachine machine(result);
    machine.Run(trimmed);
    if (machine.IsEntry() && !result.host.empty()) {
        result.kind = CHostLine::Kind::Entry;
        result.time = ReadEntryDate(machine.Date());
        return result;
    }
    result.kind = CHostLine::Kind::Foreign;
    result.names = MappedNames(trimmed);
    return result;
}
