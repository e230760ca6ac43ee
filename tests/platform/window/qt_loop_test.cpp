/*
 * Checks that window messages and timers are dispatched while Qt runs the event loop. QtLoopTest
 * owns the QCoreApplication and attaches the message queue to it for the length of one test. A
 * test posts messages or sets timers, installs a React handler that quits once the expected events
 * have come, and then blocks in Exec.
 */
#include "platform/window/qt_loop.h"

#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "tests/platform/window/recording_window.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace platform;
using tw::test::RecordingWindow;

namespace {

constexpr UINT WM_WORK = WM_USER + 1;
constexpr int kSafetyMs = 5000;

// A Qt application for one test, with a real-time guard that ends a loop gone astray.
class QtLoopTest : public testing::Test {
  protected:
    void SetUp() override { AttachMessageQueueToQt(); }
    void TearDown() override { DetachMessageQueueFromQt(); }

    /// Runs Qt's loop until something quits it; false when the guard had to.
    bool Exec() {
        bool timedOut = false;
        // The guard dies with this call, so its handler cannot run after the locals it captures
        // are gone.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(99);
        });
        guard.start(kSafetyMs);
        exitCode_ = QCoreApplication::exec();
        return !timedOut;
    }

    // QCoreApplication keeps referring to argc and argv, so they are members declared before app_
    // and are destroyed after it.
    int argc_ = 1;
    char name_[8] = "qttest";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    int exitCode_ = 0;
};

} // namespace

TEST_F(QtLoopTest, PostedMessagesAndManualClockTimersAreDispatchedByQt) {
    ScopedManualClock clock;
    RecordingWindow window;
    ASSERT_TRUE(window.Create("qt window"));
    ASSERT_TRUE(SetTimer(window.Handle(), 1, 300));
    constexpr size_t kFromWorker = 100;
    window.React([&](const RecordingWindow::Entry&) {
        // The expected 101 messages are the one posted before the loop and the 100 from the
        // worker. Testing both counts on every event leaves the order of the timer and the last
        // message open.
        if (window.Count(WM_WORK) == kFromWorker + 1 && window.Count(WM_TIMER) == 1)
            QCoreApplication::quit();
        return LRESULT{0};
    });
    // This one is already waiting when the loop starts, so it must be noticed without a new post
    // to wake the loop.
    PostMessage(window.Handle(), WM_WORK, 0, 0);
    std::thread worker([&] {
        for (size_t i = 0; i < kFromWorker; ++i)
            PostMessage(window.Handle(), WM_WORK, i, 0);
        clock->Advance(300);
    });
    ASSERT_TRUE(Exec());
    worker.join();
    for (const auto& entry : window.Entries())
        EXPECT_EQ(entry.thread, std::this_thread::get_id());
    EXPECT_EQ(window.Count(WM_TIMER), 1u);
}

TEST_F(QtLoopTest, RealClockTimersFireFromQtsLoop) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("qt window"));
    ASSERT_TRUE(SetTimer(window.Handle(), 7, 20));
    // Three ticks from a single SetTimer call show that the timer repeats.
    window.React([&](const RecordingWindow::Entry& e) {
        if (e.message == WM_TIMER && window.Count(WM_TIMER) == 3)
            QCoreApplication::quit();
        return LRESULT{0};
    });
    ASSERT_TRUE(Exec());
    EXPECT_EQ(window.Count(WM_TIMER), 3u);
}

TEST_F(QtLoopTest, QuitMessageEndsQtsLoopWithItsCode) {
    RecordingWindow window;
    ASSERT_TRUE(window.Create("qt window"));
    window.React([](const RecordingWindow::Entry& e) {
        if (e.message == WM_WORK)
            PostQuitMessage(5);
        return LRESULT{0};
    });
    // The join ends the posting thread before the loop starts, so the message has to outlive its
    // sender.
    std::thread([&] { PostMessage(window.Handle(), WM_WORK, 0, 0); }).join();
    ASSERT_TRUE(Exec());
    EXPECT_EQ(exitCode_, 5);
}
