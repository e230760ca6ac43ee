/*
 * Puts Chromium and Firefox behind the one RemoteBrowser interface, so callers need not know which
 * protocol is spoken. Start launches the browser and, when a bridge is given and not already
 * installed, sets up the bridge and the extension. OpenTab must follow, since it selects the tab
 * that Navigate and Evaluate work on. Chromium's tab is remembered here as a session id, while
 * Firefox keeps the current window on its own side.
 */
#include "tools/remote_browser.h"

#include "browser/bridge_install.h"
#include "tools/cdp_browser.h"
#include "tools/marionette_browser.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace tw::cdp {
namespace {

// Commands about a page carry the session id of the tab opened last; commands sent without one
// address the browser as a whole.
class ChromiumBrowser final : public RemoteBrowser {
  public:
    explicit ChromiumBrowser(RemoteBrowserParts parts) : parts(std::move(parts)) {}

    // An empty text means the browser was found and can be started.
    std::string Missing() const override {
        return CdpBrowser::FindChromium().empty()
                   ? "Chromium is not installed (scripts/deps installs it)"
                   : "";
    }

    bool Start(const std::string& dir, std::string& error) override {
        std::vector<std::string> args = {
            "--headless=new",          "--no-sandbox",
            "--remote-debugging-pipe", "--user-data-dir=" + dir,
            "--no-first-run",          "--no-default-browser-check",
            "--disable-gpu",           "--disable-background-networking"};
        // An installed bridge needs neither a host manifest nor a loaded extension from here, and
        // without a bridge the browser starts plain. Otherwise the manifest goes into the user
        // data folder, which differs for each `dir`.
        if (!parts.bridge.empty() && !parts.installed) {
            if (!CBridgeInstall::Install(CBridgeInstall::Browser::Chromium,
                                         dir + "/NativeMessagingHosts", parts.bridge, error))
                return false;
            args.push_back("--load-extension=" + parts.extensionDir);
        }
        args.push_back("about:blank");
        CJsonValue result;
        // The list of targets is not used; the command is sent for its answer, which shows that
        // the browser is up and responding.
        if (!browser.Launch(CdpBrowser::FindChromium(), args) ||
            !browser.Call("Target.getTargets", CJsonValue::Object(), result, {}, 30000)) {
            error = browser.LastError();
            return false;
        }
        return true;
    }

    bool OpenTab(bool privateWindow, std::string& error) override {
        CJsonValue result;
        CJsonValue params = JsonObject({{"url", CJsonValue::String("about:blank")}});
        // A browser context of its own has separate cookies and storage, as a private window does.
        // The new tab joins it through the id added to params.
        if (privateWindow) {
            if (!browser.Call("Target.createBrowserContext", CJsonValue::Object(), result))
                return Failed(error);
            std::string context;
            result.GetString("browserContextId", context);
            params.Set("browserContextId", CJsonValue::String(context));
        }
        if (!browser.Call("Target.createTarget", params, result))
            return Failed(error);
        std::string target;
        result.GetString("targetId", target);
        // With flatten, the tab's commands travel over the same connection, marked with the
        // session id kept below.
        if (!browser.Call("Target.attachToTarget",
                          JsonObject({{"targetId", CJsonValue::String(target)},
                                      {"flatten", CJsonValue::Bool(true)}}),
                          result))
            return Failed(error);
        result.GetString("sessionId", session);
        return true;
    }

    // The command answers before the page has finished loading, and a failure is not reported;
    // callers find out by evaluating in the page.
    void Navigate(const std::string& url) override {
        CJsonValue result;
        browser.Call("Page.navigate", JsonObject({{"url", CJsonValue::String(url)}}), result,
                     session);
    }

    std::string Evaluate(const std::string& expression) override {
        return browser.Evaluate(session, expression);
    }

    size_t TabCount() override {
        CJsonValue result;
        browser.Call("Target.getTargets", CJsonValue::Object(), result);
        size_t pages = 0;
        if (const CJsonValue* infos = result.Find("targetInfos")) {
            for (const CJsonValue& info : infos->items) {
                std::string type;
                // Targets also include workers and other things that are not tabs: one page and
                // one service worker count as 1. The about:blank page from the command line is
                // counted too.
                if (info.GetString("type", type) && type == "page")
                    ++pages;
            }
        }
        return pages;
    }

  private:
    // Returns false so that a failing step can pass the browser's error on in one statement.
    bool Failed(std::string& error) {
        error = browser.LastError();
        return false;
    }

    RemoteBrowserParts parts;
    CdpBrowser browser;
    std::string session;
};

class FirefoxBrowser final : public RemoteBrowser {
  public:
    explicit FirefoxBrowser(RemoteBrowserParts parts) : parts(std::move(parts)) {}

