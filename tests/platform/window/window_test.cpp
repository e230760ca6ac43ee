/*
 * Checks the life of a window and its messages within one process: creation, posting, dispatch,
 * quitting and destruction, with titles and visibility. Posted messages wait until the owning
 * thread pumps them, while a send on that thread goes straight to the window procedure. Most tests
 * therefore post, pump, and then read what a RecordingWindow noted; those on destruction check
 * that handles, queued messages and timers stop working together.
 */
#include "platform/window/window.h"

#include "platform/base/error.h"
#include "tests/platform/window/recording_window.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

using namespace platform;
using tw::test::RecordingWindow;

namespace {

constexpr UINT WM_PING = WM_USER + 1;

// Answers WM_CREATE with -1, which makes Create() fail, and counts WM_DESTROY to show how the
// failed creation is undone.
class RefusingWindow : public Window {
  public:
    // Each derived class destroys its own window, because once the base destructor runs, virtual
    // calls no longer reach this WindowProc.
    ~RefusingWindow() override { Destroy(); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == WM_DESTROY)
            ++destroyed;
        return message == WM_CREATE ? -1 : 0;
    }
    int destroyed = 0;
};

} // namespace

TEST(Window, HandlesAreNonzeroAndUniqueAcrossThreads) {
    std::vector<std::unique_ptr<RecordingWindow>> windows(100);
    auto makeHalf = [&](size_t first) {
        // One thread fills slots 1, 3, ... 99 and the other 0, 2, ... 98, so no element is written
        // by both and the vector needs no lock.
        for (size_t i = first; i < windows.size(); i += 2) {
            windows[i] = std::make_unique<RecordingWindow>();
            windows[i]->Create("w" + std::to_string(i), 0, false);
        }
    };
    std::thread other(makeHalf, 1);
    makeHalf(0);
    other.join();
    std::set<HWND> handles;
    for (auto& window : windows) {
        EXPECT_NE(window->Handle(), 0u);
        EXPECT_EQ(window->Count(WM_CREATE), 1u);
        handles.insert(window->Handle());
    }
    // A set drops duplicates, so 100 entries mean 100 different handles.
    EXPECT_EQ(handles.size(), windows.size());
}

TEST(Window, CreationRefusedByWmCreateLeavesNoWindow) {
    RefusingWindow window;
    EXPECT_FALSE(window.Create("refused"));
    EXPECT_EQ(window.Handle(), 0u);
    // Read before the destructor runs, so the one WM_DESTROY came from the refused creation
    // itself.
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(FindWindow("refused"), 0u);
}

TEST(Window, MessagePostedFromWorkerIsDispatchedOnTheWindowsThread) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("home"));
    std::thread worker([&] { EXPECT_TRUE(PostMessage(window.Handle(), WM_PING, 7, 8)); });
    worker.join();
    // The post has succeeded by now but is just queued; the window sees it when this thread pumps.
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_PING) == 1; }));
    auto entries = window.Entries();
    EXPECT_EQ(entries.back().wParam, 7u);
    EXPECT_EQ(entries.back().lParam, 8);
    EXPECT_EQ(entries.back().thread, std::this_thread::get_id());
}

TEST(Window, MessagesKeepTheirOrderFromEachPoster) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("order"));
    constexpr int kEach = 2000;
    // The poster's number travels in wParam and the message's place in its sequence in lParam.
    auto post = [&](WPARAM who) {
        for (int i = 0; i < kEach; ++i)
            PostMessage(window.Handle(), WM_PING, who, i);
    };
    std::thread a(post, 1), b(post, 2);
    // Pumping starts while both threads may still be posting, so reading and writing of the queue
    // overlap.
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_PING) == 2 * kEach; }));
    a.join();
    b.join();
    // The next number expected from each poster; slot 0 is not used. The order between the posters
    // is free: 1:0, 2:0, 1:1 passes, but 1:0, 1:2 fails.
    LPARAM next[3] = {0, 0, 0};
    for (const auto& entry : window.Entries()) {
        if (entry.message != WM_PING)
            continue;
        EXPECT_EQ(entry.lParam, next[entry.wParam]);
        // Counts on from the number received, so one gap gives one failure and not one for each
        // later message.
        next[entry.wParam] = entry.lParam + 1;
    }
}

TEST(Window, RecordsQueuedForADestroyedWindowAreFreedByTheirDeleter) {
    constexpr UINT WM_RECORD_A = WM_USER + 40;
    constexpr UINT WM_RECORD_B = WM_USER + 41; // a pointer message without a deleter
    // Static, so the deleter can count without capturing anything; set to zero again below because
    // a repeated run in the same process would find the old count.
    static int freed = 0;
    freed = 0;
    RegisterPointerMessage(WM_RECORD_A, [](LPARAM record) {
        delete reinterpret_cast<int*>(record);
        ++freed;
    });
    RegisterPointerMessage(WM_RECORD_B);
    RecordingWindow window;
    ASSERT_TRUE(window.Create("holds records", 0, false));
    ASSERT_TRUE(PostMessage(window.Handle(), WM_RECORD_A, 0, reinterpret_cast<LPARAM>(new int(1))));
    ASSERT_TRUE(PostMessage(window.Handle(), WM_RECORD_A, 0, reinterpret_cast<LPARAM>(new int(2))));
    // Without a deleter the message must simply be dropped; its lParam is 0, so nothing leaks.
    ASSERT_TRUE(PostMessage(window.Handle(), WM_RECORD_B, 0, 0));
    // No pump has run, so all three messages are still queued; the two with a deleter make the
    // count 2.
    window.Destroy();
    EXPECT_EQ(freed, 2);
}

