// The Download Page Wizard's engine: links of a page and files of an FTP directory, the
// extensions the files are grouped by, and the local names the picked files get.
#include "tests/download/dm_test_support.h"

#include "download/wizard/dm_wiz_loader.h"
#include "download/wizard/dm_wiz_namer.h"
#include "platform/window/window.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"

#include <filesystem>

using namespace dm_test;

namespace {

/// Receives the fetch's messages as the progress dialog would.
class CRecordingWindow : public platform::Window {
  public:
    CRecordingWindow() { Create("TW test wizard"); }
    ~CRecordingWindow() override { Destroy(); }
    // Sorts the fetch's messages by wParam, which names the kind, while lParam carries the value.
    // The fields have no lock, so they must be filled on the thread that pumps and reads them.
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message != WM_DM_WIZ_LOADER)
            return 0;
        if (wParam == wiz_notify::kStatus) {
            // The status text arrives as a heap string owned by the receiver: it is copied into
            // the list first and freed after.
            auto* text = reinterpret_cast<std::string*>(lParam);
            statuses.push_back(*text);
            delete text;
        } else if (wParam == wiz_notify::kProgress) {
            progress.push_back(static_cast<int64_t>(lParam));
        } else if (wParam == wiz_notify::kTotal) {
            total = static_cast<int64_t>(lParam);
        } else {
            // Whatever is not a status, a progress or a total counts as the end, and just kDone
            // makes it a success. An error therefore ends the wait as well, with succeeded left
            // false.
            ended = true;
            succeeded = wParam == wiz_notify::kDone;
        }
        return 0;
    }
    /// Runs the loop until the end message (a worker thread, not a time-out under test).
    void WaitForEnd() {
        // At most 3000 rounds of 10 ms, about 30 seconds. If no end message comes, the loop gives
        // up with succeeded still false, so a hung fetch fails the test instead of blocking it.
        for (int i = 0; i < 3000 && !ended; ++i) {
            platform::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Messages still queued after the end are drained, so the recorded lists are complete
        // before the test reads them.
        while (platform::PumpMessages() > 0) {
        }
    }

    std::vector<std::string> statuses;
    std::vector<int64_t> progress;
    // Stays -1 until the total is announced; the stop test waits on this sign to learn that the
    // reply's head is in.
    int64_t total = -1;
    bool ended = false;
    bool succeeded = false;
};

CDmWizItem Item(const std::string& url, const std::string& title = {}) {
    CDmWizItem item;
    item.URL = url;
    item.Title = title;
    return item;
}

} // namespace

