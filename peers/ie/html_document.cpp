/*
 * Supplies a bare OLE document object and the factory that creates it on request. Once the factory
 * is registered, a host can create the document by its class identifier, set itself as the client
 * site and clear that again when done.
 */
#include "peers/ie/html_document.h"

#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"

using namespace platform;

namespace {

class CHtmlDocumentFactory final : public CComObject<IClassFactory> {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The local pointer gives up its reference on return, so the object lives on only through
        // the interface handed out and is destroyed if `iid` is not supported.
        ComPtr<CHtmlDocument> document(new CHtmlDocument);
        return document->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

HRESULT CHtmlDocument::QueryInterface(REFIID iid, void** object) {
    return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IOleObject, this}});
}

HRESULT CHtmlDocument::SetClientSite(IOleClientSite* newSite) {
    site = newSite;
    return S_OK;
}

HRESULT CHtmlDocument::GetClientSite(IOleClientSite** out) {
    if (!out)
        return E_POINTER;
    *out = site.Get();
    // The caller receives its own reference; with no site set it gets null and still S_OK.
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT CHtmlDocument::GetUserClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_HTMLDocument;
    return S_OK;
}

HRESULT RegisterHtmlDocumentClass(DWORD* cookie) {
    ComPtr<CHtmlDocumentFactory> factory(new CHtmlDocumentFactory);
    return CoRegisterClassObject(CLSID_HTMLDocument, factory.Get(), cookie);
}
