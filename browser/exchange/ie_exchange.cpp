/*
 * Carries browser events and announcements from the helpers to the main program. The program
 * publishes its hidden window in shared memory; the helpers look it up there and post messages to
 * it. An event's data waits in a registry key named by browser and sequence number, while an
 * Internet Explorer 3 browser waits in the running object table. The message carries just the
 * numbers needed to find either one.
 */
#include "browser/exchange/ie_exchange.h"

#include "platform/base/error.h"
#include "platform/com/running_object_table.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>

using namespace platform;

bool CIeExchangeArea::Publish(HWND hiddenWindow) {
    // Four bytes hold the one value in the area, the window handle as a DWORD.
    if (!area.Create(kIeExchangeAreaName, 4))
        return false;
    area.WriteDword(hiddenWindow);
    return true;
}

void CIeExchangeArea::Withdraw() {
    area.Close();
}

HWND FindMainProgram() {
    SharedMemory area;
    if (!area.Open(kIeExchangeAreaName))
        return 0;
    return area.ReadDword();
}

std::string IeEventKeyPath(HWND browser, DWORD sequence) {
    char tail[32];
    // Browser 0x1a2b with sequence 5 gives "\00001a2b\00000005". Writer, reader and deleter all
    // build the path here, so a change of format reaches them together.
    std::snprintf(tail, sizeof tail, "\\%08x\\%08x", browser, sequence);
    return std::string(kIeEventsBranch) + tail;
}

bool PostIeEvent(HWND browser, DWORD& sequence, DWORD code, const std::string& url) {
    HWND program = FindMainProgram();
    if (program == 0)
        return false;
    // Counted only once the program is found, but before the write, so a number whose write failed
    // is not used again.
    ++sequence;
    // The key is written whole, in one transaction, before the program hears of it.
    RegBatchKey key{HKEY_CURRENT_USER, IeEventKeyPath(browser, sequence), {}};
    // The code is stored as its four raw bytes, which ReadIeEvent reads straight back into a
    // DWORD.
    key.values.push_back({"Command", REG_DWORD, std::string(reinterpret_cast<char*>(&code), 4)});
    if (!url.empty())
        key.values.push_back({"Url", REG_SZ, url});
    if (RegWriteBatch({key}) != ERROR_SUCCESS)
        return false;
    return PostMessage(program, WM_TW_IE4_EVENT, browser, static_cast<LPARAM>(sequence));
}

IeEventKey ReadIeEvent(HWND browser, DWORD sequence, DWORD& code, std::string& url) {
    HKEY key = 0;
    // Opened, never created: a message that names no key leaves nothing behind.
    if (RegOpenKey(HKEY_CURRENT_USER, IeEventKeyPath(browser, sequence), RegAccess::Read, &key) !=
        ERROR_SUCCESS)
        return IeEventKey::Missing;
    DWORD type = REG_NONE;
    DWORD size = sizeof code;
    // Type and size are both checked, since a value of another type or a shorter one would not
    // fill the code properly.
    bool commandRead = RegQueryValue(key, "Command", &type, &code, &size) == ERROR_SUCCESS &&
                       type == REG_DWORD && size == sizeof code;
    if (RegGetString(key, "Url", url) != ERROR_SUCCESS)
        url.clear();
    RegCloseKey(key);
    // On Bad the code and URL may already have been changed, so the caller must go by the result
    // before using them.
    return commandRead && url.size() <= kMaxIeEventUrl ? IeEventKey::Read : IeEventKey::Bad;
}

void DeleteIeEvent(HWND browser, DWORD sequence) {
    RegDeleteKey(HKEY_CURRENT_USER, IeEventKeyPath(browser, sequence));
}

void PurgeIeEvents() {
    RegDeleteTree(HKEY_CURRENT_USER, kIeEventsBranch);
}

std::string BrowserMonikerItem(HWND browser) {
    char item[32];
    std::snprintf(item, sizeof item, "TW3IE:%x", browser);
    return item;
}

namespace {

// Both sides build the moniker here, so the name announced is the name claimed. Null when it
// cannot be created.
ComPtr<IMoniker> BrowserMoniker(HWND window) {
    ComPtr<IMoniker> moniker;
    std::u16string item = Utf16FromUtf8(BrowserMonikerItem(window));
    if (FAILED(CreateItemMoniker(u"!", item.c_str(), moniker.Receive())))
        moniker.Reset();
    return moniker;
}

} // namespace

HRESULT AnnounceBrowser(IDispatch* browser, HWND window) {
    ComPtr<IMoniker> moniker = BrowserMoniker(window);
    ComPtr<IRunningObjectTable> table;
    if (!moniker || FAILED(GetRunningObjectTable(0, table.Receive())))
        return E_FAIL;
    ComPtr<IUnknown> registered;
    // An object found under this name means the window was announced before; stopping here avoids
    // a second registration and a second message.
    if (SUCCEEDED(table->GetObject(moniker.Get(), registered.Receive())))
        return S_FALSE;
    DWORD cookie = 0;
    if (FAILED(table->Register(0, browser, moniker.Get(), &cookie)))
        return S_OK;
    // The cookie travels in the message because ClaimBrowser needs it to revoke the registration.
    if (HWND program = FindMainProgram())
        PostMessage(program, WM_TW_IE3_BROWSER, window, static_cast<LPARAM>(cookie));
    return S_OK;
}

ComPtr<IDispatch> ClaimBrowser(HWND window, DWORD cookie) {
    ComPtr<IMoniker> moniker = BrowserMoniker(window);
    ComPtr<IRunningObjectTable> table;
    if (!moniker || FAILED(GetRunningObjectTable(0, table.Receive())))
        return {};
    ComPtr<IUnknown> object;
    if (FAILED(table->GetObject(moniker.Get(), object.Receive())))
        return {};
    ComPtr<IDispatch> app;
    ComPtr<IDispatch> dispatch;
    // The first interface is only a test that the object is a browser; the second is what the
    // caller gets.
    if (FAILED(object.As(IID_IWebBrowserApp, app)) || FAILED(object.As(IID_IDispatch, dispatch)))
        return {};
    // Revoked only after the reference is held. The earlier returns leave the registration in
    // place.
    table->Revoke(cookie);
    return dispatch;
}

int IeMajorVersion() {
    HKEY key = 0;
    if (RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", RegAccess::Read,
                   &key) != ERROR_SUCCESS)
        return 0;
    std::string version;
    DWORD error = RegGetString(key, "Version", version);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return 3;
    // "4.72.3110" gives 4; text that starts with no number gives 0 and so becomes 3.
    long major = std::atol(version.c_str());
    return major > 0 ? static_cast<int>(major) : 3;
}
