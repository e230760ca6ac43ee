#include "app/lib_registry_codec.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace lib_registry {
namespace {

using platform::DWORD;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipSpaces(std::string_view& text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
}

/// Reads a decimal number the way "%d" does: leading white space, an optional sign, digits.
/// Numbers of more than nine digits are refused rather than overflowing.
bool ScanInt(std::string_view& text, int& value) {
    SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int digits = 0;
    long result = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        if (++digits > 9)
            return false;
        result = result * 10 + (text.front() - '0');
        text.remove_prefix(1);
    }
    if (digits == 0)
        return false;
    value = static_cast<int>(negative ? -result : result);
    return true;
}

/// Matches one literal character of the pattern; a space in the pattern matches any run of
/// white space, including none.
bool ScanLiteral(std::string_view& text, char literal) {
    if (literal == ' ') {
        SkipSpaces(text);
        return true;
    }
    if (text.empty() || text.front() != literal)
        return false;
    text.remove_prefix(1);
    return true;
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

} // namespace

DWORD DecodeText(DWORD type, const uint8_t* data, size_t size, std::string& text,
                 size_t bufferSize) {
    if (type != platform::REG_SZ)
        return platform::ERROR_INVALID_DATA;
    if (!data)
        size = 0;
    const void* zero = size ? std::memchr(data, 0, size) : nullptr;
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    if (bufferSize == 0 || length > bufferSize - 1)
        return platform::ERROR_MORE_DATA;
    text.assign(reinterpret_cast<const char*>(data), length);
    return platform::ERROR_SUCCESS;
}

bool DecodeFlag(const std::string& text) {
    return platform::EqualsNoCase(text, "yes");
}

const char* EncodeFlag(bool on) {
    return on ? "yes" : "no";
}

DWORD DecodeNumber(DWORD type, const uint8_t* data, size_t size, uint32_t& number) {
    if (size > sizeof(number))
        return platform::ERROR_MORE_DATA;
    if (type != platform::REG_DWORD || size != sizeof(number) || !data)
        return platform::ERROR_INVALID_DATA;
    std::memcpy(&number, data, sizeof(number));
    return platform::ERROR_SUCCESS;
}

DWORD DecodeReal(const std::string& text, double& value) {
    // Read in the C locale whatever the process's locale is: leading white space and a sign
    // as "%f" wrote them, then the number; anything after it is ignored.
    std::string_view rest(text);
    SkipSpaces(rest);
    if (rest.size() > 1 && rest.front() == '+' && rest[1] != '-')
        rest.remove_prefix(1);
    std::string number(rest);
    // A number that an earlier build wrote under a locale with a decimal comma
    // ("12,345000"): the comma after the integer digits is the decimal point.
    size_t digits = number.find_first_not_of("-0123456789");
    auto isDigit = [&number](size_t at) { return number[at] >= '0' && number[at] <= '9'; };
    if (digits != std::string::npos && digits > 0 && number[digits] == ',' && isDigit(digits - 1) &&
        digits + 1 < number.size() && isDigit(digits + 1))
        number[digits] = '.';
    double result = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error != std::errc())
        return platform::ERROR_INVALID_DATA;
    value = result;
    return platform::ERROR_SUCCESS;
}

std::string EncodeReal(double value) {
    // Six decimals as "%f" gives them, with a point whatever the process's locale is.
    char buffer[512];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return "0.000000";
    return std::string(buffer, end);
}

DWORD DecodeTime(const std::string& text, std::time_t& time) {
    if (text.empty()) {
        time = platform::Now();
        return platform::ERROR_SUCCESS;
    }
    std::string_view rest(text);
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool scanned = ScanInt(rest, month) && ScanLiteral(rest, '/') && ScanInt(rest, day) &&
                   ScanLiteral(rest, '/') && ScanInt(rest, year) && ScanLiteral(rest, ' ') &&
                   ScanInt(rest, hour) && ScanLiteral(rest, ':') && ScanInt(rest, minute) &&
                   ScanLiteral(rest, ':') && ScanInt(rest, second);
    // A text that is not a complete, plausible date would otherwise become an arbitrary time.
    if (!scanned || !InRange(month, 1, 12) || !InRange(day, 1, 31) || !InRange(year, 1900, 9999) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59) || !InRange(second, 0, 59))
        return platform::ERROR_INVALID_DATA;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1))
        return platform::ERROR_INVALID_DATA;
    time = result;
    return platform::ERROR_SUCCESS;
}

bool EncodeTime(std::time_t time, std::string& text) {
    std::tm local{};
    if (!localtime_r(&time, &local))
        return false;
    char buffer[64];
    size_t length = std::strftime(buffer, sizeof(buffer), "%m/%d/%Y %H:%M:%S", &local);
    if (length == 0)
        return false;
    text.assign(buffer, length);
    return true;
}

std::string ListEntryName(int index) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08d", index);
    return buffer;
}

DWORD DecodeList(const ValueReader& read, std::vector<std::string>& list) {
    list.clear();
    DWORD type = platform::REG_NONE;
    std::vector<uint8_t> data;
    DWORD error = read("count", sizeof(uint32_t), type, data);
    uint32_t count = 0;
    if (error == platform::ERROR_SUCCESS)
        error = DecodeNumber(type, data.data(), data.size(), count);
    if (error != platform::ERROR_SUCCESS)
        return error;
    if (static_cast<int32_t>(count) < 0)
        return platform::ERROR_INVALID_DATA;
    std::vector<std::string> entries;
    for (int index = 0; index < static_cast<int32_t>(count); ++index) {
        std::string entry;
        error = read(ListEntryName(index), kWholeText, type, data);
        if (error == platform::ERROR_SUCCESS)
            error = DecodeText(type, data.data(), data.size(), entry);
        if (error != platform::ERROR_SUCCESS)
            return error;
        entries.push_back(std::move(entry));
    }
    list = std::move(entries);
    return platform::ERROR_SUCCESS;
}

} // namespace lib_registry
