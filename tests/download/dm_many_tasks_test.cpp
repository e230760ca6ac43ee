// A queue of many tasks (a wizard run can add thousands) must not hold a descriptor per
// task: the process would run out of them for its transfers.
#include "dm_test_support.h"

#include <filesystem>

using namespace dm_test;

namespace {

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST_F(DmTest, ManyTasksHoldNoDescriptorForTheirLogs) {
    CDownloadMgr manager;
    ASSERT_TRUE(manager.Init(0, kManagerKey));
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 300; ++i) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = "http://127.0.0.1:9/f" + std::to_string(i);
        ASSERT_GE(manager.AddTask(info), 0);
    }
    EXPECT_LT(OpenDescriptors(), before + 20);
    auto task = manager.GetTask(299);
    task->LogNote("still logged");
    EXPECT_NE(ReadFile(task->GetDataPath("log")).find("still logged"), std::string::npos);
}
