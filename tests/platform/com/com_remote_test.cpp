// Objects shared between two processes of one home: the running object table, dispatch calls
// and event sinks through proxies, a process that dies, a malformed call, another user.
#include "platform/com/apartment.h"
#include "platform/com/com_wire.h"
#include "platform/com/connection_point.h"
#include "platform/com/running_object_table.h"
#include "platform/com/web_browser.h"
#include "platform/ipc/ipc.h"
#include "platform/window/window.h"
#include "tests/platform/com/recording_sink.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

/// The served object: member 1 counts its calls, member 2 fires event 100 with its argument
/// to the sinks of DWebBrowserEvents, member 3 writes a text through its reference argument.
class CServed final : public IDispatch, public IConnectionPointContainer {
  public:
    // Both bases bring their own IUnknown, so the casts matter: a void pointer to the wrong base
    // would call through the wrong table. IUnknown is answered with the IDispatch base each time,
    // which gives the object one identity. IID_IWebBrowserApp gets the same pointer because
    // FetchServed asks for that interface.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowserApp)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return count_.Up(); }
    ULONG Release() override { return count_.Down(); } // lives on the child's stack
    HRESULT GetTypeInfoCount(uint32_t*) override { return S_OK; }
    HRESULT GetIDsOfNames(const char16_t*, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                   void*, uint32_t*) override {
        if (member == 1 && result) {
            result->vt = VT_I4;
            // Counted before it is answered, so the first call gives 1. The tests use this to see
            // whether a call really arrived.
            result->lVal = ++calls_;
            return S_OK;
        }
        if (member == 3 && params->cArgs == 1 && params->rgvarg[0].vt == (VT_BYREF | VT_VARIANT)) {
            VARIANT* out = params->rgvarg[0].pvarVal;
            // Frees what the variant held before its fields are overwritten; the old string would
            // leak otherwise.
            VariantClear(out);
            out->vt = VT_BSTR;
            out->bstrVal = BstrFromUtf8("written by the server");
            return S_OK;
        }
        if (member == 2 && params->cArgs == 1) {
            // The event gets its own copy of the text, which lives until Fire returns.
            CComVariant arg(ArgumentText(params->rgvarg[0]));
            DISPPARAMS event;
            event.rgvarg = &arg;
            event.cArgs = 1;
            events_.Fire(100, event);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    // Clears the caller's pointer first, so a refused interface leaves null there. On success
    // QueryInterface hands out the pointer together with a reference for the caller.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        *point = nullptr;
        if (iid != DIID_DWebBrowserEvents)
            return CONNECT_E_NOCONNECTION;
        return events_.QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
    }
    size_t Sinks() const { return events_.SinkCount(); }

  private:
    CRefCount count_;
    int calls_ = 0;
    CConnectionPoint events_{static_cast<IDispatch&>(*this), DIID_DWebBrowserEvents};
};

// The delimiter and the item together make the name, so "TEST:1" is found as "!TEST:1".
ComPtr<IMoniker> Name(const char16_t* item) {
    ComPtr<IMoniker> moniker;
    CreateItemMoniker(u"!", item, moniker.Receive());
    return moniker;
}

/// A second process that registers a CServed under "!TEST:1" and serves it until killed.
class ServingChild {
  public:
    // Forks, and returns in the parent once the child has registered its object or failed. The
    // cookie sent through the pipe is also the ready signal, so a test may look the object up at
    // once. A cookie of 0 means there is no server, which is why the tests assert on it first. The
    // tests construct this before their own CoInitialize, so the child starts its own state
    // instead of inheriting a running one.
    explicit ServingChild(uint32_t allowedUid = getuid()) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // Set before the object is registered, so nobody can find it while another uid is
            // still allowed.
            CoSetAllowedPeerUid(allowedUid);
            CServed served;
            ComPtr<IRunningObjectTable> table;
            DWORD cookie = 0;
            if (CoInitialize() != S_OK || FAILED(GetRunningObjectTable(0, table.Receive())) ||
                FAILED(table->Register(0, static_cast<IDispatch*>(&served), Name(u"TEST:1").Get(),
                                       &cookie)))
                _exit(3);
            (void)!write(ready[1], &cookie, sizeof cookie);
            RunMessageLoop();
            _exit(0);
        }
        // The parent must drop its own write end before reading. With it open, the read would
        // never see the end of the pipe if the child failed, and would block for good.
        close(ready[1]);
        if (read(ready[0], &cookie, sizeof cookie) != sizeof cookie)
            cookie = 0;
        close(ready[0]);
    }
    ~ServingChild() { Kill(); }
    void Kill() {
        // Makes a second call harmless, as when the destructor follows an explicit Kill. It also
        // covers a failed fork: kill with -1 would signal every process this user may reach.
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        // Waits until the process is really gone, so what follows a Kill cannot still meet a live
        // server.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
    DWORD cookie = 0;
};

// Asks for "test:1" although "TEST:1" was registered, so each fetch also shows that item names
// ignore case. The result is empty if the name is not found or the interface is refused.
ComPtr<IDispatch> FetchServed() {
    ComPtr<IRunningObjectTable> table;
    GetRunningObjectTable(0, table.Receive());
    ComPtr<IUnknown> object;
    ComPtr<IDispatch> dispatch;
    if (SUCCEEDED(table->GetObject(Name(u"test:1").Get(), object.Receive())))
        object.As(IID_IWebBrowserApp, dispatch);
    return dispatch;
}

