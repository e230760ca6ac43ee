/*
 * Checks the URL helpers, mostly with tables that pair a URL with the expected outcome. Some
 * helpers edit the string they are given, such as IsHttpUrl and AddScheme, others fill output
 * strings or return their result. SplitUrl and GetServerName report text that is no URL with false
 * and leave the outputs as they were. The rows also fix how the helpers differ on ports, missing
 * schemes and dots outside the last path segment.
 */
#include "app/url_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlHelpers, IsHttpUrlAcceptsHttpAndDropsOneTrailingSlash) {
    // IsHttpUrl does more than test: on success it takes one slash off the end, so "dir//" keeps
    // one. A refused URL keeps its slash.
    struct Case {
        std::string url;
        bool http;
        std::string after;
    } cases[] = {
        {"http://www.example.com/", true, "http://www.example.com"},
        {"http://www.example.com/dir//", true, "http://www.example.com/dir/"},
        {"https://secure.example.com/a", true, "https://secure.example.com/a"},
        {"ftp://ftp.example.com/", false, "ftp://ftp.example.com/"},
        {"mailto:someone@example.com", false, "mailto:someone@example.com"},
        {"www.example.com/", false, "www.example.com/"},
        {"", false, ""},
    };
    for (Case c : cases) {
        std::string url = c.url;
        EXPECT_EQ(IsHttpUrl(url), c.http) << c.url;
        EXPECT_EQ(url, c.after) << c.url;
    }
}

