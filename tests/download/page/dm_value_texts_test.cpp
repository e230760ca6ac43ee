// How the Download tab writes sizes, speeds and times: in the user's locale, in the units of
// the desktop's file managers, with about three significant digits.
#include "download/page/dm_value_texts.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Checks the texts for sizes, speeds and durations against tables of values, among them the limits
// where a unit changes. The functions take a bare number and read the locale from Qt's
// process-wide default, so a test sets that default before calling them and the fixture puts the
// system's back afterwards.
class DmValueTextsTest : public ::testing::Test {
  protected:
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(DmValueTextsTest, NumbersInTheUsersLocale) {
    constexpr int64_t KiB = 1024;
    constexpr int64_t MiB = 1024 * KiB;
    struct Case {
        const char* locale;
        int64_t value;
        // One decimal is kept below 100 units and dropped if it is zero. From 1,024 bytes on, the
        // exact form adds the full count. A speed of zero or less is left empty, while a size is
        // written as 0 bytes.
        const char *size, *exact, *speed;
    } cases[] = {
        {"en_US", 0, "0 bytes", "0 bytes", ""},
        {"en_US", 138, "138 bytes", "138 bytes", "138 bytes/s"},
        {"en_US", 1023, "1,023 bytes", "1,023 bytes", "1,023 bytes/s"},
        {"en_US", 1024, "1 KiB", "1 KiB (1,024 bytes)", "1 KiB/s"},
        {"en_US", 195 * KiB + 300, "195 KiB", "195 KiB (199,980 bytes)", "195 KiB/s"},
        {"en_US", 12 * MiB + 300 * KiB, "12.3 MiB", "12.3 MiB (12,890,112 bytes)", "12.3 MiB/s"},
        {"en_US", 40 * MiB, "40 MiB", "40 MiB (41,943,040 bytes)", "40 MiB/s"},
        // Just under 100 units rounds up to a whole number, not to "100.0".
        {"en_US", 100 * MiB - 1, "100 MiB", "100 MiB (104,857,599 bytes)", "100 MiB/s"},
        {"en_US", 138000000, "132 MiB", "132 MiB (138,000,000 bytes)", "132 MiB/s"},
        {"en_US", 1666666666, "1.6 GiB", "1.6 GiB (1,666,666,666 bytes)", "1.6 GiB/s"},
        {"de_DE", 12 * MiB + 300 * KiB, "12,3 MiB", "12,3 MiB (12.890.112 bytes)", "12,3 MiB/s"},
        {"en_US", -5, "0 bytes", "0 bytes", ""},
    };
    for (const Case& c : cases) {
        // Set for each row, because the German case stands among the English ones.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(SizeText(c.value).toStdString(), c.size) << c.locale << " " << c.value;
        EXPECT_EQ(ExactSizeText(c.value).toStdString(), c.exact) << c.locale << " " << c.value;
        EXPECT_EQ(SpeedText(c.value).toStdString(), c.speed) << c.locale << " " << c.value;
    }
}

TEST_F(DmValueTextsTest, DurationsInTheirTwoLargestUnits) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The smaller unit is cut, not rounded, and stays even when it is zero: 183,659 s is 2 d 3 h
    // with 59 s dropped, and 60 s is 1 min 0 s. Days are the largest unit, and a negative time
    // counts as zero.
    const std::pair<int64_t, const char*> cases[] = {
        {-3, "0 s"},          {0, "0 s"},           {11, "11 s"},
        {59, "59 s"},         {60, "1 min 0 s"},    {200, "3 min 20 s"},
        {3599, "59 min 59 s"}, {3600, "1 h 0 min"}, {6000, "1 h 40 min"},
        {86399, "23 h 59 min"}, {86400 * 2 + 3 * 3600 + 59, "2 d 3 h"},
        {86400LL * 1500, "1,500 d 0 h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationText(seconds).toStdString(), text) << seconds;
}

} // namespace
