/*
 * Maps the handles of this process's windows to shared records, so that threads can look up a
 * window or post to it. Lookups and posts share lock_, while adding, removing and changing a
 * child's title or flag hold it alone. The table is built on first use and replaced by an empty
 * one in a forked child.
 */
#include "platform/window/window_table.h"

#include "platform/window/message_queue.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

namespace platform {

namespace {

// Tables are never destroyed: threads that end at exit may still look windows up.
std::atomic<WindowTable*> table{nullptr};

// A forked child owns none of its parent's windows, and the locks it inherited may be
// held by threads that did not come along: it starts with an empty table and queue.
void ForgetParentsWindows() {
    // The inherited table is left untouched, since emptying it would need its lock.
    table.store(new WindowTable);
    MessageQueue::ForgetAfterFork();
}

} // namespace

WindowTable& WindowTable::Instance() {
    // The static runs this once even when threads race here, so the fork handler is registered a
    // single time.
    static WindowTable* first = [] {
        auto* made = new WindowTable;
        table.store(made);
        pthread_atfork(nullptr, nullptr, ForgetParentsWindows);
        return made;
    }();
    (void)first;
    // Read from the atomic, not from first, which in a forked child still points to the parent's
    // table.
    return *table.load(std::memory_order_acquire);
}

void WindowTable::Add(const std::shared_ptr<WindowRecord>& record) {
    std::unique_lock guard(lock_);
    records_[record->hwnd] = record;
}

std::shared_ptr<WindowRecord> WindowTable::Remove(HWND hwnd) {
    std::unique_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return nullptr;
    // Handed to the caller because Destroy still needs the queue and the parent after the entry is
    // gone.
    auto record = std::move(it->second);
    records_.erase(it);
    return record;
}

std::shared_ptr<WindowRecord> WindowTable::Find(HWND hwnd) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    // The shared pointer keeps the record alive after a Remove, but not the Window object it
    // points to.
    return it == records_.end() ? nullptr : it->second;
}

Window* WindowTable::WindowOf(HWND hwnd) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    // The lock ends with the return, so the pointer is good only while the window exists: use it
    // on the window's own thread, where Destroy runs.
    return it == records_.end() ? nullptr : it->second->window;
}

bool WindowTable::Post(const MSG& msg) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(msg.hwnd);
    // Posting under the shared lock makes Remove wait, so no message slips into the queue after
    // the window has left the table.
    return it != records_.end() && it->second->queue->Post(msg);
}

bool WindowTable::ChildText(HWND hwnd, std::string& title) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return false;
    // Copied under the lock, as SetChildText may replace the string right after.
    title = it->second->title;
    return true;
}

bool WindowTable::SetChildText(HWND hwnd, const std::string& title) {
    std::unique_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return false;
    it->second->title = title;
    return true;
}

bool WindowTable::ChildVisible(HWND hwnd, bool& visible) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return false;
    visible = it->second->visible;
    return true;
}

bool WindowTable::SetChildVisible(HWND hwnd, bool visible) {
    std::unique_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return false;
    it->second->visible = visible;
    return true;
}

} // namespace platform
