#pragma once

#include <memory>
#include <string>

namespace tw::cdp {

/// A real browser for the end-to-end tests and the demo, headless in a fresh profile, with
/// the Tarnwick extension loaded and the bridge registered unless told otherwise, whatever
/// remote protocol drives it.
class RemoteBrowser {
  public:
    virtual ~RemoteBrowser() = default;
    /// Why the browser cannot run here; empty when it can.
    virtual std::string Missing() const = 0;
    /// Starts it with the extension; false with the reason in `error`.
    virtual bool Start(const std::string& dir, std::string& error) = 0;
    /// A new tab to work in; in a private window when asked.
    virtual bool OpenTab(bool privateWindow, std::string& error) = 0;
    /// Starts a navigation of the current tab.
    virtual void Navigate(const std::string& url) = 0;
    /// The value of a JavaScript expression in the current tab, as text.
    virtual std::string Evaluate(const std::string& expression) = 0;
    /// How many tabs are open.
    virtual size_t TabCount() = 0;
};

/// What a browser is started with; an empty bridge leaves the extension out. With
/// `installed` nothing is registered or loaded: the browser finds the bridge and the
/// extension where an installed package put them, with its own settings for add-ons.
struct RemoteBrowserParts {
    std::string bridge;
    std::string extensionDir;
    bool installed = false;
};

/// "chromium" or "firefox".
std::unique_ptr<RemoteBrowser> MakeRemoteBrowser(const std::string& name,
                                                 const RemoteBrowserParts& parts);

} // namespace tw::cdp