// An address without an extension yields three blanks, not an empty string. A dot in a directory
// name does not count (dir.d/c), the query, fragment and ;parameters are cut off first, and the
// result is in lower case.
TEST(DmWizNames, ExtensionsAndNamesOfPickedFiles) {
    struct {
        const char* url;
        const char* extension;
    } extensions[] = {
        {"http://h/a.zip", "zip"},
        {"http://h/b.ZIP", "zip"},
        {"http://h/c", "   "},
        {"http://h/dir.d/c", "   "},
        {"http://h/x.tar.gz?v=1#top", "gz"},
        {"http://h/", "   "},
        {"http://h/p.php;jsessionid=1", "php"},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(WizExtensionOfUrl(c.url), c.extension) << c.url;

    // The namer remembers what it handed out and compares without regard to case: README.TXT
    // clashes with readme.txt, takes the next number, 01, and keeps its own spelling. An address
    // without a file name falls back to the host plus .html.
    CDmWizNamer namer;
    EXPECT_EQ(namer.Assign(Item("http://h/a/readme.txt"), false), "readme.txt");
    EXPECT_EQ(namer.Assign(Item("http://h/b/readme.txt"), false), "readme00.txt");
    EXPECT_EQ(namer.Assign(Item("http://h/c/README.TXT"), false), "README01.TXT");
    EXPECT_EQ(namer.Assign(Item("http://www.example.org/"), false), "www.example.org.html");
    // Forgets the names given so far. From here the flag is true, so the stem comes from the title
    // and the extension from the URL, or html where the URL has none.
    namer.Reset();
    EXPECT_EQ(namer.Assign(Item("http://h/get?id=1", " Download "), true), "Download.html");
    EXPECT_EQ(namer.Assign(Item("http://h/get?id=2", "Download"), true), "Download00.html");
    // Characters that a file name cannot hold become underscores, one for one.
    EXPECT_EQ(namer.Assign(Item("http://h/f.zip", "a:b?"), true), "a_b_.zip");
    // With an empty title the stem is empty, and the number alone makes the name.
    EXPECT_EQ(namer.Assign(Item("http://h/g.zip", ""), true), "00.zip");
}

// The first name is plain and the numbers start at 00, so index998.html is the 1000th. The counter
// must grow past two digits without repeating a name.
TEST(DmWizNames, ManyEqualNamesStayDistinctAndQuick) {
    CDmWizNamer namer;
    std::set<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.insert(namer.Assign(Item("http://h/" + std::to_string(i) + "/index.html"), false));
    EXPECT_EQ(names.size(), 5000u);
    EXPECT_TRUE(names.count("index998.html"));
}

class DmWizLoaderTest : public DmTest {};

TEST_F(DmWizLoaderTest, PageLinksAreCollectedOnceAndMadeAbsolute) {
    const std::string files = tw::test::MakeTempDir("site");
    std::filesystem::create_directories(files + "/dir");
    // The titles hold a double space and a line break, which the loader must fold and trim: "File
    // 0\n" comes out as "File 0".
    std::string page = "<html><body>\n";
    for (int i = 0; i < 500; ++i)
        page += "<a href=\"files/f" + std::to_string(i) + (i % 2 ? ".zip" : ".txt") + "\">File  " +
                std::to_string(i) + "\n</a>\n";
    // The tail adds two repeats, one differing only by its fragment and one an image already
    // linked by an anchor. Two new addresses follow, and an anchor without href that must give
    // nothing.
    page += "<a href=\"files/f0.txt#again\">dup</a><img src=\"files/f1.zip\" alt=\"img dup\">"
            "<img src=\"/pic.gif\" alt=\"A picture\"><a href=\"http://other.example/x.exe\">x</a>"
            "<a name=\"anchor-only\">no href</a></body></html>\n";
    WriteFile(files + "/dir/index", page);
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, files));

    CRecordingWindow window;
    CDmWizLoader loader;
    // A path without an extension is a directory for the links' base.
    ASSERT_TRUE(
        loader.Start(window.Handle(), WM_DM_WIZ_LOADER, server.BaseUrl() + "/dir/index", "", ""));
    window.WaitForEnd();
    ASSERT_TRUE(window.succeeded) << loader.GetError();
    const CDmWizItems items = loader.TakeItems();
    // 500 numbered links, the picture and the foreign link; the repeats and the bare anchor add
    // none.
    ASSERT_EQ(items.size(), 502u);
    // The base is /dir/index/, so the relative link lands below "index" rather than beside it.
    EXPECT_EQ(items[0].URL, server.BaseUrl() + "/dir/index/files/f0.txt");
    EXPECT_EQ(items[0].Title, "File 0");
    EXPECT_FALSE(items[1].IsImage) << "the anchor came first";
    EXPECT_EQ(items[500].URL, server.BaseUrl() + "/pic.gif");
    EXPECT_TRUE(items[500].IsImage);
    EXPECT_EQ(items[500].Title, "A picture");
    EXPECT_EQ(items[501].URL, "http://other.example/x.exe");
    EXPECT_EQ(window.total, static_cast<int64_t>(page.size()));
    ASSERT_FALSE(window.progress.empty());
    EXPECT_EQ(window.progress.back(), static_cast<int64_t>(page.size()));
    ASSERT_GE(window.statuses.size(), 3u);
    EXPECT_EQ(window.statuses[0], "Session has been opened.\r\nConnecting...");
    // rfind with position 0 tests for a prefix: the third status is the server's own reply line.
    EXPECT_EQ(window.statuses[2].rfind("HTTP/1.", 0), 0u) << window.statuses[2];
}

