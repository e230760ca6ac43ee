#pragma once

#include "app/options.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/registry/registry.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace dm_test {

inline const std::string kManagerKey = std::string(kSettingsRoot) + "Download Manager";
inline const std::string kTasksKey = kManagerKey + "\\Tasks\\";

/// Points the download settings at fresh directories of the test's home.
class DmTest : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        // Tasks an earlier test of this program stored would be loaded as this test's.
        platform::RegDeleteTree(platform::HKEY_CURRENT_USER, kManagerKey);
        TheOptions().dmDataDirectory = tw::test::MakeTempDir("dm-data");
        TheOptions().dmDownloadDirectory = tw::test::MakeTempDir("dm-download");
        TheOptions().dmRetryCount = 0;
        TheOptions().dmRecoveryTime = 0;
        TheOptions().dmPassword.clear();
        TheOptions().dmUserName.clear();
        dataDir = TheOptions().dmDataDirectory;
        downloadDir = TheOptions().dmDownloadDirectory;
    }

    std::string dataDir;
    std::string downloadDir;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

/// Bytes that differ from position to position, so a shifted or repeated block shows.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

/// A manager of its own, one retry allowed, and the task's log at hand.
class DmRunTest : public DmTest {
  protected:
    void SetUp() override {
        DmTest::SetUp();
        TheOptions().dmRetryCount = 1;
        ASSERT_TRUE(manager.Init(0, kManagerKey));
    }
    void TearDown() override { manager.Shutdown(); }

    std::string Log(CDmTask& task) { return ReadFile(task.GetDataPath("log")); }
    bool LogHas(CDmTask& task, const std::string& text) {
        return Log(task).find(text) != std::string::npos;
    }
    /// A task whose data file already holds `partial`, as a killed run leaves it.
    std::shared_ptr<CDmTask> AddWithPartial(const std::string& url, const std::string& partial) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = url;
        auto task = manager.FindTask(manager.AddTask(info));
        WriteFile(task->GetDataPath("dat"), partial);
        return task;
    }

    CDownloadMgr manager;
};

/// Waits for the task's run to end (a worker thread, not a time-out under test).
inline bool WaitForRun(CDmTask& task, int seconds = 30) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (!task.IsWorkerRunning() && task.GetStatus() != dm::kRunning)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/// Adds a task for `url` and runs it once to its end.
inline std::shared_ptr<CDmTask> RunOnce(CDownloadMgr& manager, const std::string& url,
                                        const std::string& file = {}) {
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = url;
    info.LocalDir = TheOptions().dmDownloadDirectory;
    info.LocalFile = file;
    const int32_t id = manager.AddTask(info);
    auto task = manager.FindTask(id);
    if (!task)
        return nullptr;
    manager.RunTask(id, true);
    WaitForRun(*task);
    return task;
}

/// Runs an existing task again and waits for the end.
inline void RunAgain(CDownloadMgr& manager, CDmTask& task) {
    manager.RunTask(task.GetId(), true);
    WaitForRun(task);
}

} // namespace dm_test
