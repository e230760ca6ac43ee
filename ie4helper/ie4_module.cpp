// The entry points of tw3ie4: the class object of Ie4Helper, self-registration (class keys
// under HKEY_CLASSES_ROOT and the Browser Helper Objects key) and the unload check.
#include "browser/exchange/helper_registration.h"
#include "browser/exchange/ie_exchange.h"
#include "ie4helper/ie4_helper.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <string>

using namespace platform;

namespace {

constexpr const char* kDescription = "Ie4Helper Class";
constexpr const char* kProgId = "Tw3ie4.Ie4Helper.1";
constexpr const char* kVersionIndependentProgId = "Tw3ie4.Ie4Helper";
constexpr HRESULT kNoClassString = MakeHresult(0x8000F101);
constexpr HRESULT kNoHelperKey = MakeHresult(0x8000F102);

// Makes Ie4Helper objects for COM. Its reference counts are constants because the single instance
// is a static in DllGetClassObject: Release must not delete it, and only LockServer affects
// whether the library may unload.
class CIe4HelperFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // One static class object for the library's life.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* helper = new (std::nothrow) Ie4Helper;
        if (!helper)
            return E_OUTOFMEMORY;
        // This reference keeps the helper alive during QueryInterface. The Release below then
        // leaves just the caller's reference, or destroys the helper when the interface was
        // refused.
        helper->AddRef();
        HRESULT hr = helper->QueryInterface(iid, object);
        helper->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        lock ? ++g_ie4Locks : --g_ie4Locks;
        return S_OK;
    }
};

/// The full path of this library, as the class's InprocServer32 names it.
HRESULT Unregister() {
    std::string clsid = FormatGuid(CLSID_Ie4Helper);
    // Holds the first real error while the remaining keys are still tried, so one failure does not
    // leave the others behind. If the second key fails and the fourth does too, the second's code
    // is returned.
    DWORD first = ERROR_SUCCESS;
    for (std::string key : {std::string(kProgId), std::string(kVersionIndependentProgId),
                            "CLSID\\" + clsid, "TypeLib\\" + FormatGuid(LIBID_TW3IE4Lib)}) {
        DWORD error = RegDeleteTree(HKEY_CLASSES_ROOT, key);
        // A key that is not there counts as removed, so unregistering twice, or without ever
        // having registered, succeeds.
        if (first == ERROR_SUCCESS && error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            first = error;
    }
    // The browser's list of helper objects is under HKEY_LOCAL_MACHINE rather than with the class
    // keys, hence the separate deletion with the same error rule.
    DWORD helper =
        RegDeleteTree(HKEY_LOCAL_MACHINE, std::string(kBrowserHelperObjectsKey) + "\\" + clsid);
    if (first == ERROR_SUCCESS && helper != ERROR_SUCCESS && helper != ERROR_FILE_NOT_FOUND)
        first = helper;
    return HRESULT_FROM_WIN32(first);
}

} // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // A single factory serves every request and has no per-client state, so it can be handed out
    // repeatedly without allocation.
    static CIe4HelperFactory factory;
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_Ie4Helper)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

HRESULT DllCanUnloadNow() {
    return g_ie4Objects == 0 && g_ie4Locks == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() {
    // Browser helper objects came with version 4, so for older versions registration reports
    // success and writes nothing.
    if (IeMajorVersion() <= 3)
        return S_OK;
    std::string clsid = FormatGuid(CLSID_Ie4Helper);
    if (clsid.empty())
        return kNoClassString;
    std::string classKey = "CLSID\\" + clsid;
    // The class key is rewritten whole on every registration; everything goes in at once.
    DWORD error = RegDeleteTree(HKEY_CLASSES_ROOT, classKey);
    // A missing key is the normal case on a first registration; another error stops here, before
    // anything is written.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return HRESULT_FROM_WIN32(error);
    const HKEY root = HKEY_CLASSES_ROOT;
    // The ProgID keys lead from name to class id and the class key leads back, so both sides must
    // use the same strings. CurVer points the version-independent name at the versioned one.
    // Programmable has no values because its presence alone is the mark.
    std::vector<RegBatchKey> script = {
        {root, kProgId, {RegText("", kDescription)}},
        {root, std::string(kProgId) + "\\CLSID", {RegText("", clsid)}},
        {root, kVersionIndependentProgId, {RegText("", kDescription)}},
        {root, std::string(kVersionIndependentProgId) + "\\CLSID", {RegText("", clsid)}},
        {root, std::string(kVersionIndependentProgId) + "\\CurVer", {RegText("", kProgId)}},
        {root, classKey, {RegText("", kDescription)}},
        {root, classKey + "\\ProgID", {RegText("", kProgId)}},
        {root, classKey + "\\VersionIndependentProgID", {RegText("", kVersionIndependentProgId)}},
        {root, classKey + "\\Programmable", {}},
        {root,
         classKey + "\\InprocServer32",
         {RegText("", HelperModulePath()), RegText("ThreadingModel", "Apartment")}},
        {root, classKey + "\\TypeLib", {RegText("", FormatGuid(LIBID_TW3IE4Lib))}},
        {root,
         "TypeLib\\" + FormatGuid(LIBID_TW3IE4Lib) + "\\1.0",
         {RegText("", "tw3ie4 1.0 Type Library")}},
    };
    error = RegWriteBatch(script);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    HKEY key = 0;
    std::string helperKey = std::string(kBrowserHelperObjectsKey) + "\\" + clsid;
    // The key's existence is what makes the browser load the helper. An existing key is only
    // opened for reading, and a new one is created only if that fails. It comes last so that the
    // browser does not find a helper whose class is not yet registered; if it fails, the class
    // keys stay written.
    if (RegOpenKey(HKEY_LOCAL_MACHINE, helperKey, RegAccess::Read, &key) != ERROR_SUCCESS &&
        RegCreateKey(HKEY_LOCAL_MACHINE, helperKey, &key) != ERROR_SUCCESS)
        return kNoHelperKey;
    RegCloseKey(key);
    return S_OK;
}

HRESULT DllUnregisterServer() {
    return Unregister();
}

} // extern "C"
