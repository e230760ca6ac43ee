/*
 * Finds a remote file's size and time in the text of a server's reply. Parse prefers the explicit
 * "size:" and "mdtm:" fields, then looks at the second line of the reply, either as a "not found"
 * message or as a directory listing line. The listing is read from its end, because the date and
 * size stand just before the name while the columns at the front vary.
 */
#include "download/loaders/ftp_stat_parser.h"

#include "app/url_helpers.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace ftp_stat {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The number of the digits right after `field` (at a position other than 0), 0 when none.
int64_t FieldNumber(const std::string& text, const char* field) {
    const size_t at = text.find(field);
    if (at == std::string::npos || at == 0)
        return 0;
    int64_t value = 0;
    for (size_t i = at + std::char_traits<char>::length(field); i < text.size() && IsDigit(text[i]);
         ++i) {
        // Stops before the next digit could overflow; a number that large counts as missing.
        if (value > (INT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/// The listing line: the text after the first LF up to the next one, without a CR.
std::string ListingLine(const std::string& text) {
    // The first line of the reply is skipped, so a reply of one line has no listing.
    const size_t first = text.find('\n');
    if (first == std::string::npos)
        return {};
    size_t end = text.find('\n', first + 1);
    if (end == std::string::npos)
        end = text.size();
    std::string line = text.substr(first + 1, end - first - 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int MonthNumber(const std::string& name) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        if (strcasecmp(name.c_str(), kMonths[i]) == 0)
            return i + 1;
    }
    // An unknown month name counts as January and does not make the line unreadable.
    return 1;
}

/// Walks a listing line backwards, one field at a time; every step fails when it runs
/// into the line's first character.
class BackwardScanner {
  public:
    explicit BackwardScanner(const std::string& line) : line(line), pos(line.size()) {}

    // Puts the position before the last word of the line, so digits in that word are not taken for
    // part of the date.
    bool ToLastSpace() {
        const size_t space = line.rfind(' ');
        if (space == std::string::npos || space == 0)
            return false;
        pos = space;
        return true;
    }
    /// Moves back to the nearest digit (at or before pos - 1).
    bool ToDigit() {
        // Stops with the digit just before pos, ready for Token or Digits. A digit in the line's
        // first character counts as a failure, since no other field could precede it.
        while (pos > 0 && !IsDigit(line[pos - 1]))
            --pos;
        return pos > 1;
    }
    /// The token ending at pos, starting after the preceding space.
    std::string Token() {
        const size_t end = pos;
        while (pos > 0 && line[pos - 1] != ' ')
            --pos;
        return line.substr(pos, end - pos);
    }
    /// The run of digits ending at pos.
    std::string Digits() {
        const size_t end = pos;
        while (pos > 0 && IsDigit(line[pos - 1]))
            --pos;
        return line.substr(pos, end - pos);
    }
    bool SkipSpaces() {
        while (pos > 0 && line[pos - 1] == ' ')
            --pos;
        return pos > 0;
    }
    bool AtStart() const { return pos == 0; }

  private:
    const std::string& line;
    size_t pos;
};

long Number(const std::string& text) {
    // Eighteen digits fit in 64 bits; longer text gives 0.
    if (text.empty() || text.size() > 18)
        return 0;
    return std::strtol(text.c_str(), nullptr, 10);
}

// For "-rw-r--r-- 1 ftp ftp 1024 mar 5 12:30 a.zip" the scan steps back over the name and takes
// "12:30", then 5, then "mar" as month 3, then 1024 as the size. The order of these steps is
// fixed, as each starts where the previous one stopped.
Result ParseListing(const std::string& line, int currentYear, int64_t& size, std::time_t& time) {
    BackwardScanner scan(line);
    if (!scan.ToLastSpace() || !scan.ToDigit())
        return kUnreadable;
    const std::string stamp = scan.Token();
    int year = currentYear, hour = 0, minute = 0;
    // A listing shows either a time or a year here. With a time the year is the caller's current
    // one; with a year the time is midnight.
    if (stamp.find(':') != std::string::npos) {
        // The minutes are read at a fixed place after a two-digit hour, and this length makes sure
        // they are there. A shorter stamp leaves the time at 00:00.
        if (stamp.size() >= 5) {
            hour = static_cast<int>(Number(stamp.substr(0, stamp.find(':'))));
            minute = static_cast<int>(Number(stamp.substr(3, 2)));
        }
    } else {
        year = static_cast<int>(Number(stamp.substr(0, 6)));
    }
    if (scan.AtStart() || !scan.ToDigit())
        return kUnreadable;
    const int day = static_cast<int>(Number(scan.Digits()));
    if (!scan.SkipSpaces())
        return kUnreadable;
    const int month = MonthNumber(scan.Token());
    if (scan.AtStart() || !scan.ToDigit())
        return kUnreadable;
    const std::string digits = scan.Digits();
    if (digits.size() > 18)
        return kUnreadable;
    size = std::strtoll(digits.c_str(), nullptr, 10);
    time = MakeTime(year, month, day, hour, minute, 0);
    // A negative time is stored as 0, and the size is still reported as found.
    if (time < 0)
        time = 0;
    return kFound;
}

} // namespace

Result Parse(const std::string& replyText, int currentYear, int64_t& size, std::time_t& time) {
    const int64_t fieldSize = FieldNumber(replyText, "size:");
    const int64_t fieldTime = FieldNumber(replyText, "mdtm:");
    // Both fields must be nonzero, because 0 also stands for a missing one; an empty file
    // therefore goes on to the listing.
    if (fieldSize != 0 && fieldTime != 0) {
        size = fieldSize;
        time = static_cast<std::time_t>(fieldTime);
        return kFound;
    }
    std::string line = ListingLine(replyText);
    if (line.empty())
        return kUnreadable;
    // Lowering the line lets the messages below match in whatever case the server writes them.
    for (char& c : line)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t missing = line.find("no such file or directory");
    const size_t notFound = line.find("not found");
    // A message at the very start of the line does not count; some text, such as the file's name,
    // has to come before it.
    if ((missing != std::string::npos && missing != 0) ||
        (notFound != std::string::npos && notFound != 0))
        return kNotFound;
    return ParseListing(line, currentYear, size, time);
}

} // namespace ftp_stat
