/*
 * Checks that windows can be found, changed and sent messages across processes. The first test
 * starts this program again to run WindowCrossProcessChild.Body, which looks up the parent's
 * windows by title, changes them, posts messages and finally announces its own window with
 * WM_CHILD_READY. The parent checks the results and posts WM_GO_AWAY, which the child waits for
 * before it exits. The remaining test uses a plain fork, where the child starts with a copy of the
 * parent's state.
 */
#include "platform/window/window.h"

#include "platform/base/error.h"
#include "tests/platform/window/recording_window.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using tw::test::RecordingWindow;

namespace {

constexpr UINT WM_FROM_CHILD = WM_USER + 11;
constexpr UINT WM_CHILD_READY = WM_USER + 12;
constexpr UINT WM_GO_AWAY = WM_USER + 13;
constexpr UINT WM_RECORD = WM_USER + 14; // carries a pointer in this process only

// The result points into the given vector and is valid only as long as that vector lives and is
// not changed. Null means that the window is not listed.
const WindowInfo* Find(const std::vector<WindowInfo>& windows, HWND hwnd) {
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const WindowInfo& w) { return w.hwnd == hwnd; });
    return it == windows.end() ? nullptr : &*it;
}

} // namespace

TEST(WindowCrossProcess, AnotherProcessFindsPostsToAndEnumeratesOurWindows) {
    // Only the parent registers this message. The child can therefore post it, and dropping it is
    // left to the receiving side.
    RegisterPointerMessage(WM_RECORD);
    RecordingWindow shown, hidden;
    ASSERT_TRUE(shown.Create("Tarnwick Parent", 0, true));
    ASSERT_TRUE(hidden.Create("Tarnwick Hidden", 0, false));

    pid_t child = tw::test::SpawnSelf("WindowCrossProcessChild.Body",
                                      {"TW_PARENT_PID=" + std::to_string(getpid())});
    ASSERT_GT(child, 0);
    // Both messages are awaited because the checks below read the contents of each.
    bool heard = PumpUntil(
        [&] { return shown.Count(WM_FROM_CHILD) == 1 && shown.Count(WM_CHILD_READY) == 1; }, 20000);
    if (!heard) {
        // A stuck child is ended and reaped here, since FAIL leaves the test at once.
        kill(child, SIGKILL);
        tw::test::WaitChild(child);
        FAIL() << "nothing arrived from the child";
    }
    auto entries = shown.Entries();
    // The result needs no check against end(), as the wait above made sure that exactly one such
    // message arrived.
    auto fromChild = *std::find_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return e.message == WM_FROM_CHILD; });
    EXPECT_EQ(fromChild.wParam, 42u);
    EXPECT_EQ(fromChild.lParam, -5);
    // The message must reach the window on the thread that pumps, whichever thread received it
    // from the other process.
    EXPECT_EQ(fromChild.thread, std::this_thread::get_id());
    EXPECT_EQ(shown.Count(WM_RECORD), 0u) << "a pointer message from elsewhere is dropped";
    EXPECT_EQ(GetWindowText(shown.Handle()), "Renamed by child");
    EXPECT_TRUE(IsWindowVisible(hidden.Handle())) << "shown by the child";

    // WM_CHILD_READY is the last message the child posts, so the last entry is taken for it. Its
    // wParam carries the child's window handle.
    HWND childWindow = static_cast<HWND>(entries.back().wParam);
    EXPECT_NE(childWindow, shown.Handle());
    EXPECT_NE(childWindow, hidden.Handle());
    // The list is kept in a variable because info points into it.
    auto windows = EnumWindows();
    const WindowInfo* info = Find(windows, childWindow);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->title, "Tarnwick Child");
    EXPECT_TRUE(info->visible);
    EXPECT_EQ(info->processId, child);
    EXPECT_EQ(GetWindowProcessId(childWindow), child);
    // The message is registered in this process, so it is refused here, before anything is sent.
    EXPECT_FALSE(PostMessage(childWindow, WM_RECORD, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The child leaves without destroying its window, as a crash would.
    ASSERT_TRUE(PostMessage(childWindow, WM_GO_AWAY, 0, 0));
    // The child has to be gone before the checks below, which expect its window to vanish with the
    // process.
    EXPECT_EQ(tw::test::WaitChild(child), 0);
    EXPECT_FALSE(IsWindow(childWindow));
    EXPECT_EQ(FindWindow("Tarnwick Child"), 0u);
    EXPECT_EQ(Find(EnumWindows(), childWindow), nullptr);
    EXPECT_FALSE(PostMessage(childWindow, WM_FROM_CHILD, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowCrossProcess, AForkedChildGetsHandlesAndAnEndpointOfItsOwn) {
    RecordingWindow parent;
    ASSERT_TRUE(parent.Create("Fork Parent"));
    pid_t child = fork();
    if (child == 0) {
        auto* mine = new RecordingWindow; // left behind: the child ends with _Exit
        // The child sums up its checks in the exit code, because an assertion failing in the
        // forked copy would not mark the parent's test as failed.
        bool ok = mine->Create("Fork Child") && mine->Handle() != parent.Handle() &&
                  GetWindowProcessId(mine->Handle()) == getpid() &&
                  PostMessage(parent.Handle(), WM_CHILD_READY, mine->Handle(), 0);
        // _Exit runs no destructors, so the child does not tear down its copy of the parent's
        // window.
        std::_Exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(tw::test::WaitChild(child), 0);
    // The child has already ended here, so a message posted just before the exit must still
    // arrive.
    ASSERT_TRUE(PumpUntil([&] { return parent.Count(WM_CHILD_READY) == 1; }, 20000));
    HWND childWindow = static_cast<HWND>(parent.Entries().back().wParam);
    EXPECT_NE(childWindow, parent.Handle());
    EXPECT_FALSE(IsWindow(childWindow)) << "the child is gone";
    RecordingWindow later;
    ASSERT_TRUE(later.Create("Later"));
    // The number of a dead process's window must not come back for the next window created here.
    EXPECT_NE(later.Handle(), childWindow);
}

// The child half of the first test above; skipped unless started by it.
TEST(WindowCrossProcessChild, Body) {
    const char* parentPid = std::getenv("TW_PARENT_PID");
    // An ordinary run of all tests gets here too, without the variables and without a parent
    // window to find.
    if (!std::getenv("TW_TEST_CHILD") || !parentPid)
        GTEST_SKIP() << "runs only as the child of AnotherProcessFindsPostsToAndEnumerates";
    HWND parent = FindWindow("Tarnwick Parent");
    ASSERT_NE(parent, 0u);
    auto windows = EnumWindows();
    const WindowInfo* shown = Find(windows, parent);
    // Finding a window by title must work for invisible windows as well.
    const WindowInfo* hidden = Find(windows, FindWindow("Tarnwick Hidden"));
    ASSERT_TRUE(shown && hidden);
    EXPECT_TRUE(shown->visible);
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(shown->processId, std::atoi(parentPid));
    EXPECT_TRUE(IsWindowVisible(parent));
    EXPECT_EQ(GetParent(parent), 0u);

    ASSERT_TRUE(SetWindowText(parent, "Renamed by child"));
    ASSERT_TRUE(ShowWindow(hidden->hwnd, true));
    // The number stands in for a pointer, which would mean nothing in the parent's address space.
    ASSERT_TRUE(PostMessage(parent, WM_RECORD, 0, 0x1234)); // not registered in this process
    ASSERT_TRUE(PostMessage(parent, WM_FROM_CHILD, 42, -5));
    auto* mine = new RecordingWindow; // left behind on purpose
    ASSERT_TRUE(mine->Create("Tarnwick Child", 0, true));
    // The window must exist before this post, because the parent looks it up as soon as the handle
    // arrives.
    ASSERT_TRUE(PostMessage(parent, WM_CHILD_READY, mine->Handle(), 0));
    // Waiting keeps the process, and with it the window, alive while the parent inspects it.
    ASSERT_TRUE(PumpUntil([&] { return mine->Count(WM_GO_AWAY) == 1; }, 20000));
    // _Exit skips the test framework's own exit code, so earlier EXPECT failures are turned into 1
    // here for the parent to see.
    std::_Exit(testing::Test::HasFailure() ? 1 : 0);
}
