// The entry points of tw3ie3: the wrapper's class object, and registration, which installs
// the wrapper as the HTML document class (class emulation) only for Internet Explorer 3.
#include "browser/exchange/helper_registration.h"
#include "browser/exchange/ie_exchange.h"
#include "ie3helper/ie3_helper.h"
#include "platform/base/error.h"
#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"

#include <new>
#include <string>

using namespace platform;

namespace {

constexpr const char* kDescription = "IE3 Helper for Tarnwick 3.0";
constexpr const char* kProgId = "QuorvelSoft.tw3ie3.1";
constexpr const char* kVersionIndependentProgId = "QuorvelSoft.tw3ie3";

// Makes wrappers for COM. The factory starts with one reference, its creator's, which
// DllGetClassObject gives up after asking for the interface.
class CFactory final : public CComObject<IClassFactory> {
  public:
    CFactory() : CComObject(1) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is refused because the wrapper has no way to delegate its IUnknown to an
        // outer object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* wrapper = new (std::nothrow) CIE3Hlpr;
        if (!wrapper)
            return E_OUTOFMEMORY;
        // A wrapper without its inner document is not handed out; Release drops the creator's
        // reference and with it the object.
        if (!wrapper->CreateInner()) {
            wrapper->Release();
            return E_FAIL;
        }
        // On success QueryInterface adds the caller's reference, so the Release after it leaves
        // exactly that one. If the interface is refused, the same Release destroys the wrapper.
        HRESULT hr = wrapper->QueryInterface(iid, object);
        wrapper->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        lock ? ++g_ie3Locks : --g_ie3Locks;
        return S_OK;
    }
};

void Unregister() {
    // GUID_NULL ends the emulation in both directions. This comes before the keys are deleted,
    // since COM records the wrapper's emulation under its own class key.
    CoTreatAsClass(CLSID_HTMLDocument, GUID_NULL);
    CoTreatAsClass(CLSID_IE3Helper, GUID_NULL);
    for (std::string key : {"CLSID\\" + FormatGuid(CLSID_IE3Helper),
                            std::string(kVersionIndependentProgId), std::string(kProgId)})
        RegDeleteTree(HKEY_CLASSES_ROOT, key);
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_IE3Helper)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CFactory;
    if (!factory)
        return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

HRESULT DllCanUnloadNow() {
    // Both counts must be zero: a live wrapper still runs code in this library, and a lock is a
    // client's request to keep it loaded.
    return g_ie3Objects == 0 && g_ie3Locks == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() {
    // Clearing first means that registering again under another browser version also removes an
    // emulation set up earlier, although nothing new is then written.
    Unregister();
    if (IeMajorVersion() != 3)
        return S_OK;
    std::string clsid = FormatGuid(CLSID_IE3Helper);
    std::string classKey = "CLSID\\" + clsid;
    const HKEY root = HKEY_CLASSES_ROOT;
    std::vector<RegBatchKey> keys = {
        {root, classKey, {RegText("", kDescription)}},
        {root,
         classKey + "\\InprocServer32",
         {RegText("", HelperModulePath()), RegText("ThreadingModel", "Apartment")}},
        {root, classKey + "\\ProgID", {RegText("", kProgId)}},
        {root, classKey + "\\VersionIndependentProgID", {RegText("", kVersionIndependentProgId)}},
        {root, kVersionIndependentProgId, {RegText("", kDescription)}},
        {root, std::string(kVersionIndependentProgId) + "\\CLSID", {RegText("", clsid)}},
        {root, std::string(kVersionIndependentProgId) + "\\CurVer", {RegText("", kProgId)}},
        {root, kProgId, {RegText("", kDescription)}},
        {root, std::string(kProgId) + "\\CLSID", {RegText("", clsid)}},
    };
    RegWriteBatch(keys);
    // The two directions work together: a request for the HTML document class reaches the wrapper,
    // and the wrapper's request for its own class in CreateInner reaches the real document. The
    // class key has to be written beforehand, as the emulation is recorded under it. Both calls
    // are made even when the first fails, and success needs both.
    bool document = SUCCEEDED(CoTreatAsClass(CLSID_HTMLDocument, CLSID_IE3Helper));
    bool wrapper = SUCCEEDED(CoTreatAsClass(CLSID_IE3Helper, CLSID_HTMLDocument));
    return document && wrapper ? S_OK : E_FAIL;
}

HRESULT DllUnregisterServer() {
    Unregister();
    return S_OK;
}

} // extern "C"
