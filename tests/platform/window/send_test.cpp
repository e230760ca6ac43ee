/*
 * Checks sends between threads of one process: the sender waits for the owning thread's answer,
 * answers sends made to it while it waits, and gets zero if the owner ends without answering.
 * WindowThread supplies the second thread; its constructor returns once the window has been
 * created, and its destructor stops the loop and joins.
 */
#include "platform/window/window.h"

#include "tests/platform/window/recording_window.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace platform;
using tw::test::RecordingWindow;

namespace {

constexpr UINT WM_ASK = WM_USER + 1;
constexpr UINT WM_ASK_BACK = WM_USER + 2;
constexpr UINT WM_STOP = WM_USER + 3;

// A thread that owns one window and runs its message loop until WM_STOP.
class WindowThread {
  public:
    explicit WindowThread(RecordingWindow::Reaction reaction) {
        std::promise<HWND> created;
        thread_ = std::thread([this, &created, reaction] {
            // Installed before Create(), so messages handled during creation reach the reaction
            // too. The wrapper adds the quit on WM_STOP, which the tests' own reactions need not
            // know about.
            window_.React([reaction](const RecordingWindow::Entry& e) {
                if (e.message == WM_STOP)
                    PostQuitMessage(0);
                return reaction(e);
            });
            window_.Create("worker window");
            created.set_value(window_.Handle());
            RunMessageLoop();
            // Destroyed here, on the thread that created it; the destructor of the member runs
            // later, on whichever thread ends the WindowThread.
            window_.Destroy();
        });
        hwnd_ = created.get_future().get();
    }
    ~WindowThread() {
        PostMessage(hwnd_, WM_STOP, 0, 0);
        // The join comes before the members are destroyed, so window_ outlives the loop that uses
        // it.
        thread_.join();
    }
    HWND Handle() const { return hwnd_; }
    std::thread::id Id() const { return thread_.get_id(); }
    const RecordingWindow& Window() const { return window_; }

  private:
    RecordingWindow window_;
    std::thread thread_;
    HWND hwnd_ = 0;
};

} // namespace

TEST(WindowSend, AcrossThreadsWaitsForTheResultOfTheOwningThread) {
    WindowThread worker([](const RecordingWindow::Entry& e) {
        return e.message == WM_ASK ? static_cast<LRESULT>(e.wParam + 1) : 0;
    });
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(SendMessage(worker.Handle(), WM_ASK, i, 0), static_cast<LRESULT>(i + 1));
    auto entries = worker.Window().Entries();
    ASSERT_FALSE(entries.empty());
    // The newest entry names the worker's thread, so the handler ran there and not on the
    // sender's.
    EXPECT_EQ(entries.back().thread, worker.Id());
}

TEST(WindowSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    RecordingWindow mine;
    ASSERT_TRUE(mine.Create("main window"));
    mine.React([](const RecordingWindow::Entry& e) {
        return e.message == WM_ASK_BACK ? static_cast<LRESULT>(100) : 0;
    });
    HWND mineHandle = mine.Handle();
    WindowThread worker([mineHandle](const RecordingWindow::Entry& e) {
        if (e.message != WM_ASK)
            return LRESULT{0};
        // The main thread is blocked sending to us; it must still answer this.
        return SendMessage(mineHandle, WM_ASK_BACK, 0, 0) + 1;
    });
    // No loop runs on the main thread, so WM_ASK_BACK can be handled just while this send waits:
    // mine answers 100, the worker adds 1, and 101 comes back.
    EXPECT_EQ(SendMessage(worker.Handle(), WM_ASK, 0, 0), 101);
    EXPECT_EQ(mine.Count(WM_ASK_BACK), 1u);
    EXPECT_EQ(mine.Entries().back().thread, std::this_thread::get_id());
}

TEST(WindowSend, ReturnsZeroWhenTheTargetThreadEndsWithoutHandlingIt) {
    std::promise<HWND> created;
    std::promise<void> release;
    RecordingWindow window;
    std::thread owner([&] {
        window.Create("busy");
        created.set_value(window.Handle());
        release.get_future().wait(); // never runs a loop, then ends
    });
    HWND hwnd = created.get_future().get();
    // Whether the owner ends before or after the send is queued, the sender must not wait
    // for ever.
    std::thread releaser([&] { release.set_value(); });
    EXPECT_EQ(SendMessage(hwnd, WM_ASK, 0, 0), 0);
    releaser.join();
    owner.join();
    // Zero could also be a handler's answer; the count shows that the window never got the
    // message.
    EXPECT_EQ(window.Count(WM_ASK), 0u);
}
