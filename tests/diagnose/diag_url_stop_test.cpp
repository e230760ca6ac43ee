#include "diagnose/diag_url.h"

#include "app/options.h"
#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

TEST(DiagnoseStop, Stop_ends_the_worker_within_its_second_as_aborted) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(netlab::Run({"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}));
    TheOptions().AssignFrom(COptions());
    CDiagUrl diag;
    ASSERT_TRUE(diag.Start("http://127.0.0.1/", 0));
    // Whether the worker is still resolving or already waits for its first echo (of ten
    // seconds), the stop ends it well within its second: no forced end is needed.
    diag.Stop();
    EXPECT_TRUE(diag.Wait(0));
    EXPECT_EQ(diag.GetStatus(), CDiagUrl::kAborted);
}
