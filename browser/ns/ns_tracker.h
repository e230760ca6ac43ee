#pragma once

#include "browser/ns/dde_handler.h"
#include "platform/base/types.h"

#include <memory>
#include <string>

class CDDEObject;

/// Follows Netscape Navigator for the Netscape prefetcher: watches for its windows,
/// registers the program with it through DDE so that it reports every URL it opens and every
/// page it shows, and posts those reports (and changes of its image setting, a foreign http
/// handler, its going away) as browser event records to the prefetcher's hidden window.
class CNsTracker : public CDdeHandler {
  public:
    static constexpr int kBrowserNumber = 1;
    static constexpr size_t kTitleChars = 260;

    CNsTracker(); ///< registers itself as the DDE handler and initialises DDE
    ~CNsTracker() override;
    CNsTracker(const CNsTracker&) = delete;
    CNsTracker& operator=(const CNsTracker&) = delete;

    /// Keeps the window, makes the program's DDE name and runs the image check; false when
    /// DDE could not be initialised.
    bool Start(platform::HWND notify);
    /// Posts kind 6 when Netscape's image setting changed since the last look.
    void ImageCheck();
    /// Looks for Netscape's windows; registers when it appears, posts kind 42 when it goes.
    void PresenceCheck();
    /// Once per run: posts kind 41 when another program is Netscape's http handler.
    void HandlerCheck();
    void Register();
    void Unregister();

    virtual int BrowserNumber() const { return kBrowserNumber; }

    void UrlEcho(const std::string& url, const std::string& mimeType, const std::string& referrer,
                 uint32_t windowId) override;
    void OpenUrl(const std::string& url, const std::string& file, const std::string& formData,
                 const std::string& mimeType, const std::string& progressServer, uint32_t windowId,
                 uint32_t flags) override;

    bool IsDdeReady() const { return ddeReady; }
    bool IsPresent() const { return present; }
    bool IsRegistered() const { return registered; }
    bool GetImages() const { return images; }
    const CDDEObject* Server() const { return server.get(); }

    /// Whether a window title is one of Netscape's: longer than 7 characters and beginning
    /// or ending with "Netscape" (case ignored).
    static bool IsNetscapeTitle(const std::string& title);
    /// Visible top-level windows with a Netscape title.
    static int CountNetscapeWindows();

  private:
    void Post(int kind, const std::string& url, uint32_t windowId, int value);

    platform::HWND notifyWindow = 0;
    std::unique_ptr<CDDEObject> server;
    bool ddeReady = false;
    bool present = false;
    bool registered = false;
    bool images = true;
    bool handlerChecked = false;
    std::string lastOpenedUrl;
};
