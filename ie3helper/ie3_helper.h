#pragma once

#include "platform/com/ole_interfaces.h"

#include <atomic>

/// Live wrappers and server locks of the library (DllCanUnloadNow).
extern std::atomic<long> g_ie3Objects;
extern std::atomic<long> g_ie3Locks;

/// Stands in for the HTML document object through class emulation: holds the real document
/// (the inner object) and passes every call to it. When it is given the browser as its
/// client site, it announces the browser to the program through the running object table
/// and message 3026.
class CIE3Hlpr final : public platform::CComObject<platform::IOleObject> {
  public:
    CIE3Hlpr(); ///< with one reference, the creator's
    ~CIE3Hlpr();
    CIE3Hlpr(const CIE3Hlpr&) = delete;
    CIE3Hlpr& operator=(const CIE3Hlpr&) = delete;

    /// Creates the real document object; false when it cannot be had.
    bool CreateInner();

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT SetClientSite(platform::IOleClientSite* site) override;
    platform::HRESULT GetClientSite(platform::IOleClientSite** site) override;
    platform::HRESULT SetHostNames(const char16_t* app, const char16_t* object) override;
    platform::HRESULT Close(platform::DWORD saveOption) override;
    platform::HRESULT DoVerb(int32_t verb, platform::IOleClientSite* site) override;
    platform::HRESULT GetUserClassID(platform::CLSID* clsid) override;

    platform::HWND BrowserWindow() const { return browserWindow; }

  private:
    platform::ComPtr<platform::IOleObject> inner;
    platform::HWND browserWindow = 0;
};
