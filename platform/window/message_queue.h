#pragma once

#include "platform/window/window.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class MessageQueue;

/// A message sent from one thread to a window of another, waiting to be handled there.
struct PendingSend {
    MSG msg;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::shared_ptr<MessageQueue> sender; // woken when done
};

/// The message queue of one thread: posted messages, messages sent by other threads, the
/// timers of the thread's windows and an eventfd that wakes a sleeping loop.
///
/// The fd is written only while the owning thread is (or may be) asleep on it, that is
/// while the queue is "armed"; a thread that is busy pumping takes new messages without
/// any system call.
class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
  public:
    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// The calling thread's queue, made on first use and closed when the thread ends.
    static std::shared_ptr<MessageQueue> ForThisThread();
    /// The calling thread's queue, or null when it has none yet.
    static MessageQueue* OfThisThread();
    /// In a forked child: the thread's queue is its parent's (same wake fd), so it is left
    /// untouched and a new one made on next use.
    static void ForgetAfterFork();

    // Any thread.
    bool Post(const MSG& msg);
    bool PostSend(const std::shared_ptr<PendingSend>& send);
    void PostQuit(int exitCode);
    bool SetTimer(HWND hwnd, UINT id, UINT ms);
    bool KillTimer(HWND hwnd, UINT id);
    /// Forgets everything queued for a window: timers, posted messages, waiting sends
    /// (which complete with 0).
    void DropWindow(HWND hwnd);
    /// Wakes the owning thread when it sleeps on the queue.
    void Wake();
    bool IsClosed() const;

    // The owning thread.
    /// Handles the messages other threads sent; returns how many.
    int ServiceSends();
    /// Takes the next posted message, else WM_QUIT (when `allowQuit`), else a due timer that
    /// has not fired under this `pumpStamp` yet (0: any due timer).
    bool Take(MSG& msg, uint64_t pumpStamp, bool allowQuit);
    /// Sleeps until `ready` (checked under the queue's lock) holds, the queue is woken, or
    /// `realMs` passed (-1: no limit).
    void Wait(const std::function<bool()>& ready, int realMs);
    /// Posted or sent messages, a quit request or a due timer are waiting.
    bool HasWorkLocked() const;
    bool HasWork() const;
    /// Sent messages wait to be handled.
    bool HasSendsLocked() const { return !sends_.empty(); }
    /// Milliseconds of the platform clock until the next timer is due; -1 without timers.
    int NextTimerDelay() const;
    bool TakeQuit(int& exitCode);
    size_t PostedCount() const;

    // An outside event loop (Qt) that watches WakeFd.
    int WakeFd() const { return wakeFd_; }
    /// Asks to be woken through the fd from now on; wakes at once when work is waiting.
    void Arm();
    /// Empties the fd after it became readable.
    void ClearWake();
    /// While attached, every internal wait ends by arming the queue again, so the outside
    /// loop keeps hearing of new messages.
    void SetAttached(bool attached);

    /// Completes every waiting send with 0 and refuses new messages (thread end).
    void Close();

  private:
    struct Timer {
        HWND hwnd;
        UINT id;
        UINT period;
        uint32_t start;
        uint64_t firedInPump;
    };

    void WakeLocked();
    Timer* DueTimerLocked(uint32_t now, uint64_t pumpStamp);

    mutable std::mutex lock_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<PendingSend>> sends_;
    std::vector<Timer> timers_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    bool armed_ = false;
    bool attached_ = false;
    bool closed_ = false;
    int wakeFd_ = -1;
};

/// Handles a sent message on this thread and wakes its sender.
void CompleteSend(PendingSend& send, LRESULT result);

/// True when the clock in force is the real one, so that timer delays are real time too.
bool ClockIsReal();

/// Dispatches up to `limit` messages of the calling thread's queue (sent ones, posted
/// ones, each due timer at most once); WM_QUIT stays pending. Returns how many.
int PumpQueue(MessageQueue& queue, int limit);

} // namespace platform
