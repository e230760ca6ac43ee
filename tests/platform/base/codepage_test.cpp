#include "platform/base/codepage.h"

#include <gtest/gtest.h>
#include <string>

TEST(Codepage, Koi8rLettersBecomeWindows1251Letters) {
    // "Привет" in KOI8-R, then in Windows-1251; ASCII passes through.
    std::string text = "<a href=x>\xF0\xD2\xC9\xD7\xC5\xD4</a>";
    platform::Koi8rToCp1251(text.data(), text.size());
    EXPECT_EQ(text, "<a href=x>\xCF\xF0\xE8\xE2\xE5\xF2</a>");
}

TEST(Codepage, SignsWindows1251LacksBecomeQuestionMarks) {
    EXPECT_EQ(platform::Koi8rToCp1251(0x80), '?'); // box drawing
    EXPECT_EQ(platform::Koi8rToCp1251(0xA3), 0xB8); // small io
    EXPECT_EQ(platform::Koi8rToCp1251(0xB3), 0xA8); // capital io
    EXPECT_EQ(platform::Koi8rToCp1251('A'), 'A');
}
