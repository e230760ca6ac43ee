// The message loop of the calling thread.
#include "platform/window/window.h"

#include "platform/base/clock.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_table.h"

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// How long a loop may sleep: until the next timer on a real clock; without limit on a
// manual clock, whose advances wake the loop themselves.
int SleepLimit(const MessageQueue& queue) {
    int delay = queue.NextTimerDelay();
    return ClockIsReal() ? delay : -1;
}

} // namespace

bool GetMessage(MSG& msg) {
    std::shared_ptr<MessageQueue> queue = MessageQueue::ForThisThread();
    for (;;) {
        queue->ServiceSends();
        if (queue->Take(msg, 0, true))
            return msg.message != WM_QUIT;
        queue->Wait([&] { return queue->HasWorkLocked(); }, SleepLimit(*queue));
    }
}

bool PeekMessage(MSG& msg) {
    std::shared_ptr<MessageQueue> queue = MessageQueue::ForThisThread();
    queue->ServiceSends();
    return queue->Take(msg, 0, true);
}

LRESULT DispatchMessage(const MSG& msg) {
    if (msg.hwnd == 0)
        return 0;
    Window* window = WindowTable::Instance().WindowOf(msg.hwnd);
    return window ? window->WindowProc(msg.message, msg.wParam, msg.lParam) : 0;
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessage(msg))
        DispatchMessage(msg);
    return static_cast<int>(msg.wParam);
}

int PumpMessages() {
    return PumpQueue(*MessageQueue::ForThisThread(), INT_MAX);
}

bool PumpUntil(const std::function<bool()>& done, DWORD realMs) {
    std::shared_ptr<MessageQueue> queue = MessageQueue::ForThisThread();
    SystemClock realTime; // the limit is real time even under a manual clock
    uint32_t start = realTime.TickCount();
    for (;;) {
        PumpQueue(*queue, INT_MAX);
        if (done())
            return true;
        uint32_t elapsed = realTime.TickCount() - start;
        if (elapsed >= realMs)
            return false;
        // Short naps, so that a condition changed without a message is seen soon too.
        int nap = static_cast<int>(std::min<uint32_t>(realMs - elapsed, 20));
        int timer = SleepLimit(*queue);
        queue->Wait([&] { return queue->HasWorkLocked(); }, timer < 0 ? nap : std::min(nap, timer));
    }
}

} // namespace platform
