// The other helpers declared in url_helpers.h: the desktop, the machine's settings, time.
#include "app/url_helpers.h"

#include "platform/base/error.h"
#include "platform/desktop/desktop.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>

bool RunProgram(const std::string& file, std::string& errorText) {
    return platform::Desktop::Current().Open(file, errorText);
}

// This platform behaves like the NT family wherever the program tells the two apart.
bool IsWindowsNT() {
    return true;
}

int Clamp(int value, int low, int high) {
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Changes `text` only on success. A value that does not fit the 260-byte buffer depends on the
// query's error to be refused.
bool ReadMachineText(const std::string& key, const std::string& value, std::string& text) {
    platform::HKEY open = 0;
    if (platform::RegOpenKey(platform::HKEY_LOCAL_MACHINE, key, platform::RegAccess::Read, &open) !=
        platform::ERROR_SUCCESS)
        return false;
    char buffer[260] = {};
    platform::DWORD size = sizeof(buffer);
    platform::DWORD type = platform::REG_NONE;
    platform::DWORD error = platform::RegQueryValue(open, value, &type, buffer, &size);
    // Closed before the result is examined, so that each return below leaves no key open.
    platform::RegCloseKey(open);
    if (error != platform::ERROR_SUCCESS)
        return false;
    if (type != platform::REG_SZ) {
        // The query itself succeeded, so the reason for refusing another type is set here.
        platform::SetLastError(platform::ERROR_INVALID_DATA);
        return false;
    }
    // The stored size may or may not count a closing zero: "abc" with size 4 or 3 gives three
    // characters either way.
    text.assign(buffer, strnlen(buffer, std::min<size_t>(size, sizeof(buffer))));
    return true;
}

// Fields out of range are pulled to the nearest limit, so month 13 becomes December. A day the
// month lacks passes, and mktime carries it over: 31 February 2023 becomes 3 March.
std::time_t MakeTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // A year from 1900 on is a full year; a smaller one counts from 1900 (99 is 1999).
    if (year < 0)
        year = 0;
    parts.tm_year = year >= 1900 ? year - 1900 : year;
    parts.tm_mon = Clamp(month, 1, 12) - 1;
    parts.tm_mday = Clamp(day, 1, 31);
    parts.tm_hour = Clamp(hour, 0, 23);
    parts.tm_min = Clamp(minute, 0, 59);
    parts.tm_sec = Clamp(second, 0, 59);
    // Negative lets mktime work out whether daylight saving time applies.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

namespace {

std::string Format(std::time_t time, const char* format) {
    std::tm parts{};
    if (!localtime_r(&time, &parts))
        return {};
    char text[128] = {};
    // strftime returns 0 when the text does not fit, which gives an empty string.
    size_t length = std::strftime(text, sizeof(text), format, &parts);
    return std::string(text, length);
}

} // namespace

std::string FormatDate(std::time_t time) {
    return Format(time, "%x");
}

std::string FormatDateTime(std::time_t time) {
    return Format(time, "%c");
}
