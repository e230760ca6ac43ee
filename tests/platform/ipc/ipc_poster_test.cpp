/*
 * Checks that posting one-way frames does not make the caller wait for a slow receiver, keeps the
 * frames in order and reports receivers that are gone. Receivers run in the test's own process,
 * and an IpcPoster reaches them by endpoint name. A frame goes from Post into the queue of its
 * receiver, through the socket to the handler, and into the list that WaitFor returns. Frames
 * carry their number, so a lost, repeated or misplaced one shows up when the list is compared.
 */
#include "platform/ipc/ipc_poster.h"

#include "platform/base/error.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::IpcPoster;
using platform::IpcServer;

namespace {

// Only a hang should use this up; the waits given it end as soon as their condition holds.
constexpr auto kGenerous = std::chrono::seconds(30);

// A one-way receiver that records what it gets and can be held still, as a stopped
// process would be: while held, its server thread takes nothing more from its socket.
class Receiver {
  public:
    explicit Receiver(const std::string& endpoint) {
        // Started in the body, not in the initializer list, because the handler uses the lock, the
        // condition and the list, which are declared after `server_` and must exist before the
        // first frame comes.
        started_ = server_.Start(endpoint, [this](const std::string& frame) {
            std::unique_lock guard(lock_);
            // The wait gives up the lock while held, so Release and WaitFor can still get in.
            changed_.wait(guard, [this] { return !held_; });
            frames_.push_back(frame);
            // The handler and WaitFor wait on the same condition variable for different things, so
            // everyone is woken and looks again.
            changed_.notify_all();
            return std::string();
        });
    }
    ~Receiver() {
        // A held handler waits without a time limit, so it is let go before the server is stopped.
        // The stop is explicit because the members the handler uses are destroyed before
        // `server_`.
        Release();
        server_.Stop();
    }

