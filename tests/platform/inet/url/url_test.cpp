/*
 * Checks how URL text is split into parts, rebuilt from them and resolved against a base. CrackUrl
 * fills a UrlComponents, CreateUrl turns one back into text, and CombineUrl joins a base with a
 * relative reference. Most tests walk a table of inputs, with SCOPED_TRACE naming the row that
 * failed. The functions report failure by returning false and leaving a reason in GetLastError, so
 * the tests that check the reason read it straight after the call.
 */
#include "platform/inet/url/url.h"

#include "platform/base/error.h"
#include "platform/inet/inet_error.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// An empty string means the part is absent, and port 0 means the scheme has none. A port missing
// from the URL is expected as the scheme's default, not as 0.
struct CrackCase {
    const char* url;
    InternetScheme scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
    const char* extra;
};

TEST(CrackUrl, SplitsEveryPart) {
    const CrackCase cases[] = {
        {"http://h/a/b.htm?q=1#f", INTERNET_SCHEME_HTTP, "", "", "h", 80, "/a/b.htm", "?q=1#f"},
        {"HTTP://Host.Example:8080/x", INTERNET_SCHEME_HTTP, "", "", "Host.Example", 8080, "/x",
         ""},
        {"https://u:p@h", INTERNET_SCHEME_HTTPS, "u", "p", "h", 443, "", ""},
        {"http://u:p@ss@h/", INTERNET_SCHEME_HTTP, "u", "p@ss", "h", 80, "/", ""},
        {"http://h:/x", INTERNET_SCHEME_HTTP, "", "", "h", 80, "/x", ""},
        {"http://h#top", INTERNET_SCHEME_HTTP, "", "", "h", 80, "", "#top"},
        {"http://[::1]:81/", INTERNET_SCHEME_HTTP, "", "", "[::1]", 81, "/", ""},
        {"ftp://ftp.x.org/pub/f.zip", INTERNET_SCHEME_FTP, "", "", "ftp.x.org", 21, "/pub/f.zip",
         ""},
        {"gopher://g/1", INTERNET_SCHEME_GOPHER, "", "", "g", 70, "/1", ""},
        {"file:///home/u/a.htm", INTERNET_SCHEME_FILE, "", "", "", 0, "/home/u/a.htm", ""},
        {"mailto:a@b.org?subject=x", INTERNET_SCHEME_MAILTO, "", "", "", 0, "a@b.org",
         "?subject=x"},
        {"javascript:void(0)", INTERNET_SCHEME_JAVASCRIPT, "", "", "", 0, "void(0)", ""},
        {"news:comp.lang.c", INTERNET_SCHEME_NEWS, "", "", "", 0, "comp.lang.c", ""},
        {"http://h/a b.htm", INTERNET_SCHEME_HTTP, "", "", "h", 80, "/a b.htm", ""},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE(c.url);
        // Fresh for each row, so a part that CrackUrl fails to set cannot pass with the previous
        // row's value.
        UrlComponents parts;
        ASSERT_TRUE(CrackUrl(c.url, parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.userName, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.hostName, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.urlPath, c.path);
        EXPECT_EQ(parts.extraInfo, c.extra);
    }
}

TEST(CrackUrl, RejectsWithTheRightErrorAndLeavesPartsAlone) {
    const struct {
        std::string url;
        DWORD error;
    } cases[] = {
        {"", ERROR_INTERNET_INVALID_URL},
        {"www.example.com/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"foo://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {" http://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"1http://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http:h/x", ERROR_INTERNET_INVALID_URL},
        {"http:///x", ERROR_INTERNET_INVALID_URL},
        {"http://u@/x", ERROR_INTERNET_INVALID_URL},
        {"http://h:0/", ERROR_INTERNET_INVALID_URL},
        {"http://h:65536/", ERROR_INTERNET_INVALID_URL},
        {"http://h:8o/", ERROR_INTERNET_INVALID_URL},
        {"http://h:0000080/", ERROR_INTERNET_INVALID_URL},
        {"http://a b/", ERROR_INTERNET_INVALID_URL},
        {"http://h/x\r\nHost: evil", ERROR_INTERNET_INVALID_URL},
        {std::string("http://h/\0x", 10), ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlComponents parts;
        parts.hostName = "untouched";
        // Neighbouring rows often expect the same code, so without this reset a call that set no
        // error could pass on the previous row's.
        SetLastError(0);
        EXPECT_FALSE(CrackUrl(c.url, parts));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(parts.hostName, "untouched");
    }
}

TEST(CrackUrl, TakesLongAndHostileTextWithoutHarm) {
    UrlComponents parts;
    const std::string longPath = "http://h/" + std::string(64 * 1024, 'a');
    ASSERT_TRUE(CrackUrl(longPath, parts));
    // The path is the leading slash plus 65536 letters, hence the extra 1.
    EXPECT_EQ(parts.urlPath.size(), 64u * 1024 + 1);

    const std::string longHost = "http://" + std::string(64 * 1024, 'h');
    ASSERT_TRUE(CrackUrl(longHost, parts));
    EXPECT_EQ(parts.hostName.size(), 64u * 1024);

    for (const char* text : {"http:", "http:/", "http://", "http://:", "http://@", "http://[",
                             "http://[]/", "mailto:", ":", "a:"}) {
        SCOPED_TRACE(text);
        CrackUrl(text, parts); // any answer, but no overrun
    }
    // A web address needs a host, while mailto may have nothing after its colon.
    EXPECT_FALSE(CrackUrl("http://", parts));
    EXPECT_TRUE(CrackUrl("mailto:", parts));
}

TEST(CreateUrl, RoundTripsCrackedUrls) {
    for (const char* url : {"http://h/a/b.htm?q=1#f", "https://u:p@h:8443/x", "ftp://f/pub/",
                            "file:///tmp/a.htm", "mailto:a@b.org", "http://h"}) {
        SCOPED_TRACE(url);
        UrlComponents parts;
        ASSERT_TRUE(CrackUrl(url, parts));
        std::string again;
        ASSERT_TRUE(CreateUrl(parts, again));
        EXPECT_EQ(again, url);
    }
}

TEST(CreateUrl, FillsTheSchemeAndLeavesOutDefaultPorts) {
    UrlComponents parts;
    parts.scheme = INTERNET_SCHEME_HTTP;
    parts.hostName = "h";
    parts.port = 80;
    // Has no leading slash on purpose: CreateUrl must put one between the host and the path.
    parts.urlPath = "x.htm";
    std::string url;
    ASSERT_TRUE(CreateUrl(parts, url));
    EXPECT_EQ(url, "http://h/x.htm");

    parts.port = 81;
    ASSERT_TRUE(CreateUrl(parts, url));
    EXPECT_EQ(url, "http://h:81/x.htm");

    parts.scheme = INTERNET_SCHEME_UNKNOWN;
    EXPECT_FALSE(CreateUrl(parts, url));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);

    // The scheme is valid again, so the empty host is the only cause left for the next failure.
    parts.scheme = INTERNET_SCHEME_HTTP;
    parts.hostName.clear();
    EXPECT_FALSE(CreateUrl(parts, url));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);

    // A line break in a host could start a new header line once the URL is used in a request, so
    // building must fail.
    parts.hostName = "h\r\nX: y";
    EXPECT_FALSE(CreateUrl(parts, url));
}

TEST(DefaultPort, KnowsTheSchemes) {
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_HTTP), 80);
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_HTTPS), 443);
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_FTP), 21);
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_GOPHER), 70);
    // Schemes without a port, and the unknown one, give 0.
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_MAILTO), 0);
    EXPECT_EQ(DefaultPort(INTERNET_SCHEME_UNKNOWN), 0);
}

