/*
 * Creates the platform window in the constructor, destroys it in the destructor, and passes each
 * message to the handler, or to the base class when the handler is empty.
 */
#include "prefetch/page/page_window.h"

CPageWindow::CPageWindow(const std::string& title, Handler handler) : handler_(std::move(handler)) {
    Create(title);
}

CPageWindow::~CPageWindow() {
    Destroy();
}

platform::LRESULT CPageWindow::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    if (handler_)
        return handler_(message, wParam, lParam);
    return Window::WindowProc(message, wParam, lParam);
}
