/*
 * Checks hashing, digit and month parsing, and case-insensitive comparison against fixed inputs
 * and results.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Text, Fnv1a64MatchesThePublishedVectors) {
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(Text, DigitsAndMonthNames) {
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("12a"));
    // Months count from 0, in any case, by short or full name; two letters are too few.
    EXPECT_EQ(MonthFromName("Jan"), 0);
    EXPECT_EQ(MonthFromName("december"), 11);
    EXPECT_EQ(MonthFromName("De"), -1);
    EXPECT_EQ(MonthFromName("Foo"), -1);
}

TEST(Text, CaseInsensitiveComparisonsTouchAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("HKCU\\Software", "hkcu\\software"));
    EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4")); // bytes above ASCII compare as they are
    // Folding decides this: as plain bytes 'a' (97) would sort after 'A' (65).
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_TRUE(StartsWithNoCase("FTP.example", "ftp."));
    EXPECT_EQ(TrimSpaces("  x y \r\n"), "x y");
}