TEST_F(DmWizLoaderTest, ProgressComesInBlocksOfTheReadBuffer) {
    const std::string files = tw::test::MakeTempDir("site");
    WriteFile(files + "/spaces.html", std::string(10000, ' '));
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, files));
    CDmWizLoader loader;
    CRecordingWindow window;
    ASSERT_TRUE(
        loader.Start(window.Handle(), WM_DM_WIZ_LOADER, server.BaseUrl() + "/spaces.html", "", ""));
    window.WaitForEnd();
    ASSERT_TRUE(window.succeeded) << loader.GetError();
    EXPECT_EQ(window.total, 10000);
    ASSERT_GE(window.progress.size(), 3u);
    // 10000 bytes are two full buffers and 1808 more, so full reads report 4096, 8192 and 10000:
    // at least three values.
    EXPECT_EQ(window.progress[0] % 4096, 0) << "reads fill the 4096-byte buffer";
    EXPECT_EQ(window.progress.back(), 10000);
    // A page without links is a success with an empty list, not an error.
    EXPECT_TRUE(loader.TakeItems().empty());
}

TEST_F(DmWizLoaderTest, FailuresAreReported) {
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, tw::test::MakeTempDir("empty")));
    struct {
        std::string url;
        std::string error;
    } cases[] = {
        {"gopher://example.org/", "Invalid URL"},
        {"not a url", "Invalid URL"},
        {server.BaseUrl() + "/missing.html", "File not found"},
    };
    for (const auto& c : cases) {
        CDmWizLoader loader;
        CRecordingWindow window;
        // Start succeeds even for an address that cannot be fetched; the refusal comes through the
        // end message and GetError.
        ASSERT_TRUE(loader.Start(window.Handle(), WM_DM_WIZ_LOADER, c.url, "", ""));
        window.WaitForEnd();
        EXPECT_FALSE(window.succeeded) << c.url;
        EXPECT_EQ(loader.GetError(), c.error) << c.url;
    }
}

TEST_F(DmWizLoaderTest, FtpDirectoryListsItsFilesWithASlashBeforeTheName) {
    const std::string root = tw::test::MakeTempDir("ftp");
    std::filesystem::create_directories(root + "/pub/sub");
    for (const char* name : {"a.zip", "b.txt", "c d.ZIP"})
        WriteFile(root + "/pub/" + name, "data");
    tw::test::RealServer ftp;
    ASSERT_TRUE(ftp.StartPyftpdlib(root)) << ftp.ErrorLog();
    CDmWizLoader loader;
    // Fetch works in the calling thread and needs no window. The address lacks its closing slash,
    // so the loader must put one before each name; the subfolder is left out and the blank becomes
    // %20.
    ASSERT_TRUE(loader.Fetch(ftp.BaseUrl() + "/pub", "", "")) << loader.GetError();
    EXPECT_TRUE(loader.IsFtp());
    std::vector<std::string> urls;
    for (const CDmWizItem& item : loader.TakeItems())
        urls.push_back(item.URL);
    // The order of a server's listing is not fixed, so the addresses are sorted before the
    // comparison.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls,
              (std::vector<std::string>{ftp.BaseUrl() + "/pub/a.zip", ftp.BaseUrl() + "/pub/b.txt",
                                        ftp.BaseUrl() + "/pub/c%20d.ZIP"}));

    CDmWizLoader missing;
    EXPECT_FALSE(missing.Fetch(ftp.BaseUrl() + "/nowhere/", "", ""));
    EXPECT_FALSE(missing.GetError().empty());
}

TEST_F(DmWizLoaderTest, StopEndsAFetchThatWaitsForTheServer) {
    const std::string scripts = tw::test::MakeTempDir("scripts");
    // The head promises 100000 bytes but the script holds only a short piece of the page, so the
    // fetch is left waiting in the middle of the body.
    ASSERT_TRUE(tw::test::FixtureServer::WriteScript(scripts, "slow.html",
                                                     "STALL\nREPLY\nHTTP/1.1 200 OK\n"
                                                     "Content-Length: 100000\n\n<a href=x>"));
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    CRecordingWindow window;
    CDmWizLoader loader;
    ASSERT_TRUE(
        loader.Start(window.Handle(), WM_DM_WIZ_LOADER, server.BaseUrl() + "/slow.html", "", ""));
    // Until the head has arrived: the fetch then waits for a body that never comes.
    for (int i = 0; i < 3000 && window.total < 0; ++i) {
        platform::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(window.total, 100000);
    loader.Stop();
    window.WaitForEnd();
    EXPECT_FALSE(window.succeeded);
    // The link in that piece must not be handed out once the fetch was stopped.
    EXPECT_TRUE(loader.TakeItems().empty());
}
