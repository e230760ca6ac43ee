// The transfer service answering from its cache, against the scripted server: fresh
// responses come from the cache, stale ones are revalidated (304), callers can bypass it,
// and a body that broke off is completed with range requests instead of being sent again.
#include "platform/inet/internet.h"

#include "platform/base/clock.h"
#include "platform/inet/cache/url_cache.h"
#include "platform/kernel/file.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utime.h>

namespace platform {
namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

class HttpCacheTest : public testing::Test {
  protected:
    void SetUp() override {
        scripts_ = tw::test::MakeTempDir("scripts");
        files_ = tw::test::MakeTempDir("files");
        ASSERT_TRUE(server_.StartHttp(scripts_, files_));
        session_ = InternetOpen("");
        ASSERT_NE(session_, nullptr);
        clock_->SetNow(std::time(nullptr));
    }
    void TearDown() override { InternetCloseHandle(session_); }

    /// A file of the site, last changed `age` seconds before the clock's now.
    void WriteFile(const std::string& name, const std::string& body, std::time_t age) {
        const std::string path = files_ + "/" + name;
        ASSERT_TRUE(WriteWholeFile(path, body));
        const utimbuf times{Now() - age, Now() - age};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }

    /// One GET read to its end; "failed" when it did not complete.
    std::string Load(const std::string& path, DWORD flags = 0, const std::string& headers = {}) {
        HINTERNET request = InternetOpenUrl(session_, Url(path), headers, flags);
        if (!request)
            return "failed";
        std::string body;
        char buffer[4096];
        DWORD read = 0;
        bool ok = true;
        while ((ok = InternetReadFile(request, buffer, sizeof buffer, read)) && read > 0)
            body.append(buffer, read);
        InternetCloseHandle(request);
        return ok ? body : "failed";
    }
    /// How often the server was sent `text`.
    size_t Sent(const std::string& text) const {
        const std::string log = server_.RequestLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    ScopedManualClock clock_;
    std::string scripts_;
    std::string files_;
    tw::test::FixtureServer server_;
    HINTERNET session_ = nullptr;
};

TEST_F(HttpCacheTest, AFreshResponseComesFromTheCacheAndAStaleOneIsRevalidated) {
    // Changed ten days ago: fresh for a tenth of that, at most a day.
    WriteFile("doc.html", "<p>one</p>", 10 * kDay);
    EXPECT_EQ(Load("/doc.html"), "<p>one</p>");
    EXPECT_EQ(Load("/doc.html"), "<p>one</p>");
    EXPECT_EQ(Sent("GET /doc.html "), 1u) << server_.RequestLog();

    // Stale: asked about, and the 304 answered from the cache; the answer makes it fresh
    // again.
    clock_->SetNow(Now() + 2 * kDay);
    EXPECT_EQ(Load("/doc.html"), "<p>one</p>");
    EXPECT_EQ(Sent("GET /doc.html "), 2u);
    EXPECT_EQ(Sent("If-Modified-Since: "), 1u) << server_.RequestLog();
    EXPECT_EQ(Load("/doc.html"), "<p>one</p>");
    EXPECT_EQ(Sent("GET /doc.html "), 2u);

    // Changed on the server: the revalidation brings the new page, and it is kept.
    clock_->SetNow(Now() + 2 * kDay);
    WriteFile("doc.html", "<p>two</p>", kDay);
    EXPECT_EQ(Load("/doc.html"), "<p>two</p>");
    UrlCacheEntry entry;
    ASSERT_TRUE(UrlCache::Shared()->Lookup(Url("/doc.html"), entry));
    EXPECT_EQ(entry.body, "<p>two</p>");
}

TEST_F(HttpCacheTest, CallersAndResponsesThatKeepTheCacheOut) {
    WriteFile("doc.html", "0123456789", 10 * kDay);
    ASSERT_EQ(Load("/doc.html"), "0123456789");
    struct Case {
        const char* what;
        DWORD flags;
        const char* headers;
        const char* body;
        size_t conditional; ///< If-Modified-Since sent
    } cases[] = {
        {"reload", INTERNET_FLAG_RELOAD, "", "0123456789", 0},
        {"pragma no-cache flag", INTERNET_FLAG_PRAGMA_NOCACHE, "", "0123456789", 0},
        {"resynchronize", INTERNET_FLAG_RESYNCHRONIZE, "", "0123456789", 1},
        {"no-cache header", 0, "Cache-Control: no-cache", "0123456789", 1},
        {"own range", 0, "Range: bytes=2-4", "234", 0},
        {"own condition", 0, "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT", "0123456789", 1},
    };
    for (const Case& c : cases) {
        const size_t requests = Sent("GET /doc.html ");
        const size_t conditions = Sent("If-Modified-Since: ");
        EXPECT_EQ(Load("/doc.html", c.flags, c.headers), c.body) << c.what;
        EXPECT_EQ(Sent("GET /doc.html "), requests + 1) << c.what;
        EXPECT_EQ(Sent("If-Modified-Since: "), conditions + c.conditional) << c.what;
    }

    // Kept but asked about every time; not kept at all.
    ASSERT_TRUE(tw::test::FixtureServer::WriteScript(
        scripts_, "ask", "REPLY\nHTTP/1.1 200 OK\nCache-Control: no-cache\nETag: \"a\"\n\nask"));
    ASSERT_TRUE(tw::test::FixtureServer::WriteScript(
        scripts_, "secret", "REPLY\nHTTP/1.1 200 OK\nCache-Control: max-age=600, no-store\n\nx"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Load("/ask"), "ask");
        EXPECT_EQ(Load("/secret"), "x");
    }
    EXPECT_EQ(Sent("GET /ask "), 2u);
    EXPECT_EQ(Sent("If-None-Match: \"a\""), 1u) << server_.RequestLog();
    EXPECT_EQ(Sent("GET /secret "), 2u);
    UrlCacheEntry entry;
    EXPECT_FALSE(UrlCache::Shared()->Lookup(Url("/secret"), entry));
}

// Each answer breaks off after 30000 bytes of its range: every byte of the file crosses the
// line once, and the fourth request completes it.
TEST_F(HttpCacheTest, ABodyThatBreaksOffIsCompletedByRangeRequests) {
    std::string file;
    for (int i = 0; i < 100000; ++i)
        file += static_cast<char>('a' + (i * 7) % 26);
    WriteFile("long.html", file, kDay);
    ASSERT_TRUE(
        tw::test::FixtureServer::WriteScript(scripts_, "long.html", "FILE\nDROP_AFTER 30000\n"));
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(Load("/long.html"), "failed") << attempt;
    EXPECT_EQ(Load("/long.html"), file);
    for (const char* range : {"Range: bytes=30000-", "Range: bytes=60000-", "Range: bytes=90000-"})
        EXPECT_EQ(Sent(range), 1u) << server_.RequestLog();
    EXPECT_EQ(Sent("If-Range: "), 3u);
    EXPECT_EQ(Sent("GET /long.html "), 4u);

    UrlCacheEntry entry;
    ASSERT_TRUE(UrlCache::Shared()->Lookup(Url("/long.html"), entry));
    EXPECT_EQ(entry.body, file);
    EXPECT_NE(entry.headers.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << entry.headers;
    EXPECT_FALSE(UrlCache::Shared()->Lookup(UrlCache::PartialKey(Url("/long.html")), entry));
}

TEST_F(HttpCacheTest, ARequestClosedHalfWayIsResumedWhereItsBytesEnded) {
    std::string file(1000000, 'x');
    for (size_t i = 0; i < file.size(); i += 97)
        file[i] = static_cast<char>('0' + i % 10);
    WriteFile("big.bin", file, kDay);
    HINTERNET request = InternetOpenUrl(session_, Url("/big.bin"));
    ASSERT_NE(request, nullptr);
    std::string first(100000, '\0');
    DWORD read = 0;
    for (size_t have = 0; have < first.size(); have += read)
        ASSERT_TRUE(InternetReadFile(request, first.data() + have,
                                     static_cast<DWORD>(first.size() - have), read) &&
                    read > 0);
    InternetCloseHandle(request);

    UrlCacheEntry partial;
    ASSERT_TRUE(UrlCache::Shared()->Lookup(UrlCache::PartialKey(Url("/big.bin")), partial));
    ASSERT_GE(partial.body.size(), first.size());
    EXPECT_EQ(partial.body, file.substr(0, partial.body.size()));
    EXPECT_EQ(Load("/big.bin"), file);
    EXPECT_EQ(Sent("Range: bytes=" + std::to_string(partial.body.size()) + "-\r\n"), 1u)
        << server_.RequestLog();
}

// The file changed between the two requests: the server sends the new one whole, and the old
// bytes are not mixed into it.
TEST_F(HttpCacheTest, AResumeOfAFileThatChangedGetsTheNewFileWhole) {
    WriteFile("long.html", std::string(50000, 'o'), 2 * kDay);
    ASSERT_TRUE(
        tw::test::FixtureServer::WriteScript(scripts_, "long.html", "FILE\nDROP_AFTER 20000\n"));
    EXPECT_EQ(Load("/long.html"), "failed");
    ASSERT_TRUE(DeleteFile(scripts_ + "/long.html.script"));
    WriteFile("long.html", std::string(40000, 'n'), kDay);
    EXPECT_EQ(Load("/long.html"), std::string(40000, 'n'));
    EXPECT_EQ(Sent("If-Range: "), 1u) << server_.RequestLog();
}

// The same against nginx, with its ETags and its answers to If-None-Match and If-Range.
TEST_F(HttpCacheTest, NginxRevalidatesAndResumes) {
    if (!tw::test::RealServer::HasProgram("/usr/sbin/nginx"))
        GTEST_SKIP() << "nginx is not installed";
    std::string file(1000000, 'n');
    for (size_t i = 0; i < file.size(); i += 89)
        file[i] = static_cast<char>('A' + i % 26);
    WriteFile("big.bin", file, 10 * kDay);
    tw::test::RealServer nginx;
    ASSERT_TRUE(nginx.StartNginx(files_)) << nginx.ErrorLog();
    const std::string url = nginx.BaseUrl() + "/big.bin";
    auto load = [&](DWORD flags) {
        HINTERNET request = InternetOpenUrl(session_, url, {}, flags);
        std::string body;
        char buffer[65536];
        DWORD read = 0;
        while (request && InternetReadFile(request, buffer, sizeof buffer, read) && read > 0)
            body.append(buffer, read);
        if (request)
            InternetCloseHandle(request);
        return body;
    };

    // Half of it, then the rest by a range request that nginx grants for the same ETag.
    HINTERNET request = InternetOpenUrl(session_, url);
    ASSERT_NE(request, nullptr);
    std::string half(500000, '\0');
    DWORD read = 0;
    for (size_t have = 0; have < half.size(); have += read)
        ASSERT_TRUE(InternetReadFile(request, half.data() + have,
                                     static_cast<DWORD>(half.size() - have), read) &&
                    read > 0);
    InternetCloseHandle(request);
    UrlCacheEntry entry;
    ASSERT_TRUE(UrlCache::Shared()->Lookup(UrlCache::PartialKey(url), entry));
    ASSERT_LT(entry.body.size(), file.size());
    EXPECT_EQ(load(0), file);
    EXPECT_FALSE(UrlCache::Shared()->Lookup(UrlCache::PartialKey(url), entry));
    ASSERT_TRUE(UrlCache::Shared()->Lookup(url, entry));
    EXPECT_EQ(entry.body, file);
    EXPECT_NE(entry.headers.find("ETag: "), std::string::npos) << entry.headers;

    // Fresh: answered with the server gone. Stale: nginx says 304, and the stored copy,
    // stored anew, is the answer.
    const int port = nginx.Port();
    nginx.Stop();
    EXPECT_EQ(load(0), file);
    clock_->SetNow(Now() + 2 * kDay);
    ASSERT_TRUE(nginx.StartNginx(files_, 0, port)) << nginx.ErrorLog();
    EXPECT_EQ(load(0), file);
    ASSERT_TRUE(UrlCache::Shared()->Lookup(url, entry));
    EXPECT_EQ(entry.stored, Now());
    EXPECT_EQ(load(INTERNET_FLAG_RELOAD), file);
}

} // namespace
} // namespace platform
