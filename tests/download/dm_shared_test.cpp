#include "dm_test_support.h"

#include "app/lib_registry.h"
#include "tests/fixtures/fixture_server.h"

#include <thread>

using namespace dm_test;
using tw::test::FixtureServer;

namespace {

using DmShared = DmRunTest;

/// The stored "RemoteSize" and whether "RemoteFileTime" holds a time.
bool StoredRemoteFile(int32_t id, uint32_t& size, std::string& time) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", id);
    CLibRegistry key;
    return key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + name) &&
           key.ReadNumber("RemoteSize", size) && key.ReadText("RemoteFileTime", time);
}

} // namespace

// A run that is killed must leave what the partial data belongs to: the next run compares
// it with the server's file and starts again when that changed.
TEST_F(DmShared, RemoteSizeAndTimeAreStoredAsSoonAsTheFileOpens) {
    const std::string scripts = tw::test::MakeTempDir("scripts");
    FixtureServer::WriteScript(scripts, "held",
                               "DELAY_BODY 60000\nREPLY\nHTTP/1.1 200 OK\nContent-Length: 10\n"
                               "Last-Modified: Tue, 03 Mar 2026 10:00:00 GMT\n\n0123456789");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = server.BaseUrl() + "/held";
    const int32_t id = manager.AddTask(info);
    auto task = manager.FindTask(id);
    ASSERT_TRUE(manager.RunTask(id, true));
    uint32_t size = 0;
    std::string time;
    // The body is held back for a minute: the values can only come from the first open.
    for (int i = 0; i < 3000 && !(StoredRemoteFile(id, size, time) && size == 10); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(time.substr(0, 10), "03/03/2026");
    EXPECT_EQ(task->GetStatus(), dm::kRunning);
    manager.StopTask(id);
    WaitForRun(*task);
}
