/*
 * Checks the helpers from app/url_helpers.h that deal with the system around the program: dates,
 * registry text, opening programs and host names, along with a plain number limit. Registry and
 * desktop are reached through the platform library, and a recording desktop takes the open
 * requests so that they can be counted or made to fail. The date tests switch to UTC first,
 * because their expected values hold only there.
 */
#include "app/url_helpers.h"

#include "platform/desktop/recording_desktop.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

TEST(SystemHelpers, Clamp) {
    // Both bounds belong to the range. The rows with INT_MIN and INT_MAX would overflow if the
    // limit were worked out by subtracting.
    struct Case {
        int value, low, high, result;
    } cases[] = {
        {5, 1, 10, 5},   {0, 1, 10, 1},        {11, 1, 10, 10},     {1, 1, 10, 1},
        {10, 1, 10, 10}, {INT_MIN, -3, 3, -3}, {INT_MAX, -3, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clamp(c.value, c.low, c.high), c.result) << c.value;
}

TEST(SystemHelpers, MakeTimeLimitsEachFieldAndReadsShortYears) {
    // setenv changes just the environment; tzset makes the C library read the zone from it.
    setenv("TZ", "UTC", 1);
    tzset();
    // Each field is limited on its own and nothing carries over into the next. Day 40, 24:60:99 in
    // January 2026 becomes 31 January 23:59:59, one second before February, and hours, minutes and
    // seconds of -1 become 0. A year below 1900 gets 1900 added, so 99 is 1999 and 126 is 2026.
    struct Case {
        int year, month, day, hour, minute, second;
        std::time_t time;
    } cases[] = {
        {2026, 12, 15, 8, 30, 0, 1797323400},
        {99, 1, 1, 0, 0, 0, 915148800}, // years before 1900 count from 1900
        {126, 1, 1, 0, 0, 0, 1767225600},
        {2026, 13, 1, 0, 0, 0, 1796083200}, // month 13 is December
        {2026, 0, 0, 0, 0, 0, 1767225600},  // month and day 0 are 1
        {2026, 1, 40, 24, 60, 99, 1769903999},
        {2026, 1, 1, -1, -1, -1, 1767225600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.time)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST(SystemHelpers, FormatDateAndDateTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    // Month first and a year of two digits; the longer form below has the layout of the C function
    // ctime without its line end.
    EXPECT_EQ(FormatDate(1797323400), "12/15/26");
    EXPECT_EQ(FormatDateTime(1797323400), "Tue Dec 15 08:30:00 2026");
}

TEST(SystemHelpers, ReadMachineText) {
    platform::HKEY key = 0;
    ASSERT_EQ(platform::RegCreateKey(platform::HKEY_LOCAL_MACHINE, "Software\\Test", &key), 0u);
    platform::RegSetString(key, "Path", "/opt/browser");
    platform::RegSetString(key, "Long", std::string(300, 'x'));
    platform::RegSetDword(key, "Number", 5);
    platform::RegCloseKey(key);

    std::string text = "unchanged";
    EXPECT_TRUE(ReadMachineText("Software\\Test", "Path", text));
    EXPECT_EQ(text, "/opt/browser");
    // Set again so that one check at the end covers all four refusals: too long, a number instead
    // of text, no such value and no such key.
    text = "unchanged";
    EXPECT_FALSE(ReadMachineText("Software\\Test", "Long", text)); // longer than 260 bytes
    EXPECT_FALSE(ReadMachineText("Software\\Test", "Number", text));
    EXPECT_FALSE(ReadMachineText("Software\\Test", "Missing", text));
    EXPECT_FALSE(ReadMachineText("Software\\Missing", "Path", text));
    EXPECT_EQ(text, "unchanged");
}

TEST(SystemHelpers, RunProgramOpensThroughTheDesktop) {
    // Declared before the object that installs it, so it is destroyed after that one and stays
    // valid while installed.
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop install(desktop);
    std::string error;
    EXPECT_TRUE(RunProgram("http://example.com/", error));
    desktop.FailOpens("No application");
    EXPECT_FALSE(RunProgram("/tmp/a.zip", error));
    EXPECT_EQ(error, "No application");
    // The failed attempt is recorded too, so both calls count.
    EXPECT_EQ(desktop.Opened().size(), 2u);
    EXPECT_TRUE(IsWindowsNT());
}

TEST(SystemHelpers, ResolveHostAddress) {
    std::string address;
    ASSERT_TRUE(ResolveHostAddress("localhost", address));
    // Any address in 127.x.x.x is loopback, so only the start is compared; rfind with position 0
    // can match nowhere else.
    EXPECT_EQ(address.rfind("127.", 0), 0u) << address;
    // Names that already are addresses are not resolved.
    address = "kept";
    EXPECT_FALSE(ResolveHostAddress("10.0.0.1", address));
    EXPECT_FALSE(ResolveHostAddress("127.1", address));
    // An empty label between two dots and a blank inside make these two no host names.
    EXPECT_FALSE(ResolveHostAddress("a..b", address));
    EXPECT_FALSE(ResolveHostAddress("bad name", address));
    EXPECT_EQ(address, "kept");
}

} // namespace
