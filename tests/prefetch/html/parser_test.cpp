#include "prefetch/html/parser.h"
#include "tests/prefetch/html/page_end_text.h"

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

// Strings are scanned many bytes at a time: each length and each place of its end against
// the 16-byte blocks, with the text's last byte the last of a page that is followed by one
// that cannot be read.
TEST(Parser, StringsOfAnyLengthAndAlignmentEndRightAndNeverReadPastThePage) {
    CPageEndText memory;
    ASSERT_TRUE(memory.Ready());
    for (size_t length = 0; length < 40; ++length) {
        const std::string body(length, 'v');
        for (const char* end : {"", "\"", "\">", ">", "<", "\"\"x\""}) {
            const std::string text = "\"" + body + end;
            SCOPED_TRACE(text);
            CParser parser(memory.Place(text));
            ASSERT_EQ(parser.NextToken(), CParser::TOKEN_STRING);
            const std::string doubled = std::string(end) == "\"\"x\"" ? "\"\"x" : "";
            EXPECT_EQ(parser.TokenString(), body + doubled);
            const char next = std::string(end) == "\">" ? '>' : end[0] == '"' ? 0 : end[0];
            EXPECT_EQ(*parser.Position(), next);
        }
    }
}

// The skips look at 16 and 64 bytes at a time: each distance to the mark, with the mark (or
// none) at the end of the last readable page.
TEST(Parser, SkipsStopAtTheFirstMarkAtAnyDistanceAndNeverReadPastThePage) {
    CPageEndText memory;
    ASSERT_TRUE(memory.Ready());
    const struct {
        const char* name;
        char (CParser::*skip)();
        const char* stops; ///< the characters it stops at
        char other;        ///< one that it passes
    } skips[] = {
        {"tag mark", &CParser::SkipToTagMark, "<>", '"'},
        {"value end", &CParser::SkipToValueEnd, " \t\n\v\f\r>", '<'},
    };
    for (size_t distance = 0; distance < 140; ++distance) {
        // Bytes it passes: letters, quotes, a byte from 128 up and the other character.
        std::string filler;
        for (size_t i = 0; i < distance; ++i)
            filler += "ab\"'=\xE9/"[i % 7];
        for (const auto& skip : skips) {
            for (const char* stop = skip.stops;; ++stop) {
                const std::string text = filler + skip.other + std::string(1, *stop) + "<";
                SCOPED_TRACE(std::string(skip.name) + " at " + std::to_string(distance) + " of " +
                             text);
                const char* at = memory.Place(*stop ? text : filler + skip.other);
                CParser parser(at);
                EXPECT_EQ((parser.*skip.skip)(), *stop);
                EXPECT_EQ(parser.Position() - at, static_cast<ptrdiff_t>(distance + 1));
                EXPECT_EQ(parser.TokenString(), "");
                if (*stop == 0)
                    break;
            }
        }
        // "<" alone, as the text between tags is passed.
        for (const std::string end : {"<", ""}) {
            const char* at = memory.Place(filler + ">" + end);
            CParser parser(at);
            EXPECT_EQ(parser.SkipTo('<'), end.empty() ? 0 : '<');
            EXPECT_EQ(parser.Position() - at, static_cast<ptrdiff_t>(distance + 1));
        }
    }
}

// Tags are offered one by one, each with where it ends, inside a tag or out, and across the
// 64-byte windows the marks are taken from; the first accepted is where the skip stops.
TEST(Parser, SkipsToTheFirstTagAcceptedAndOffersEveryTagOnTheWay) {
    const std::string pad(70, '.');
    const std::string text = "x > y<a>t</b " + pad + "<c\"<d>" + pad + "<k1> <k2>";
    CParser parser(text.c_str());
    std::string offered;
    const auto wantK = [&](const char* from, const char* end) {
        offered += std::string(from, end) + "|";
        return *from == 'k';
    };
    ASSERT_TRUE(parser.SkipToTagWhere(wantK));
    EXPECT_EQ(offered, "a|/b " + pad + "|c\"|d|k1|");
    EXPECT_EQ(parser.TokenString(), "<");
    EXPECT_EQ(std::string(parser.Position()), "k1> <k2>");
    // From inside the tag: its ">" ends it, and the next tag is offered.
    offered.clear();
    ASSERT_TRUE(parser.SkipToTagWhere(wantK));
    EXPECT_EQ(offered, "k2|");
    offered.clear();
    EXPECT_FALSE(parser.SkipToTagWhere(wantK));
    EXPECT_EQ(offered, "");
    EXPECT_EQ(*parser.Position(), '\0');
    EXPECT_EQ(parser.NextToken(), CParser::TOKEN_END);
}

// What the skips know of a text is forgotten with it, even when the next lies at the same
// address.
TEST(Parser, ForgetsTheMarksOfAnEarlierTextAtTheSameAddress) {
    std::string text = "0123456789 <x> y";
    CParser parser(text.c_str());
    EXPECT_EQ(parser.SkipTo('<'), '<');
    EXPECT_EQ(parser.Position() - text.c_str(), 11);
    text[3] = '<';
    text[5] = '>';
    parser.Reset(text.c_str());
    EXPECT_EQ(parser.SkipToTagMark(), '<');
    EXPECT_EQ(parser.Position() - text.c_str(), 3);
    parser.TakeMark();
    EXPECT_EQ(parser.SkipToTagMark(), '>');
    EXPECT_EQ(parser.Position() - text.c_str(), 5);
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