// Asking for the count is itself a call and raises it by one. Real counts start at 1, so -1 can
// only mean failure.
int CallCount(IDispatch* served) {
    CComVariant value;
    return SUCCEEDED(GetDispatchProperty(served, 1, &value)) ? value.lVal : -1;
}

TEST(RemoteObjects, CallsAndEventsCrossTheProcessesUntilTheServerDies) {
    ServingChild child;
    ASSERT_NE(child.cookie, 0u);
    ASSERT_EQ(CoInitialize(), S_OK);
    ComPtr<IDispatch> served = FetchServed();
    ASSERT_TRUE(served);
    EXPECT_EQ(CallCount(served.Get()), 1);
    EXPECT_EQ(CallCount(served.Get()), 2);
    // The same object fetched again is the same proxy.
    EXPECT_EQ(FetchServed().Get(), served.Get());

    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(served.As(IID_IConnectionPointContainer, container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents, point.Receive()), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Receive()),
              CONNECT_E_NOCONNECTION);
    // The refused lookup was given the same pointer, so the point has to be fetched again before
    // it is used.
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents, point.Receive()), S_OK);
    CRecordingSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    CComVariant text(std::string("http://example.test/"));
    ASSERT_EQ(InvokeDispatchMethod(served.Get(), 2, &text, 1), S_OK);
    // Nothing is pumped in between, so the event must have come back to this process before the
    // call to member 2 returned.
    EXPECT_EQ(sink.events, std::vector<std::string>{"100:http://example.test/"});
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    ASSERT_EQ(InvokeDispatchMethod(served.Get(), 2, &text, 1), S_OK);
    // The second call succeeded, yet the number of events stays at 1: firing without sinks is no
    // error.
    EXPECT_EQ(sink.events.size(), 1u);

    // A value written through a reference is the caller's own, after the call's storage is gone.
    CComVariant buffer(std::string("before"));
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &buffer;
    ASSERT_EQ(InvokeDispatchMethod(served.Get(), 3, &byRef, 1), S_OK);
    ASSERT_EQ(buffer.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(buffer.bstrVal), "written by the server");

    child.Kill();
    EXPECT_EQ(CallCount(served.Get()), -1);
    CComVariant value;
    // The proxy held here outlives its server and must answer with an error instead of waiting.
    // The lookups below show that the table no longer lists what the dead process registered.
    EXPECT_EQ(GetDispatchProperty(served.Get(), 1, &value), RPC_E_DISCONNECTED);
    EXPECT_FALSE(FetchServed());
    ComPtr<IRunningObjectTable> table;
    GetRunningObjectTable(0, table.Receive());
    ComPtr<IEnumMoniker> names;
    ASSERT_EQ(table->EnumRunning(names.Receive()), S_OK);
    ComPtr<IMoniker> name;
    EXPECT_EQ(names->Next(1, name.Receive(), nullptr), S_FALSE);
    CoUninitialize();
}

TEST(RemoteObjects, AMalformedCallClosesOnlyItsConnection) {
    ServingChild child;
    ASSERT_NE(child.cookie, 0u);
    ASSERT_EQ(CoInitialize(), S_OK);
    ComPtr<IDispatch> served = FetchServed();
    ASSERT_TRUE(served);
    CWireWriter truncated; // a dispatch call on the served object whose arguments stop short
    truncated.U8(2);
    truncated.U32(1);
    truncated.U32(1);
    truncated.U64(1);
    truncated.I32(1);
    // Each message gets a connection of its own, because the server is expected to close it. They
    // are a single byte, a call cut short, and 13 equal bytes.
    for (std::string junk : {std::string("x"), truncated.Data(), std::string(13, '\x09')}) {
        IpcClient raw;
        ASSERT_TRUE(raw.Connect("com-" + std::to_string(child.pid)));
        ASSERT_TRUE(raw.Send(junk));
        std::string reply;
        EXPECT_FALSE(raw.Receive(reply, 5000));
        // Receive fails when no reply comes, so this separately checks that the connection was
        // closed.
        EXPECT_FALSE(raw.IsConnected()) << junk.size();
    }
    // The proxy's own connection still works, and the answer 1 shows that none of the messages
    // above was carried out as a call to member 1.
    EXPECT_EQ(CallCount(served.Get()), 1);
    CoUninitialize();
}

TEST(RemoteObjects, CallsFromAnotherUserAreRefused) {
    // The child allows only a uid that this process does not have, so the test needs neither root
    // nor a second account.
    ServingChild child(getuid() + 1);
    ASSERT_NE(child.cookie, 0u);
    ASSERT_EQ(CoInitialize(), S_OK);
    ComPtr<IRunningObjectTable> table;
    GetRunningObjectTable(0, table.Receive());
    ComPtr<IUnknown> object;
    EXPECT_EQ(table->GetObject(Name(u"TEST:1").Get(), object.Receive()), MK_E_UNAVAILABLE);
    // The registration is there, for whoever may call it; any process may revoke it.
    EXPECT_EQ(table->IsRunning(Name(u"TEST:1").Get()), S_OK);
    EXPECT_EQ(table->Revoke(child.cookie), S_OK);
    EXPECT_EQ(table->IsRunning(Name(u"TEST:1").Get()), S_FALSE);
    CoUninitialize();
}

} // namespace
