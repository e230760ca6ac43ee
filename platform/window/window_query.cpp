// Questions about windows, answered for this process's windows and for the top-level
// windows of every process of the home.
#include "platform/window/window.h"

#include "platform/base/error.h"
#include "platform/window/window_directory.h"
#include "platform/window/window_table.h"

#include <unistd.h>

namespace platform {
namespace {

// A child window of this process; null for a top-level or foreign window.
std::shared_ptr<WindowRecord> LocalChild(HWND hwnd) {
    std::shared_ptr<WindowRecord> record = WindowTable::Instance().Find(hwnd);
    // Null sends the caller on to the published file, which also holds the current title and flag
    // of our own top-level windows.
    return record && !record->IsTopLevel() ? record : nullptr;
}

// Sets the last error for queries whose plain result, such as 0 or an empty title, could not tell
// a bad handle from a real answer.
bool Published(HWND hwnd, PublishedWindow& window) {
    if (WindowDirectory::Read(hwnd, window))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

} // namespace

bool IsWindow(HWND hwnd) {
    if (hwnd == 0)
        return false;
    // Our own table comes first: it spares a file read, and child windows are found nowhere else.
    if (WindowTable::Instance().Find(hwnd))
        return true;
    PublishedWindow window;
    return WindowDirectory::Read(hwnd, window);
}

bool IsWindowVisible(HWND hwnd) {
    bool visible = false;
    // The table looks the handle up again under its lock, so a child destroyed since the check
    // above simply counts as not visible.
    if (LocalChild(hwnd))
        return WindowTable::Instance().ChildVisible(hwnd, visible) && visible;
    PublishedWindow window;
    return Published(hwnd, window) && window.visible;
}

bool ShowWindow(HWND hwnd, bool visible) {
    if (LocalChild(hwnd))
        return WindowTable::Instance().SetChildVisible(hwnd, visible);
    // Our own top-level windows take this way too; changing the flag in their record would reach
    // no reader.
    if (WindowDirectory::Update(hwnd, [&](PublishedWindow& window) { window.visible = visible; }))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool SetWindowText(HWND hwnd, const std::string& title) {
    if (LocalChild(hwnd))
        return WindowTable::Instance().SetChildText(hwnd, title);
    if (WindowDirectory::Update(hwnd, [&](PublishedWindow& window) { window.title = title; }))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

std::string GetWindowText(HWND hwnd) {
    std::string title;
    if (LocalChild(hwnd)) {
        // The result needs no check: if the child has just gone, title is still empty.
        WindowTable::Instance().ChildText(hwnd, title);
        return title;
    }
    PublishedWindow window;
    return Published(hwnd, window) ? window.title : std::string();
}

HWND GetParent(HWND hwnd) {
    if (auto record = WindowTable::Instance().Find(hwnd))
        return record->parent;
    PublishedWindow window;
    return Published(hwnd, window) ? window.parent : 0;
}

int GetWindowProcessId(HWND hwnd) {
    // Covers our child windows as well. A child of another process is not published, so it ends
    // below with 0 and the error set.
    if (WindowTable::Instance().Find(hwnd))
        return getpid();
    PublishedWindow window;
    return Published(hwnd, window) ? window.pid : 0;
}

std::vector<WindowInfo> EnumWindows() {
    std::vector<WindowInfo> windows;
    for (auto& [hwnd, published] : WindowDirectory::List())
        windows.push_back(WindowInfo{hwnd, published.title, published.visible, published.pid});
    return windows;
}

HWND FindWindow(const std::string& title) {
    // The list ascends by handle, so of windows 5 and 9 with the same title, 5 is returned. Child
    // windows are not in it.
    for (const WindowInfo& window : EnumWindows()) {
        if (window.title == title)
            return window.hwnd;
    }
    return 0;
}

} // namespace platform
