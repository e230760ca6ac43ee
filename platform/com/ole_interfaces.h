#pragma once

#include "platform/com/variant.h"

// The embedding interfaces that the browser and its helpers meet: a site that offers
// services, an object that takes a site, and the document object with its client site.
namespace platform {

inline constexpr IID IID_IServiceProvider{
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
inline constexpr IID IID_IObjectWithSite{
    0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
inline constexpr IID IID_IOleClientSite{0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleObject{0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistMoniker{
    0x79EAC9C9, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

class IServiceProvider : public IUnknown {
  public:
    virtual HRESULT QueryService(REFIID service, REFIID iid, void** object) = 0;

  protected:
    ~IServiceProvider() = default;
};

class IObjectWithSite : public IUnknown {
  public:
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID iid, void** site) = 0;

  protected:
    ~IObjectWithSite() = default;
};

/// The container's side of an embedded object. The host answers IServiceProvider on the
/// same object.
class IOleClientSite : public IUnknown {
  public:
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT ShowObject() = 0;

  protected:
    ~IOleClientSite() = default;
};

/// An embedded document object, with the operations a host of this model uses.
class IOleObject : public IUnknown {
  public:
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT SetHostNames(const char16_t* app, const char16_t* object) = 0;
    virtual HRESULT Close(DWORD saveOption) = 0;
    virtual HRESULT DoVerb(int32_t verb, IOleClientSite* site) = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) = 0;

  protected:
    ~IOleObject() = default;
};

} // namespace platform
