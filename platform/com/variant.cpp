/*
 * Implements length-prefixed strings, conversion between UTF-8 and UTF-16, and variants that own
 * strings or references. Text crosses between the encodings one code point at a time, with U+FFFD
 * standing in for input that cannot be decoded. Variant copying and clearing build on the string
 * functions and on AddRef and Release, and CComVariant relies on both. The dispatch helpers at the
 * end wrap Invoke for property reads and method calls.
 */
#include "platform/com/variant.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

namespace {

// A string is kept as [uint32 byte length][characters][zero]; BSTR points at the characters.
constexpr size_t kPrefix = sizeof(uint32_t);

// Valid only for a non-null pointer that SysAllocStringLen returned; other text has no length in
// front of it.
uint32_t* PrefixOf(BSTR text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC: the top 4 bits go in the lead byte, then
        // two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// The next code point of UTF-8 text; a malformed byte reads as U+FFFD.
char32_t NextUtf8(const std::string& text, size_t& i) {
    unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    // Counts the continuation bytes that should follow. The range 80 to BF gives -1, since such a
    // byte cannot start a character.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4)
        return 0xFFFD;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for one, two or three extra
    // bytes.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so decoding resumes with it: E2 followed by 41 reads
        // as U+FFFD and then "A".
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return c > 0x10FFFF ? 0xFFFD : c;
}

} // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    // Keeps prefix, characters and terminator together within 32 bits, so neither the stored byte
    // length nor the allocation size can wrap.
    if (length > (UINT32_MAX - kPrefix) / sizeof(char16_t) - 1)
        return nullptr;
    size_t bytes = length * sizeof(char16_t);
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    uint32_t stored = static_cast<uint32_t>(bytes);
    std::memcpy(block, &stored, kPrefix);
    auto* chars = reinterpret_cast<char16_t*>(block + kPrefix);
    // Null text asks for a zero-filled string of the given length, whereas SysAllocString answers
    // null with null.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator is not part of the stored length, so the text may itself contain zeros.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(PrefixOf(text));
}

uint32_t SysStringLen(BSTR text) {
    // The prefix counts bytes: a stored 6 means three UTF-16 units.
    return text ? *PrefixOf(text) / sizeof(char16_t) : 0;
}

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = NextUtf8(text, i);
        if (c >= 0x10000) {
            // Splits a code point above U+FFFF into a surrogate pair. U+1F600 leaves 0xF600, whose
            // upper bits give D83D and whose lower ten give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf8FromUtf16(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Rejoins a pair and steps over its second half, so the loop does not see that half
            // again as an unpaired surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

BSTR BstrFromUtf8(const std::string& text) {
    std::u16string wide = Utf16FromUtf8(text);
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

// Stops at the first zero and ignores any length prefix. Plain zero-terminated text therefore
// works too, but a string with an embedded zero is cut there.
std::string Utf8FromBstr(const char16_t* text) {
    if (!text)
        return {};
    size_t length = 0;
    while (text[length])
        ++length;
    return Utf8FromUtf16(std::u16string(text, length));
}

void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->lVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_POINTER;
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    // Numbers and VT_BYREF variants own nothing: what a reference points to stays with its owner.
    default:
        break;
    }
    // Emptying the variant makes a second clear harmless, because no freed pointer remains.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source)
        return E_POINTER;
    // Without this check, copying a variant onto itself would free its value before reading it.
    if (dest == source)
        return S_OK;
    // The destination must already be initialised, since its old value is released here. The plain
    // assignment that follows shares pointers with the source, and the switch then gives the
    // destination its own string or reference.
    VariantClear(dest);
    *dest = *source;
    switch (source->vt) {
    case VT_BSTR:
        // The length comes from the prefix, so embedded zeros survive the copy.
        dest->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (source->bstrVal && !dest->bstrVal) {
            VariantInit(dest);
            return E_OUTOFMEMORY;
        }
        break;
    case VT_DISPATCH:
        if (dest->pdispVal)
            dest->pdispVal->AddRef();
        break;
    case VT_UNKNOWN:
        if (dest->punkVal)
            dest->punkVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

CComVariant::CComVariant(const std::string& text) {
    vt = VT_BSTR;
    bstrVal = BstrFromUtf8(text);
}

CComVariant::CComVariant(int32_t value) {
    vt = VT_I4;
    lVal = value;
}

CComVariant CComVariant::Bool(bool value) {
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The base is initialised to VT_EMPTY first because VariantCopy clears its destination.
CComVariant::CComVariant(const CComVariant& other) : VARIANT() {
    VariantCopy(this, &other);
}

CComVariant& CComVariant::operator=(const CComVariant& other) {
    VariantCopy(this, &other);
    return *this;
}

HRESULT GetDispatchProperty(IDispatch* object, DISPID member, VARIANT* result) {
    if (!object || !result)
        return E_POINTER;
    DISPPARAMS none;
    return object->Invoke(member, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, result, nullptr,
                          nullptr);
}

HRESULT InvokeDispatchMethod(IDispatch* object, DISPID member, VARIANT* args, uint32_t count,
                             VARIANT* result) {
    if (!object)
        return E_POINTER;
    // Invoke takes the arguments last first.
    VARIANT* reversed = count ? new (std::nothrow) VARIANT[count] : nullptr;
    if (count && !reversed)
        return E_OUTOFMEMORY;
    // For arguments a, b, c the array becomes c, b, a. The elements are plain copies without new
    // strings or references.
    for (uint32_t i = 0; i < count; ++i)
        reversed[i] = args[count - 1 - i];
    DISPPARAMS params;
    params.rgvarg = reversed;
    params.cArgs = count;
    HRESULT hr =
        object->Invoke(member, GUID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    // VARIANT has no destructor, so this frees only the array; the caller still owns the argument
    // values.
    delete[] reversed;
    return hr;
}

std::string ArgumentText(const VARIANT& arg) {
    const VARIANT* v = &arg;
    // Follows one level of reference only; a null target is caught by the next check.
    if (v->vt == (VT_BYREF | VT_VARIANT))
        v = v->pvarVal;
    if (!v || v->vt != VT_BSTR)
        return {};
    return Utf8FromBstr(v->bstrVal);
}

} // namespace platform
