// Two copies of the program: the second start shows the first and ends; messages from
// other users or malformed ones never reach it.
#include "platform/ipc/ipc.h"
#include "platform/window/remote_messenger.h"
#include "platform/window/window.h"
#include "tests/support/test_home.h"
#include "pagekit/messages.h"
#include "ui/startup/first_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tw::test {
namespace {

constexpr int kStartLimitMs = 60000; // a sanitizer build starts slowly on a busy machine

/// Waits (polling, in real time) until `done` holds or the limit passed.
bool WaitFor(const std::function<bool()>& done, int limitMs = kStartLimitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// The program, started in this test's home on the offscreen platform; its output goes to
/// a file so that a test can see that a start was silent.
class Program {
  public:
    explicit Program(const std::string& name) : output_(Home() + "/" + name + ".out") {
        std::vector<std::string> env;
        for (char** item = environ; *item != nullptr; ++item)
            env.emplace_back(*item);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char program[] = TW_TARNWICK_PATH;
        char* argv[] = {program, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }
    /// The exit status, -1 when it did not end normally within the limit.
    int Wait() {
        int status = -1;
        if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }))
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output() const {
        std::ifstream in(output_);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    /// Its main window, once it has one published.
    platform::HWND Window() const {
        for (const platform::WindowInfo& info : platform::EnumWindows()) {
            if (info.processId == pid_ && info.title == "Tarnwick")
                return info.hwnd;
        }
        return 0;
    }

  private:
    std::string output_;
    pid_t pid_ = -1;
};

/// The first program with its window, hidden in the tray by request.
class TwoPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        first = std::make_unique<Program>("first");
        ASSERT_GT(first->Pid(), 0);
        ASSERT_TRUE(WaitFor([&] { return (window = first->Window()) != 0; })) << first->Output();
        ASSERT_TRUE(WaitFor([&] { return platform::IsWindowVisible(window); })) << first->Output();
        ASSERT_TRUE(platform::PostMessage(window, WM_TW_SHOW_MAIN, 1, 0));
        ASSERT_TRUE(WaitFor([&] { return !platform::IsWindowVisible(window); }));
    }
    void TearDown() override {
        if (first && first->Pid() > 0) {
            kill(first->Pid(), SIGTERM); // an orderly shutdown
            EXPECT_EQ(first->Wait(), 0) << first->Output();
        }
    }

    std::unique_ptr<Program> first;
    platform::HWND window = 0;
};

TEST_F(TwoPrograms, ASecondStartShowsTheHiddenFirstAndEndsSilently) {
    Program second("second");
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(second.Output(), "");
    EXPECT_TRUE(WaitFor([&] { return platform::IsWindowVisible(window); }));
    int windows = 0;
    for (const platform::WindowInfo& info : platform::EnumWindows())
        windows += info.title == "Tarnwick" ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(TwoPrograms, MalformedFramesAreDroppedAndTheProgramGoesOn) {
    platform::IpcClient client;
    ASSERT_TRUE(client.Connect("wnd-" + std::to_string(first->Pid())));
    // Too short; a record pointer from outside (3033 carries one); a window not there.
    EXPECT_TRUE(client.Send("not a message"));
    client.Close();
    ASSERT_TRUE(client.Connect("wnd-" + std::to_string(first->Pid())));
    EXPECT_TRUE(client.Send(platform::RemoteMessenger::Encode(
        {window, WM_TW_DROPPED_LINK, kDropAccelerate, platform::LPARAM(0x7fff1234)})));
    EXPECT_TRUE(
        client.Send(platform::RemoteMessenger::Encode({window + 977, WM_TW_SHOW_MAIN, 0, 0})));
    EXPECT_TRUE(client.Send(platform::RemoteMessenger::Encode({window, WM_TW_SHOW_MAIN, 0, 0})));
    EXPECT_TRUE(WaitFor([&] { return platform::IsWindowVisible(window); })) << first->Output();
    EXPECT_EQ(kill(first->Pid(), 0), 0); // still running
}

TEST_F(TwoPrograms, AProcessOfAnotherUserCannotReachIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    const pid_t child = fork();
    if (child == 0) {
        // The child becomes "nobody" and tries both ways in: a post and a raw connection.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        platform::IpcClient client;
        const bool connected = client.Connect("wnd-" + std::to_string(first->Pid()));
        const bool posted = platform::PostMessage(window, WM_TW_SHOW_MAIN, 0, 0);
        _exit(connected || posted ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's message got through";
    EXPECT_FALSE(platform::IsWindowVisible(window));
}

TEST(TwoProgramStarts, ASecondStartWhileTheFirstIsStartingEndsSilently) {
    CFirstInstance starting; // holds the area, no window yet: a program still starting
    ASSERT_EQ(starting.Acquire(), CFirstInstance::Outcome::First);
    Program second("second");
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(second.Output(), "");
    for (const platform::WindowInfo& info : platform::EnumWindows())
        EXPECT_NE(info.title, "Tarnwick");
}

} // namespace
} // namespace tw::test
