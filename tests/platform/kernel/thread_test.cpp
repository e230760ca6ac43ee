#include "platform/kernel/thread.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using platform::Event;
using platform::Thread;

namespace {

// Generous bound for things that must happen promptly; a hang fails instead of blocking.
constexpr platform::DWORD kPrompt = 5000;

// Sets an event when destroyed: shows when a thread's captured objects are released.
struct ReleaseProbe {
    explicit ReleaseProbe(std::shared_ptr<Event> released) : released(std::move(released)) {}
    ~ReleaseProbe() { released->Set(); }
    std::shared_ptr<Event> released;
};

} // namespace

TEST(Thread, SuspendedDoesNotRunUntilResumed) {
    std::atomic<bool> ran{false};
    Thread thread;
    ASSERT_TRUE(thread.Create(
        [&] {
            ran = true;
            return 42u;
        },
        Thread::Start::Suspended));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Wait(50));
    EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
    EXPECT_FALSE(ran);

    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(thread.Wait(kPrompt));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(thread.IsRunning());
    platform::DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(thread.Resume()); // no longer suspended
}

TEST(Thread, WaitTimesOutWhileBlockedOnAnEventThenSeesTheExitCode) {
    Event go;
    Thread thread;
    ASSERT_TRUE(thread.Create([&] { return go.Wait(platform::INFINITE) ? 7u : 8u; }));
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_FALSE(thread.Wait(30));
    EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
    platform::DWORD code = 0;
    EXPECT_FALSE(thread.GetExitCode(code));

    go.Set();
    ASSERT_TRUE(thread.Wait(kPrompt));
    ASSERT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 7u);
}

TEST(Thread, WaitTimeOutFollowsAnAdvancedManualClock) {
    platform::ScopedManualClock clock;
    Event never;
    Thread thread;
    ASSERT_TRUE(thread.Create([&] { return never.Wait(platform::INFINITE) ? 0u : 1u; }));
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        while (!done) {
            clock->Advance(100);
            std::this_thread::yield();
        }
    });
    // Ten minutes on the manual clock pass long before ten minutes of real time.
    EXPECT_FALSE(thread.Wait(600000));
    EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
    done = true;
    advancer.join();
    never.Set();
    EXPECT_TRUE(thread.Wait(kPrompt));
}

TEST(Thread, ForceEndClosesWhatTheThreadReadsAndAbandonsIt) {
    // The worker owns its pipe through shared state, so it may outlive the Thread object.
    struct Pipe {
        int fds[2] = {-1, -1};
        ~Pipe() {
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
        }
    };
    auto pipe = std::make_shared<Pipe>();
    ASSERT_EQ(::pipe(pipe->fds), 0);
    auto finished = std::make_shared<Event>(Event::Reset::Manual);
    auto released = std::make_shared<Event>(Event::Reset::Manual);
    auto probe = std::make_shared<ReleaseProbe>(released);
    auto entered = std::make_shared<Event>(Event::Reset::Manual);
    {
        Thread thread;
        ASSERT_TRUE(thread.Create([pipe, finished, probe, entered] {
            char byte;
            entered->Set();
            ssize_t got = read(pipe->fds[0], &byte, 1); // blocks until the writer goes
            finished->Set();
            return got == 0 ? 0u : 1u;
        }));
        // Closing the write end is what wakes a reader; closing the read end would not.
        thread.SetCancelHook([pipe] {
            close(pipe->fds[1]);
            pipe->fds[1] = -1;
        });
        probe.reset();
        ASSERT_TRUE(entered->Wait(kPrompt));
        EXPECT_FALSE(thread.Wait(20));

        thread.ForceEnd();
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_TRUE(thread.Wait(0));
        platform::DWORD code = 0;
        ASSERT_TRUE(thread.GetExitCode(code));
        EXPECT_EQ(code, Thread::kForcedExitCode);
    } // the Thread object goes while the worker may still be on its way out
    pipe.reset();
    EXPECT_TRUE(finished->Wait(kPrompt));
    EXPECT_TRUE(released->Wait(kPrompt)); // the body's captures were released by the worker
}

