/*
 * Checks GUID formatting and parsing: output is upper case, while input may be in either case but
 * must match the braced form exactly.
 */
#include "platform/base/guid.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Guid, FormatsUpperCaseWithBracesAndParsesBack) {
    GUID guid{0x0002DF01, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    EXPECT_EQ(FormatGuid(guid), "{0002DF01-0000-0000-C000-000000000046}");
    GUID parsed;
    ASSERT_TRUE(ParseGuid("{0002df01-0000-0000-c000-000000000046}", parsed));
    EXPECT_EQ(parsed, guid);
}

TEST(Guid, RejectsMalformedTextAndKeepsTheOutput) {
    const GUID before{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (const char* text : {"", "{}", "0002DF01-0000-0000-C000-000000000046",
                             "{0002DF01-0000-0000-C000-00000000004G}",
                             "{0002DF01+0000-0000-C000-000000000046}",
                             "{0002DF01-0000-0000-C000-0000000000460}"}) {
        // Each case starts from a fresh copy, so a parser that wrote some fields before failing
        // would be noticed.
        GUID guid = before;
        EXPECT_FALSE(ParseGuid(text, guid)) << text;
        EXPECT_EQ(guid, before) << text;
    }
}
