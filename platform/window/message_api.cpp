// Posting, sending and timers.
#include "platform/window/window.h"

#include "platform/base/error.h"
#include "platform/window/message_queue.h"
#include "platform/window/pointer_messages.h"
#include "platform/window/remote_messenger.h"
#include "platform/window/window_directory.h"
#include "platform/window/window_table.h"

#include <unistd.h>

namespace platform {
namespace {

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool PostToOtherProcess(const MSG& msg) {
    PublishedWindow published;
    // Both callers come here after the window table had no record of the handle, so an entry
    // published under our own process id names a window that is not held here and cannot be
    // reached.
    if (!WindowDirectory::Read(msg.hwnd, published) || published.pid == getpid())
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // The lParam of such a message points into this address space; Receive turns these messages
    // down at the far end as well.
    if (IsPointerMessage(msg.message))
        return Fail(ERROR_INVALID_PARAMETER);
    return RemoteMessenger::Post(published.pid, msg);
}

// Waits on this thread until another thread of the process has handled `send`. Messages
// sent to this thread meanwhile are handled, so two threads sending to each other do not
// wait for ever.
LRESULT SendAndWait(MessageQueue& target, const MSG& msg) {
    // Shared with the target's queue: once `done` is set this thread may return while CompleteSend
    // still reads `sender`, and the other thread's reference keeps the object alive until then.
    auto send = std::make_shared<PendingSend>();
    send->msg = msg;
    send->sender = MessageQueue::ForThisThread();
    MessageQueue& self = *send->sender;
    if (!target.PostSend(send)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The acquire pairs with the release store in CompleteSend, so `result` is complete once
    // `done` reads true.
    while (!send->done.load(std::memory_order_acquire)) {
        if (self.ServiceSends() > 0)
            continue;
        // CompleteSend stores `done` before its Wake takes this queue's lock, so either the check
        // here sees it or Wake finds the queue armed and writes the fd.
        self.Wait([&] { return send->done.load() || self.HasSendsLocked(); }, -1);
    }
    return send->result;
}

} // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0)
        return PostThreadMessage(message, wParam, lParam);
    MSG msg{hwnd, message, wParam, lParam};
    if (WindowTable::Instance().Post(msg))
        return true;
    if (WindowTable::Instance().Find(hwnd)) // ours, but its thread has ended
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    return PostToOtherProcess(msg);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{hwnd, message, wParam, lParam};
    std::shared_ptr<WindowRecord> record = WindowTable::Instance().Find(hwnd);
    if (!record) {
        // Nobody waits for a window of another process: the message is posted there and the caller
        // gets 0 whatever its handler returns.
        if (hwnd != 0)
            PostToOtherProcess(msg);
        else
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A window of the calling thread is called directly, ahead of anything posted or sent to its
    // queue.
    if (record->queue.get() == MessageQueue::OfThisThread())
        return record->window->WindowProc(message, wParam, lParam);
    return SendAndWait(*record->queue, msg);
}

void PostQuitMessage(int exitCode) {
    MessageQueue::ForThisThread()->PostQuit(exitCode);
}

bool PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return MessageQueue::ForThisThread()->Post(MSG{0, message, wParam, lParam});
}

bool SetTimer(HWND hwnd, UINT id, UINT ms) {
    std::shared_ptr<WindowRecord> record = WindowTable::Instance().Find(hwnd);
    if (!record || !record->queue->SetTimer(hwnd, id, ms))
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    return true;
}

bool KillTimer(HWND hwnd, UINT id) {
    std::shared_ptr<WindowRecord> record = WindowTable::Instance().Find(hwnd);
    if (!record)
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // The window exists but has no timer with this id, hence a different error from the one for an
    // unknown window.
    if (!record->queue->KillTimer(hwnd, id))
        return Fail(ERROR_INVALID_PARAMETER);
    return true;
}

} // namespace platform
