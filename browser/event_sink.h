#pragma once

#include "platform/com/variant.h"

class CIeBrowser;

/// Receives DWebBrowserEvents of one browser automation object and hands BeforeNavigate
/// and NavigateComplete to its owner as browser event records. Its life is its reference
/// count: the connection holds it as long as the browser does.
class CEventSink final : public platform::CComObject<platform::IDispatch> {
  public:
    explicit CEventSink(CIeBrowser* owner) : owner(owner) {}

    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT GetTypeInfoCount(uint32_t* count) override;
    platform::HRESULT GetIDsOfNames(const char16_t* name, platform::DISPID* id) override;
    platform::HRESULT Invoke(platform::DISPID member, platform::REFIID iid, platform::LCID locale,
                             uint16_t flags, platform::DISPPARAMS* params,
                             platform::VARIANT* result, void* exception,
                             uint32_t* argError) override;

    /// Stops notifying (the owner is going away).
    void Forget() { owner = nullptr; }

  private:
    CIeBrowser* owner;
};
