#include "app/base_thread.h"

#include "platform/base/clock.h"
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Counts steps until asked to stop; a step can be made to block until released.
class Worker : public CBaseThread {
  public:
    explicit Worker(platform::DWORD stopWaitMs) : CBaseThread(stopWaitMs) {
        SetCancelHook([this] { release.Set(); });
    }
    ~Worker() override { Stop(); }

    platform::Event started{platform::Event::Reset::Manual, false};
    // Set once the worker is blocked in a step: from then on it cannot see a stop request
    // until the step is released, whenever the thread gets to run.
    platform::Event blocked{platform::Event::Reset::Manual, false};
    platform::Event release{platform::Event::Reset::Manual, false};
    std::atomic<bool> blockInStep{false};
    std::atomic<int> steps{0};

  protected:
    platform::DWORD Run() override {
        started.Set();
        while (!IsStopRequested()) {
            if (blockInStep) {
                blocked.Set();
                release.Wait(platform::INFINITE);
            }
            ++steps;
            platform::Sleep(1);
        }
        return 7;
    }
};

TEST(BaseThread, StopOnAThreadNeverStartedReturnsAtOnce) {
    Worker worker(platform::INFINITE);
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

// Waits for the stop request, then asks once more.
class Probe : public CBaseThread {
  public:
    Probe() : CBaseThread(platform::INFINITE) {}
    ~Probe() override { Stop(); }
    std::atomic<bool> first{false};
    std::atomic<bool> second{true};

  protected:
    platform::DWORD Run() override {
        while (!IsStopRequested())
            platform::Sleep(1);
        first = true;
        second = IsStopRequested();
        return 0;
    }
};

TEST(BaseThread, IsStopRequestedConsumesTheSignal) {
    Probe probe;
    ASSERT_TRUE(probe.Start());
    probe.Stop();
    EXPECT_TRUE(probe.first);
    EXPECT_FALSE(probe.second);
}

TEST(BaseThread, StopsAWorkerThatPolls) {
    Worker worker(platform::INFINITE);
    worker.SetName("hosts");
    EXPECT_EQ(worker.GetName(), "hosts");
    ASSERT_TRUE(worker.Start()) << worker.GetError();
    EXPECT_FALSE(worker.Start()); // once at a time
    worker.started.Wait(platform::INFINITE);
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    // The stop request was consumed by the worker; a new run starts afresh.
    worker.started.ResetEvent();
    ASSERT_TRUE(worker.Start());
    worker.started.Wait(platform::INFINITE);
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
}

TEST(BaseThread, AWorkerThatDoesNotStopInTimeIsEndedByForce) {
    Worker worker(0);
    worker.blockInStep = true;
    ASSERT_TRUE(worker.Start());
    worker.blocked.Wait(platform::INFINITE);
    worker.Stop(); // no time to stop: the cancel hook releases the blocked step
    // From now on the abandoned thread is told to stop at every check, so it winds down.
    EXPECT_TRUE(worker.IsStopRequested());
    EXPECT_TRUE(worker.IsStopRequested());
    // A later Stop (as in ~Worker) returns only once the abandoned Run has: Run still reads
    // the worker's members, which go right after it.
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_GE(worker.steps, 1);
}

TEST(BaseThread, StopWaitsTheBoundedTimeBeforeTheForcedEnd) {
    platform::ScopedManualClock clock;
    Worker worker(500);
    worker.blockInStep = true;
    ASSERT_TRUE(worker.Start());
    // Waiting for `started` alone is not enough: a worker slow to reach its first check
    // would see the stop request there and end on its own, without the forced end.
    worker.blocked.Wait(platform::INFINITE);
    std::atomic<bool> stopped{false};
    std::thread owner([&] {
        worker.Stop();
        stopped = true;
    });
    uint32_t advanced = 0;
    while (!stopped) {
        clock->Advance(10);
        advanced += 10;
        std::this_thread::yield();
    }
    owner.join();
    EXPECT_GE(advanced, 500u);
    EXPECT_TRUE(worker.IsStopRequested()); // ended by force
}

class Thrower : public CBaseThread {
  public:
    Thrower() : CBaseThread(platform::INFINITE) {}

  protected:
    platform::DWORD Run() override { throw std::runtime_error("step failed"); }
};

TEST(BaseThread, ARunThatThrowsStillEnds) {
    Thrower thrower;
    ASSERT_TRUE(thrower.Start());
    thrower.Stop(); // returns: the worker's end is known despite the exception
    EXPECT_FALSE(thrower.IsRunning());
}

} // namespace
