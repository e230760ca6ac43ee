#include "platform/inet/internet.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/inet/inet_error.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/test_home.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace platform {
namespace {

using test::HttpFixture;

const std::string kPageBody = "<html><head><title>Fixture page</title></head><body><a "
                              "href=\"next.html\">next</a></body></html>\n";

using InternetHttp = HttpFixture;

TEST_F(InternetHttp, PageHeadersAndBody) {
    HINTERNET request = Get("/page.html");
    ASSERT_NE(request, nullptr) << GetLastError();

    std::string raw;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw));
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nX-Fixture: page\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");

    uint64_t number = 0;
    ASSERT_TRUE(
        HttpQueryInfoNumber(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, number));
    EXPECT_EQ(number, 200u);
    ASSERT_TRUE(HttpQueryInfoNumber(request, HTTP_QUERY_CONTENT_LENGTH, number));
    EXPECT_EQ(number, kPageBody.size());
    std::time_t modified = 0;
    ASSERT_TRUE(HttpQueryInfoTime(request, HTTP_QUERY_LAST_MODIFIED, modified));
    EXPECT_EQ(modified, 784111777);
    std::string value;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_TYPE, value));
    EXPECT_EQ(value, "text/html; charset=KOI8-R");
    ASSERT_TRUE(HttpQueryHeader(request, "x-fixture", value));
    EXPECT_EQ(value, "page");
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_LOCATION, value));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);

    std::string body;
    ASSERT_TRUE(ReadAll(request, body, 7)); // never more than asked
    EXPECT_EQ(body, kPageBody);
    DWORD read = 99;
    char byte;
    EXPECT_TRUE(InternetReadFile(request, &byte, 1, read));
    EXPECT_EQ(read, 0u);
}

