#pragma once

#include "browser/exchange/ie_exchange.h"
#include "platform/com/connection_point.h"
#include "platform/com/ole_interfaces.h"

#include <atomic>

/// The interface and type library of the tw3ie4 browser helper object.
inline constexpr platform::IID IID_IIe4Helper{
    0xA4C19E0B, 0x52D3, 0x4B6A, {0x8E, 0x4F, 0x1D, 0x2B, 0x3C, 0x4A, 0x5E, 0x60}};
inline constexpr platform::GUID LIBID_TW3IE4Lib{
    0xA4C19E07, 0x52D3, 0x4B6A, {0x8E, 0x4F, 0x1D, 0x2B, 0x3C, 0x4A, 0x5E, 0x60}};

/// Objects and locks alive in the library (DllCanUnloadNow).
extern std::atomic<long> g_ie4Objects;
extern std::atomic<long> g_ie4Locks;

/// One per browser window: connects to the window's DWebBrowserEvents2 and turns
/// BeforeNavigate2, NavigateComplete2, DocumentComplete and OnQuit into event keys and
/// message 3027 for the program. Whatever happens, the browser sees success.
class Ie4Helper final
    : public platform::CComObject<platform::IDispatch, platform::IObjectWithSite> {
  public:
    Ie4Helper();
    ~Ie4Helper() override;

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;

    platform::HRESULT SetSite(platform::IUnknown* site) override;
    platform::HRESULT GetSite(platform::REFIID iid, void** site) override;

    platform::HRESULT GetTypeInfoCount(uint32_t* count) override;
    platform::HRESULT GetIDsOfNames(const char16_t* name, platform::DISPID* id) override;
    /// Delivers the four events by their DISPIDs; any other member is not found.
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID iid, platform::LCID locale,
                             uint16_t flags, platform::DISPPARAMS* params,
                             platform::VARIANT* result, void* exception,
                             uint32_t* argError) override;

    // The events, as the browser calls them.
    platform::HRESULT BeforeNavigate2(platform::IDispatch* pDisp, platform::VARIANT* url);
    platform::HRESULT OnQuit();
    platform::HRESULT NavigateComplete2(platform::IDispatch* pDisp, platform::VARIANT* url);
    platform::HRESULT DocumentComplete(platform::IDispatch* pDisp, platform::VARIANT* url);

    platform::HWND BrowserWindow() const { return browserWindow; }
    platform::DWORD Sequence() const { return sequence; }

  private:
    void Record(platform::DWORD code, const platform::VARIANT* url);
    platform::HRESULT EventPoint(platform::ComPtr<platform::IConnectionPoint>& point);
    void Disconnect();

    platform::ComPtr<platform::IDispatch> site;
    platform::HWND browserWindow = 0;
    platform::DWORD cookie = 0;
    platform::DWORD sequence = 0;
};
