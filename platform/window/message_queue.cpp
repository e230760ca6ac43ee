/*
 * Gives each thread a queue of posted messages, sends from other threads, timers and a quit
 * request, and puts the thread to sleep on an eventfd while there is nothing to do. Other threads
 * add work under `lock_` and call WakeLocked; the owner runs ServiceSends, then Take, and calls
 * Wait when both come back empty. `armed_` joins the two sides: it is set under the same lock as
 * the check for work, so new work is either seen by that check or written to the fd. A queued send
 * ends in CompleteSend, whether it was handled, dropped with its window or abandoned by Close.
 */
#include "platform/window/message_queue.h"

#include "platform/window/pointer_messages.h"

#include "platform/base/clock.h"

#include <algorithm>
#include <vector>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

// Timers shorter than this would keep a loop busy without pause.
constexpr UINT kMinTimerPeriod = 10;

// Every live queue, so an advance of a manual clock can wake the loops that sleep.
struct QueueSet {
    // Taken before a queue's own `lock_`, since the clock callback calls Wake while holding it;
    // taking it with a queue's `lock_` held could deadlock. The destructor erases under it too, so
    // the callback does not meet a dead queue.
    std::mutex lock;
    std::set<MessageQueue*> queues;
};

QueueSet& AllQueues() {
    static QueueSet* set = [] {
        auto* made = new QueueSet; // never destroyed: threads may end after static teardown
        Clock::Subscribe([made] {
            std::lock_guard guard(made->lock);
            for (MessageQueue* queue : made->queues)
                queue->Wake();
        });
        return made;
    }();
    return *set;
}

// Closes the thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<MessageQueue> queue;
    // Other holders of the shared pointer, such as a PendingSend, can keep the queue object alive
    // past its thread, so it is closed here explicitly and not left to the destructor.
    ~QueueHolder() {
        if (queue)
            queue->Close();
    }
};

thread_local QueueHolder threadQueue;

} // namespace

bool ClockIsReal() {
    return dynamic_cast<const SystemClock*>(&Clock::Current()) != nullptr;
}

MessageQueue::MessageQueue() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    QueueSet& all = AllQueues();
    std::lock_guard guard(all.lock);
    all.queues.insert(this);
}

