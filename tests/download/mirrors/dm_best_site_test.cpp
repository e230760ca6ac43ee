/*
 * Checks how a download task picks the best of several mirrors, from the scoring of single entries
 * up to whole runs against local servers. The list tests fill in results by hand and compare
 * marks, while the fixture tests add a task with mirror URLs, run it through the manager and read
 * the outcome from its status, log, stored flag and the servers' request logs. The servers offer
 * the same file with different speed, range support and reliability, so the chosen URL shows which
 * property decided.
 */
#include "tests/download/dm_test_support.h"

#include "app/lib_registry.h"
#include "download/task/dm_task_url.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"

using namespace dm_test;
using tw::test::FixtureServer;

namespace {

// Builds an entry as if its site had already been tested, so marks can be checked without a
// network.
CDmTaskUrl Tested(bool resume, uint32_t speed, uint32_t seconds) {
    CDmTaskUrl entry;
    CDmTaskUrlArray::SetResult(entry, resume, speed, seconds);
    return entry;
}

class DmBestSite : public DmRunTest {
  protected:
    void SetUp() override {
        DmRunTest::SetUp();
        // All four servers offer these same bytes. A file begun on one mirror and finished on
        // another can therefore be compared with body as a whole.
        body = Pattern(200000, 5);
        for (const char* name : {"slow", "plain", "fast", "breaking"}) {
            dirs[name] = tw::test::MakeTempDir(std::string("files-") + name);
            scriptDirs[name] = tw::test::MakeTempDir(std::string("scripts-") + name);
            WriteFile(dirs[name] + "/f.bin", body);
        }
        // Ranges honoured, but the data comes 1 s after the head: under 4100 bytes/s.
        FixtureServer::WriteScript(scriptDirs["slow"], "f.bin", "FILE\nDELAY_BODY 1000\nREPLY\n");
        // No ranges: the whole file every time.
        FixtureServer::WriteScript(scriptDirs["plain"], "f.bin",
                                   "REPLY\nHTTP/1.1 200 OK\nContent-Type: application/x\n\n" +
                                       body);
        // Ranges honoured, and every transfer breaks off after 50000 bytes.
        FixtureServer::WriteScript(scriptDirs["breaking"], "f.bin",
                                   "FILE\nDROP_AFTER 50000\nREPLY\n");
        // "fast" gets an empty script directory, so it serves f.bin straight from its file
        // directory.
        for (const char* name : {"slow", "plain", "fast", "breaking"})
            ASSERT_TRUE(servers[name].StartHttp(scriptDirs[name], dirs[name]));
    }

    std::string Url(const char* name) { return servers[name].BaseUrl() + "/f.bin"; }

    // The first URL becomes the task's own and the full list, that one included, becomes its
    // alternatives. LocalFile is fixed so that the name does not depend on which mirror wins. The
    // task is saved but not started.
    std::shared_ptr<CDmTask> AddWithMirrors(const std::vector<std::string>& urls) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = urls.front();
        info.ChooseBestSite = true;
        info.LocalFile = "f.bin";
        auto task = manager.FindTask(manager.AddTask(info));
        CDmTaskUrlArray list;
        list.SetUrls(urls);
        task->SetAlternativeUrls(list, {});
        task->Save();
        return task;
    }

    // Reads the flag from the registry rather than from the task, to prove that the change was
    // stored. The key name is the id padded to eight digits: task 7 is under 00000007.
    std::string StoredFlag(CDmTask& task) {
        char key[16];
        std::snprintf(key, sizeof key, "%08d", task.GetId());
        CLibRegistry reg;
        std::string text;
        reg.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + key);
        reg.ReadText("ChooseBestSite", text);
        return text;
    }

    std::string body;
    std::map<std::string, std::string> dirs, scriptDirs;
    std::map<std::string, FixtureServer> servers;
};

} // namespace

