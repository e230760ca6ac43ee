#pragma once

#include "platform/base/types.h"
#include "platform/com/connection_point.h"

#include <string>

class CEventSink;

/// An Internet Explorer browser known by its automation object (an Internet Explorer 3
/// window, or one found running at start): its events arrive through a sink on
/// DWebBrowserEvents, and its Busy property says whether it is loading.
class CIeBrowser {
  public:
    explicit CIeBrowser(platform::HWND notificationWindow);
    ~CIeBrowser(); ///< disconnects the sink
    CIeBrowser(const CIeBrowser&) = delete;
    CIeBrowser& operator=(const CIeBrowser&) = delete;

    /// Keeps the object and connects the sink when it has the event interface; false for a
    /// null object or a connection that fails.
    bool Attach(platform::IDispatch* browser);
    /// The Busy property; a failing call marks the browser dead and gives false.
    bool IsBusy();
    /// The LocationURL property: the page the browser shows; false when the call fails.
    bool GetLocation(std::string& url);
    /// Posts a browser event record (message 3037) to the notification window.
    bool PostEvent(int kind, const std::string& url);

    bool IsDead() const { return dead; }
    platform::IDispatch* Dispatch() const { return automation.Get(); }

  private:
    platform::HRESULT EventPoint(platform::ComPtr<platform::IConnectionPoint>& point);

    platform::DWORD cookie = 0;
    platform::ComPtr<CEventSink> sink;
    platform::ComPtr<platform::IDispatch> automation;
    bool dead = false;
    platform::HWND notificationWindow;
};

/// An Internet Explorer 4 or later window known from its event keys.
struct CIeBrowser4 {
    platform::HWND browserWindow = 0;
    bool busy = false;
};
