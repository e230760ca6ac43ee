/*
 * Checks the layers that carry messages between the browser extension and the program: the JSON
 * reader and writer, the framing of a byte stream into messages, and the typed message built from
 * JSON text. Message tests mostly parse a text, serialize the result and parse that again, so a
 * field lost or badly escaped on the way shows up in the second object. The framer test feeds a
 * stream in the smallest pieces and drains it after each one. The tests share no objects; only the
 * locale test touches state of the whole process, and it puts that back itself.
 */
#include "bridge/bridge_message.h"
#include "bridge/json_value.h"
#include "bridge/native_framer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

struct ShapeCase {
    const char* text;
    bool accepted;
};

// Messages of the extension: what passes and what is dropped.
TEST(BridgeMessage, AcceptsOnlyKnownShapes) {
    // Most refused rows differ from an accepted one in a single point: trailing text, an unknown
    // phase, a negative, fractional or quoted tab, a repeated member. Tab 0 is valid while result
    // id 0 is not. The row with the \xff byte is an ordinary literal because a raw string would
    // not turn the escape into a byte.
    const ShapeCase cases[] = {
        {R"({"type":"nav","phase":"completed","tab":3,"url":"http://a/","transition":"link"})",
         true},
        {R"({"type":"nav","phase":"begin","tab":0,"url":"https://a/x"})", true},
        {R"({"type":"busy","busy":false})", true},
        {R"({"type":"page","tab":1,"url":"http://a/","html":"<a href=b>"})", true},
        {R"({"type":"result","id":7,"ok":true,"status":200,"bytes":10})", true},
        {R"({"type":"hello","ext":"abc"})", true},
        {"", false},
        {"not json", false},
        {R"([1,2])", false},
        {R"({"type":"nav","phase":"begin","tab":1,"url":"http://a/"} x)", false},
        {R"({"type":"nav","phase":"later","tab":1,"url":"http://a/"})", false},
        {R"({"type":"nav","phase":"begin","tab":-1,"url":"http://a/"})", false},
        {R"({"type":"nav","phase":"begin","tab":1.5,"url":"http://a/"})", false},
        {R"({"type":"nav","phase":"begin","tab":"1","url":"http://a/"})", false},
        {R"({"type":"busy","busy":"yes"})", false},
        {R"({"type":"busy","busy":true,"busy":false})", false},
        {R"({"type":"result","id":0,"ok":true})", false},
        {R"({"type":"result","id":1,"ok":true,"status":-4})", false},
        {R"({"type":"launch","url":"http://a/"})", false},
        {"{\"type\":\"busy\",\"busy\":true,\"x\":\"\xff\"}", false},
        {R"({"type":"hello","ext":"\ud800"})", false},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", false},
    };
    for (const auto& c : cases) {
        CBridgeMessage message;
        EXPECT_EQ(message.Parse(c.text), c.accepted) << c.text << " " << message.GetError();
    }
}

TEST(BridgeMessage, ForwardsOnlyTheKnownMembers) {
    CBridgeMessage message;
    // The URL holds an escaped é and an escaped quote. Parsing turns them into the bytes C3 A9 and
    // a plain quote, and Serialize must escape the quote again or the second Parse would fail.
    ASSERT_TRUE(message.Parse(
        R"({"type":"nav","phase":"committed","tab":4,"url":"http://a/\u00e9\"","extra":{"x":1}})"));
    std::string text = message.Serialize();
    EXPECT_EQ(text.find("extra"), std::string::npos);
    CBridgeMessage again;
    ASSERT_TRUE(again.Parse(text)) << again.GetError();
    EXPECT_EQ(again.url, "http://a/\xc3\xa9\"");
    EXPECT_EQ(again.tab, 4);
    EXPECT_EQ(again.phase, CBridgeMessage::Phase::Committed);
}

// The bridge passes on how a load ended: the program frees a loader only on "aborted".
TEST(BridgeMessage, AResultKeepsWhyItEnded) {
    CBridgeMessage message;
    ASSERT_TRUE(message.Parse(
        R"({"type":"result","id":3,"ok":false,"aborted":true,"tooLarge":true,"noTab":true})"));
    CBridgeMessage again;
    ASSERT_TRUE(again.Parse(message.Serialize())) << again.GetError();
    EXPECT_TRUE(again.aborted);
    EXPECT_TRUE(again.tooLarge);
    EXPECT_TRUE(again.noTab);
    // The same object is parsed again on purpose: members absent from the new text must fall back
    // to false and not keep the values of the previous message.
    ASSERT_TRUE(again.Parse(R"({"type":"result","id":3,"ok":true})"));
    EXPECT_FALSE(again.aborted);
    EXPECT_FALSE(again.tooLarge);
    EXPECT_FALSE(again.noTab);
}

TEST(BridgeMessage, CutsOverlongPageTextAtACharacter) {
    // The text is kMaxHtml + 3 bytes long, and the cap falls between the two bytes of the first é.
    // Cutting exactly there would leave half a character, so the cut goes back one byte to
    // kMaxHtml - 1.
    std::string html(bridge_limits::kMaxHtml - 1, 'a');
    html += "\xc3\xa9\xc3\xa9"; // two-byte characters across the cap
    CBridgeMessage message;
    ASSERT_TRUE(
        message.Parse(R"({"type":"page","tab":1,"url":"http://a/","html":")" + html + "\"}"));
    EXPECT_TRUE(message.IsCut());
    EXPECT_EQ(message.html.size(), bridge_limits::kMaxHtml - 1);
}

TEST(BridgeMessage, WebUrls) {
    EXPECT_TRUE(IsWebUrl("http://a/"));
    EXPECT_TRUE(IsWebUrl("HTTPS://a/"));
    // A scheme without a host is not a web address, while the case of the scheme does not matter.
    EXPECT_FALSE(IsWebUrl("http://"));
    EXPECT_FALSE(IsWebUrl("ftp://a/"));
    EXPECT_FALSE(IsWebUrl("javascript:alert(1)"));
    EXPECT_FALSE(IsWebUrl("file:///etc/passwd"));
}

TEST(NativeFramer, SplitsMessagesAndSkipsOversizedOnes) {
    // With a limit of 8 bytes, "one" and "two" pass at 3 each and "far too long" exceeds it at 12.
    CNativeFramer framer(8);
    std::string stream = CNativeFramer::Encode("one") + CNativeFramer::Encode("far too long") +
                         CNativeFramer::Encode("two");
    std::string message;
    std::vector<std::string> got;
    int oversized = 0;
    // Byte by byte: the decoder must hold its place across any split.
    for (char c : stream) {
        framer.Feed(std::string_view(&c, 1));
        for (;;) {
            auto result = framer.Next(message);
            if (result == CNativeFramer::Result::None)
                break;
            // An oversized message is reported once, although its body keeps arriving byte by byte
            // afterwards. Those bytes must be dropped, or the length of "two" would be read from
            // the wrong place.
            if (result == CNativeFramer::Result::Oversized)
                ++oversized;
            else
                got.push_back(message);
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(oversized, 1);
    EXPECT_EQ(framer.Buffered(), 0u);
}

TEST(JsonValue, WritesWhatItReads) {
    CJsonValue value;
    ASSERT_TRUE(value.Parse(R"( {"a":[1,-2.5,true,null,"x\n\u0001"],"b":{}} )"));
    // Spaces around the value disappear, while the order of the members and the escapes of control
    // characters stay.
    EXPECT_EQ(value.Serialize(), R"({"a":[1,-2.5,true,null,"x\n\u0001"],"b":{}})");
    EXPECT_FALSE(value.Parse("01"));
    // The number has valid syntax but exceeds the range of a double, so it is refused and not read
    // as infinity.
    EXPECT_FALSE(value.Parse("1e999"));
    EXPECT_FALSE(value.Parse("\"a"));
}

} // namespace

namespace {

// The program runs under the user's locale; JSON numbers keep their point.
TEST(JsonValue, NumbersIgnoreTheLocale) {
    // The locale goes by either spelling depending on the system, and setlocale returns null for a
    // name it does not have.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale here (generate one: localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    CJsonValue value;
    EXPECT_TRUE(value.Parse("[2.5,-1e3]"));
    std::string text = value.Serialize();
    // The locale is put back before the result is compared, so later tests run with the point
    // again. Written with a comma, 2.5 would have become 2,5 and read as two elements.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "[2.5,-1000]");
}

} // namespace
