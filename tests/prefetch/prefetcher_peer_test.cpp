// A browser event record is a pointer into this process: another process that posts the
// same message must not make the prefetcher follow or delete what it names.
#include "prefetch/prefetcher.h"

#include "prefetch/browser_event.h"
#include "tests/prefetch/prefetch_test_support.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace tw::test;

constexpr platform::UINT WM_PEER_DONE = platform::WM_USER + 1;

// Starts this test program again in the same home, running one test.
pid_t SpawnChild(const std::string& test) {
    std::string self = SelfPath();
    std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> env{"TW_TEST_CHILD=1", "TW_PREFETCH_PEER=1"};
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

class PeerTest : public PrefetcherFixture {};

TEST_F(PeerTest, Browser_event_from_another_process_is_dropped) {
    pid_t child = SpawnChild("PeerChild.PostsForgedRecord");
    ASSERT_GT(child, 0);
    bool heard = platform::PumpUntil([&] { return ui.otherMessages > 0; }, 20000);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(heard) << "nothing arrived from the child";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u);
}

// Runs in the child: posts a forged record, then tells the parent it is done.
TEST(PeerChild, PostsForgedRecord) {
    if (!std::getenv("TW_PREFETCH_PEER"))
        GTEST_SKIP() << "runs only as the child of PeerTest";
    platform::HWND hidden = platform::FindWindow("TW test hidden window");
    platform::HWND notify = platform::FindWindow("TW test notify window");
    ASSERT_NE(hidden, 0u);
    ASSERT_NE(notify, 0u);
    platform::PostMessage(hidden, WM_TW_BROWSER_EVENT, 0, 0x41414140);
    ASSERT_TRUE(platform::PostMessage(notify, WM_PEER_DONE, 0, 0));
}

} // namespace