TEST_F(InternetHttp, SendsVersionAcceptAndAddedHeadersOnly) {
    HINTERNET request = Open("/page.html", "HTTP/1.1");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(HttpAddRequestHeaders(request, "USER-AGENT: Tarnwick/3.0\n", HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(HttpAddRequestHeaders(request, "Range: bytes=10-\n", HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(HttpSendRequest(request));
    std::string log = server_.RequestLog();
    EXPECT_NE(log.find("GET /page.html HTTP/1.1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nUSER-AGENT: Tarnwick/3.0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nRange: bytes=10-\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nAccept: */*\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("curl"), std::string::npos) << log;
}

TEST_F(InternetHttp, OutsideTextCannotAddHeadersOrLines) {
    HINTERNET request = Open("/page.html");
    ASSERT_NE(request, nullptr);
    for (const char* bad : {"X-A: 1\rX-B: 2", "no colon", "Bad Name: 1", ": empty"}) {
        EXPECT_FALSE(HttpAddRequestHeaders(request, bad, HTTP_ADDREQ_FLAG_ADD)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_FORMAT) << bad;
    }
    HINTERNET evil = Open("/a b\r\nX-Evil: 1#fragment");
    ASSERT_NE(evil, nullptr);
    HttpSendRequest(evil); // 404 from the server; only what went out matters
    std::string log = server_.RequestLog();
    EXPECT_NE(log.find("GET /a%20b%0D%0AX-Evil:%201 HTTP/1.0\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\r\nX-Evil"), std::string::npos) << log;
    EXPECT_EQ(log.find("fragment"), std::string::npos) << log;
}

TEST_F(InternetHttp, RedirectsAreFollowedUnlessAskedNotTo) {
    HINTERNET request = Get("/redirect");
    ASSERT_NE(request, nullptr);
    std::string value;
    ASSERT_TRUE(HttpQueryHeader(request, "X-Fixture", value));
    std::string body;
    ASSERT_TRUE(ReadAll(request, body));
    EXPECT_EQ(body, kPageBody);

    HINTERNET stay = HttpOpenRequest(connection_, "GET", "/redirect", "HTTP/1.1", "", {},
                                     INTERNET_FLAG_NO_AUTO_REDIRECT);
    ASSERT_TRUE(HttpSendRequest(stay));
    ASSERT_TRUE(HttpQueryInfo(stay, HTTP_QUERY_STATUS_CODE, value));
    EXPECT_EQ(value, "302");
    ASSERT_TRUE(HttpQueryInfo(stay, HTTP_QUERY_LOCATION, value));
    EXPECT_EQ(value, "/page.html");
}

TEST_F(InternetHttp, BareAndChunkedReplies) {
    struct Case {
        const char* path;
        const char* body;
    };
    for (Case c : {Case{"/no_headers", "bare body\n"},
                   Case{"/chunked", "chunked body arrives in pieces of five bytes\n"},
                   Case{"/slow_body", "late body\n"}}) {
        HINTERNET request = Get(c.path);
        ASSERT_NE(request, nullptr) << c.path;
        std::string body;
        ASSERT_TRUE(ReadAll(request, body, 3)) << c.path << " " << GetLastError();
        EXPECT_EQ(body, c.body) << c.path;
    }
    HINTERNET bare = Get("/no_headers");
    uint64_t length = 0;
    EXPECT_FALSE(HttpQueryInfoNumber(bare, HTTP_QUERY_CONTENT_LENGTH, length));
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
}

TEST_F(InternetHttp, BrokenRepliesEndWithAnErrorNumber) {
    struct Case {
        const char* path;
        bool sendFails;
        DWORD error;
        size_t bytesBeforeError;
    };
    const Case cases[] = {
        {"/bad_status", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/bad_status_code", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/huge_headers", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/dropped", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/overflowing_length", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/unsigned_length", true, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
        {"/lying_length", false, ERROR_INTERNET_CONNECTION_ABORTED, 21},
        {"/dropped_mid_body", false, ERROR_INTERNET_CONNECTION_ABORTED, 0},
    };
    for (const Case& c : cases) {
        HINTERNET request = Open(c.path);
        ASSERT_NE(request, nullptr);
        bool sent = HttpSendRequest(request);
        DWORD error = GetLastError();
        if (c.sendFails) {
            EXPECT_FALSE(sent) << c.path;
            EXPECT_EQ(error, c.error) << c.path;
            continue;
        }
        ASSERT_TRUE(sent) << c.path << " " << error;
        std::string body;
        EXPECT_FALSE(ReadAll(request, body)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        if (c.bytesBeforeError) {
            EXPECT_EQ(body.size(), c.bytesBeforeError) << c.path;
        }
        EXPECT_FALSE(ErrorText(c.error).empty());
    }
}

TEST_F(InternetHttp, ClosingFromAnotherThreadEndsABlockedRead) {
    HINTERNET request = Get("/lying_length_stall");
    ASSERT_NE(request, nullptr);
    char buffer[64];
    DWORD read = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, read));
    EXPECT_EQ(read, 21u);
    auto reader = std::async(std::launch::async, [&] {
        DWORD more = 0;
        bool ok = InternetReadFile(request, buffer, sizeof buffer, more);
        return std::make_pair(ok, GetLastError());
    });
    // Gives the reader a moment to block; the outcome must be the same if it has not.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_TRUE(InternetCloseHandle(request));
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [ok, error] = reader.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(InternetHttp, SilentServerTimesOutOnTheProgramClock) {
    ScopedManualClock clock;
    HINTERNET request = Get("/lying_length_stall");
    ASSERT_NE(request, nullptr);
    char buffer[64];
    DWORD read = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, read));
    auto reader = std::async(std::launch::async, [&] {
        DWORD more = 0;
        bool ok = InternetReadFile(request, buffer, sizeof buffer, more);
        return std::make_pair(ok, GetLastError());
    });
    clock->Advance(30 * 1000);
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    clock->Advance(31 * 1000);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [ok, error] = reader.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INTERNET_TIMEOUT);
}

TEST_F(InternetHttp, LargeBodyArrivesWholeThroughTheBoundedBuffer) {
    HINTERNET request = Get("/big");
    ASSERT_NE(request, nullptr);
    std::string body;
    ASSERT_TRUE(ReadAll(request, body, 4096));
    ASSERT_EQ(body.size(), 1000000u);
    for (size_t i = 0; i < body.size(); i += 9973)
        ASSERT_EQ(body[i], static_cast<char>(32 + i % 95)) << i;
}

TEST_F(InternetHttp, RequestsOfASessionToOneServerShareOneConnection) {
    // HTTP/1.0 as the loaders send it keeps the connection too: they ask for it.
    for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
        HINTERNET session = InternetOpen("");
        HINTERNET connection =
            InternetConnect(session, "127.0.0.1", server_.Port(), "", "", INTERNET_SERVICE_HTTP);
        const int before = server_.AcceptCount();
        for (int i = 0; i < 10; ++i) {
            HINTERNET request =
                HttpOpenRequest(connection, "", "/page.html", version, "", {"Accept: */* \r"},
                                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                                    INTERNET_FLAG_RELOAD); // each one goes to the server
            ASSERT_TRUE(HttpSendRequest(request)) << version << " " << i;
            std::string body;
            ASSERT_TRUE(ReadAll(request, body));
            EXPECT_EQ(body, kPageBody);
            InternetCloseHandle(request);
        }
        EXPECT_EQ(server_.AcceptCount() - before, 1) << version;
        InternetCloseHandle(session);
    }
}

TEST_F(InternetHttp, AReusedConnectionCarriesNothingOverFromTheRequestsBefore) {
    HINTERNET partial = Get("/big"); // closed with most of its body unread
    ASSERT_NE(partial, nullptr);
    char buffer[100];
    DWORD read = 0;
    ASSERT_TRUE(InternetReadFile(partial, buffer, sizeof buffer, read));
    InternetCloseHandle(partial);
    HINTERNET stalled = Get("/lying_length_stall"); // closed while its transfer runs
    ASSERT_NE(stalled, nullptr);
    ASSERT_TRUE(InternetReadFile(stalled, buffer, sizeof buffer, read));
    InternetCloseHandle(stalled);
    HINTERNET head = HttpOpenRequest(connection_, "HEAD", "/page.html", "HTTP/1.1", "", {}, 0);
    ASSERT_TRUE(HttpSendRequest(head));
    InternetCloseHandle(head);

    for (int i = 0; i < 3; ++i) {
        HINTERNET request = Open("/page.html", "HTTP/1.1");
        ASSERT_TRUE(HttpSendRequest(request)) << i;
        std::string value;
        ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE, value));
        EXPECT_EQ(value, "200");
        ASSERT_TRUE(HttpQueryHeader(request, "X-Fixture", value));
        std::string body;
        ASSERT_TRUE(ReadAll(request, body));
        EXPECT_EQ(body, kPageBody);
        InternetCloseHandle(request);
    }
}

TEST_F(InternetHttp, ABodySentAfterAHeadReplyIsNeverReadAsTheNextReply) {
    // The server owes the HEAD's body to whoever sends the next request on that connection.
    for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
        HINTERNET head = HttpOpenRequest(connection_, "HEAD", "/body_after_head", version, "",
                                         {}, INTERNET_FLAG_KEEP_CONNECTION);
        ASSERT_TRUE(HttpSendRequest(head)) << version;
        uint64_t length = 0;
        ASSERT_TRUE(HttpQueryInfoNumber(head, HTTP_QUERY_CONTENT_LENGTH, length));
        EXPECT_EQ(length, 43u);
        InternetCloseHandle(head);

        HINTERNET request = Open("/page.html", version);
        ASSERT_TRUE(HttpSendRequest(request)) << version << " " << GetLastError();
        std::string value;
        ASSERT_TRUE(HttpQueryHeader(request, "X-Fixture", value)) << version;
        std::string body;
        ASSERT_TRUE(ReadAll(request, body));
        EXPECT_EQ(body, kPageBody) << version;
        InternetCloseHandle(request);
    }
    // A HEAD whose reply announces no body leaves its connection to the next request.
    int before = 0;
    for (int i = 0; i < 2; ++i) {
        HINTERNET head = HttpOpenRequest(connection_, "HEAD", "/empty", "HTTP/1.1", "", {},
                                         INTERNET_FLAG_KEEP_CONNECTION);
        ASSERT_TRUE(HttpSendRequest(head));
        InternetCloseHandle(head);
        if (i == 0)
            before = server_.AcceptCount();
    }
    HINTERNET request = Get("/page.html");
    ASSERT_NE(request, nullptr);
    InternetCloseHandle(request);
    EXPECT_EQ(server_.AcceptCount(), before);
}

