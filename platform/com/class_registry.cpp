/*
 * Finds class objects and creates instances from them, looking first at those this process
 * registered and then at libraries named in the registry. CoCreateInstance resolves the emulated
 * class, asks CoGetClassObject for its factory and lets that build the object. Local registrations
 * and loaded libraries share one table behind one mutex, which is released before any factory is
 * queried or finally released.
 */
#include "platform/com/class_registry.h"

#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace platform {

namespace {

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + FormatGuid(clsid);
}

// A missing key, a missing value and a failed read all come back as "", so callers can't tell them
// from an empty value.
std::string ReadClassesValue(const std::string& path, const std::string& name) {
    HKEY key = 0;
    if (RegOpenKey(HKEY_CLASSES_ROOT, path, RegAccess::Read, &key) != ERROR_SUCCESS)
        return {};
    std::string value;
    if (RegGetString(key, name, value) != ERROR_SUCCESS)
        value.clear();
    RegCloseKey(key);
    return value;
}

// The table owns one reference to the factory, taken in CoRegisterClassObject and given up in
// CoRevokeClassObject.
struct LocalClass {
    CLSID clsid;
    IUnknown* factory;
};

struct ClassTables {
    std::mutex mutex;
    std::map<DWORD, LocalClass> local;
    DWORD nextCookie = 1;
    std::map<std::string, void*> libraries; // loaded once, kept for the process's life
};

ClassTables& Tables() {
    static ClassTables* tables = new ClassTables; // used until the very end of the process
    return *tables;
}

HRESULT LocalClassObject(REFCLSID clsid, REFIID iid, void** object) {
    IUnknown* factory = nullptr;
    {
        std::lock_guard lock(Tables().mutex);
        // The map is ordered by cookie, so of two registrations for one class the lower cookie is
        // used.
        for (auto& [cookie, entry] : Tables().local) {
            if (entry.clsid == clsid) {
                factory = entry.factory;
                // Taken under the lock, so a revocation on another thread can't free the factory
                // before QueryInterface runs.
                factory->AddRef();
                break;
            }
        }
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

/// The loaded library at `path`, or the reason it cannot be loaded.
HRESULT LoadServer(const std::string& path, void** handle) {
    // The lock covers both lookup and load, so the second of two threads asking for one path finds
    // the first one's handle. Failures are not remembered, and a later call tries the file again.
    std::lock_guard lock(Tables().mutex);
    auto it = Tables().libraries.find(path);
    if (it != Tables().libraries.end()) {
        *handle = it->second;
        return S_OK;
    }
    struct stat info {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return CO_E_DLLNOTFOUND;
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // later call. RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
    // afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return CO_E_BADSERVERFILE;
    Tables().libraries.emplace(path, library);
    *handle = library;
    return S_OK;
}

} // namespace

std::string InprocServerPath(REFCLSID clsid) {
    return ReadClassesValue(ClassKey(clsid) + "\\InprocServer32", "");
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    if (progId.empty())
        return CO_E_CLASSSTRING;
    std::string text = ReadClassesValue(progId + "\\CLSID", "");
    if (!ParseGuid(text, *clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT CoGetTreatAsClass(REFCLSID clsid, CLSID* treatAs) {
    if (!treatAs)
        return E_POINTER;
    *treatAs = clsid;
    CLSID other;
    // ParseGuid must come first: the two comparisons read `other`, which has no value until
    // parsing succeeds.
    if (!ParseGuid(ReadClassesValue(ClassKey(clsid) + "\\TreatAs", ""), other) || other == clsid ||
        other == GUID_NULL)
        return S_FALSE;
    *treatAs = other;
    return S_OK;
}

HRESULT CoTreatAsClass(REFCLSID clsid, REFCLSID treatAs) {
    std::string path = ClassKey(clsid) + "\\TreatAs";
    if (treatAs == GUID_NULL || treatAs == clsid) {
        // Removing an emulation that was never set counts as success.
        DWORD error = RegDeleteTree(HKEY_CLASSES_ROOT, path);
        return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? S_OK
                                                                       : HRESULT_FROM_WIN32(error);
    }
    HKEY key = 0;
    DWORD error = RegCreateKey(HKEY_CLASSES_ROOT, path, &key);
    if (error != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(error);
    error = RegSetString(key, "", FormatGuid(treatAs));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(error);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Any result but REGDB_E_CLASSNOTREG is final. A local factory that lacks the requested
    // interface therefore ends the search, and the registry's library is not tried.
    HRESULT hr = LocalClassObject(clsid, iid, object);
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    // Local class objects are found whatever the context. With CLSCTX_LOCAL_SERVER alone, 0x4 &
    // 0x3 is 0 and the search stops here.
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    std::string path = InprocServerPath(clsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    void* library = nullptr;
    hr = LoadServer(path, &library);
    if (FAILED(hr))
        return hr;
    auto entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!entry)
        return CO_E_ERRORINDLL;
    return entry(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CLSID actual;
    // The result can be ignored because `actual` holds `clsid` itself when no emulation applies.
    // With A treated as B and B as C, creating A yields a B, since CoGetClassObject does not look
    // at TreatAs.
    CoGetTreatAsClass(clsid, &actual);
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(actual, context, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD* cookie) {
    if (!factory || !cookie)
        return E_POINTER;
    // This reference belongs to the table until the cookie is revoked. One class may be registered
    // several times, each time under its own cookie.
    factory->AddRef();
    std::lock_guard lock(Tables().mutex);
    *cookie = Tables().nextCookie++;
    Tables().local.emplace(*cookie, LocalClass{clsid, factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* factory = nullptr;
    {
        std::lock_guard lock(Tables().mutex);
        auto it = Tables().local.find(cookie);
        if (it == Tables().local.end())
            return E_INVALIDARG;
        factory = it->second.factory;
        Tables().local.erase(it);
    }
    // Released outside the lock, because a last release can run the factory's own code, which may
    // call back into these functions.
    factory->Release();
    return S_OK;
}

} // namespace platform
