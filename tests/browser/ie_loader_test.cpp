// The Internet Explorer loader against the scripted HTTP server on 127.0.0.1: what it reads,
// what it refuses, how it fails, and that it is ready for the next job after every failure.
#include "prefetch/loaders/ie_loader.h"

#include "platform/base/codepage.h"
#include "platform/inet/cache/url_cache.h"
#include "platform/kernel/file.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

uint64_t SizeOf(const std::string& path) {
    uint64_t size = 0;
    platform::GetFileSize(path, size);
    return size;
}

/// The Windows-1251 form of a KOI8-R text.
std::string Cp1251(std::string koi8r) {
    platform::Koi8rToCp1251(koi8r.data(), koi8r.size());
    return koi8r;
}

class IeLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tempDir = tw::test::MakeTempDir("tmp");
        setenv("TMPDIR", tempDir.c_str(), 1);
        ASSERT_TRUE(server.StartHttp());
        loader = std::make_unique<CIeLoader>();
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    /// Runs one job to its end; false when the loader did not finish in time.
    bool Load(const std::string& url, bool isPage = true, int32_t maxBytes = 100 * 1024,
              bool robots = false) {
        job = std::make_unique<CPrefetchUrl>(nullptr, url, isPage);
        if (!loader->Start(job.get(), isPage, robots, maxBytes))
            return false;
        bool finished = WaitFor([&] { return loader->GetState() == LoaderState::Finished; });
        loader->SetIdle();
        return finished;
    }

    /// The loader's files in the temporary directory.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tempDir))
            names.push_back(entry.path().string());
        return names;
    }

    std::string tempDir;
    tw::test::FixtureServer server;
    std::unique_ptr<CIeLoader> loader;
    std::unique_ptr<CPrefetchUrl> job;
};

