/*
 * Turns the words of an `add` command into an AddOptions, refusing malformed counts, times and
 * names before a task is made from them. ParseAddOptions walks the words once, passes the values
 * of --at and --retries to ParseLocalTime and ParseCount, and sets aside the words that are no
 * option. What those mean is settled only after the walk, since -i may stand behind them. The
 * first bad word ends the parse with its reason in `problem`; fields set before it stay set, so
 * `options` is usable only after true.
 */
#include "tools/twdl_add_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace twdl {
namespace {

/// Upper bound of --retries: beyond it a task would retry for days at the default pause.
constexpr long kMaxRetries = 1000;

// strtol stops at the first character it cannot use, so "5x" leaves `*end` at 'x' and is refused.
// An overflow shows only in errno, which must therefore be cleared first. `count` is written only
// on success, which keeps its -1 otherwise.
bool ParseCount(const std::string& text, int& count) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > kMaxRetries)
        return false;
    count = static_cast<int>(value);
    return true;
}

} // namespace

bool ParseLocalTime(const std::string& text, std::time_t& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char rest = 0;
    // The final %c catches text behind the seconds: "2030-01-02 03:04" reads 5 fields, "2030-01-02
    // 03:04:05" reads 6, and a further "x" makes 7, which is refused.
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day,
                                 &hour, &minute, &second, &rest);
    if (read != 5 && read != 6)
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || year < 1970)
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime find out whether summer time holds on that date; 0 would put summer dates an
    // hour off in zones that have it.
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    // mktime moves a 31st of a short month on: such a date was not a date.
    if (result == static_cast<std::time_t>(-1) || local.tm_mday != day)
        return false;
    time = result;
    return true;
}

bool ParseAddOptions(const std::vector<std::string>& args, AddOptions& options,
                     std::string& problem) {
    std::vector<std::string> plain;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--zip") {
            options.zip = true;
        } else if (arg == "-o" || arg == "--output" || arg == "--at" || arg == "--retries" ||
                   arg == "--user" || arg == "-i" || arg == "--input-file") {
            if (!hasValue) {
                problem = arg + " needs a value";
                return false;
            }
            // The value is consumed here whatever it looks like, so the "-" of `-i -` never
            // reaches the test for unknown options.
            const std::string& value = args[++i];
            if (arg == "--at" && !ParseLocalTime(value, options.at)) {
                problem = "not a local time YYYY-MM-DD HH:MM: " + value;
                return false;
            }
            if (arg == "--retries" && !ParseCount(value, options.retries)) {
                problem = "not a retry count (0 to 1000): " + value;
                return false;
            }
            if (arg == "-o" || arg == "--output") {
                if (value.empty() || value.find('/') != std::string::npos || value == "." ||
                    value == "..") {
                    problem = "the output name is a file name, without a directory: " + value;
                    return false;
                }
                options.output = value;
            }
            if (arg == "--user")
                options.user = value;
            if (arg == "-i" || arg == "--input-file")
                options.listFile = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            problem = "unknown option: " + arg;
            return false;
        } else {
            // A lone "-" lands here too, as the test above asks for more than one character.
            plain.push_back(arg);
        }
    }
    if (!options.listFile.empty()) {
        // The URLs come from the list; what is left is the directory.
        if (plain.size() > 1 || !options.output.empty()) {
            problem = "with -i: twdl add -i FILE [DIR] (and no -o: each URL names its file)";
            return false;
        }
        if (plain.size() == 1)
            options.directory = plain[0];
        return true;
    }
    if (plain.empty() || plain.size() > 2) {
        problem = "usage: twdl add [OPTIONS] URL [DIR] (see twdl --help)";
        return false;
    }
    // The URL is taken as it stands; AddOne checks its form and scheme.
    options.url = plain[0];
    if (plain.size() == 2)
        options.directory = plain[1];
    return true;
}

} // namespace twdl
