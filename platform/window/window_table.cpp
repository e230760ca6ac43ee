#include "platform/window/window_table.h"

#include "platform/window/message_queue.h"

#include <mutex>

namespace platform {

WindowTable& WindowTable::Instance() {
    static WindowTable* table = new WindowTable; // outlives threads ending at exit
    return *table;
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
    auto record = std::move(it->second);
    records_.erase(it);
    return record;
}

std::shared_ptr<WindowRecord> WindowTable::Find(HWND hwnd) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    return it == records_.end() ? nullptr : it->second;
}

Window* WindowTable::WindowOf(HWND hwnd) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    return it == records_.end() ? nullptr : it->second->window;
}

bool WindowTable::Post(const MSG& msg) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(msg.hwnd);
    return it != records_.end() && it->second->queue->Post(msg);
}

bool WindowTable::ChildText(HWND hwnd, std::string& title) const {
    std::shared_lock guard(lock_);
    auto it = records_.find(hwnd);
    if (it == records_.end())
        return false;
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