    std::string Missing() const override {
        return MarionetteBrowser::FindFirefox().empty()
                   ? "Firefox is not installed (scripts/deps installs firefox-esr)"
                   : "";
    }

    bool Start(const std::string& dir, std::string& error) override {
        std::error_code ec;
        const std::string profile = dir + "/profile";
        const std::string home = dir + "/home";
        // Errors are not looked at here; a profile folder that could not be made shows when Launch
        // fails to write its settings there.
        std::filesystem::create_directories(profile, ec);
        std::filesystem::create_directories(home, ec);
        if (parts.installed)
            return StartInstalled(profile, home, error);
        // The manifest goes under `home` because Launch makes that the browser's HOME. The add-on
        // follows only after Launch, as installing it takes an open session; being temporary, it
        // is gone when the browser ends.
        if (!parts.bridge.empty() &&
            !CBridgeInstall::Install(CBridgeInstall::Browser::Firefox,
                                     home + "/.mozilla/native-messaging-hosts", parts.bridge,
                                     error))
            return false;
        CJsonValue result;
        if (!browser.Launch(MarionetteBrowser::FindFirefox(), profile, home) ||
            (!parts.bridge.empty() &&
             !browser.Call("Addon:Install",
                           JsonObject({{"path", CJsonValue::String(parts.extensionDir)},
                                       {"temporary", CJsonValue::Bool(true)}}),
                           result))) {
            error = browser.LastError();
            return false;
        }
        return true;
    }

    /// Firefox's own add-on settings over the driven browser's: every install scope, no
    /// add-on enabled on the browser's behalf, signed add-ons required.
    bool StartInstalled(const std::string& profile, const std::string& home, std::string& error) {
        const std::vector<std::string> defaults = {
            "user_pref(\"extensions.enabledScopes\", 15);",
            "user_pref(\"extensions.autoDisableScopes\", 3);",
            "user_pref(\"xpinstall.signatures.required\", true);"};
        // Launch writes these lines after its own, so the values for disabled scopes and
        // signatures replace the ones set for a driven browser.
        if (!browser.Launch(MarionetteBrowser::FindFirefox(), profile, home, {}, defaults)) {
            error = browser.LastError();
            return false;
        }
        return true;
    }

    bool OpenTab(bool privateWindow, std::string& error) override {
        CJsonValue result;
        CJsonValue params =
            JsonObject({{"type", CJsonValue::String(privateWindow ? "window" : "tab")}});
        if (privateWindow)
            params.Set("private", CJsonValue::Bool(true));
        std::string handle;
        // A new window does not become the current one by itself; without the switch, Navigate and
        // Evaluate would go on using the previous one.
        if (!browser.Call("WebDriver:NewWindow", params, result) ||
            !result.GetString("handle", handle) ||
            !browser.Call("WebDriver:SwitchToWindow",
                          JsonObject({{"handle", CJsonValue::String(handle)},
                                      {"focus", CJsonValue::Bool(true)}}),
                          result)) {
            error = browser.LastError();
            return false;
        }
        return true;
    }

    void Navigate(const std::string& url) override {
        // Navigate waits for the load itself; the page is then looked at like any other.
        CJsonValue result;
        browser.Call("WebDriver:Navigate", JsonObject({{"url", CJsonValue::String(url)}}), result);
    }

    std::string Evaluate(const std::string& expression) override {
        // String() makes null arrive as "null" and undefined as "undefined", where Execute would
        // return nothing for a null. The argument must be an expression, since statements do not
        // fit inside the call.
        return browser.Execute("return String(" + expression + ");");
    }

    size_t TabCount() override {
        CJsonValue result;
        if (!browser.Call("WebDriver:GetWindowHandles", CJsonValue::Object(), result))
            return 0;
        // Accepts the handles either as the bare result or under "value". A failed call counts as
        // no tabs.
        if (result.IsArray())
            return result.items.size();
        const CJsonValue* value = result.Find("value");
        return value ? value->items.size() : 0;
    }

  private:
    RemoteBrowserParts parts;
    MarionetteBrowser browser;
};

} // namespace

// Only the exact name "firefox" selects Firefox; other names, an empty one included, give
// Chromium.
std::unique_ptr<RemoteBrowser> MakeRemoteBrowser(const std::string& name,
                                                 const RemoteBrowserParts& parts) {
    if (name == "firefox")
        return std::make_unique<FirefoxBrowser>(parts);
    return std::make_unique<ChromiumBrowser>(parts);
}

} // namespace tw::cdp