TEST(UrlHelpers, MakeHttpUrlAndAddSchemeAddMissingSchemes) {
    // Adding the scheme also drops the trailing slash. A URL with another scheme is refused and
    // not touched.
    std::string url = "www.example.com/";
    EXPECT_TRUE(MakeHttpUrl(url));
    EXPECT_EQ(url, "http://www.example.com");
    url = "ftp://ftp.example.com/";
    EXPECT_FALSE(MakeHttpUrl(url));
    EXPECT_EQ(url, "ftp://ftp.example.com/");

    // The scheme follows the first label of the host: "ftp." in any case gives ftp, but "ftpsite."
    // does not, because the dot is part of the match. A URL that has a scheme and the empty text
    // stay as they are.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"FTP.example.com/pub", "ftp://FTP.example.com/pub"},
        {"ftp.example.com", "ftp://ftp.example.com"},
        {"ftpsite.example.com", "http://ftpsite.example.com"},
        {"www.example.com", "http://www.example.com"},
        {"https://example.com", "https://example.com"},
        {"", ""},
    };
    for (Case c : cases) {
        AddScheme(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(UrlHelpers, CutFragmentAndTrailingSlash) {
    // The cut is made at the first "#", so both fragments go at once and a second call finds
    // nothing.
    std::string url = "http://h/a#b#c";
    EXPECT_TRUE(CutFragment(url));
    EXPECT_EQ(url, "http://h/a");
    EXPECT_FALSE(CutFragment(url));
    url = "http://h/a//";
    CutTrailingSlash(url);
    EXPECT_EQ(url, "http://h/a/");
    // The empty text has no last character to look at, so it has to be left alone.
    url = "";
    CutTrailingSlash(url);
    EXPECT_EQ(url, "");
}

TEST(UrlHelpers, SplitUrl) {
    std::string scheme, host, path, extra, extension;
    // The path ends at the "?", and extra takes the query and the fragment together with their
    // marks. The scheme comes without "://".
    ASSERT_TRUE(SplitUrl("http://www.example.com/dir/page.html?q=1#top", scheme, host, path, extra,
                         extension));
    EXPECT_EQ(scheme, "http");
    EXPECT_EQ(host, "www.example.com");
    EXPECT_EQ(path, "/dir/page.html");
    EXPECT_EQ(extra, "?q=1#top");
    EXPECT_EQ(extension, "html");

    // The extension is taken from the whole path, directory names included.
    ASSERT_TRUE(SplitUrl("http://example.com/v1.2/readme", scheme, host, path, extra, extension));
    // The last dot of the path "/v1.2/readme" is the one in "v1.2", and all that follows it is
    // taken. GetUrlExtension differs here and looks at the last segment only.
    EXPECT_EQ(extension, "2/readme");
    ASSERT_TRUE(SplitUrl("http://example.com/", scheme, host, path, extra, extension));
    // The value of the call before is overwritten with empty text, since the path "/" has no dot.
    EXPECT_EQ(extension, "");

    // A failed split must not touch the outputs, so a caller's earlier values survive.
    scheme = "kept";
    EXPECT_FALSE(SplitUrl("no url here", scheme, host, path, extra, extension));
    EXPECT_EQ(scheme, "kept");
}

TEST(UrlHelpers, ServerNamePrefixAndHostAndPort) {
    // Name and prefix drop the port, and hostAndPort keeps it: ":8080" stays and https without a
    // port gets ":443", while plain http gets none. For ftp the prefix is the bare host and
    // hostAndPort is empty.
    struct Case {
        std::string url;
        bool parsed;
        std::string name;
        std::string prefix;
        std::string hostAndPort;
    } cases[] = {
        {"  http://www.example.com/a  ", true, "www.example.com", "", ""},
        {"http://www.example.com/a", true, "www.example.com", "http://www.example.com",
         "www.example.com"},
        {"http://example.com:8080/a", true, "example.com", "http://example.com",
         "example.com:8080"},
        {"https://example.com/", true, "example.com", "https://example.com", "example.com:443"},
        {"ftp://ftp.example.com/pub/", true, "ftp.example.com", "ftp.example.com", ""},
        {"", false, "", "", ""},
        {"not a url", false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(GetServerName(c.url, name), c.parsed) << c.url;
        EXPECT_EQ(name, c.parsed ? c.name : "unchanged") << c.url;
        if (!c.url.empty() && c.url.front() == ' ')
            continue; // only the server name trims the text
        std::string prefix;
        EXPECT_EQ(GetServerPrefix(c.url, prefix), c.parsed) << c.url;
        EXPECT_EQ(prefix, c.prefix) << c.url;
        EXPECT_EQ(GetHostAndPort(c.url), c.hostAndPort) << c.url;
    }
}

TEST(UrlHelpers, GetUrlExtensionLooksOnlyAtTheLastSegment) {
    // Query, fragment and ";" parameters are cut before the dot is sought, so the "1.2" in them
    // does not count. Dots in a folder name or in the host do not count either, while a bare
    // "page.html?x" works without a scheme.
    struct Case {
        std::string url;
        std::string extension;
    } cases[] = {
        {"http://h/a/b.GIF?x=1.2", "GIF"},
        {"http://h/a/b.cgi;jsessionid=1.2", "cgi"},
        {"http://h/page.htm#sec.2", "htm"},
        {"http://h/a.b/c", ""},
        {"http://www.example.com", ""},
        {"http://h/", ""},
        {"page.html?x", "html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetUrlExtension(c.url), c.extension) << c.url;
}

TEST(UrlHelpers, GetFileNameForUrlGivesAPlainFileName) {
    // A URL that names no file takes its host with ".htm" added, and slashes in the query are
    // ignored. The result can be empty, as for "..", so a caller has to be ready for that.
    struct Case {
        std::string url;
        std::string name;
    } cases[] = {
        {"http://h/dir/file.zip?x=1/2", "file.zip"},
        {"http://www.example.com/", "www.example.com.htm"},
        {"http://www.example.com", "www.example.com.htm"},
        {"http://h/dir/", "h.htm"},
        {"readme.txt", "readme.txt"},
        // Not a URL: only the last part can name a file in the download folder.
        {"../../etc/passwd", "passwd"},
        {"..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileNameForUrl(c.url), c.name) << c.url;
}

} // namespace