TEST_F(InternetHttp, HandlesAreCheckedAndClosingASessionClosesItsChildren) {
    char byte;
    DWORD read = 0;
    EXPECT_FALSE(InternetReadFile(reinterpret_cast<HINTERNET>(uintptr_t{999999}), &byte, 1, read));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(InternetReadFile(session_, &byte, 1, read));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    HINTERNET request = Open("/page.html");
    EXPECT_FALSE(InternetReadFile(request, &byte, 1, read)); // not sent yet
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);

    ASSERT_TRUE(InternetCloseHandle(session_));
    session_ = nullptr;
    EXPECT_FALSE(HttpSendRequest(request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(InternetHttp, ProxyOfTheSessionCarriesTheRequest) {
    HINTERNET proxied = InternetOpen("", INTERNET_OPEN_TYPE_PROXY,
                                     "127.0.0.1:" + std::to_string(server_.Port()), "");
    ASSERT_NE(proxied, nullptr);
    HINTERNET connection =
        InternetConnect(proxied, "www.example.invalid", 0, "", "", INTERNET_SERVICE_HTTP);
    HINTERNET request = HttpOpenRequest(connection, "", "/page.html", "HTTP/1.0", "", {}, 0);
    ASSERT_TRUE(HttpSendRequest(request)) << GetLastError();
    EXPECT_NE(server_.RequestLog().find("GET http://www.example.invalid/page.html HTTP/1.0"),
              std::string::npos)
        << server_.RequestLog();
    InternetCloseHandle(proxied);
}

TEST_F(InternetHttp, OpenUrlInOneStep) {
    HINTERNET request =
        InternetOpenUrl(session_, Url("/page.html?x=1"), "USER-AGENT: Tarnwick/3.0\r\n");
    ASSERT_NE(request, nullptr) << GetLastError();
    std::string body;
    ASSERT_TRUE(ReadAll(request, body));
    EXPECT_EQ(body, kPageBody);
    EXPECT_NE(server_.RequestLog().find("GET /page.html?x=1 HTTP/1.1\r\n"), std::string::npos);
    EXPECT_TRUE(InternetCloseHandle(request));
}

TEST(InternetErrors, UnparsableUrlsFailWithAnInternetErrorAndText) {
    HINTERNET session = InternetOpen("");
    for (const char* url : {"", "not a url", "gopher://host/", "http://", "mailto:a@b.c",
                            "ftp://host/dir/", "http://bad host/"}) {
        SetLastError(0);
        EXPECT_EQ(InternetOpenUrl(session, url), nullptr) << url;
        DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_INTERNET_INVALID_URL ||
                    error == ERROR_INTERNET_UNRECOGNIZED_SCHEME)
            << url << " " << error;
        EXPECT_EQ(ErrorText(error).find("Unknown"), std::string::npos) << url;
    }
    std::vector<FindData> entries;
    EXPECT_FALSE(FtpListDirectory(session, "http://host/", entries));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    InternetCloseHandle(session);
}

// The server's certificate is checked: one that nobody vouches for is refused.
TEST(InternetErrors, UntrustedCertificateIsRefused) {
    std::string dir = tw::test::MakeTempDir("tls");
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 "
                          "-keyout " +
                          dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate";
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttps(dir + "/cert.pem", dir + "/key.pem"));
    HINTERNET session = InternetOpen("");
    EXPECT_EQ(InternetOpenUrl(session, server.BaseUrl() + "/page.html"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    InternetCloseHandle(session);
}

TEST(InternetErrors, UnusableHostsAndPortsFailWithTheirNumbers) {
    HINTERNET session = InternetOpen("");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(InternetConnect(session, "bad host", 80, "", "", INTERNET_SERVICE_HTTP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_EQ(InternetConnect(session, "", 80, "", "", INTERNET_SERVICE_HTTP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);

    // A port nobody listens on: bind one, learn its number, close it again.
    tw::test::FixtureServer gone;
    ASSERT_TRUE(gone.StartHttp());
    int port = gone.Port();
    gone.Stop();
    HINTERNET connection =
        InternetConnect(session, "127.0.0.1", port, "", "", INTERNET_SERVICE_HTTP);
    HINTERNET request = HttpOpenRequest(connection, "", "/", "HTTP/1.0", "", {}, 0);
    EXPECT_FALSE(HttpSendRequest(request));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(ErrorText(ERROR_INTERNET_CANNOT_CONNECT),
              "The connection to the server could not be made.");
    InternetCloseHandle(session);
}

// FTP listings against the scripted FTP server.
class InternetFtp : public testing::Test {
  protected:
    void SetUp() override {
        root_ = tw::test::MakeTempDir("ftp-root");
        std::filesystem::create_directories(root_ + "/pub/sub");
        std::filesystem::create_directories(root_ + "/empty");
        std::ofstream(root_ + "/pub/a.zip") << std::string(1234, 'a');
        std::ofstream(root_ + "/pub/read me.txt") << "hello";
        ASSERT_TRUE(server_.StartFtp(root_, "tester", "secret"));
        session_ = InternetOpen("");
    }
    void TearDown() override { InternetCloseHandle(session_); }

    HINTERNET Connect(const std::string& password) {
        return InternetConnect(session_, "127.0.0.1", server_.Port(), "tester", password,
                               INTERNET_SERVICE_FTP);
    }

    std::string root_;
    tw::test::FixtureServer server_;
    HINTERNET session_ = nullptr;
};

TEST_F(InternetFtp, ListsADirectoryWithNamesSizesAndKinds) {
    HINTERNET connection = Connect("secret");
    ASSERT_NE(connection, nullptr) << GetLastError();
    ASSERT_TRUE(FtpSetCurrentDirectory(connection, "/pub/")) << GetLastError();
    FindData entry;
    HINTERNET find = FtpFindFirstFile(connection, "", entry);
    ASSERT_NE(find, nullptr) << GetLastError();
    std::map<std::string, FindData> entries;
    do {
        entries[entry.fileName] = entry;
    } while (InternetFindNextFile(find, entry));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["a.zip"].fileSize, 1234u);
    EXPECT_FALSE(entries["a.zip"].IsDirectory());
    EXPECT_GT(entries["a.zip"].lastWriteTime, 0);
    EXPECT_EQ(entries["read me.txt"].fileSize, 5u);
    EXPECT_TRUE(entries["sub"].IsDirectory());

    ASSERT_TRUE(FtpSetCurrentDirectory(connection, "../empty"));
    EXPECT_EQ(FtpFindFirstFile(connection, "", entry), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
}

TEST_F(InternetFtp, ListsTheDirectoryOfAUrl) {
    std::vector<FindData> entries;
    std::string url = "ftp://tester:secret@127.0.0.1:" + std::to_string(server_.Port()) + "/pub";
    ASSERT_TRUE(FtpListDirectory(session_, url, entries)) << GetLastError();
    EXPECT_EQ(entries.size(), 3u);
    ASSERT_TRUE(FtpListDirectory(session_, url.substr(0, url.size() - 3) + "empty/", entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(InternetFtp, ServerRefusalsLeaveTheServersReply) {
    EXPECT_EQ(Connect("wrong"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_LOGIN_FAILURE);
    DWORD error = 0;
    std::string text;
    ASSERT_TRUE(InternetGetLastResponseInfo(error, text));
    EXPECT_EQ(text, "530 Login incorrect.\r\n");
    EXPECT_EQ(error, ERROR_INTERNET_LOGIN_FAILURE);

    HINTERNET connection = Connect("secret");
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(FtpSetCurrentDirectory(connection, "/missing"));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    ASSERT_TRUE(InternetGetLastResponseInfo(error, text));
    EXPECT_EQ(text.rfind("550 ", 0), 0u) << text;
    std::string directory;
    ASSERT_TRUE(FtpGetCurrentDirectory(connection, directory));
    EXPECT_EQ(directory, "/");
}

} // namespace
} // namespace platform
