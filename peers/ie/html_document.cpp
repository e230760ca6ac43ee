#include "peers/ie/html_document.h"

#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"

using namespace platform;

namespace {

class CHtmlDocumentFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return count.Up(); }
    ULONG Release() override {
        ULONG left = count.Down();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<CHtmlDocument> document(new CHtmlDocument);
        return document->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    CRefCount count;
};

} // namespace

HRESULT CHtmlDocument::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IOleObject)
        return E_NOINTERFACE;
    *object = static_cast<IOleObject*>(this);
    AddRef();
    return S_OK;
}

ULONG CHtmlDocument::Release() {
    ULONG left = count.Down();
    if (left == 0)
        delete this;
    return left;
}

HRESULT CHtmlDocument::SetClientSite(IOleClientSite* newSite) {
    site = newSite;
    return S_OK;
}

HRESULT CHtmlDocument::GetClientSite(IOleClientSite** out) {
    if (!out)
        return E_POINTER;
    *out = site.Get();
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
