// A minimal server library: its class is an IDispatch whose member 1 answers 42.
#include "tests/platform/com/test_server.h"

#include "platform/com/variant.h"

using namespace platform;

namespace {

// Reference counting comes from CComObject; the object lives on the heap and goes with its last
// reference.
class CAnswer final : public CComObject<IDispatch> {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IDispatch, this}});
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char16_t*, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT* result, void*,
                   uint32_t*) override {
        // A missing result is refused like an unknown member, so nothing is written through a null
        // pointer.
        if (member != 1 || !result)
            return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
};

// There is one static factory, so its counts are constant and QueryInterface need not call AddRef.
class CFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* answer = new CAnswer;
        // Holds the object during QueryInterface. The Release below then leaves only the caller's
        // reference, or deletes the object if the interface was refused.
        answer->AddRef();
        HRESULT hr = answer->QueryInterface(iid, object);
        answer->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

// C linkage and default visibility keep the plain name exported, so that it can be looked up in
// the loaded library.
extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Built on the first call and shared by all later ones.
    static CFactory factory;
    if (clsid != kTestServerClass)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}