    bool Started() const { return started_; }
    void Hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void Release() {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    // The destructor stops the server again after this, so a second Stop must do no harm.
    void Stop() { server_.Stop(); }
    /// Waits until `count` frames have come; what came.
    std::vector<std::string> WaitFor(size_t count) {
        std::unique_lock guard(lock_);
        // When time runs out the frames that did come are returned, and there may also be more
        // than `count`; callers have to check the size.
        changed_.wait_for(guard, kGenerous, [&] { return frames_.size() >= count; });
        return frames_;
    }

  private:
    IpcServer server_;
    bool started_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<std::string> frames_;
};

// The dots make a frame 97 to 102 bytes long for numbers below a million, so a queue of 64 KiB is
// full after some hundreds of frames.
std::string Numbered(size_t n) {
    return "frame " + std::to_string(n) + std::string(90, '.');
}

bool NumberedInOrder(const std::vector<std::string>& frames, size_t count) {
    // The exact size is asked for, so a frame too many fails like a missing one.
    if (frames.size() != count)
        return false;
    for (size_t n = 0; n < count; ++n) {
        if (frames[n] != Numbered(n))
            return false;
    }
    return true;
}

} // namespace

TEST(IpcPoster, AHeldReceiverFillsOnlyItsOwnQueueAndGetsItInOrderLater) {
    Receiver held("held"), other("other");
    ASSERT_TRUE(held.Started() && other.Started());
    constexpr size_t kBound = 64 * 1024;
    IpcPoster poster(kBound);

    ASSERT_TRUE(poster.Post("held", Numbered(0)));
    ASSERT_EQ(held.WaitFor(1).size(), 1u);
    held.Hold();
    // Runs watched: a post that blocks fails the test instead of hanging it.
    auto filling = std::async(std::launch::async, [&] {
        // Frame 0 is already through. A refused post does not raise `n`, so it ends as the number
        // of frames accepted, frame 0 included: if 0 to 700 went in, `n` is 701. The cap ends the
        // loop should no post be refused.
        size_t n = 1;
        while (n < 1000000 && poster.Post("held", Numbered(n)))
            ++n;
        return std::make_pair(n, platform::GetLastError());
    });
    ASSERT_EQ(filling.wait_for(kGenerous), std::future_status::ready) << "a post blocked";
    auto [posted, error] = filling.get();
    EXPECT_EQ(error, platform::ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_NE(platform::ErrorText(error).find("queue is full"), std::string::npos);
    // The refusal is the sign that the queue reached its bound. What stays queued after it
    // depends on how much the socket still took meanwhile: on a busy machine the writer can
    // move the whole queue into the socket after the refusal, so only the upper bound holds.
    EXPECT_LT(poster.QueuedBytes("held"), kBound + 200) << "one frame past the bound at most";

    auto toOther = std::async(std::launch::async, [&] {
        bool all = true;
        // These 500 frames come to 49390 bytes, below the bound even if none has left the queue
        // yet, so a refusal would mean that the full queue of "held" counts against "other". Post
        // stands before `&& all` so that every frame is posted even after one has failed.
        for (size_t n = 0; n < 500; ++n)
            all = poster.Post("other", Numbered(n)) && all;
        return all;
    });
    ASSERT_EQ(toOther.wait_for(kGenerous), std::future_status::ready) << "a post blocked";
    EXPECT_TRUE(toOther.get());
    EXPECT_TRUE(NumberedInOrder(other.WaitFor(500), 500));

    held.Release();
    EXPECT_TRUE(NumberedInOrder(held.WaitFor(posted), posted));
    // `posted` is the number that was refused. It is used again here, and the list would hold it
    // twice if the refused frame had been queued after all.
    EXPECT_TRUE(poster.Post("held", Numbered(posted))) << "room again once it reads";
    EXPECT_TRUE(NumberedInOrder(held.WaitFor(posted + 1), posted + 1));
}

TEST(IpcPoster, FramesOfManyThreadsToOneReceiverKeepEachThreadsOrder) {
    Receiver receiver("busy");
    ASSERT_TRUE(receiver.Started());
    // Room for everything: 12000 frames of at most 6 bytes ("3:2999") are 72000 bytes, so no post
    // should be refused even if the receiver lags.
    IpcPoster poster(1 << 20);
    constexpr size_t kThreads = 4, kEach = 3000;
    std::vector<std::thread> threads;
    std::atomic<size_t> failed{0};
    for (size_t t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (size_t n = 0; n < kEach; ++n)
                failed += poster.Post("busy", std::to_string(t) + ":" + std::to_string(n)) ? 0 : 1;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failed.load(), 0u);
    std::vector<std::string> frames = receiver.WaitFor(kThreads * kEach);
    ASSERT_EQ(frames.size(), kThreads * kEach);
    // The number expected next from each thread. Frames of different threads may mix freely; only
    // the order within one thread is checked.
    std::vector<size_t> next(kThreads, 0);
    for (const std::string& frame : frames) {
        size_t colon = frame.find(':');
        size_t t = std::stoul(frame.substr(0, colon));
        ASSERT_EQ(std::stoul(frame.substr(colon + 1)), next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST(IpcPoster, ReportsReceiversThatAreGoneAndReachesOneThatCameBack) {
    IpcPoster poster(4096);
    EXPECT_FALSE(poster.Post("nobody-here", "x"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PIPE_NOT_CONNECTED);
    EXPECT_NE(platform::ErrorText(platform::ERROR_PIPE_NOT_CONNECTED).find("No process"),
              std::string::npos);
    EXPECT_FALSE(poster.Post("../escape", "x"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_NAME);
    // Nobody serves this endpoint, and the frame is also far over the poster's 4096 bytes, yet the
    // error must name the frame's size as the problem.
    EXPECT_FALSE(poster.Post("nobody-here", std::string(platform::kIpcMaxFrame + 1, 'x')));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);

    {
        Receiver first("comes-back");
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(poster.Post("comes-back", "one"));
        ASSERT_EQ(first.WaitFor(1).size(), 1u);
        // The poster has already reached this receiver, so the next post has to notice that the
        // connection is gone instead of accepting the frame.
        first.Stop();
        EXPECT_FALSE(poster.Post("comes-back", "lost"));
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_PIPE_NOT_CONNECTED);
    }
    Receiver second("comes-back");
    ASSERT_TRUE(second.Started());
    EXPECT_TRUE(poster.Post("comes-back", "two"));
    // Exactly one frame: the post refused while nobody listened must not turn up late.
    EXPECT_EQ(second.WaitFor(1), std::vector<std::string>{"two"});
}
