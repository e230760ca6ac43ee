#pragma once

#include "platform/window/window.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace platform {

class MessageQueue;

/// What this process knows of one of its own windows.
struct WindowRecord {
    HWND hwnd = 0;
    Window* window = nullptr;
    std::shared_ptr<MessageQueue> queue; // of the thread that created the window
    HWND parent = 0;
    // A top-level window's title and visible flag live in its published file, which other
    // processes may change; these two fields serve child windows only.
    std::string title;
    bool visible = false;

    bool IsTopLevel() const { return parent == 0; }
};

/// The windows of this process by handle. Readers (post, dispatch) share the lock.
class WindowTable {
  public:
    static WindowTable& Instance();

    void Add(const std::shared_ptr<WindowRecord>& record);
    std::shared_ptr<WindowRecord> Remove(HWND hwnd);
    std::shared_ptr<WindowRecord> Find(HWND hwnd) const;
    /// The object behind a handle, for dispatching; null when it is not ours.
    Window* WindowOf(HWND hwnd) const;
    /// Queues a message to the window's thread. False when the window is not ours or its
    /// thread has ended.
    bool Post(const MSG& msg) const;
    /// Reads or changes a child window's title and visible flag under the table's lock.
    bool ChildText(HWND hwnd, std::string& title) const;
    bool SetChildText(HWND hwnd, const std::string& title);
    bool ChildVisible(HWND hwnd, bool& visible) const;
    bool SetChildVisible(HWND hwnd, bool visible);

  private:
    mutable std::shared_mutex lock_;
    std::unordered_map<HWND, std::shared_ptr<WindowRecord>> records_;
};

} // namespace platform
