#pragma once

#include "platform/window/window.h"

#include <functional>
#include <string>

/// The hidden platform window of a page: the main dialog posts the messages it routes to
/// the page here, and the handler given at creation takes them.
class CPageWindow : public platform::Window {
  public:
    using Handler =
        std::function<platform::LRESULT(platform::UINT, platform::WPARAM, platform::LPARAM)>;

    CPageWindow(const std::string& title, Handler handler);
    ~CPageWindow() override;

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

  private:
    Handler handler_;
};
