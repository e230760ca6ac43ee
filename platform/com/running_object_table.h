#pragma once

#include "platform/com/variant.h"

#include <string>

// Names for running objects and the table that holds them, shared by every process of the
// home: an object registered in one process is fetched in another as a proxy.
namespace platform {

inline constexpr IID IID_IMoniker{0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

/// A name of an object. Item monikers are the only kind: a delimiter and an item name;
/// the display name is the two joined, compared without regard to ASCII case.
class IMoniker : public IUnknown {
  public:
    virtual HRESULT GetDisplayName(BSTR* name) = 0;

  protected:
    ~IMoniker() = default;
};

class IEnumMoniker : public IUnknown {
  public:
    /// Up to `count` monikers; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;

  protected:
    ~IEnumMoniker() = default;
};

class IRunningObjectTable : public IUnknown {
  public:
    /// Registers `object` under `name`; the cookie revokes it. The object's thread must be
    /// initialised (CoInitialize): other processes call it there.
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    /// Any process of the home may revoke a registration by its cookie.
    virtual HRESULT Revoke(DWORD cookie) = 0;
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    /// The object registered under the name (a proxy when it lives in another process);
    /// MK_E_UNAVAILABLE when there is none or its process is gone.
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;
    virtual HRESULT EnumRunning(IEnumMoniker** monikers) = 0;

  protected:
    ~IRunningObjectTable() = default;
};

HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);

/// The display name of a moniker as UTF-8 ("" when it has none).
std::string MonikerName(IMoniker* moniker);

} // namespace platform