MessageQueue::~MessageQueue() {
    {
        QueueSet& all = AllQueues();
        std::lock_guard guard(all.lock);
        all.queues.erase(this);
    }
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

std::shared_ptr<MessageQueue> MessageQueue::ForThisThread() {
    if (!threadQueue.queue)
        threadQueue.queue = std::make_shared<MessageQueue>();
    return threadQueue.queue;
}

MessageQueue* MessageQueue::OfThisThread() {
    return threadQueue.queue.get();
}

void MessageQueue::ForgetAfterFork() {
    // The move leaves the thread's pointer empty, so ForThisThread makes a new queue. The heap
    // copy is never deleted, which keeps the destructor from running in the child.
    if (threadQueue.queue)
        new std::shared_ptr<MessageQueue>(std::move(threadQueue.queue)); // kept, never closed
}

// The caller holds `lock_`. Clearing `armed_` limits a sleep to one write: of three posts to a
// sleeping thread, the first writes and the other two skip the system call.
void MessageQueue::WakeLocked() {
    if (!armed_)
        return;
    armed_ = false;
    uint64_t one = 1;
    // The counter of an eventfd cannot fill up with our single writes per arming.
    [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
}

void MessageQueue::Wake() {
    std::lock_guard guard(lock_);
    WakeLocked();
}

bool MessageQueue::Post(const MSG& msg) {
    std::lock_guard guard(lock_);
    if (closed_)
        return false;
    posted_.push_back(msg);
    WakeLocked();
    return true;
}

bool MessageQueue::PostSend(const std::shared_ptr<PendingSend>& send) {
    std::lock_guard guard(lock_);
    if (closed_)
        return false;
    sends_.push_back(send);
    WakeLocked();
    return true;
}

void MessageQueue::PostQuit(int exitCode) {
    std::lock_guard guard(lock_);
    // Quit is a flag, not an entry in `posted_`: a second call before it is taken just replaces
    // the exit code.
    quitPending_ = true;
    quitCode_ = exitCode;
    WakeLocked();
}

bool MessageQueue::SetTimer(HWND hwnd, UINT id, UINT ms) {
    std::lock_guard guard(lock_);
    uint32_t now = TickCount();
    if (closed_)
        return false;
    UINT period = std::max(ms, kMinTimerPeriod);
    // A timer is known by window and id together. Setting it again replaces the entry, which
    // restarts its period and clears `firedInPump`.
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != timers_.end())
        *it = Timer{hwnd, id, period, now, 0};
    else
        timers_.push_back(Timer{hwnd, id, period, now, 0});
    WakeLocked(); // a sleeping loop computes its time-out again
    return true;
}

bool MessageQueue::KillTimer(HWND hwnd, UINT id) {
    std::lock_guard guard(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end())
        return false;
    timers_.erase(it);
    return true;
}

void MessageQueue::DropWindow(HWND hwnd) {
    // Collected under the lock but finished after it: CompleteSend locks the sender's queue, and
    // two threads dropping windows with sends from each other would deadlock if they still held
    // their own locks.
    std::deque<std::shared_ptr<PendingSend>> abandoned;
    std::vector<MSG> dropped;
    {
        std::lock_guard guard(lock_);
        std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
        std::erase_if(posted_, [&](const MSG& m) {
            if (m.hwnd != hwnd)
                return false;
            dropped.push_back(m);
            return true;
        });
        for (auto it = sends_.begin(); it != sends_.end();) {
            if ((*it)->msg.hwnd != hwnd) {
                ++it;
                continue;
            }
            abandoned.push_back(*it);
            it = sends_.erase(it);
        }
    }
    for (auto& send : abandoned)
        CompleteSend(*send, 0);
    // Records passed by pointer go with their messages, freed by their owners' deleters.
    for (const MSG& msg : dropped)
        DeleteDroppedRecord(msg.message, msg.lParam);
}

bool MessageQueue::IsClosed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void MessageQueue::Close() {
    std::deque<std::shared_ptr<PendingSend>> abandoned;
    {
        std::lock_guard guard(lock_);
        // Set in the same locked step that takes the sends away, so no later PostSend can leave a
        // sender waiting on a queue that nobody services.
        closed_ = true;
        abandoned.swap(sends_);
        posted_.clear();
        timers_.clear();
    }
    for (auto& send : abandoned)
        CompleteSend(*send, 0);
}

int MessageQueue::ServiceSends() {
    int handled = 0;
    for (;;) {
        // The lock is released before the handler runs, because the handler may post, set timers
        // or send through this queue and the mutex is not recursive.
        std::shared_ptr<PendingSend> send;
        {
            std::lock_guard guard(lock_);
            if (sends_.empty())
                return handled;
            send = std::move(sends_.front());
            sends_.pop_front();
        }
        CompleteSend(*send, DispatchMessage(send->msg));
        ++handled;
    }
}

// Picks the timer that is overdue by the most, so one with a short period cannot crowd out the
// others. At now = 1000, a timer started at 900 with period 50 is 50 late and beats one started at
// 980 with period 10, which is 10 late. On a tie the earlier entry wins.
MessageQueue::Timer* MessageQueue::DueTimerLocked(uint32_t now, uint64_t pumpStamp) {
    Timer* best = nullptr;
    uint32_t bestLate = 0;
    for (Timer& timer : timers_) {
        uint32_t elapsed = now - timer.start; // modulo 2^32, so the wrap does no harm
        if (elapsed < timer.period || (pumpStamp != 0 && timer.firedInPump == pumpStamp))
            continue;
        uint32_t late = elapsed - timer.period;
        if (!best || late > bestLate) {
            best = &timer;
            bestLate = late;
        }
    }
    return best;
}

bool MessageQueue::Take(MSG& msg, uint64_t pumpStamp, bool allowQuit) {
    std::lock_guard guard(lock_);
    // This order means that quit waits until the posted messages are gone, and timers fire only
    // when neither is left to take.
    if (!posted_.empty()) {
        msg = posted_.front();
        posted_.pop_front();
        return true;
    }
    if (quitPending_ && allowQuit) {
        quitPending_ = false;
        msg = MSG{0, WM_QUIT, static_cast<WPARAM>(quitCode_), 0};
        return true;
    }
    if (timers_.empty())
        return false;
    // Read under the lock, so that no timer can start after `now`: the difference
    // now - start must never wrap backwards into a huge elapsed time.
    uint32_t now = TickCount();
    Timer* timer = DueTimerLocked(now, pumpStamp);
    if (!timer)
        return false;
    // The period starts again now: a loop that fell behind gets one WM_TIMER, not a burst.
    timer->start = now;
    // Within one PumpQueue call the stamp keeps a timer whose handler runs longer than its period
    // from coming due again and again, which would hold the pump for ever.
    timer->firedInPump = pumpStamp;
    msg = MSG{timer->hwnd, WM_TIMER, timer->id, 0};
    return true;
}

bool MessageQueue::HasWorkLocked() const {
    if (!posted_.empty() || !sends_.empty() || quitPending_)
        return true;
    if (timers_.empty())
        return false;
    uint32_t now = TickCount();
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return now - t.start >= t.period; });
}

