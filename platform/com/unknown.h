#pragma once

#include "platform/base/guid.h"
#include "platform/base/types.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>

// The core of the component object model: result codes, identifiers, IUnknown with its
// reference counting and interface queries, class factories and a counted pointer.
namespace platform {

using HRESULT = int32_t;
using ULONG = uint32_t;
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr HRESULT MakeHresult(uint32_t value) {
    return static_cast<HRESULT>(value);
}
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
/// An error number of the platform as a result code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return code == 0 ? 0 : MakeHresult((code & 0xFFFF) | 0x80070000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
/// The file named as the class's server is not a shared library that can be loaded.
constexpr HRESULT CO_E_BADSERVERFILE = HRESULT_FROM_WIN32(193);
constexpr HRESULT MK_E_UNAVAILABLE = MakeHresult(0x800401E3);
constexpr HRESULT MK_E_SYNTAX = MakeHresult(0x800401E4);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHresult(0x80010108);
constexpr HRESULT RPC_E_TIMEOUT = MakeHresult(0x8001011F);
constexpr HRESULT RPC_E_INVALID_DATA = MakeHresult(0x8001010F);
constexpr HRESULT RPC_E_ACCESSDENIED = MakeHresult(0x8001011B);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

/// Every component object: interface queries and a reference count that deletes the
/// object when it drops to zero.
class IUnknown {
  public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
  public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

  protected:
    ~IClassFactory() = default;
};

/// The reference count of an object implemented here: interlocked, starting at `initial`.
class CRefCount {
  public:
    explicit CRefCount(ULONG initial = 0) : count_(initial) {}
    ULONG Up() { return ++count_; }
    ULONG Down() { return --count_; }
    ULONG Get() const { return count_.load(); }

  private:
    std::atomic<ULONG> count_;
};

/// The reference count of a heap object implemented here, shared by all its interfaces: the
/// object deletes itself when the count drops to zero.
template <class... Interfaces>
class CComObject : public Interfaces... {
  public:
    ULONG AddRef() override { return count_.Up(); }
    ULONG Release() override {
        ULONG left = count_.Down();
        if (left == 0)
            delete this;
        return left;
    }

  protected:
    explicit CComObject(ULONG initial = 0) : count_(initial) {}
    virtual ~CComObject() = default;

  private:
    CRefCount count_;
};

/// One interface an object offers: its id and the object seen as that interface.
struct CInterfaceEntry {
    const IID& iid;
    IUnknown* pointer;
};
/// QueryInterface over the interfaces an object offers: the entry with the id asked for,
/// with a reference added; E_NOINTERFACE (and null) for any other.
HRESULT QueryInterfaceTable(REFIID iid, void** object, std::initializer_list<CInterfaceEntry> entries);

/// A counted interface pointer: adds a reference when it copies one, releases its own.
template <class T> class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) {
        std::swap(p_, other.p_);
        return *this;
    }

    /// Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    /// The address to receive a new reference through an out parameter (releases first).
    T** Receive() {
        Reset();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    /// Gives the reference to the caller.
    T* Detach() { return std::exchange(p_, nullptr); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <class U> HRESULT As(REFIID iid, ComPtr<U>& out) const {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(iid, out.ReceiveVoid());
    }

  private:
    T* p_ = nullptr;
};

} // namespace platform