TEST_F(IeLoaderTest, LoadsAPageParsesItAndLeavesItInTheCache) {
    ASSERT_TRUE(Load(Url("/page.html")));
    EXPECT_TRUE(loader->IsSuccess()) << loader->GetHttpLoader().GetErrorText();
    EXPECT_EQ(loader->GetErrorKind(), 0u);
    EXPECT_EQ(loader->GetTitle(), "Fixture page");
    EXPECT_EQ(loader->GetLinks(), std::vector<std::string>{Url("/next.html")});
    EXPECT_GT(loader->GetBytes(), 0u);
    EXPECT_TRUE(loader->GetHttpLoader().IsKoi8r()); // "charset=KOI8-R", in any case
    EXPECT_EQ(loader->GetHttpLoader().GetRawHeaders().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    std::string log = server.RequestLog();
    EXPECT_NE(log.find("GET /page.html HTTP/1.0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Accept: */*"), std::string::npos) << log;

    platform::UrlCacheEntry entry;
    ASSERT_TRUE(platform::UrlCache().Lookup(Url("/page.html"), entry));
    EXPECT_NE(entry.body.find("Fixture page"), std::string::npos);
}

TEST_F(IeLoaderTest, ABodyWithoutLengthIsLoadedWhateverTheLimit) {
    ASSERT_TRUE(Load(Url("/no_headers"), false, 1));
    EXPECT_TRUE(loader->IsSuccess()) << loader->GetErrorKind();
    EXPECT_EQ(loader->GetBytes(), 0u);
    std::string body;
    ASSERT_TRUE(loader->ReadFile(body));
    EXPECT_EQ(body, "bare body\n");
}

// The server holds the 200 KB body back for 30 seconds after its head: a loader that read
// any of it would still be waiting.
TEST_F(IeLoaderTest, AnAnnouncedLengthOverTheLimitIsRefusedBeforeAnyByteIsRead) {
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(Load(Url("/loader_too_big"), true, 100 * 1024));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
    EXPECT_FALSE(loader->IsSuccess());
    EXPECT_EQ(loader->GetErrorKind(), loader_error::TooLarge);
    EXPECT_EQ(loader->GetBytes(), 200u * 1024);
    EXPECT_EQ(SizeOf(loader->GetTempPath()), 0u);

    // No limit: the same page would be read (only its head is looked at here).
    ASSERT_TRUE(Load(Url("/page.html"), true, 0));
    EXPECT_TRUE(loader->IsSuccess());
}

TEST_F(IeLoaderTest, AKoi8rPageIsConvertedBeforeItIsParsed) {
    ASSERT_TRUE(Load(Url("/loader_koi8r.html")));
    ASSERT_TRUE(loader->IsSuccess()) << loader->GetErrorKind();
    EXPECT_EQ(loader->GetTitle(), Cp1251("\xf0\xd2\xc9\xd7\xc5\xd4")); // "Privet"
    ASSERT_EQ(loader->GetLinks().size(), 1u);
    const std::string link = loader->GetLinks()[0];
    const std::string path = Cp1251("\xd3\xd4\xd2\xc1\xce\xc9\xc3\xc1"); // "stranitsa"
    EXPECT_EQ(link, Url("/" + path + ".html"));
    std::string body;
    ASSERT_TRUE(loader->ReadFile(body));
    EXPECT_NE(body.find(path), std::string::npos);
}

TEST_F(IeLoaderTest, ARobotsFileIsNeverParsedAsAPage) {
    ASSERT_TRUE(Load(Url("/loader_robots.txt"), false, 100 * 1024, true));
    EXPECT_TRUE(loader->IsSuccess());
    EXPECT_TRUE(loader->GetLinks().empty());
    EXPECT_TRUE(loader->GetTitle().empty());
    std::string body;
    ASSERT_TRUE(loader->ReadFile(body));
    EXPECT_NE(body.find("Disallow: /private"), std::string::npos);
}

TEST_F(IeLoaderTest, AnAbortInTheMiddleOfALargeTransferTakesEffectWithinAChunk) {
    job = std::make_unique<CPrefetchUrl>(nullptr, Url("/big"), false);
    ASSERT_TRUE(loader->Start(job.get(), false, false, 0));
    const std::string path = loader->GetTempPath();
    ASSERT_TRUE(WaitFor([&] { return SizeOf(path) >= 3 * CThreadLoader::kChunkSize; }));
    loader->Abort(false);
    const uint64_t atAbort = SizeOf(path);
    EXPECT_EQ(job->state, UrlState::NotLoaded);
    ASSERT_TRUE(WaitFor([&] { return loader->GetState() == LoaderState::Finished; }, 5s));
    EXPECT_LE(SizeOf(path), atAbort + CThreadLoader::kChunkSize);
    EXPECT_LT(SizeOf(path), 1000000u);
    EXPECT_FALSE(loader->IsSuccess());
    EXPECT_EQ(loader->GetUrl(), nullptr);
    platform::UrlCacheEntry entry;
    EXPECT_FALSE(platform::UrlCache().Lookup(Url("/big"), entry));

    loader->SetIdle();
    ASSERT_TRUE(Load(Url("/page.html")));
    EXPECT_TRUE(loader->IsSuccess());
}

// The stop of a navigation must free the line at once: a worker waiting in a read for the
// rest of a body is not left to wait for it.
TEST_F(IeLoaderTest, AnAbortClosesATransferBlockedOnASilentServer) {
    job = std::make_unique<CPrefetchUrl>(nullptr, Url("/lying_length_stall"), false);
    ASSERT_TRUE(loader->Start(job.get(), false, false, 0));
    ASSERT_TRUE(WaitFor([&] { return SizeOf(loader->GetTempPath()) > 0; }));
    // Past the pause after the first chunk, the worker waits in the read the server holds.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(loader->GetState(), LoaderState::Loading);
    loader->Abort(false);
    ASSERT_TRUE(WaitFor([&] { return loader->GetState() == LoaderState::Finished; }, 5s));
    EXPECT_FALSE(loader->IsSuccess());
    EXPECT_EQ(job->state, UrlState::NotLoaded);

    // The session stays: the next job works at once.
    loader->SetIdle();
    ASSERT_TRUE(Load(Url("/page.html")));
    EXPECT_TRUE(loader->IsSuccess());
}

// A job stopped by a navigation leaves what came of the page in the cache: the next job on
// the page asks only for the rest, and gets the whole page.
TEST_F(IeLoaderTest, AJobStoppedHalfWayIsResumedByTheNextOne) {
    const std::string site = tw::test::MakeTempDir("site");
    std::string page(1000000, 'p');
    for (size_t i = 0; i < page.size(); i += 101)
        page[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(platform::WriteWholeFile(site + "/long.html", page));
    tw::test::FixtureServer files;
    ASSERT_TRUE(files.StartHttp(tw::test::MakeTempDir("none"), site));
    job = std::make_unique<CPrefetchUrl>(nullptr, files.BaseUrl() + "/long.html", false);
    ASSERT_TRUE(loader->Start(job.get(), false, false, 0));
    ASSERT_TRUE(
        WaitFor([&] { return SizeOf(loader->GetTempPath()) >= 3 * CThreadLoader::kChunkSize; }));
    loader->Abort(false);
    ASSERT_TRUE(WaitFor([&] { return loader->GetState() == LoaderState::Finished; }, 5s));
    loader->SetIdle();

    ASSERT_TRUE(Load(files.BaseUrl() + "/long.html", false, 0));
    ASSERT_TRUE(loader->IsSuccess()) << loader->GetErrorKind();
    std::string body;
    ASSERT_TRUE(loader->ReadFile(body));
    EXPECT_EQ(body, page);
    const std::string log = files.RequestLog();
    const size_t range = log.find("Range: bytes=");
    ASSERT_NE(range, std::string::npos) << log;
    EXPECT_GE(std::stoul(log.substr(range + 13)), 3 * CThreadLoader::kChunkSize) << log;
}

TEST_F(IeLoaderTest, AServerThatRefusesTheConnectionIsNoConnection) {
    // A port that was free a moment ago and has nobody listening.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);

    ASSERT_TRUE(Load("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.html"));
    EXPECT_FALSE(loader->IsSuccess());
    EXPECT_EQ(loader->GetErrorKind(), loader_error::NoConnection);
    EXPECT_FALSE(loader->GetHttpLoader().GetErrorText().empty());
}

// Every fault ends the job with its kind, leaves no file but the loader's own, and the loader
// takes the next job as if nothing had happened.
TEST_F(IeLoaderTest, FaultsEndTheJobAndTheLoaderIsReused) {
    struct Case {
        std::string url;
        uint32_t kind;
    };
    const Case cases[] = {
        {Url("/bad_status"), loader_error::Transfer},
        {Url("/bad_status_code"), loader_error::Transfer},
        {Url("/huge_headers"), loader_error::Transfer},
        {Url("/lying_length"), loader_error::Transfer},
        {Url("/dropped"), loader_error::Transfer},
        {Url("/dropped_mid_body"), loader_error::Transfer},
        {Url("/not_found"), loader_error::Transfer},
        {Url("/status/500"), loader_error::Transfer},
        {"http://", loader_error::BadUrl},
        {"not a url", loader_error::BadUrl},
        {"http://127.0.0.1:" + std::to_string(server.Port()) + "/" + std::string(3000, 'a'),
         loader_error::BadUrl},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(c.url)) << c.url;
        EXPECT_FALSE(loader->IsSuccess()) << c.url;
        EXPECT_EQ(loader->GetErrorKind(), c.kind) << c.url;
        EXPECT_TRUE(loader->GetLinks().empty()) << c.url;
        EXPECT_EQ(TempFiles(), std::vector<std::string>{loader->GetTempPath()}) << c.url;
        platform::UrlCacheEntry entry;
        EXPECT_FALSE(platform::UrlCache().Lookup(c.url, entry)) << c.url;

        ASSERT_TRUE(Load(Url("/page.html"))) << "after " << c.url;
        EXPECT_TRUE(loader->IsSuccess()) << "after " << c.url;
        EXPECT_EQ(loader->GetTitle(), "Fixture page") << "after " << c.url;
    }
    loader.reset();
    EXPECT_TRUE(TempFiles().empty());
}

// A server that sends part of the body and then says nothing more holds the read; killing
// the loader closes the transfer under it, and the loader goes with its file.
TEST_F(IeLoaderTest, KillEndsATransferBlockedOnASilentServer) {
    job = std::make_unique<CPrefetchUrl>(nullptr, Url("/lying_length_stall"), false);
    ASSERT_TRUE(loader->Start(job.get(), false, false, 0));
    ASSERT_TRUE(WaitFor([&] { return SizeOf(loader->GetTempPath()) > 0; }));
    // Past the pause after the first chunk, the worker waits in the read the server holds.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(loader->GetState(), LoaderState::Loading);
    auto began = std::chrono::steady_clock::now();
    loader->Kill();
    EXPECT_EQ(loader->GetState(), LoaderState::Exited);
    loader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
