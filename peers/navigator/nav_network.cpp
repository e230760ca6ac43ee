#include "peers/navigator/nav_network.h"

#include "platform/com/netscape_network.h"
#include "platform/com/running_object_table.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr uint32_t kMaxRead = 4096;

void SetNumber(VARIANT* result, int32_t value) {
    if (!result)
        return;
    // Clearing first releases what the VARIANT held, such as a string, before its type is
    // overwritten.
    VariantClear(result);
    result->vt = VT_I4;
    result->lVal = value;
}

int32_t ArgumentNumber(const VARIANT& arg) {
    // Follows one level of reference, as script callers may pass a variable instead of its value.
    // Any type but VT_I4 counts as 0.
    const VARIANT& v = arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal ? *arg.pvarVal : arg;
    return v.vt == VT_I4 ? v.lVal : 0;
}

} // namespace

HRESULT CNavNetworkObject::QueryInterface(REFIID iid, void** object) {
    // Both interfaces are answered with the same IDispatch pointer, because COM compares IUnknown
    // pointers to tell whether two references mean one object.
    return QueryInterfaceTable(iid, object,
                               {{IID_IUnknown, static_cast<IDispatch*>(this)},
                                {IID_IDispatch, static_cast<IDispatch*>(this)}});
}

HRESULT CNavNetworkObject::GetTypeInfoCount(uint32_t* count) {
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT CNavNetworkObject::GetIDsOfNames(const char16_t*, DISPID*) {
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CNavNetworkObject::Open(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs < 1)
        return DISP_E_BADPARAMCOUNT;
    std::string url = ArgumentText(params->rgvarg[params->cArgs - 1]);
    opened = fetcher.Begin(url, response, transfer);
    streaming = opened && !response.fromCache;
    position = 0;
    status = opened ? 0 : response.status;
    if (result) {
        VariantClear(result);
        result->vt = VT_BOOL;
        result->boolVal = opened ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT CNavNetworkObject::Read(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 2)
        return DISP_E_BADPARAMCOUNT;
    VARIANT& buffer = params->rgvarg[1];
    if (buffer.vt != (VT_BYREF | VT_VARIANT) || !buffer.pvarVal)
        return DISP_E_TYPEMISMATCH;
    const size_t amount = static_cast<size_t>(std::max(ArgumentNumber(params->rgvarg[0]), 0));
    std::string piece;
    if (!opened || !NextPiece(std::min<size_t>(amount, kMaxRead), piece)) {
        SetNumber(result, kNsNetEnd);
        return S_OK;
    }
    const size_t n = piece.size();
    std::u16string chunk;
    chunk.reserve(n);
    for (size_t i = 0; i < n; ++i)
        chunk += static_cast<char16_t>(static_cast<unsigned char>(piece[i]));
    VariantClear(buffer.pvarVal);
    buffer.pvarVal->vt = VT_BSTR;
    buffer.pvarVal->bstrVal = SysAllocStringLen(chunk.data(), static_cast<uint32_t>(n));
    SetNumber(result, static_cast<int32_t>(n));
    return S_OK;
}

bool CNavNetworkObject::NextPiece(size_t most, std::string& piece) {
    if (!streaming) {
        if (position >= response.body.size())
            return false;
        piece = response.body.substr(position, most);
        position += piece.size();
        return true;
    }
    if (!fetcher.ReadMore(transfer, most, piece)) {
        status = 1; // the transfer broke off: the end of the body is not reached
        return false;
    }
    return !piece.empty();
}

HRESULT CNavNetworkObject::Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params,
                                  VARIANT* result, void*, uint32_t*) {
    switch (member) {
    case DISPID_NSNET_OPEN:
        return Open(params, result);
    case DISPID_NSNET_READ:
        return Read(params, result);
    case DISPID_NSNET_STATUS:
        SetNumber(result, status);
        return S_OK;
    case DISPID_NSNET_CONTENTLENGTH:
        SetNumber(result, !opened    ? 0
                          : streaming ? static_cast<int32_t>(std::min<uint64_t>(
                                            transfer.announcedLength, INT32_MAX))
                                      : static_cast<int32_t>(response.body.size()));
        return S_OK;
    case DISPID_NSNET_CONTENTTYPE:
        if (result) {
            VariantClear(result);
            result->vt = VT_BSTR;
            result->bstrVal = BstrFromUtf8(response.contentType);
        }
        return S_OK;
    case DISPID_NSNET_CLOSE:
        fetcher.End(transfer);
        opened = false;
        streaming = false;
        response = {};
        position = 0;
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CNavNetworkFactory::QueryInterface(REFIID iid, void** object) {
    return QueryInterfaceTable(iid, object,
                               {{IID_IUnknown, static_cast<IDispatch*>(this)},
                                {IID_IDispatch, static_cast<IDispatch*>(this)}});
}

HRESULT CNavNetworkFactory::GetTypeInfoCount(uint32_t* count) {
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT CNavNetworkFactory::GetIDsOfNames(const char16_t*, DISPID*) {
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CNavNetworkFactory::Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS*,
                                   VARIANT* result, void*, uint32_t*) {
    if (member != DISPID_NSNET_CREATE)
        return DISP_E_MEMBERNOTFOUND;
    // Checked before the object is made, since without a result nobody would own it.
    if (!result)
        return E_POINTER;
    VariantClear(result);
    auto* object = new CNavNetworkObject(fetcher);
    // This reference belongs to the VARIANT and passes to the caller, who releases it.
    object->AddRef();
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    return S_OK;
}

bool CNavNetworkFactory::Publish() {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IMoniker> name;
    if (FAILED(GetRunningObjectTable(0, table.Receive())) ||
        FAILED(CreateItemMoniker(u"!", kNetscapeNetworkItem, name.Receive())))
        return false;
    // The cookie is what Withdraw needs to revoke the entry, so a second Publish without a
    // Withdraw between them would lose the first one.
    return SUCCEEDED(table->Register(0, static_cast<IDispatch*>(this), name.Get(), &cookie));
}

void CNavNetworkFactory::Withdraw() {
    ComPtr<IRunningObjectTable> table;
    if (cookie && SUCCEEDED(GetRunningObjectTable(0, table.Receive())))
        table->Revoke(cookie);
    // Zero means not registered, which makes a repeated Withdraw do nothing.
    cookie = 0;
}
