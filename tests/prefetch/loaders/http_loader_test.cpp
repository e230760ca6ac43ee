// The loader's transfers against the scripted server: loads one after another reuse the
// connection of the loads before, and a cancel starts the next load afresh.
#include "prefetch/loaders/http_loader.h"

#include "platform/kernel/file.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HttpLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string site = tw::test::MakeTempDir("site");
        ASSERT_TRUE(platform::WriteWholeFile(site + "/loader-page.html", "<title>Page</title>"));
        ASSERT_TRUE(server.StartHttp({}, site));
    }

    /// One load the way the Internet Explorer loader makes it; the body read.
    std::string Load(const std::string& path) {
        loader.Reset();
        std::string body;
        if (!loader.Open() || !loader.Connect("127.0.0.1", server.Port()) || !loader.SendGet(path))
            return "failed: " + loader.GetErrorText();
        char buffer[4096];
        platform::DWORD read = 0;
        while (loader.Read(buffer, sizeof buffer, read) && read > 0)
            body.append(buffer, read);
        loader.Close();
        return body;
    }

    tw::test::FixtureServer server;
    CHttpLoader loader;
};

TEST_F(HttpLoaderTest, LoadsOfOneLoaderShareTheirConnection) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Load("/loader-page.html"), "<title>Page</title>") << i;
    EXPECT_EQ(server.AcceptCount(), 1);
}

TEST_F(HttpLoaderTest, AfterACancelTheNextLoadWorks) {
    EXPECT_EQ(Load("/loader-page.html"), "<title>Page</title>");
    loader.Cancel();
    EXPECT_EQ(Load("/loader-page.html"), "<title>Page</title>");
    EXPECT_EQ(server.AcceptCount(), 2);
}

} // namespace
