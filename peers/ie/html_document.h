#pragma once

#include "platform/com/ole_interfaces.h"

/// The stand-in's own HTML document class, offered to the process under the system's
/// HTML document class identifier. Whatever is registered to be treated as that class is
/// created instead, and creates this one in turn.
class CHtmlDocument final : public platform::CComObject<platform::IOleObject> {
  public:
    platform::HRESULT QueryInterface(platform::REFIID iid, void** object) override;
    platform::HRESULT SetClientSite(platform::IOleClientSite* site) override;
    platform::HRESULT GetClientSite(platform::IOleClientSite** site) override;
    platform::HRESULT SetHostNames(const char16_t*, const char16_t*) override {
        return platform::S_OK;
    }
    platform::HRESULT Close(platform::DWORD) override { return platform::S_OK; }
    platform::HRESULT DoVerb(int32_t, platform::IOleClientSite*) override { return platform::S_OK; }
    platform::HRESULT GetUserClassID(platform::CLSID* clsid) override;

  private:
    platform::ComPtr<platform::IOleClientSite> site;
};

/// Offers CHtmlDocument to this process; the cookie to revoke it.
platform::HRESULT RegisterHtmlDocumentClass(platform::DWORD* cookie);
