#include "platform/window/window.h"

#include "platform/base/error.h"
#include "platform/window/handle_allocator.h"
#include "platform/window/message_queue.h"
#include "platform/window/process_identity.h"
#include "platform/window/remote_messenger.h"
#include "platform/window/window_directory.h"
#include "platform/window/window_table.h"

#include <unistd.h>

namespace platform {

Window::Window() = default;

Window::~Window() {
    Destroy();
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

namespace {

bool Publish(HWND hwnd, const std::string& title, bool visible) {
    if (!RemoteMessenger::EnsureListening())
        return false;
    PublishedWindow published;
    published.pid = getpid();
    published.startTime = ProcessIdentity::OwnStartTime();
    published.visible = visible;
    published.title = title;
    return WindowDirectory::Publish(hwnd, published);
}

} // namespace

bool Window::Prepare() {
    ProcessIdentity::OwnStartTime();
    return RemoteMessenger::EnsureListening() && HandleAllocator::Reserve();
}

bool Window::Create(const std::string& title, HWND parent, bool visible) {
    if (hwnd_ != 0 || (parent != 0 && !IsWindow(parent))) {
        SetLastError(hwnd_ != 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    HWND hwnd = HandleAllocator::Next();
    if (hwnd == 0)
        return false;
    auto record = std::make_shared<WindowRecord>();
    record->hwnd = hwnd;
    record->window = this;
    record->queue = MessageQueue::ForThisThread();
    record->parent = parent;
    record->title = title;
    record->visible = visible;
    // In the table before it is published, so that a post from another process that
    // found it already has somewhere to go.
    WindowTable::Instance().Add(record);
    if (record->IsTopLevel() && !Publish(hwnd, title, visible)) {
        // Kept across the removal, so that the caller learns why publishing failed.
        DWORD error = GetLastError();
        WindowTable::Instance().Remove(hwnd);
        SetLastError(error);
        return false;
    }
    // Set before WM_CREATE, so that the handler can use Handle() and Destroy has a window to undo
    // when the answer is -1.
    hwnd_ = hwnd;
    if (WindowProc(WM_CREATE, 0, 0) != -1)
        return true;
    Destroy();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

void Window::Destroy() {
    if (hwnd_ == 0)
        return;
    HWND hwnd = hwnd_;
    WindowProc(WM_DESTROY, 0, 0);
    // Out of the table before the queue is cleared: a post through the table can then no longer
    // add a message behind DropWindow.
    std::shared_ptr<WindowRecord> record = WindowTable::Instance().Remove(hwnd);
    hwnd_ = 0;
    if (!record)
        return;
    record->queue->DropWindow(hwnd);
    if (record->IsTopLevel())
        WindowDirectory::Remove(hwnd);
}

} // namespace platform
