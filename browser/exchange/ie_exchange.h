#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "platform/kernel/shared_memory.h"

#include <string>

// What the Internet Explorer helpers (loaded by the browser) and the program's tracker share:
// the exchange area that names the tracker's hidden window, the two messages the helpers
// post to it, the event keys through which an event of the browser travels, and the name
// under which an Internet Explorer 3 browser is announced in the running object table.

/// Message 3026: wParam the browser's frame window, lParam the registration cookie of its
/// browser moniker.
inline constexpr platform::UINT WM_TW_IE3_BROWSER = platform::WM_USER + 2002;
/// Message 3027: wParam the browser's frame window, lParam the event's sequence number.
inline constexpr platform::UINT WM_TW_IE4_EVENT = platform::WM_USER + 2003;

inline constexpr const char* kIeExchangeAreaName = "TW 3.0 IE FileMapping exchange area";
inline constexpr const char* kIeEventsBranch =
    "Software\\Halvane\\Tarnwick\\3.0\\IE4 Helper\\Events";

/// Event codes written to an event key.
enum IeEventCode : platform::DWORD {
    kIeBeforeNavigate = 1,
    kIeNavigateComplete = 2,
    kIeDocumentComplete = 3,
    kIeQuit = 20,
};

/// The helpers' classes, which the program registers and checks at start-up.
inline constexpr platform::CLSID CLSID_Ie4Helper{
    0x3F7A2D14, 0x6C8B, 0x4E0F, {0x9A, 0x21, 0x5B, 0x7C, 0x0D, 0x4E, 0x8F, 0x12}};
inline constexpr platform::CLSID CLSID_IE3Helper{
    0x6D0E4A92, 0x17C5, 0x4F3B, {0xB8, 0xD6, 0x2E, 0x9F, 0x0A, 0x1C, 0x7B, 0x35}};
inline constexpr const char* kBrowserHelperObjectsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

/// The longest URL an event carries; a longer one is not a page anybody navigated to, and
/// its event is dropped.
inline constexpr size_t kMaxIeEventUrl = 64 * 1024;

/// The tracker's side of the exchange area: created when the tracker starts, holding the
/// hidden window's handle until the tracker goes.
class CIeExchangeArea {
  public:
    bool Publish(platform::HWND hiddenWindow);
    void Withdraw();
    bool IsPublished() const { return area.IsOpen(); }

  private:
    platform::SharedMemory area;
};

/// The tracker's hidden window as the exchange area names it; 0 when the program is not
/// running. Read afresh at every use.
platform::HWND FindMainProgram();

/// "Software\...\IE4 Helper\Events\<browser>\<sequence>", both as 8 lower-case hex digits.
std::string IeEventKeyPath(platform::HWND browser, platform::DWORD sequence);

/// The helper's side: when the program runs, counts the event in `sequence`, writes its
/// key (the URL only when not empty) and posts 3027. False when nothing was posted.
bool PostIeEvent(platform::HWND browser, platform::DWORD& sequence, platform::DWORD code,
                 const std::string& url);

/// What the program found under the key a 3027 names.
enum class IeEventKey {
    Missing, ///< no such key: nothing to read or delete
    Bad,     ///< no DWORD "Command", or a URL over kMaxIeEventUrl: to be deleted unread
    Read,    ///< code and URL read (a "Url" that is not a string reads as empty)
};

/// The program's side, on 3027: reads the event key. The caller deletes it (DeleteIeEvent)
/// unless it is missing, once it has handed the event on: deleting is the slow part.
IeEventKey ReadIeEvent(platform::HWND browser, platform::DWORD sequence, platform::DWORD& code,
                       std::string& url);
void DeleteIeEvent(platform::HWND browser, platform::DWORD sequence);

/// Deletes the Events branch with everything below it.
void PurgeIeEvents();

/// The item of an Internet Explorer 3 browser's moniker: "TW3IE:" and the window handle in
/// lower-case hex without leading zeros; the delimiter is "!".
std::string BrowserMonikerItem(platform::HWND browser);

/// The helper's side (tw3ie3): registers the browser's automation object under its moniker
/// unless something is registered there already, and posts 3026 when the program runs.
/// E_FAIL when the moniker or the table cannot be had; S_FALSE when already registered.
platform::HRESULT AnnounceBrowser(platform::IDispatch* browser, platform::HWND window);

/// The program's side, on 3026: the browser registered under the window's moniker (null
/// when none, or when it is not a browser), its registration revoked by the cookie.
platform::ComPtr<platform::IDispatch> ClaimBrowser(platform::HWND window, platform::DWORD cookie);

/// The installed Internet Explorer's major version: 0 when its key is missing, 3 when the
/// "Version" value is missing or starts with no number above 0.
int IeMajorVersion();
