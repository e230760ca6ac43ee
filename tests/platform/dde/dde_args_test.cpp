// The text form of Netscape's arguments and replies.
#include "platform/dde/dde_args.h"

#include <gtest/gtest.h>

using namespace dde_args;

namespace {

// The comma inside the quotes does not end the field, and the inner quotes travel with a
// backslash. The field with format CS is written without quotes.
TEST(DdeArgs, AQuoteInsideAQuotedTextRoundTrips) {
    std::string item =
        Encode("QCS,DW,BL,CS", {std::string("say \"hi\", ok"), 42u, true, std::string("raw")});
    EXPECT_EQ(item, "\"say \\\"hi\\\", ok\",42,TRUE,raw");
    CArgs back("QCS,DW,BL,CS", item);
    EXPECT_EQ(back.Text(0), "say \"hi\", ok");
    EXPECT_EQ(back.Number(1), 42u);
    EXPECT_TRUE(back.Flag(2));
    EXPECT_EQ(back.Text(3), "raw");
}

TEST(DdeArgs, MissingAndDamagedFieldsGiveEmptyValues) {
    struct Case {
        const char* text;
        const char* url;
        const char* mime;
        uint32_t window;
        const char* referrer;
    };
    // A bad field must not disturb the ones after it: x7 reads as 0 and "r" is still found. In the
    // stray quote case the second quote is followed by a letter, not a comma, so it stays part of
    // the text, which runs on to the last quote. A field beyond the format is ignored.
    const Case cases[] = {
        {"\"http://a/\"", "http://a/", "", 0, ""}, // fewer fields than the format
        {"", "", "", 0, ""},                       // none at all
        {"\"http://a/\",\"text/html\",x7,\"r\"", "http://a/", "text/html", 0, "r"}, // not a number
        {"\"http://a/,\"text/html\"", "http://a/,\"text/html", "", 0, ""},          // a stray quote
        {"\"u\",\"t\",4294967295,\"r\",extra", "u", "t", 4294967295u, "r"},
    };
    for (const Case& c : cases) {
        CArgs a("QCS,QCS,DW,QCS", c.text);
        EXPECT_EQ(a.Text(0), c.url) << c.text;
        EXPECT_EQ(a.Text(1), c.mime) << c.text;
        EXPECT_EQ(a.Number(2), c.window) << c.text;
        EXPECT_EQ(a.Text(3), c.referrer) << c.text;
    }
    EXPECT_EQ(Encode("", {}), "");
}

// The explicit lengths keep the zero bytes that a plain literal would lose. The quoted path has 8
// characters and its closing zero makes 9; when decoding, the 4 bytes after that zero are dropped.
TEST(DdeArgs, RepliesInDwAndBlAreBinaryAnyOtherFormatIsText) {
    EXPECT_EQ(EncodeReply("DW", {0xFFFFFFFFu}), std::string(4, '\xff'));
    EXPECT_EQ(DecodeReply("DW", std::string(4, '\xff')).Number(0), 0xFFFFFFFFu);
    EXPECT_EQ(EncodeReply("BL", {true}), std::string("\x01\x00", 2));
    EXPECT_TRUE(DecodeReply("BL", std::string("\x01\x00", 2)).Flag(0));
    EXPECT_FALSE(DecodeReply("BL", "").Flag(0)); // too short: false
    EXPECT_EQ(DecodeReply("DW", "ab").Number(0), 0u);
    EXPECT_EQ(EncodeReply("QCS", {std::string("/tmp/x")}), std::string("\"/tmp/x\"\0", 9));
    EXPECT_EQ(DecodeReply("QCS", std::string("\"/tmp/x\"\0junk", 13)).Text(0), "/tmp/x");
}

} // namespace
