// The prefetcher and the download queue yield to a busy line: counters from a fake source,
// the real monitor, time on the manual clock.
#include "monitor_test_support.h"

#include "tests/download/dm_test_support.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gtest/gtest.h>

using namespace monitor_test;

namespace {

class BusyLineScenario : public dm_test::DmTest {
  protected:
    void SetUp() override {
        DmTest::SetUp();
        TheOptions().modemCheckingEnabled = 1;
        TheOptions().useLoadOptimizer = 1;
        TheOptions().dmMaxTasks = 4;
        SetTheFilter(nullptr);
        scripts = tw::test::MakeTempDir("scripts");
        tw::test::FixtureServer::WriteScript(scripts, "slow",
                                             "DELAY_BODY 60000\nREPLY\nHTTP/1.1 200 OK\n"
                                             "Content-Length: 10\n\n0123456789");
        ASSERT_TRUE(server.StartHttp(scripts));
        ASSERT_TRUE(manager.Init(0, dm_test::kManagerKey));
        manager.SetModemStatus(line.monitor.get());
        prefetcher.SetModemStatus(line.monitor.get());
        prefetcher.Start(ui.Handle());
        std::vector<std::string> links;
        for (int i = 0; i < 8; ++i)
            links.push_back("http://s/p" + std::to_string(i) + ".html");
        web.pages["http://s"].links = links;
        for (const std::string& link : links)
            web.pages[link].hang = true;
        Second(0); // the monitor finds where the counters stand
    }
    void TearDown() override {
        manager.Shutdown();
        prefetcher.ReleaseLoaders();
        ui.Take();
    }

    /// One second of the main dialog's timer: three rounds and the monitor's tick, with
    /// `bytes` carried by the line meanwhile.
    void Second(uint32_t bytes) {
        line.counters.received += bytes;
        for (int round = 0; round < 3; ++round) {
            clock->Advance(round < 2 ? 333 : 334);
            prefetcher.OnTick();
            manager.Schedule();
        }
        line.monitor->Tick();
    }
    int32_t AddDownload(const std::string& query) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow?" + query;
        return manager.AddTask(info);
    }
    int Running() {
        int running = 0;
        for (int32_t id : downloads)
            running += manager.FindTask(id)->GetStatus() == dm::kRunning;
        return running;
    }

    platform::ScopedManualClock clock;
    FakeLine line;
    tw::test::ScriptedWeb web;
    tw::test::CTestPrefetcher prefetcher{web};
    tw::test::UiRecorder ui;
    std::string scripts;
    tw::test::FixtureServer server;
    CDownloadMgr manager;
    std::vector<int32_t> downloads;
};

} // namespace

TEST_F(BusyLineScenario, Prefetching_and_downloads_hold_back_while_the_line_is_busy) {
    // The line shows what it can do: 7000 bytes a second.
    for (int i = 0; i < 3; ++i)
        Second(7000);
    ASSERT_EQ(line.monitor->MaxSpeed(), 7000u);

    // The user's browsing keeps it full while work arrives.
    for (int i = 0; i < 5; ++i)
        Second(7000);
    ASSERT_EQ(line.monitor->RecentLoad(), 100);
    for (int i = 0; i < 3; ++i)
        downloads.push_back(AddDownload(std::to_string(i)));
    prefetcher.AccelerateNow("http://s", 1, true);
    for (int i = 0; i < 10; ++i)
        Second(7000);
    EXPECT_EQ(line.monitor->RecentLoad(), 100);
    EXPECT_EQ(Running(), 0);
    EXPECT_TRUE(web.requests.empty());

    // The line goes quiet: within the five seconds that the recent load looks back, the
    // queue and the prefetcher go on.
    for (int i = 0; i < 5; ++i)
        Second(100);
    EXPECT_LT(line.monitor->RecentLoad(), 40);
    for (int i = 0; i < 3; ++i)
        Second(100);
    EXPECT_EQ(Running(), 3);
    EXPECT_FALSE(web.requests.empty());

    // Busy again: nothing new starts, what runs goes on.
    const size_t loads = web.requests.size();
    for (int i = 0; i < 6; ++i)
        Second(7000);
    downloads.push_back(AddDownload("late"));
    for (int i = 0; i < 5; ++i)
        Second(7000);
    EXPECT_EQ(Running(), 3);
    EXPECT_EQ(web.requests.size(), loads);
}

TEST_F(BusyLineScenario, Downloads_wait_while_the_line_is_down) {
    line.monitor->Tick();
    g_lineUp = false;
    Second(0);
    ASSERT_FALSE(line.monitor->IsConnected());
    downloads.push_back(AddDownload("down"));
    Second(0);
    EXPECT_EQ(Running(), 0);
    g_lineUp = true;
    Second(0);
    Second(0);
    EXPECT_EQ(Running(), 1);
}
