#include "platform/inet/http/http_headers.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpResponseHeaders, StatusLines) {
    struct Case {
        const char* line;
        bool ok;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, 200, "OK"},
        {"HTTP/1.0 404 Not Found", true, 404, "Not Found"},
        {"HTTP/1.1 204", true, 204, ""},
        {"http/1.1 301 Moved", true, 301, "Moved"},
        {"HTTX/1.1 200 OK", false, 0, ""},
        {"HTTP/1.1 2x0 OK", false, 0, ""},
        {"HTTP/1.1 20 OK", false, 0, ""},
        {"HTTP/1.1 2000 OK", false, 0, ""},
        {"HTTP/1.1 600 Beyond", false, 0, ""},
        {"HTTP/1.1", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        std::string version, text;
        int code = 0;
        EXPECT_EQ(HttpResponseHeaders::ParseStatusLine(c.line, version, code, text), c.ok)
            << c.line;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.line;
            EXPECT_EQ(text, c.text) << c.line;
        }
    }
}

TEST(HttpResponseHeaders, ParsesFieldsFoldsAndGivesCrlfBack) {
    HttpResponseHeaders head;
    ASSERT_TRUE(head.Parse("HTTP/1.1 200 OK\nContent-Type:  text/html \nX-Long: one\n  two\n"
                           "content-length: 12\r\n\r\nbody follows"));
    EXPECT_TRUE(head.IsComplete());
    std::string value;
    ASSERT_TRUE(head.Find("CONTENT-TYPE", value));
    EXPECT_EQ(value, "text/html");
    ASSERT_TRUE(head.Find("x-long", value));
    EXPECT_EQ(value, "one two");
    EXPECT_FALSE(head.Find("Location", value));
    EXPECT_EQ(head.RawCrlf(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Long: one two\r\n"
                              "content-length: 12\r\n\r\n");
}

TEST(HttpResponseHeaders, RejectsBrokenFieldsAndOversizedHeads) {
    HttpResponseHeaders head;
    EXPECT_FALSE(head.Parse("HTTP/1.1 200 OK\r\nno colon here\r\n\r\n"));
    EXPECT_FALSE(head.Parse("HTTP/1.1 200 OK\r\n: empty name\r\n\r\n"));
    EXPECT_FALSE(head.Parse("HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n"));
    EXPECT_FALSE(head.Parse("HTTP/1.1 200 OK\r\n folded first\r\n\r\n"));

    std::string huge = "HTTP/1.1 200 OK\r\n";
    while (huge.size() <= HttpResponseHeaders::kMaxHeadBytes)
        huge += "X-Filler: " + std::string(1000, 'f') + "\r\n";
    EXPECT_FALSE(head.Parse(huge + "\r\n"));
}

TEST(HttpResponseHeaders, NewStatusLineAfterCompleteHeadStartsOver) {
    HttpResponseHeaders head;
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n",
                             "HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"})
        ASSERT_TRUE(head.AddLine(line)) << line;
    EXPECT_EQ(head.StatusCode(), 200);
    std::string value;
    EXPECT_FALSE(head.Find("Location", value));
}

TEST(HttpResponseHeaders, Dates) {
    const time_t expected = 784111777; // 06 Nov 1994 08:49:37 UTC
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994"}) {
        time_t time = 0;
        ASSERT_TRUE(HttpResponseHeaders::ParseHttpDate(text, time)) << text;
        EXPECT_EQ(time, expected) << text;
    }
    time_t time = 0;
    for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994", "Sun, 32 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Nov 1994 25:49:37 GMT"})
        EXPECT_FALSE(HttpResponseHeaders::ParseHttpDate(bad, time)) << bad;
}

TEST(HttpResponseHeaders, Numbers) {
    unsigned long long value = 0;
    EXPECT_TRUE(HttpResponseHeaders::ParseNumber(" 1234 ", value));
    EXPECT_EQ(value, 1234u);
    EXPECT_TRUE(HttpResponseHeaders::ParseNumber("18446744073709551615", value));
    for (const char* bad : {"", "-1", "12a", "18446744073709551616", "1 2"})
        EXPECT_FALSE(HttpResponseHeaders::ParseNumber(bad, value)) << bad;
}

} // namespace
} // namespace platform
