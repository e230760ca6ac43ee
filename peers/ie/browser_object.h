#pragma once

#include "platform/com/connection_point.h"
#include "platform/com/ole_interfaces.h"
#include "platform/window/window.h"

#include <string>
#include <vector>

/// One browser window of the stand-in: its frame (a visible top-level window), its
/// automation object (Busy, HWND, Application, LocationURL), the two event interfaces it
/// fires, and the services it offers to a document it hosts.
class CIeBrowserObject final
    : public platform::CComObject<platform::IDispatch, platform::IConnectionPointContainer,
                                  platform::IServiceProvider, platform::IOleClientSite> {
  public:
    CIeBrowserObject();
    ~CIeBrowserObject() override;

    /// Opens the frame window (a child of `parent` for a viewer hosted in another
    /// application); false when it cannot be made.
    bool Open(platform::HWND parent = 0);
    /// Fires the quit events, lets go of every sink and helper and closes the frame.
    void Close();

    platform::HWND Frame() const { return frame.Handle(); }
    void SetBusy(bool on) { busy = on; }
    bool Busy() const { return busy; }
    void SetLocation(const std::string& url);

    /// BeforeNavigate2, and BeforeNavigate for the top document; true when no sink
    /// cancelled the navigation.
    bool FireBeforeNavigate(const std::string& url, bool topLevel);
    void FireNavigateComplete(const std::string& url, bool topLevel);
    void FireDocumentComplete(const std::string& url);
    /// Keeps a helper object alive as long as the window.
    void Hold(platform::IUnknown* helper);

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT GetTypeInfoCount(uint32_t* count) override;
    platform::HRESULT GetIDsOfNames(const char16_t* name, platform::DISPID* id) override;
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID iid, platform::LCID locale,
                             uint16_t flags, platform::DISPPARAMS* params,
                             platform::VARIANT* result, void* exception,
                             uint32_t* argError) override;
    platform::HRESULT FindConnectionPoint(platform::REFIID iid,
                                          platform::IConnectionPoint** point) override;
    platform::HRESULT QueryService(platform::REFIID service, platform::REFIID iid,
                                   void** object) override;
    platform::HRESULT SaveObject() override { return platform::S_OK; }
    platform::HRESULT ShowObject() override { return platform::S_OK; }

    size_t SinkCount() const { return events2.SinkCount() + events.SinkCount(); }

  private:
    platform::Window frame;
    bool busy = false;
    std::string location;
    platform::CConnectionPoint events2;
    platform::CConnectionPoint events;
    std::vector<platform::ComPtr<platform::IUnknown>> helpers;
};
