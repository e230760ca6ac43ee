// Messages posted and dispatched per second: on the window's own thread, and from another
// thread to a loop that sleeps whenever its queue runs dry.
#include "platform/window/window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace platform;

namespace {

constexpr UINT WM_BENCH = WM_USER + 1;

class CountingWindow : public Window {
  public:
    // Destroyed here rather than left to the base destructor: while this body runs, a virtual call
    // still reaches the WindowProc below.
    ~CountingWindow() override { Destroy(); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        // Relaxed is enough, since the count publishes no other data to the producer threads that
        // read it.
        if (message == WM_BENCH)
            handled.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    std::atomic<uint64_t> handled{0};
};

void PostThenDispatchOne(benchmark::State& state) {
    CountingWindow window;
    window.Create("bench");
    MSG msg;
    for (auto _ : state) {
        PostMessage(window.Handle(), WM_BENCH, 0, 0);
        PeekMessage(msg);
        DispatchMessage(msg);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostThenDispatchOne);

// Times a burst of posts against one drain, so the item count is iterations times batch: 20
// iterations of 1000 posts report 20 000 items.
void PostBatchThenPump(benchmark::State& state) {
    CountingWindow window;
    window.Create("bench");
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            PostMessage(window.Handle(), WM_BENCH, i, 0);
        PumpMessages();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(PostBatchThenPump)->Arg(1000);

void PostFromAnotherThread(benchmark::State& state) {
    CountingWindow window;
    window.Create("bench");
    HWND hwnd = window.Handle();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> posted{0};
    constexpr uint64_t kInFlight = 4096; // keeps the queue from growing without bound
    std::thread producer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            // posted is written and read on this thread alone, so it already counts each post made
            // and the unsigned difference cannot fall below zero. With 5000 posted, 904 handled
            // leaves 4096 and the thread yields; one more handled leaves 4095 and it posts again.
            if (posted.load(std::memory_order_relaxed) -
                    window.handled.load(std::memory_order_relaxed) >=
                kInFlight) {
                std::this_thread::yield();
                continue;
            }
            PostMessage(hwnd, WM_BENCH, 0, 0);
            posted.fetch_add(1, std::memory_order_relaxed);
        }
    });
    MSG msg;
    for (auto _ : state) {
        GetMessage(msg);
        DispatchMessage(msg);
    }
    stop = true;
    // The producer must be gone before the pump, or it could refill the queue. The pump then
    // clears what is still waiting, which the item count leaves out.
    producer.join();
    PumpMessages();
    state.SetItemsProcessed(state.iterations());
}
// Measured in wall time, because this thread's CPU time would leave out the waits in GetMessage.
BENCHMARK(PostFromAnotherThread)->UseRealTime();

// One message at a time: the loop is asleep for every post, so each one pays a wake.
void PingPongAcrossThreads(benchmark::State& state) {
    CountingWindow window;
    window.Create("bench");
    HWND hwnd = window.Handle();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> posted{0};
    std::thread producer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            // Lets at most one message be outstanding: with 7 posted and 6 handled the producer
            // yields, at 7 and 7 it posts the eighth.
            if (posted.load() != window.handled.load()) {
                std::this_thread::yield();
                continue;
            }
            posted.fetch_add(1);
            PostMessage(hwnd, WM_BENCH, 0, 0);
        }
    });
    MSG msg;
    for (auto _ : state) {
        GetMessage(msg);
        DispatchMessage(msg);
    }
    stop = true;
    producer.join();
    PumpMessages();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PingPongAcrossThreads)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
