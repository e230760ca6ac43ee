// A browser event record is a pointer into this process: another process that posts the
// same message must not make the prefetcher follow or delete what it names.
#include "prefetch/prefetcher.h"

#include "prefetch/browser_event.h"
#include "tests/prefetch/prefetch_test_support.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tw::test;

constexpr platform::UINT WM_PEER_DONE = platform::WM_USER + 1;

class PeerTest : public PrefetcherFixture {};

TEST_F(PeerTest, Browser_event_from_another_process_is_dropped) {
    pid_t child = tw::test::SpawnSelf("PeerChild.PostsForgedRecord", {"TW_PREFETCH_PEER=1"});
    ASSERT_GT(child, 0);
    bool heard = platform::PumpUntil([&] { return ui.otherMessages > 0; }, 20000);
    int status = tw::test::WaitChild(child);
    ASSERT_TRUE(heard) << "nothing arrived from the child";
    EXPECT_EQ(status, 0);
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
