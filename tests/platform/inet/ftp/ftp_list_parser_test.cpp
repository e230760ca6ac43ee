#include "platform/inet/ftp/ftp_list_parser.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

time_t Utc(int year, int month, int day, int hour = 0, int minute = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

TEST(FtpListParser, Lines) {
    const time_t now = Utc(2026, 3, 10, 12, 0);
    struct Case {
        const char* line;
        const char* name;
        uint64_t size;
        bool directory;
        time_t time;
    };
    const Case cases[] = {
        {"-rw-r--r--   1 ftp  ftp      1234 Mar 01 2020 readme.txt\r", "readme.txt", 1234, false,
         Utc(2020, 3, 1)},
        {"drwxr-xr-x   2 ftp  ftp      4096 Feb  9 11:30 pub", "pub", 4096, true,
         Utc(2026, 2, 9, 11, 30)},
        // Later in the year than "now": last year's date.
        {"-rw-r--r-- 1 ftp ftp 10 Dec 24 18:00 gift.zip", "gift.zip", 10, false,
         Utc(2025, 12, 24, 18, 0)},
        {"-rw-r--r-- 1 owner 77 Jan 02 2019 no group.txt", "no group.txt", 77, false,
         Utc(2019, 1, 2)},
        {"lrwxrwxrwx 1 ftp ftp 7 Jan 02 2019 latest -> v1.2", "latest", 7, false, Utc(2019, 1, 2)},
        {"-rw-r--r-- 1 ftp ftp 5000000000 Jan 02 2019 big.iso", "big.iso", 5000000000ull, false,
         Utc(2019, 1, 2)},
        {"01-15-20  10:30AM       <DIR>          Windows Dir", "Windows Dir", 0, true,
         Utc(2020, 1, 15, 10, 30)},
        {"12-31-1999  11:59PM              4321 y2k.txt", "y2k.txt", 4321, false,
         Utc(1999, 12, 31, 23, 59)},
    };
    FtpListParser parser(now);
    for (const Case& c : cases) {
        FindData entry;
        ASSERT_TRUE(parser.ParseLine(c.line, entry)) << c.line;
        EXPECT_EQ(entry.fileName, c.name) << c.line;
        EXPECT_EQ(entry.fileSize, c.size) << c.line;
        EXPECT_EQ(entry.IsDirectory(), c.directory) << c.line;
        EXPECT_EQ(entry.lastWriteTime, c.time) << c.line;
    }
}

TEST(FtpListParser, SkipsWhatIsNoEntry) {
    FtpListParser parser(0);
    FindData entry;
    for (const char* line : {"", "total 12", "garbage", "-rw-r--r-- 1 ftp ftp 12 Xyz 01 2020 a",
                             "-rw-r--r-- 1 ftp ftp 12 Jan 01 2020", "13-01-20  10:30AM 5 bad-month",
                             "01-15-20  10:30XM 5 bad-half"})
        EXPECT_FALSE(parser.ParseLine(line, entry)) << line;
}

TEST(FtpListParser, ListingLeavesOutDotEntries) {
    FtpListParser parser(0);
    auto entries = parser.ParseListing("total 3\r\n"
                                       "drwxr-xr-x 2 ftp ftp 4096 Jan 01 2020 .\r\n"
                                       "drwxr-xr-x 2 ftp ftp 4096 Jan 01 2020 ..\r\n"
                                       "-rw-r--r-- 1 ftp ftp 3 Jan 01 2020 a.txt\r\n"
                                       "-rw-r--r-- 1 ftp ftp 4 Jan 01 2020 b.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileName, "a.txt");
    EXPECT_EQ(entries[1].fileName, "b.txt");
}

} // namespace
} // namespace platform
