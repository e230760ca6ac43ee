/*
 * Turns bookmark dates into local-time text and back. The reader takes whatever fields sscanf
 * could fill, clamps them and lets mktime apply the time zone, so bad text gives some date or 0,
 * but no error.
 */
#include "bookmarks/bookmark_date.h"

#include <algorithm>
#include <cstdio>

std::string FormatBookmarkDate(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return "01/01/1970 00:00:00";
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::time_t ParseBookmarkDate(const std::string& text) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second);
    std::tm local{};
    local.tm_mon = std::clamp(month, 1, 12) - 1;
    local.tm_mday = std::clamp(day, 1, 31);
    year = std::clamp(year, 0, 9999);
    // Year 1999 gives 99, and so does a two-digit 99; year 0 means 1900, which ends as 0 below.
    local.tm_year = year >= 1900 ? year - 1900 : year;
    local.tm_hour = std::clamp(hour, 0, 23);
    local.tm_isdst = -1;
    // The start of the hour is converted once and kept: a large file holds many dates of
    // the same hour, and the conversion consults the time zone each time.
    thread_local std::tm lastHour{};
    thread_local std::time_t lastStart = -1;
    if (lastStart == -1 || local.tm_year != lastHour.tm_year || local.tm_mon != lastHour.tm_mon ||
        local.tm_mday != lastHour.tm_mday || local.tm_hour != lastHour.tm_hour) {
        lastHour = local;
        // mktime normalizes its argument (02/31 turns into a day in March), so it gets a copy:
        // lastHour must keep the fields as read, or the comparison would miss on the next such
        // date.
        std::tm copy = local;
        lastStart = std::mktime(&copy);
    }
    if (lastStart == -1)
        return 0;
    const std::time_t time = lastStart + std::clamp(minute, 0, 59) * 60 + std::clamp(second, 0, 59);
    if (time < 0 || time > 0xFFFFFFFFLL)
        return 0;
    return time;
}
