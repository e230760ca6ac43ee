/*
 * Checks the waiting and locking primitives: when a wait uses up an Event's signal, how many
 * waiters one Set releases, that time-outs follow the platform clock, and that a CriticalSection
 * admits its owner again but no other thread. Wait(0) is used to look at an event's state without
 * blocking. Where other threads take part, they are joined or waited for before the test leaves
 * the variables they share.
 */
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::CriticalSection;
using platform::Event;
using platform::Thread;

namespace {
// Milliseconds allowed for a thread that should end soon; a passing run does not use them up.
constexpr platform::DWORD kPrompt = 5000;
}

TEST(Event, ResetKindsDecideWhetherAWaitConsumesTheSignal) {
    struct Case {
        Event::Reset reset;
        bool initially;
        bool secondWait; // after one Set (or the initial signal) and one successful Wait
    };
    for (Case c :
         {Case{Event::Reset::Auto, false, false}, Case{Event::Reset::Auto, true, false},
          Case{Event::Reset::Manual, false, true}, Case{Event::Reset::Manual, true, true}}) {
        SCOPED_TRACE(testing::Message() << "manual=" << (c.reset == Event::Reset::Manual)
                                        << " initially=" << c.initially);
        Event event(c.reset, c.initially);
        // Whichever way it starts, the event has exactly one signal when the next wait begins.
        if (!c.initially) {
            EXPECT_FALSE(event.Wait(0));
            EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
            event.Set();
        }
        EXPECT_TRUE(event.Wait(0));
        // An auto-reset event lost its signal to the wait before; a manual one keeps it until
        // ResetEvent.
        EXPECT_EQ(event.Wait(0), c.secondWait);
        event.ResetEvent();
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(Event, AutoResetReleasesOneWaiterPerSetManualReleasesAll) {
    for (Event::Reset reset : {Event::Reset::Auto, Event::Reset::Manual}) {
        SCOPED_TRACE(reset == Event::Reset::Auto ? "auto" : "manual");
        Event event(reset);
        std::atomic<int> woken{0};
        Thread first, second;
        auto body = [&] {
            event.Wait(platform::INFINITE);
            woken++;
            return 0u;
        };
        ASSERT_TRUE(first.Create(body));
        ASSERT_TRUE(second.Create(body));
        event.Set();
        // One of them wakes in any case; whether the other follows depends on the kind.
        while (woken == 0)
            std::this_thread::yield();
        // For the auto kind, 50 ms is the time a wrongly released second thread has to show
        // itself. One thread should still be waiting, so at least one of the two waits times out;
        // the manual kind must see both end.
        bool bothWoke = first.Wait(reset == Event::Reset::Auto ? 50 : kPrompt) &&
                        second.Wait(reset == Event::Reset::Auto ? 50 : kPrompt);
        EXPECT_EQ(bothWoke, reset == Event::Reset::Manual);
        // Releases the thread left over in the auto case, which waits without limit. If it has not
        // reached its wait yet, the signal stays until it does.
        event.Set();
        EXPECT_TRUE(first.Wait(kPrompt));
        EXPECT_TRUE(second.Wait(kPrompt));
        EXPECT_EQ(woken, 2);
    }
}

TEST(Event, TimeOutEndsWhenTheManualClockIsAdvanced) {
    platform::ScopedManualClock clock;
    Event event;
    std::atomic<bool> done{false};
    // It keeps advancing because it cannot tell when the wait begins. Five minutes of clock time
    // take 1200 steps of 250 ms, whatever the real time.
    std::thread advancer([&] {
        while (!done) {
            clock->Advance(250);
            std::this_thread::yield();
        }
    });
    EXPECT_FALSE(event.Wait(300000));
    EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
    // Must come before the join, or the advancing loop would not end.
    done = true;
    advancer.join();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CriticalSection section;
    // Tried from another thread because the owner would be let in. The thread that entered also
    // leaves, and the join makes `entered` ready to read.
    auto tryFromOtherThread = [&] {
        bool entered = false;
        std::thread other([&] {
            entered = section.TryEnter();
            if (entered)
                section.Leave();
        });
        other.join();
        return entered;
    };
    {
        platform::Lock outer(section);
        platform::Lock inner(section); // the owner may enter again
        EXPECT_TRUE(section.TryEnter());
        // Undoes only the TryEnter; the two locks still hold the section, so the other thread must
        // be refused.
        section.Leave();
        EXPECT_FALSE(tryFromOtherThread());
    }
    // Both locks are gone here, so the section is free only if each entry was matched by one
    // leave.
    EXPECT_TRUE(tryFromOtherThread());
}
