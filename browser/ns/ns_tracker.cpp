/*
 * Turns Netscape's DDE notifications and some periodic checks into browser event records for one
 * window. The constructor installs the handler and DDE; Start must follow, since it supplies the
 * window and creates the server. PresenceCheck then notices Netscape coming, which leads to
 * HandlerCheck and Register, or going, which it reports. UrlEcho and OpenUrl receive the page
 * notifications, and all records leave through Post.
 */
#include "browser/ns/ns_tracker.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "browser/browser_settings.h"
#include "browser/ns/dde_object.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "prefetch/browser_event.h"
#include "resources/string_table.h"

#include <atomic>
#include <cstdio>

using namespace platform;

namespace {

constexpr const char* kProtocolsKey =
    "Software\\Netscape\\Netscape Navigator\\Automation Protocols";
constexpr unsigned kDdeInitFailed = 350;

// The counter is shared by the whole process, so each server gets its own name: TWDDE1 first, then
// TWDDE2.
std::string NextServiceName() {
    static std::atomic<int> counter{1};
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", "TWDDE", counter++);
    return name;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace

CNsTracker::CNsTracker() {
    SetDdeHandler(this);
    ddeReady = InitDdeLink();
    if (!ddeReady)
        ShowMessage(resources::LoadString(kDdeInitFailed), MB_OK | MB_ICONERROR);
}

CNsTracker::~CNsTracker() {
    // The order matters: Unregister talks through the server, and the server needs the DDE
    // instance while it ends its conversations and withdraws its name.
    if (ddeReady) {
        Unregister();
        server.reset();
        UninitDdeLink();
    }
    // A tracker made later may have taken over as handler, and it must stay installed.
    if (GetDdeHandler() == this)
        SetDdeHandler(nullptr);
}

bool CNsTracker::Start(HWND notify) {
    notifyWindow = notify;
    if (ddeReady && !server)
        server = std::make_unique<CDDEObject>(NextServiceName());
    ImageCheck();
    return ddeReady;
}

void CNsTracker::Post(int kind, const std::string& url, uint32_t windowId, int value) {
    auto record = std::make_unique<CBrowserEvent>(kind, url);
    record->browser = BrowserNumber();
    record->windowId = static_cast<int32_t>(windowId);
    record->value = value;
    if (PostMessage(notifyWindow, WM_TW_BROWSER_EVENT, static_cast<WPARAM>(kind),
                    reinterpret_cast<LPARAM>(record.get())))
        record.release(); // the prefetcher deletes it
}

void CNsTracker::ImageCheck() {
    bool now = NsLoadsImages();
    // The flag starts as true, so the first check posts a record only when images are off.
    if (now == images)
        return;
    images = now;
    Post(CBrowserEvent::NsImagesChanged, {}, 0, images ? 1 : 0);
}

bool CNsTracker::IsNetscapeTitle(const std::string& full) {
    // Both tests see only the first 260 characters, so a "Netscape" at the end of a longer title
    // is not found. The bare name has 8 characters and passes the length test.
    std::string title = full.substr(0, kTitleChars);
    return title.size() > 7 &&
           (StartsWithNoCase(title, "Netscape") || EndsWithNoCase(title, "Netscape"));
}

int CNsTracker::CountNetscapeWindows() {
    int count = 0;
    for (const WindowInfo& window : EnumWindows()) {
        if (window.visible && IsNetscapeTitle(window.title))
            ++count;
    }
    return count;
}

void CNsTracker::PresenceCheck() {
    // A window alone is not enough at first: Netscape must also answer over DDE, otherwise the
    // next check asks again. Once present, the window count alone decides and no conversation is
    // opened.
    bool now = CountNetscapeWindows() > 0 && (present || (server && server->IsNetscapeAnswering()));
    if (now == present)
        return;
    present = now;
    if (present) {
        HandlerCheck();
        Register();
        return;
    }
    // Clearing the flag lets Register run again when Netscape comes back.
    registered = false;
    Post(CBrowserEvent::NsGone, {}, 0, 0);
}

void CNsTracker::HandlerCheck() {
    if (handlerChecked)
        return;
    // Set before the option is read, so turning the prompt on later has no effect for this
    // tracker.
    handlerChecked = true;
    if (!TheOptions().promptNsHttpHandler)
        return;
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, kProtocolsKey, RegAccess::Read, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0;
    DWORD size = 0;
    bool found = RegQueryValue(key, "http", &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (found)
        Post(CBrowserEvent::NsOtherHttpHandler, {}, 0, 0);
}

void CNsTracker::Register() {
    if (!ddeReady || registered || !server)
        return;
    // Earlier registrations are withdrawn before new ones are made. Only a missing conversation
    // stops the attempt here; a refusal is ignored.
    if (server->UnregisterUrlEcho() == kDdeNoConversation)
        return;
    server->UnregisterProtocol("http");
    if (server->RegisterUrlEcho() != kDdeOk)
        return;
    if (server->RegisterProtocol("http") == kDdeOk)
        registered = true;
}

void CNsTracker::Unregister() {
    registered = false;
    if (!server || server->UnregisterUrlEcho() == kDdeNoConversation)
        return;
    server->UnregisterProtocol("http");
}

void CNsTracker::UrlEcho(const std::string& url, const std::string& mimeType, const std::string&,
                         uint32_t windowId) {
    // Echoes of other types, such as images, are not page views and are dropped.
    if (!EqualsNoCase(mimeType, "text/html") && !EqualsNoCase(mimeType, "internal/parser"))
        return;
    Post(CBrowserEvent::NavigateComplete, url, windowId, 0);
}

void CNsTracker::OpenUrl(const std::string& url, const std::string&, const std::string&,
                         const std::string&, const std::string&, uint32_t windowId, uint32_t) {
    // Only the last URL is remembered, for all windows together: opening A, A, B, A posts A, B, A.
    if (EqualsNoCase(url, lastOpenedUrl))
        return;
    lastOpenedUrl = url;
    Post(CBrowserEvent::NavigateBegin, url, windowId, 0);
}