TEST(DmTaskUrl, MarksAndTheBestEntry) {
    // The three sums fit one point for resume, up to one for speed and up to a half for a quick
    // answer: 1 + 2000/5000 + 0.5/2 = 1.65, then 0 + 1 + 0.5 = 1.5, then 1 + 1 + 0.5 = 2.5.
    EXPECT_NEAR(CDmTaskUrlArray::Mark(Tested(true, 2000, 2)), 1.65, 1e-9);
    EXPECT_NEAR(CDmTaskUrlArray::Mark(Tested(false, 10000, 0)), 1.5, 1e-9);
    EXPECT_NEAR(CDmTaskUrlArray::Mark(Tested(true, 5000, 1)), 2.5, 1e-9);
    EXPECT_EQ(CDmTaskUrlArray::Mark(CDmTaskUrl{"http://a/"}), 0.0) << "untested counts as failed";
    struct Case {
        std::vector<CDmTaskUrl> entries;
        int best;
    };
    // The first two rows swap the same entries, so the mark decides and not the position. Equal
    // entries give the first one, and a list with no tested entry still gives index 0. In the
    // fifth row resume outweighs a speed 200 times higher.
    const std::vector<Case> cases = {
        {{Tested(true, 2000, 2), Tested(false, 10000, 0)}, 0},
        {{Tested(false, 10000, 0), Tested(true, 2000, 2)}, 1},
        {{Tested(true, 900, 3), Tested(true, 900, 3)}, 0},
        // Every site of today earns the full speed point: the speed itself decides.
        {{Tested(true, 20000, 0), Tested(true, 4000000, 0), Tested(true, 1500000, 0)}, 1},
        {{Tested(true, 20000, 0), Tested(false, 4000000, 0)}, 0},
        {{CDmTaskUrl{"a"}, CDmTaskUrl{"b"}}, 0},
    };
    for (const Case& c : cases) {
        CDmTaskUrlArray list;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            CDmTaskUrl* entry = list.Add("http://mirror" + std::to_string(i) + "/f");
            // Assigning the prepared entry also overwrites its URL, so the one given to Add is
            // kept and put back. The numbered host names matter because Add returns null for a URL
            // already in the list.
            const std::string url = entry->URL;
            *entry = c.entries[i];
            entry->URL = url;
        }
        EXPECT_EQ(list.BestIndex(), c.best);
    }
}

TEST(DmTaskUrl, ListKeepsEachUrlOnceAndRefusesWhatCannotBeFetched) {
    CDmTaskUrlArray list;
    EXPECT_NE(list.Add("http://Mirror.example/f.zip"), nullptr);
    // The comparison ignores case in the path as well as in the scheme and host, so /F.ZIP counts
    // as /f.zip.
    EXPECT_EQ(list.Add("HTTP://mirror.example/F.ZIP"), nullptr);
    EXPECT_EQ(list.size(), 1u);
    list.RemoveUrl("http://MIRROR.example/f.zip");
    EXPECT_TRUE(list.empty());
    for (const char* good : {"http://h/f", "https://h:8443/f?x=1", "ftp://user:pw@h/dir/f"})
        EXPECT_TRUE(IsAcceptableMirrorUrl(good)) << good;
    // The last entry holds a line break, which would put an extra header line into the HTTP
    // request. Each refusal has to give the same reason text.
    for (const char* bad : {"", "mirror", "gopher://h/f", "file:///etc/passwd", "http://",
                            "javascript:alert(1)", "http://h/f\r\nHost: x"}) {
        std::string why;
        EXPECT_FALSE(IsAcceptableMirrorUrl(bad, &why)) << bad;
        EXPECT_EQ(why, "Bad URL") << bad;
    }
}

// The two unusable entries have to be logged and passed over without ending the test of the
// others. "plain" loses for its missing ranges, "slow" for its speed.
TEST_F(DmBestSite, FastestOfThreeMirrorsIsChosenAndTheFlagCleared) {
    auto task = AddWithMirrors(
        {Url("slow"), Url("plain"), "gopher://127.0.0.1/f.bin", "not a url", Url("fast")});
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(task->GetUrl(), Url("fast"));
    EXPECT_TRUE(LogHas(*task, "Best site is: " + Url("fast"))) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Resume supported - no")) << "the server without ranges";
    EXPECT_TRUE(LogHas(*task, "Service specified in URL not currently supported"));
    EXPECT_TRUE(LogHas(*task, "Error occured: Invalid URL"));
    EXPECT_EQ(ReadFile(task->GetResultPath()), body);
    // The flag must be off both in the task and in the store, or a reloaded task would test its
    // mirrors again.
    EXPECT_FALSE(task->GetChooseBestSite());
    EXPECT_EQ(StoredFlag(*task), "no");
    // Each site was opened at byte 16, for what the speed is measured over.
    EXPECT_NE(servers["slow"].RequestLog().find("Range: bytes=16-16777231"), std::string::npos);
}