TEST(CombineUrl, ResolvesLikeABrowser) {
    // Has a directory, a query and a fragment, so each row shows what survives. For ../img/x.gif
    // the page name goes, leaving /a/b/, then .. removes b, giving /a/img/x.gif. An empty
    // reference keeps the query but loses the fragment. Steps above the root stay at the root.
    const char* base = "http://h/a/b/page.htm?x=1#s";
    const struct {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"../img/x.gif", "http://h/a/img/x.gif"},
        {"/top.htm", "http://h/top.htm"},
        {"?q=1", "http://h/a/b/page.htm?q=1"},
        {"#frag", "http://h/a/b/page.htm?x=1#frag"},
        {"", "http://h/a/b/page.htm?x=1"},
        {"//other/x", "http://other/x"},
        {"page2.htm", "http://h/a/b/page2.htm"},
        {"./c/./d/../e.htm", "http://h/a/b/c/e.htm"},
        {"../../../../up.htm", "http://h/up.htm"},
        {"/../x.htm", "http://h/x.htm"},
        {"..", "http://h/a/"},
        {".", "http://h/a/b/"},
        {"sub/", "http://h/a/b/sub/"},
        {"https://s/y?z", "https://s/y?z"},
        {"HTTP://S/A/../B", "HTTP://S/B"},
        {"http:rel.htm", "http://h/a/b/rel.htm"},
        {"mailto:a@b.org", "mailto:a@b.org"},
        {"javascript:go('a/../b')", "javascript:go('a/../b')"},
        {"  spaced name.htm \n", "http://h/a/b/spaced%20name.htm"},
        {"li\nne.htm", "http://h/a/b/line.htm"},
        {"x.htm?a b", "http://h/a/b/x.htm?a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string result;
        ASSERT_TRUE(CombineUrl(base, c.relative, result));
        EXPECT_EQ(result, c.expected);
    }
}

TEST(CombineUrl, HandlesBasesWithoutPathOrSegments) {
    std::string result;
    ASSERT_TRUE(CombineUrl("http://h", "x.htm", result));
    EXPECT_EQ(result, "http://h/x.htm");
    // A mailto base has no directory to resolve a name against, so it accepts a fragment here but
    // refuses x.htm below.
    ASSERT_TRUE(CombineUrl("mailto:a@b", "#f", result));
    EXPECT_EQ(result, "mailto:a@b#f");

    // Must survive all four failing calls that follow; it is checked once, after the last.
    result = "untouched";
    SetLastError(0);
    EXPECT_FALSE(CombineUrl("mailto:a@b", "x.htm", result));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_FALSE(CombineUrl("not a url", "x.htm", result));
    EXPECT_FALSE(CombineUrl("", "x.htm", result));
    EXPECT_FALSE(CombineUrl("http://h/", "http://", result));
    EXPECT_EQ(result, "untouched");

    // The empty base that failed above does no harm here, since an absolute reference does not
    // need it.
    ASSERT_TRUE(CombineUrl("", "http://h/x", result));
    EXPECT_EQ(result, "http://h/x");
}

} // namespace

TEST(CrackUrl, AFailureLeavesANumberWhoseTextIsKnown) {
    platform::UrlComponents parts;
    ASSERT_FALSE(platform::CrackUrl("no scheme here", parts));
    // Searching backwards from position 0 can match only at the very start, so npos means the text
    // does not begin with that prefix.
    EXPECT_EQ(platform::ErrorText(platform::GetLastError()).rfind("Unknown error", 0), std::string::npos);
}
