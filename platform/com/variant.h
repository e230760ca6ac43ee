#pragma once

#include "platform/com/unknown.h"

#include <string>

// Automation: wide strings (BSTR), variants, argument lists and IDispatch, which calls an
// object's members by number (DISPID).
namespace platform {

/// A counted UTF-16 string: the characters, a terminating zero, and its length kept in front.
using BSTR = char16_t*;
using DISPID = int32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using LCID = uint32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_BYREF = 0x4000;

constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
/// Conversions at the boundary: the program's narrow strings are UTF-8.
BSTR BstrFromUtf8(const std::string& text);
std::string Utf8FromBstr(const char16_t* text);
std::string Utf8FromUtf16(const std::u16string& text);
std::u16string Utf16FromUtf8(const std::string& text);

class IDispatch;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        int32_t lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IDispatch* pdispVal;
        IUnknown* punkVal;
        VARIANT* pvarVal;       ///< VT_BYREF | VT_VARIANT
        VARIANT_BOOL* pboolVal; ///< VT_BYREF | VT_BOOL
    };
    VARIANT() : lVal(0) {}
};

void VariantInit(VARIANT* v);
/// Frees what the variant owns (its string, its reference) and empties it.
HRESULT VariantClear(VARIANT* v);
/// A deep copy: a new string, an added reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);

/// A variant that clears itself.
struct CComVariant : VARIANT {
    CComVariant() = default;
    explicit CComVariant(const std::string& text);
    explicit CComVariant(int32_t value);
    static CComVariant Bool(bool value);
    CComVariant(const CComVariant& other);
    CComVariant& operator=(const CComVariant& other);
    ~CComVariant() { VariantClear(this); }
};

/// Arguments of an Invoke, in reverse order: rgvarg[0] is the last argument.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

/// Calls by number. Type information is not part of this model: GetTypeInfoCount gives 0
/// and names are resolved by the caller's own tables.
class IDispatch : public IUnknown {
  public:
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void* exception,
                           uint32_t* argError) = 0;

  protected:
    ~IDispatch() = default;
};

/// Reads a property by number; the value in `result`.
HRESULT GetDispatchProperty(IDispatch* object, DISPID member, VARIANT* result);
/// Calls a method with arguments given in their natural order (the first first).
HRESULT InvokeDispatchMethod(IDispatch* object, DISPID member, VARIANT* args, uint32_t count,
                             VARIANT* result = nullptr);
/// A string argument as Invoke receives it: the variant itself or the one it refers to;
/// empty for anything that is not a string.
std::string ArgumentText(const VARIANT& arg);

} // namespace platform
