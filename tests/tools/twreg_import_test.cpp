/*
 * Checks the text form of registry data in both directions: CTwregImport parses whole inputs, and
 * FormatValueLine writes one value as a line of such an input. Every parse uses a fresh parser,
 * which offers the result in Keys() on success and a message in Error() on failure. Two tests feed
 * it fixed text, good and bad. The last one formats values, puts each line under a key header and
 * parses it back, so that writer and parser are held to the same rules.
 */
#include "tools/twreg_import.h"

#include <gtest/gtest.h>

using namespace twreg;

namespace {

TEST(TwregImport, ReadsEveryForm) {
    const char* text = "\xEF\xBB\xBF; comment after a byte-order mark\r\n"
                       "# another\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\A%25B%0a]\n"
                       "@ = sz \"default\"\n"
                       "\"Count\"=dword 4294967295\n"
                       "  \"Blob\" = binary 00FF10  \n"
                       "\"Empty\" = binary\n"
                       "\"List\" = multi \"one\" \"t\\\"wo\"\t\"x\\x01\"\n"
                       "\"None\" = multi\n"
                       "\"Odd\" = hex(0) 0102\n"
                       "[hkcr\\.txt]\n";
    CTwregImport parser;
    ASSERT_TRUE(parser.Parse(text)) << parser.Error();
    ASSERT_EQ(parser.Keys().size(), 2u);
    const ImportKey& first = parser.Keys()[0];
    EXPECT_EQ(first.key.root, platform::HKEY_CURRENT_USER);
    // In a key path %25 stands for '%' and %0a for a newline, so a header that must fit on one
    // line can still name such a key.
    EXPECT_EQ(first.key.path, "Software\\A%B\n");
    ASSERT_EQ(first.values.size(), 7u);
    EXPECT_EQ(first.values[0].first, "");
    EXPECT_EQ(first.values[0].second.data, "default");
    EXPECT_EQ(first.values[1].second.data, std::string("\xff\xff\xff\xff", 4));
    // The length is passed because the data starts with a zero byte; built from a plain C string,
    // the expected value would be empty.
    EXPECT_EQ(first.values[2].second.data, std::string("\x00\xff\x10", 3));
    EXPECT_EQ(first.values[3].second.data, "");
    // Each string is followed by a zero byte and the list by one more: 4 bytes for "one", 5 for
    // t"wo, 3 for x\x01 and 1 for the end make 13.
    EXPECT_EQ(first.values[4].second.data, std::string("one\0t\"wo\0x\x01\0\0", 13));
    // A list without strings is stored as its end mark alone, one zero byte, and not as empty
    // data.
    EXPECT_EQ(first.values[5].second.data, std::string("\0", 1));
    EXPECT_EQ(first.values[6].second.type, platform::REG_NONE);
    EXPECT_EQ(parser.Keys()[1].key.root, platform::HKEY_CLASSES_ROOT);
}

TEST(TwregImport, SyntaxErrorsNameTheLineAndKeepNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"a\" = sz \"x\"\n", "line 1: a value line comes before"},
        {"[HKCU\\A]\n\"a\" = str \"x\"\n", "line 2: unknown type 'str'"},
        {"[HKCU\\A]\n\"a\" = dword 4294967296\n", "line 2: '4294967296' is not a DWORD"},
        {"[HKCU\\A]\n\"a\" = dword -1\n", "is not a DWORD"},
        {"[HKCU\\A]\n\"a\" = binary 0\n", "odd number of digits"},
        {"[HKCU\\A]\n\"a\" = binary zz\n", "not a hex digit"},
        {"[HKCU\\A]\n\"a\" = sz \"x\" \"y\"\n", "exactly one quoted string"},
        {"[HKCU\\A]\n\"a\" = sz \"unclosed\n", "not closed"},
        {"[HKCU\\A]\n\"a\" = sz \"bad \\q\"\n", "unknown escape"},
        {"[HKCU\\A]\n\"a\" = multi \"x\" \"\"\n", "must not be empty"},
        {"[HKCU\\A]\n\"a\" sz \"x\"\n", "'=' was expected"},
        {"[HKCU\\A]\n\"a\" = hex(4) 01\n", "four bytes"},
        {"[HKCU\\A]\nname = sz \"x\"\n", "value name"},
        {"[HKXX\\A]\n", "line 1: key 'HKXX\\A' does not start with"},
        {"[HKCU\\A\\\\B]\n", "malformed"},
        {"[HKCU\\A\n", "must end with ']'"},
        {"[HKCU\\A%zz]\n", "'%'"},
        {"[HKCU\\A]\n\xEF\xBB\xBF\"a\" = sz \"x\"\n", "line 2: value name"}, // a mark only leads
    };
    for (const Case& c : cases) {
        CTwregImport parser;
        EXPECT_FALSE(parser.Parse(c.text)) << c.text;
        EXPECT_NE(parser.Error().find(c.error), std::string::npos)
            << c.text << " -> " << parser.Error();
        // In cases such as the unknown type 'str' the header above the bad line was valid, yet its
        // key must not be kept either.
        EXPECT_TRUE(parser.Keys().empty());
    }
}

TEST(TwregImport, FormattedValuesReadBackUnchanged) {
    std::string everyByte;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    const Value values[] = {
        {platform::REG_SZ, everyByte},
        {platform::REG_SZ, ""},
        {platform::REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {platform::REG_DWORD, std::string("\x01\x02", 2)}, // the registry refuses it too
        {platform::REG_BINARY, everyByte},
        {platform::REG_MULTI_SZ, std::string("a\0b c\0\0", 7)},
        {platform::REG_MULTI_SZ, std::string("a\0b", 3)}, // malformed list: raw bytes
        {platform::REG_MULTI_SZ, std::string("\0", 1)},
        {12345, "xyz"},
    };
    for (const Value& value : values) {
        // The name is the bytes 1 to 100, which take in the newline, the quote, '=' and the
        // backslash, so the formatted line has to escape them to stay one line.
        std::string line = FormatValueLine(everyByte.substr(1, 100), value);
        CTwregImport parser;
        bool ok = parser.Parse("[HKLM\\X]\n" + line + "\n");
        if (value.type == platform::REG_DWORD && value.data.size() != 4) {
            EXPECT_FALSE(ok) << line; // such a value cannot be stored either
            continue;
        }
        ASSERT_TRUE(ok) << line << ": " << parser.Error();
        const auto& [name, back] = parser.Keys()[0].values[0];
        EXPECT_EQ(name, everyByte.substr(1, 100));
        EXPECT_EQ(back.type, value.type) << line;
        EXPECT_TRUE(back.data == value.data) << line;
    }
}

} // namespace
