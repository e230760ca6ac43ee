/*
 * Runs a real download against a local HTTP server and checks the messages the manager posts to a
 * window. The manager gets the window's handle at Init; its messages wait in the queue until the
 * test calls PumpMessages, which hands them to WindowProc, where they are recorded. Each group of
 * checks therefore follows a pump.
 */
#include "dm_test_support.h"

#include "platform/window/window.h"
#include "tests/fixtures/fixture_server.h"

using namespace dm_test;

namespace {

/// Records the download notifications it receives and frees their snapshots.
class NotifyWindow : public platform::Window {
  public:
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message != WM_DM_NOTIFY)
            return 0;
        received.push_back({wParam, lParam});
        // A snapshot message carries a heap-allocated DmTaskInfo that the receiver owns, so it is
        // freed here once its status is copied. Its address stays in received and must not be
        // followed later.
        if (wParam == dm_notify::kSnapshot) {
            auto* info = reinterpret_cast<DmTaskInfo*>(lParam);
            statuses.push_back(info->Status);
            delete info;
        }
        return 0;
    }
    size_t Count(platform::WPARAM kind) const {
        size_t n = 0;
        for (const auto& entry : received)
            n += entry.first == kind;
        return n;
    }
    std::vector<std::pair<platform::WPARAM, platform::LPARAM>> received;
    std::vector<int32_t> statuses;
};

} // namespace

using DmNotify = DmTest;

TEST_F(DmNotify, TaskPostsSnapshotsLogChangesAndItsEnd) {
    TheOptions().dmAlerts = 1;
    NotifyWindow window;
    ASSERT_TRUE(window.Create("dm notifications"));
    const std::string files = tw::test::MakeTempDir("notify-files");
    WriteFile(files + "/n.bin", Pattern(20000));
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(tw::test::MakeTempDir("notify-scripts"), files));
    CDownloadMgr manager;
    ASSERT_TRUE(manager.Init(window.Handle(), kManagerKey));
    platform::PumpMessages();
    ASSERT_EQ(window.Count(dm_notify::kListReloaded), 1u);

    auto task = RunOnce(manager, server.BaseUrl() + "/n.bin");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted);
    platform::PumpMessages();
    EXPECT_GT(window.Count(dm_notify::kLogChanged), 5u);
    ASSERT_EQ(window.Count(dm_notify::kFinished), 1u);
    for (const auto& entry : window.received) {
        if (entry.first == dm_notify::kFinished) {
            EXPECT_EQ(entry.second, task->GetId());
        }
    }
    ASSERT_FALSE(window.statuses.empty());
    // Messages arrive in the order they were posted, so the last snapshot has to show the final
    // state, whatever came before it.
    EXPECT_EQ(window.statuses.back(), dm::kCompleted);
    manager.Shutdown();
    window.Destroy();
}
