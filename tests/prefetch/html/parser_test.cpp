#include "prefetch/html/parser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

Tokens ReadAll(const char* text) {
    CParser parser(text);
    Tokens tokens;
    for (int kind = parser.NextToken(); kind != CParser::TOKEN_END; kind = parser.NextToken())
        tokens.emplace_back(kind, parser.TokenString());
    return tokens;
}

TEST(Parser, ReadsEachKindOfToken) {
    const struct {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"<a_1 href=x>", {{'<', "<"}, {1, "a_1"}, {1, "href"}, {'=', "="}, {1, "x"}, {'>', ">"}}},
        {"_x9 9x", {{1, "_x9"}, {3, "9"}, {1, "x"}}},
        {"-12 -  3.5e+2 7-", {{3, "-12"}, {3, "-"}, {4, "3.5e+2"}, {4, "7-"}}},
        {"'single' \"dou'ble\"", {{2, "single"}, {2, "dou'ble"}}},
        {"\"a\"\"b\" x", {{2, "a\"\"b"}, {1, "x"}}},
        {"\"\" x", {{2, ""}, {1, "x"}}},
        // A quote left open ends at "<" or ">", which stay for the tag scanner.
        {"\"page.htm>next", {{2, "page.htm"}, {'>', ">"}, {1, "next"}}},
        {"'a<b", {{2, "a"}, {'<', "<"}, {1, "b"}}},
        {"\"to the end", {{2, "to the end"}}},
        // Bytes from 128 up and control characters are white space; 127 is not.
        {"\xC3\xA9t\xE9\x01x\x7F", {{1, "t"}, {1, "x"}, {127, "\x7F"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadAll(c.text), c.expected);
    }
}

// Strings are scanned many bytes at a time: each length and each place of its end against
// the 16-byte blocks, with the text's last byte the last of a page that is followed by one
// that cannot be read.
TEST(Parser, StringsOfAnyLengthAndAlignmentEndRightAndNeverReadPastThePage) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    for (size_t length = 0; length < 40; ++length) {
        const std::string body(length, 'v');
        for (const char* end : {"", "\"", "\">", ">", "<", "\"\"x\""}) {
            const std::string text = "\"" + body + end;
            char* at = base + page - text.size() - 1; // the 0 is the page's last byte
            std::memcpy(at, text.c_str(), text.size() + 1);
            SCOPED_TRACE(text);
            CParser parser(at);
            ASSERT_EQ(parser.NextToken(), CParser::TOKEN_STRING);
            const std::string doubled = std::string(end) == "\"\"x\"" ? "\"\"x" : "";
            EXPECT_EQ(parser.TokenString(), body + doubled);
            const char next = std::string(end) == "\">" ? '>' : end[0] == '"' ? 0 : end[0];
            EXPECT_EQ(*parser.Position(), next);
        }
    }
    munmap(map, 2 * page);
}

TEST(Parser, SkipsToCharactersWithoutConsumingThem) {
    CParser parser("abc <x> def");
    EXPECT_EQ(parser.SkipTo('<'), '<');
    EXPECT_EQ(parser.TokenString(), "");
    EXPECT_EQ(parser.NextToken(), '<');
    EXPECT_EQ(parser.SkipToAny(" >"), '>');
    EXPECT_EQ(*parser.Position(), '>');
    EXPECT_EQ(parser.SkipTo('#'), '\0');
    EXPECT_EQ(*parser.Position(), '\0');
    EXPECT_EQ(parser.SkipToAny("<"), '\0');
    EXPECT_EQ(parser.NextToken(), CParser::TOKEN_END);

    const char* start = nullptr;
    size_t length = 99;
    parser.TokenText(start, length);
    EXPECT_EQ(length, 0u);
}

TEST(Parser, CountsLinesOfAnyEnding) {
    CParser parser("a\r\nb\nc\rd\n\n");
    while (parser.NextToken() != CParser::TOKEN_END) {
    }
    EXPECT_EQ(parser.Line(), 6);
}

} // namespace