TEST_F(DmBestSite, MirrorThatBreaksOffIsLeftAndTheNextResumesTheData) {
    // The breaking mirror wins the test (the other sends slowly), then breaks off mid-file.
    auto task = AddWithMirrors({Url("slow"), Url("breaking")});
    RunAgain(manager, *task);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting) << Log(*task);
    EXPECT_EQ(task->GetUrl(), Url("breaking"));
    // Taken between the runs, because the second one must continue from exactly this size, both in
    // the log and in the Range header sent to the other mirror.
    const int64_t kept = task->GetLocalSize();
    EXPECT_GE(kept, 50000);
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(task->GetUrl(), Url("slow"));
    EXPECT_TRUE(LogHas(*task, "The last transfer from this site failed"));
    EXPECT_TRUE(LogHas(*task, "Local file exists. Start from:" + std::to_string(kept)));
    EXPECT_NE(servers["slow"].RequestLog().find("Range: bytes=" + std::to_string(kept) + "-"),
              std::string::npos);
    EXPECT_EQ(ReadFile(task->GetResultPath()), body);
}

// No alternatives are set here, so there is nothing to compare; the run must then fetch the task's
// only URL.
TEST_F(DmBestSite, EmptyListAbortsTheTestAndTheRunGoesOn) {
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = Url("fast");
    info.ChooseBestSite = true;
    auto task = manager.FindTask(manager.AddTask(info));
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Only one URL entered, choosing best site aborted"));
}

// A stop reaches the site under test whether its server stalls an HTTP reply or never
// greets on FTP. Neither server ever answers, so only the stop can end the run.
TEST_F(DmBestSite, StopInterruptsTheSiteUnderTest) {
    const std::string stalled = tw::test::MakeTempDir("scripts-stalled");
    FixtureServer::WriteScript(stalled, "f.bin", "DELAY 100000000\nREPLY\nHTTP/1.1 200 OK\n\nlate");
    const std::string silent = tw::test::MakeTempDir("ftp-silent") + "/script.json";
    WriteFile(silent, "{\"greeting\": []}");
    FixtureServer http, ftp;
    ASSERT_TRUE(http.StartHttp(stalled));
    ASSERT_TRUE(ftp.StartFtpScript(silent));
    for (const std::string& site : {http.BaseUrl() + "/f.bin", ftp.BaseUrl() + "/f.bin"}) {
        auto task = AddWithMirrors({site, Url("fast")});
        manager.RunTask(task->GetId(), true);
        // Stopping before this line is logged could end the run without the site test ever being
        // interrupted.
        while (!LogHas(*task, "Testing URL: " + site))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager.StopTask(task->GetId());
        ASSERT_TRUE(WaitForRun(*task)) << site << "\n" << Log(*task);
        EXPECT_EQ(task->GetStatus(), dm::kStopped) << Log(*task);
        EXPECT_FALSE(LogHas(*task, "Best site is")) << Log(*task);
        // No site was chosen, so the flag has to survive the stop.
        EXPECT_TRUE(task->GetChooseBestSite()) << "the test runs again next time";
    }
}

// Three real servers at 20 KB/s, 4 MB/s and 1.5 MB/s: the fastest is chosen, though all
// three earn the full speed point.
TEST_F(DmBestSite, TheFastestOfThrottledServersIsChosen) {
    const std::string root = tw::test::MakeTempDir("throttled");
    // Larger than what the fast one sends in its first burst.
    WriteFile(root + "/f.bin", Pattern(6 << 20, 9));
    // The map owns the servers, so they stay up until the test ends.
    std::map<long, tw::test::RealServer> mirrors;
    std::vector<std::string> urls;
    // The fastest is in the middle, so taking the first or the last entry would fail the check on
    // urls[1].
    for (long rate : {20000L, 4000000L, 1500000L}) {
        if (!mirrors[rate].StartNginx(root, rate))
            GTEST_SKIP() << "nginx will not run here";
        urls.push_back(mirrors[rate].BaseUrl() + "/f.bin");
    }
    auto task = AddWithMirrors(urls);
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(task->GetUrl(), urls[1]) << Log(*task);
}
