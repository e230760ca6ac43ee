// Posts to a process that has stopped reading: they fail once its queue is full, without
// blocking the poster or posts to other processes, and what was queued arrives in order
// when it goes on.
//
// Every wait here ends on an event, never after a while: on a loaded machine the peers
// may take any time to start and to read what waited for them. A post that blocks waits
// for ever on the stopped peer, and the run's limit on the test fails it; the peers end
// with the test's process whatever happens.
#include "platform/window/remote_messenger.h"

#include "platform/base/error.h"
#include "platform/ipc/ipc_poster.h"
#include "tests/platform/window/recording_window.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using tw::test::RecordingWindow;

namespace {

constexpr UINT WM_PEER_READY = WM_USER + 21; // wParam: the peer's window
constexpr UINT WM_SEQ = WM_USER + 22;        // wParam: the message's number
constexpr UINT WM_REPORT = WM_USER + 23;     // wParam: WM_SEQ received; lParam: 1 if in order
constexpr UINT WM_FINISH = WM_USER + 24;     // asks a peer for its report and ends it

struct Peer {
    pid_t pid = -1;
    HWND window = 0;
};

Peer StartPeer(const std::string& title) {
    Peer peer;
    peer.pid =
        tw::test::SpawnSelf("RemotePostPeer.Body", {"TW_PEER_TITLE=" + title,
                                                    "TW_PEER_PARENT=" + std::to_string(getpid())});
    return peer;
}

// True once the peer has ended; it is left unreaped, for WaitChild.
bool Ended(const Peer& peer) {
    siginfo_t info{};
    return waitid(P_PID, peer.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == peer.pid;
}

void EndPeer(Peer& peer) {
    if (peer.pid <= 0)
        return;
    kill(peer.pid, SIGCONT);
    kill(peer.pid, SIGKILL);
    tw::test::WaitChild(peer.pid);
    peer.pid = -1;
}

// The WM_SEQ messages are 0, 1, 2, ... with none missing.
bool InOrder(const std::vector<RecordingWindow::Entry>& entries, size_t& count) {
    count = 0;
    for (const auto& entry : entries) {
        if (entry.message != WM_SEQ)
            continue;
        if (entry.wParam != count)
            return false;
        ++count;
    }
    return true;
}

// Posts numbered messages to a peer's window until a post fails; the number that succeeded.
// The messenger is called directly, to spare the window lookup of each PostMessage.
size_t PostUntilRefused(const Peer& peer, DWORD& error) {
    for (size_t n = 0; n < 10 * RemoteMessenger::kMaxQueued; ++n) {
        if (!RemoteMessenger::Post(peer.pid, MSG{peer.window, WM_SEQ, n, 0})) {
            error = GetLastError();
            return n;
        }
    }
    error = ERROR_SUCCESS;
    return 0;
}

} // namespace

TEST(RemotePost, AStoppedProcessFailsOnlyItsOwnPostsAndGetsThemInOrderLater) {
    RecordingWindow home;
    ASSERT_TRUE(home.Create("Post Parent"));
    Peer stopped = StartPeer("Peer Stopped");
    Peer healthy = StartPeer("Peer Healthy");
    ASSERT_TRUE(stopped.pid > 0 && healthy.pid > 0);
    PumpUntil([&] { return home.Count(WM_PEER_READY) == 2 || Ended(stopped) || Ended(healthy); },
              INFINITE);
    bool ready = home.Count(WM_PEER_READY) == 2;
    for (const auto& entry : home.Entries()) {
        if (entry.message == WM_PEER_READY)
            (entry.lParam == stopped.pid ? stopped : healthy).window = entry.wParam;
    }
    if (!ready || !stopped.window || !healthy.window) {
        EndPeer(stopped);
        EndPeer(healthy);
        FAIL() << "the peers did not start";
    }

    ASSERT_EQ(kill(stopped.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(stopped.pid, &status, WUNTRACED), stopped.pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    // One thread fills the stopped peer's queue and goes on trying while another posts to
    // the healthy peer. A post that blocks keeps its thread from ending while the peer is
    // stopped, which is until both have ended.
    std::atomic<bool> healthyDone{false};
    auto filling = std::async(std::launch::async, [&] {
        DWORD error = ERROR_SUCCESS;
        size_t posted = PostUntilRefused(stopped, error);
        while (!healthyDone.load() && !PostMessage(stopped.window, WM_SEQ, posted, 0))
            std::this_thread::yield(); // the other posts go first
        return std::make_pair(posted, error);
    });
    constexpr size_t kHealthyPosts = 2000;
    auto toHealthy = std::async(std::launch::async, [&] {
        bool all = true;
        for (size_t n = 0; n < kHealthyPosts; ++n)
            all = PostMessage(healthy.window, WM_SEQ, n, 0) && all;
        healthyDone = true;
        return all && PostMessage(healthy.window, WM_FINISH, 0, 0);
    });
    auto [posted, error] = filling.get();
    EXPECT_TRUE(toHealthy.get());
    EXPECT_GE(posted, RemoteMessenger::kMaxQueued);
    EXPECT_EQ(error, ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_NE(ErrorText(error).find("queue is full"), std::string::npos) << ErrorText(error);
    EXPECT_FALSE(PostMessage(stopped.window, WM_SEQ, posted, 0)) << "still full";

    PumpUntil([&] { return home.Count(WM_REPORT) == 1; }, INFINITE);
    EXPECT_EQ(home.Entries().back().wParam, kHealthyPosts);
    EXPECT_EQ(home.Entries().back().lParam, 1) << "out of order";
    EXPECT_EQ(tw::test::WaitChild(healthy.pid), 0);
    healthy.pid = -1;

    ASSERT_EQ(kill(stopped.pid, SIGCONT), 0);
    // Room comes back as the peer reads what waited for it: posts are refused as full
    // until then, and fail otherwise only when the peer is gone.
    DWORD finishError = ERROR_NOT_ENOUGH_QUOTA;
    PumpUntil(
        [&] {
            finishError =
                PostMessage(stopped.window, WM_FINISH, 0, 0) ? ERROR_SUCCESS : GetLastError();
            return finishError != ERROR_NOT_ENOUGH_QUOTA;
        },
        INFINITE);
    ASSERT_EQ(finishError, ERROR_SUCCESS) << ErrorText(finishError);
    PumpUntil([&] { return home.Count(WM_REPORT) == 2; }, INFINITE);
    EXPECT_EQ(home.Entries().back().wParam, posted);
    EXPECT_EQ(home.Entries().back().lParam, 1) << "out of order";
    EXPECT_EQ(tw::test::WaitChild(stopped.pid), 0);
}

// The peer half of the test above; skipped unless started by it.
TEST(RemotePostPeer, Body) {
    const char* title = std::getenv("TW_PEER_TITLE");
    const char* parentPid = std::getenv("TW_PEER_PARENT");
    if (!std::getenv("TW_TEST_CHILD") || !title || !parentPid)
        GTEST_SKIP() << "runs only as a peer of RemotePost";
    // Ends with the test, even stopped, however the test ends.
    ASSERT_EQ(prctl(PR_SET_PDEATHSIG, SIGKILL), 0);
    if (getppid() != std::atoi(parentPid))
        std::_Exit(1); // the test ended before this line
    HWND parent = FindWindow("Post Parent");
    ASSERT_NE(parent, 0u);
    auto* window = new RecordingWindow; // left behind: the peer ends with _Exit
    ASSERT_TRUE(window->Create(title));
    ASSERT_TRUE(PostMessage(parent, WM_PEER_READY, window->Handle(), getpid()));
    PumpUntil([&] { return window->Count(WM_FINISH) == 1; }, INFINITE);
    size_t count = 0;
    bool inOrder = InOrder(window->Entries(), count);
    ASSERT_TRUE(PostMessage(parent, WM_REPORT, count, inOrder ? 1 : 0));
    std::_Exit(testing::Test::HasFailure() ? 1 : 0);
}