TEST(Thread, DestroyingTheObjectLeavesARunningThreadAlone) {
    auto go = std::make_shared<Event>();
    auto finished = std::make_shared<Event>(Event::Reset::Manual);
    {
        Thread thread;
        ASSERT_TRUE(thread.Create([go, finished] {
            go->Wait(platform::INFINITE);
            finished->Set();
            return 0u;
        }));
    }
    EXPECT_FALSE(finished->Wait(0));
    go->Set();
    EXPECT_TRUE(finished->Wait(kPrompt));
}

TEST(Thread, AnUnresumedThreadIsReleasedWithoutRunningItsBody) {
    std::atomic<bool> ran{false};
    auto released = std::make_shared<Event>(Event::Reset::Manual);
    for (bool byForce : {false, true}) {
        SCOPED_TRACE(byForce ? "ForceEnd" : "destructor");
        released->ResetEvent();
        auto probe = std::make_shared<ReleaseProbe>(released);
        {
            Thread thread;
            ASSERT_TRUE(thread.Create(
                [&ran, probe] {
                    ran = true;
                    return 0u;
                },
                Thread::Start::Suspended));
            probe.reset();
            if (byForce) {
                thread.ForceEnd();
                EXPECT_FALSE(thread.Resume());
            }
        }
        EXPECT_TRUE(released->Wait(kPrompt));
    }
    EXPECT_FALSE(ran);
}

TEST(Thread, ThrowingBodyEndsWithTheUncaughtExitCode) {
    Thread thread;
    ASSERT_TRUE(thread.Create([]() -> platform::DWORD { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(thread.Wait(kPrompt));
    platform::DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, Thread::kUncaughtExitCode);
}

TEST(Thread, MisuseFailsWithAReason) {
    Thread thread;
    platform::DWORD code = 0;
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(thread.GetExitCode(code));
    EXPECT_FALSE(thread.IsRunning());
    thread.ForceEnd(); // nothing to end
    EXPECT_FALSE(thread.Create(nullptr));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);

    Event go;
    ASSERT_TRUE(thread.Create([&] {
        go.Wait(platform::INFINITE);
        return 1u;
    }));
    EXPECT_FALSE(thread.Create([] { return 2u; }));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    go.Set();
    ASSERT_TRUE(thread.Wait(kPrompt));
    // An ended thread's object can run another one.
    ASSERT_TRUE(thread.Create([] { return 2u; }));
    ASSERT_TRUE(thread.Wait(kPrompt));
    ASSERT_TRUE(thread.GetExitCode(code));
    EXPECT_EQ(code, 2u);
}

TEST(Thread, CancelHookSetBeforeCreateIsKept) {
    Event go;
    std::atomic<int> hookCalls{0};
    Thread thread;
    thread.SetCancelHook([&] {
        hookCalls++;
        go.Set();
    });
    ASSERT_TRUE(thread.Create([&] {
        go.Wait(platform::INFINITE);
        return 0u;
    }));
    thread.ForceEnd();
    EXPECT_EQ(hookCalls, 1);
    thread.ForceEnd(); // already ended: the hook is not called again
    EXPECT_EQ(hookCalls, 1);
}

// A worker may hold the last reference to the object that owns its Thread, which then goes
// on the worker itself when the body is released.
TEST(Thread, BodyMayHoldTheLastReferenceToItsOwnThread) {
    struct Owner {
        explicit Owner(std::shared_ptr<Event> gone) : gone(std::move(gone)) {}
        ~Owner() { gone->Set(); }
        std::shared_ptr<Event> gone;
        Thread thread;
    };
    for (bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "released unstarted" : "ran");
        auto gone = std::make_shared<Event>(Event::Reset::Manual);
        auto owner = std::make_shared<Owner>(gone);
        ASSERT_TRUE(owner->thread.Create(
            [owner] { return 0u; }, suspended ? Thread::Start::Suspended : Thread::Start::Running));
        if (suspended)
            owner->thread.ForceEnd();
        owner.reset();
        EXPECT_TRUE(gone->Wait(kPrompt));
    }
}