TEST(Window, DestroyDropsQueuedMessagesAndLaterPostsFail) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("short-lived", 0, true));
    HWND hwnd = window.Handle();
    ASSERT_TRUE(PostMessage(hwnd, WM_PING, 0, 0));
    ASSERT_TRUE(SetTimer(hwnd, 1, 10));
    window.Destroy();
    EXPECT_EQ(window.Count(WM_DESTROY), 1u);
    EXPECT_EQ(window.Handle(), 0u);

    // Would dispatch the WM_PING if Destroy() had left it in the queue.
    PumpMessages();
    EXPECT_EQ(window.Count(WM_PING), 0u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindow("short-lived"), 0u);
    // Cleared first, so the error read below comes from this post.
    SetLastError(0);
    EXPECT_FALSE(PostMessage(hwnd, WM_PING, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetTimer(hwnd, 1, 10));
    EXPECT_EQ(SendMessage(hwnd, WM_PING, 0, 0), 0);
    EXPECT_FALSE(PostMessage(0x7FFFFFF0, WM_PING, 0, 0)) << "a handle never made";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, PostingToAWindowWhoseThreadEndedFails) {
    RecordingWindow window;
    // The thread has ended when join() returns, while the window object lives on here, with no
    // thread left to serve its queue.
    std::thread([&] { window.Create("orphan"); }).join();
    EXPECT_FALSE(PostMessage(window.Handle(), WM_PING, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, SendOnTheSameThreadIsADirectCall) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("direct"));
    window.React(
        [](const RecordingWindow::Entry& e) { return static_cast<LRESULT>(e.wParam * 2); });
    // Nothing pumps here, so 42 can come only from a direct call of the window procedure.
    EXPECT_EQ(SendMessage(window.Handle(), WM_PING, 21, 0), 42);
    EXPECT_EQ(window.Count(WM_PING), 1u);
}

TEST(Window, QuitEndsTheLoopAfterWhatWasPostedBefore) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("loop"));
    PostMessage(window.Handle(), WM_PING, 1, 0);
    // Has no window: it counts as one of the two messages pumped below but never shows up in the
    // window's entries.
    PostThreadMessage(WM_USER + 9, 0, 0);
    PostQuitMessage(3);
    EXPECT_EQ(PumpMessages(), 2) << "pumping leaves the quit request for the loop";
    // Posted after the quit request, yet still dispatched before the loop returns 3, as the count
    // of 2 shows.
    PostMessage(window.Handle(), WM_PING, 2, 0);
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_EQ(window.Count(WM_PING), 2u);
    MSG msg;
    // The loop used up the quit request, so a later loop on this thread would not end at once.
    EXPECT_FALSE(PeekMessage(msg));
}

TEST(Window, ChildWindowsKeepParentTitleAndVisibility) {
    RecordingWindow parent, child;
    ASSERT_TRUE(parent.Create("parent"));
    ASSERT_TRUE(child.Create("child", parent.Handle(), true));
    EXPECT_EQ(GetParent(child.Handle()), parent.Handle());
    EXPECT_EQ(GetParent(parent.Handle()), 0u);
    EXPECT_EQ(GetWindowText(child.Handle()), "child");
    EXPECT_TRUE(IsWindowVisible(child.Handle()));
    EXPECT_TRUE(SetWindowText(child.Handle(), "renamed"));
    EXPECT_TRUE(ShowWindow(child.Handle(), false));
    EXPECT_EQ(GetWindowText(child.Handle()), "renamed");
    EXPECT_FALSE(IsWindowVisible(child.Handle()));
    EXPECT_EQ(GetWindowProcessId(child.Handle()), getpid());
    EXPECT_EQ(FindWindow("renamed"), 0u) << "only top-level windows are enumerated";

    RecordingWindow orphan;
    // A parent handle that names no window makes creation fail; the child does not become a
    // top-level window instead.
    EXPECT_FALSE(orphan.Create("no parent", 0x7FFFFFF0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Window, TopLevelTitlesWithAnyCharactersRoundTrip) {
    RecordingWindow window;
    // Line feeds, a tab, quotes and a two-byte UTF-8 character would each upset a record format
    // that did not escape them.
    std::string title = "line one\nline two\ttab \xC3\xA9 \"quoted\" title 1";
    ASSERT_TRUE(window.Create(title, 0, true));
    EXPECT_EQ(GetWindowText(window.Handle()), title);
    EXPECT_EQ(FindWindow(title), window.Handle());
    // Changes visibility alone; the title read below must come through unharmed.
    EXPECT_TRUE(ShowWindow(window.Handle(), false));
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    EXPECT_EQ(GetWindowText(window.Handle()), title);
}
