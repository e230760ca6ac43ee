#include "prefetch/html/parser.h"

#include <gtest/gtest.h>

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