bool MessageQueue::HasWork() const {
    std::lock_guard guard(lock_);
    return HasWorkLocked();
}

int MessageQueue::NextTimerDelay() const {
    std::lock_guard guard(lock_);
    uint32_t now = TickCount();
    int next = -1;
    for (const Timer& timer : timers_) {
        uint32_t elapsed = now - timer.start;
        // Overdue is tested first because the unsigned subtraction would wrap. With period 100, 30
        // ms elapsed leaves 70, and 130 ms elapsed gives 0.
        int left = elapsed >= timer.period ? 0 : static_cast<int>(timer.period - elapsed);
        if (next < 0 || left < next)
            next = left;
    }
    return next;
}

bool MessageQueue::TakeQuit(int& exitCode) {
    std::lock_guard guard(lock_);
    if (!quitPending_)
        return false;
    quitPending_ = false;
    exitCode = quitCode_;
    return true;
}

size_t MessageQueue::PostedCount() const {
    std::lock_guard guard(lock_);
    return posted_.size();
}

void MessageQueue::Wait(const std::function<bool()>& ready, int realMs) {
    {
        std::lock_guard guard(lock_);
        // Checking and arming under one lock closes the gap in which work could arrive after the
        // check, find the queue not armed and leave the thread asleep.
        if (ready())
            return;
        armed_ = true;
    }
    pollfd waiting{wakeFd_, POLLIN, 0};
    // May return early, for instance on a signal, so callers loop and test their condition again.
    poll(&waiting, 1, realMs);
    bool attached = false;
    {
        std::lock_guard guard(lock_);
        armed_ = false;
        attached = attached_;
    }
    ClearWake(); // no write can come in now that the queue is not armed
    if (attached)
        Arm();
}

void MessageQueue::Arm() {
    std::lock_guard guard(lock_);
    armed_ = true;
    // Work that came in while the queue was not armed wrote nothing to the fd, so it has to be
    // looked for here.
    if (HasWorkLocked())
        WakeLocked();
}

void MessageQueue::ClearWake() {
    uint64_t count = 0;
    // Reading resets the counter to zero. After a time-out there is nothing to read, and
    // EFD_NONBLOCK makes the call fail at once and not hang.
    [[maybe_unused]] ssize_t ignored = read(wakeFd_, &count, sizeof count);
}

void MessageQueue::SetAttached(bool attached) {
    std::lock_guard guard(lock_);
    attached_ = attached;
}

void CompleteSend(PendingSend& send, LRESULT result) {
    // Must come before the release store: the sender reads `result` as soon as it sees `done`.
    send.result = result;
    send.done.store(true, std::memory_order_release);
    if (send.sender)
        send.sender->Wake();
}

int PumpQueue(MessageQueue& queue, int limit) {
    static std::atomic<uint64_t> pumps{0};
    // Stamps start at 1, since 0 tells Take to ignore which pump a timer last fired in.
    uint64_t stamp = ++pumps;
    int handled = 0;
    MSG msg;
    while (handled < limit) {
        handled += queue.ServiceSends();
        if (!queue.Take(msg, stamp, false))
            break;
        // A WM_QUIT that was posted like an ordinary message becomes the quit flag. Take is called
        // here with `allowQuit` false, so it does not come back in this loop, and it is not
        // counted as handled.
        if (msg.message == WM_QUIT && msg.hwnd == 0) {
            queue.PostQuit(static_cast<int>(msg.wParam)); // stays for the loop to see
            continue;
        }
        DispatchMessage(msg);
        ++handled;
    }
    return handled;
}

} // namespace platform
