// The hosts worker: its queue, one job a pass on the manual clock, the modem check, the
// bounded stop, and the idle state when the hosts file may not be replaced.
#include "optimize/hosts_thread.h"

#include "app/options.h"
#include "optimize/host_resolver.h"
#include "platform/base/clock.h"
#include "prefetch/modem_status.h"
#include "tests/optimize/hosts_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace tw::test;

// The tests set the two fields directly, and the worker asks for them through the const getters. A
// new fixture starts with no connection and no load.
class FakeModem : public IModemStatus {
  public:
    bool IsConnected() const override { return connected; }
    int RecentLoad() const override { return load; }
    bool connected = false;
    int load = 0;
};

class HostsThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        // Modem checking goes off because the fake modem starts unconnected and would hold back
        // each job. The modem test turns it on again.
        TheOptions().modemCheckingEnabled = 0;
        dir = MakeTempDir("worker");
        TheOptions().hostsFile = dir + "/hosts";
        WriteBytes(TheOptions().hostsFile, "127.0.0.1 localhost\n");
        worker.SetResolver(&resolver);
        worker.SetModemStatus(&modem);
    }
    // This also stops the thread when a failed ASSERT left the test early. Tests that stop the
    // worker themselves reach it a second time, so Stop must bear being repeated.
    void TearDown() override { worker.Stop(); }

    /// Moves the clock on a pass at a time until `done`. On a busy machine the worker may act
    /// on a pass late, or sleep through several at once, so no count of passes or real time
    /// short of a hang ends the wait.
    bool PassesUntil(const std::function<bool()>& done) {
        const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < hang) {
            clock->Advance(CHostsThread::kPassMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    /// Moves the clock on by `passes` passes, giving the worker a moment for each.
    void IdlePasses(int passes) {
        for (int i = 0; i < passes; ++i) {
            clock->Advance(CHostsThread::kPassMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The order of the members matters: they are destroyed in reverse, so the worker goes before
    // the modem, the resolver and the clock it uses.
    platform::ScopedManualClock clock;
    CTableHostResolver resolver;
    FakeModem modem;
    CHostsThread worker;
    std::string dir;
};

TEST_F(HostsThreadTest, QueueTakesServerNamesOfUrlsOnly) {
    EXPECT_TRUE(worker.QueueUrl("  http://a.example/x  "));
    EXPECT_TRUE(worker.QueueUrl("https://b.example:8443/"));
    EXPECT_FALSE(worker.QueueUrl("   "));
    EXPECT_FALSE(worker.QueueUrl("no url"));
    std::string host;
    ASSERT_TRUE(worker.TakeName(host));
    EXPECT_EQ(host, "a.example");
    ASSERT_TRUE(worker.TakeName(host));
    EXPECT_EQ(host, "b.example");
    EXPECT_FALSE(worker.TakeName(host));
}

// The names queued are added in one pass and one save of the file (10 000 names added one
// save each took minutes).
TEST_F(HostsThreadTest, AddsTheQueuedNamesInOnePassThenStopsInBoundedTime) {
    const int names = 300;
    for (int i = 0; i < names; ++i) {
        const std::string host = "n" + std::to_string(i) + ".example";
        resolver.Set(host, "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
        worker.QueueUrl("http://" + host + "/");
    }
    worker.QueueUrl("http://10.0.0.3/"); // an address literal: never written
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(PassesUntil([&] { return worker.JobsDone() > 0; }));
    EXPECT_EQ(worker.JobsDone(), static_cast<unsigned>(names)) << "more than one save";
    EXPECT_EQ(worker.QueuedCount(), 0u);
    const std::string text = ReadBytes(TheOptions().hostsFile);
    EXPECT_NE(text.find("n0.example #Tarnwick:"), std::string::npos);
    EXPECT_NE(text.find("n299.example #Tarnwick:"), std::string::npos);
    EXPECT_EQ(text.find("10.0.0.3 "), std::string::npos);
    EXPECT_EQ(worker.GetAccessProblem(), "");
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

TEST_F(HostsThreadTest, WithModemCheckingAndNoConnectionItOnlyWaits) {
    TheOptions().modemCheckingEnabled = 1;
    resolver.Set("a.example", "10.0.0.1");
    worker.QueueUrl("http://a.example/");
    ASSERT_TRUE(worker.Start());
    IdlePasses(5);
    EXPECT_EQ(worker.QueuedCount(), 1u);
    EXPECT_EQ(resolver.Queries(), 0);
    modem.connected = true;
    modem.load = 25; // a busy line is left alone too
    IdlePasses(5);
    EXPECT_EQ(worker.QueuedCount(), 1u);
    modem.load = 5;
    EXPECT_TRUE(PassesUntil([&] { return worker.JobsDone() == 1; }));
}

TEST_F(HostsThreadTest, HostsFileThatMayNotBeReplacedIsReportedOnceAndLeftAlone) {
    const std::string target = dir + "/real";
    WriteBytes(target, "127.0.0.1 localhost\n");
    std::filesystem::remove(TheOptions().hostsFile);
    std::filesystem::create_symlink(target, TheOptions().hostsFile);
    resolver.Set("a.example", "10.0.0.1");
    worker.QueueUrl("http://a.example/");
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(PassesUntil([&] { return !worker.GetAccessProblem().empty(); }));
    EXPECT_NE(worker.GetAccessProblem().find("symbolic link"), std::string::npos);
    IdlePasses(5);
    EXPECT_EQ(resolver.Queries(), 0);
    EXPECT_EQ(worker.QueuedCount(), 0u);
    EXPECT_EQ(ReadBytes(target), "127.0.0.1 localhost\n");
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

} // namespace

namespace {

TEST_F(HostsThreadTest, BookmarksPruneTheFileAndQueueTheServersWithoutEntry) {
    WriteBytes(TheOptions().hostsFile, "127.0.0.1 localhost\n"
                                       "10.0.0.1  kept.example #Tarnwick:03/07/2001\n"
                                       "10.0.0.2  gone.example #Tarnwick:03/07/2001\n");
    worker.SyncWithBookmarks({"http://kept.example/", "http://new.example/a", "http://1.2.3.4/",
                              "ftp://files.example/x"});
    EXPECT_EQ(ReadBytes(TheOptions().hostsFile),
              "127.0.0.1 localhost\n"
              "10.0.0.1         kept.example #Tarnwick:03/07/2001\n");
    std::string host;
    ASSERT_TRUE(worker.TakeName(host));
    EXPECT_EQ(host, "new.example");
    ASSERT_TRUE(worker.TakeName(host));
    EXPECT_EQ(host, "files.example");
    EXPECT_FALSE(worker.TakeName(host));

    TheOptions().useHostsOptimizer = 0; // pruned all the same, nothing queued
    worker.SyncWithBookmarks({"http://other.example/"});
    EXPECT_EQ(ReadBytes(TheOptions().hostsFile), "127.0.0.1 localhost\n");
    EXPECT_FALSE(worker.TakeName(host));
}

} // namespace
