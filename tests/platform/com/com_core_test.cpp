// Strings, variants, connection points and class creation within one process.
#include "platform/base/error.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection_point.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/recording_sink.h"
#include "tests/platform/com/test_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The length is compared in UTF-16 units, not bytes or characters: the last text has five
// characters of one unit each and an emoji of two, so 7. The empty text must still give a real
// string, not null.
TEST(Bstr, KeepsItsLengthAndRoundTripsUtf8) {
    for (std::string text : {std::string(), std::string("http://a.example/x?y=1"),
                             std::string("caf\xc3\xa9 \xf0\x9f\x98\x80")}) {
        BSTR b = BstrFromUtf8(text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Utf8FromBstr(b), text);
        EXPECT_EQ(SysStringLen(b), Utf16FromUtf8(text).size());
        SysFreeString(b);
    }
    // A malformed byte becomes a replacement character rather than being lost or overrun.
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8("a\xff")), "a\xef\xbf\xbd");
}

// Both variants free their string when destroyed, so a copy that shared the pointer would free it
// twice. ArgumentText also looks through a reference to another variant, and gives an empty text
// for a number instead of formatting it.
TEST(Variant, CopyOwnsItsOwnString) {
    CComVariant a(std::string("page.html"));
    CComVariant b = a;
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(ArgumentText(b), "page.html");
    VARIANT byRef;
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &a;
    EXPECT_EQ(ArgumentText(byRef), "page.html");
    EXPECT_EQ(ArgumentText(CComVariant(7)), "");
}

// Owner for a connection point on the stack: its counts are constant because nothing may ever
// delete it.
class COwner final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// The sink's own count shows who holds it: 1 after Advise, 0 after Unadvise. The second Fire must
// reach nobody, so one event is recorded in all, and a cookie that was already used up is an
// error.
TEST(ConnectionPoint, AdviseFireUnadvise) {
    COwner owner;
    CConnectionPoint point(owner, IID_IDispatch);
    CRecordingSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point.Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(sink.count.Get(), 1u);
    CComVariant url(std::string("http://x/"));
    DISPPARAMS params;
    params.rgvarg = &url;
    params.cArgs = 1;
    point.Fire(100, params);
    EXPECT_EQ(point.Unadvise(cookie), S_OK);
    EXPECT_EQ(point.Unadvise(cookie), CONNECT_E_NOCONNECTION);
    point.Fire(100, params);
    EXPECT_EQ(sink.events, std::vector<std::string>{"100:http://x/"});
    EXPECT_EQ(sink.count.Get(), 0u);
}

// Stores the library path under the class's InprocServer32 key, in the value with the empty name.
// Registering the same class again replaces the path, which the test of broken servers relies on.
// The ASSERT leaves only this helper, not the calling test.
void RegisterServer(const CLSID& clsid, const std::string& path) {
    HKEY key = 0;
    ASSERT_EQ(
        RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", &key),
        ERROR_SUCCESS);
    RegSetString(key, "", path);
    RegCloseKey(key);
}

TEST(ClassRegistry, CreatesThroughTheServerLibraryAndResolvesProgIds) {
    RegisterServer(kTestServerClass, TW_TEST_SERVER);
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "Test.Answer\\CLSID", &key), ERROR_SUCCESS);
    RegSetString(key, "", FormatGuid(kTestServerClass));
    RegCloseKey(key);

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("Test.Answer", &clsid), S_OK);
    EXPECT_EQ(clsid, kTestServerClass);
    // clsid is used again for the creation below, so this failed lookup must leave its value
    // alone.
    EXPECT_EQ(CLSIDFromProgID("Test.Missing", &clsid), CO_E_CLASSSTRING);

    ComPtr<IDispatch> object;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.ReceiveVoid()),
        S_OK);
    CComVariant answer;
    ASSERT_EQ(GetDispatchProperty(object.Get(), 1, &answer), S_OK);
    EXPECT_EQ(answer.lVal, 42);
}

// One class id is registered again for each case, so only the path differs. A relative path is
// refused with the same code as a missing file, while a file that exists but cannot be loaded has
// a code of its own.
TEST(ClassRegistry, EachBrokenServerFailsWithItsOwnCode) {
    std::string text = tw::test::MakeTempDir("server") + "/not-a-library.so";
    ASSERT_TRUE(WriteWholeFile(text, "not a shared library"));
    const GUID broken{0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        std::string path;
        HRESULT expected;
    };
    for (const Case& c :
         {Case{"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
          Case{"relative/libx.so", CO_E_DLLNOTFOUND}, Case{text, CO_E_BADSERVERFILE},
          Case{TW_NO_ENTRY_LIBRARY, CO_E_ERRORINDLL}}) {
        RegisterServer(broken, c.path);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(broken, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReceiveVoid()),
                  c.expected)
            << c.path;
    }
    ComPtr<IUnknown> object;
    // Never registered, so the lookup fails before there is a path to load.
    const GUID unknown{0x0BADF00D, 0, 0, {}};
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistry, TreatAsIsOneLevelAndCanBeRemoved) {
    // a and b point at each other below. Following the mapping to its end would never finish, so
    // each query must take a single step.
    const GUID a{0xA, 0, 0, {}}, b{0xB, 0, 0, {}};
    CLSID result;
    // Without a mapping the class itself comes back, and S_FALSE tells this apart from a real
    // mapping.
    EXPECT_EQ(CoGetTreatAsClass(a, &result), S_FALSE);
    EXPECT_EQ(result, a);
    ASSERT_EQ(CoTreatAsClass(a, b), S_OK);
    ASSERT_EQ(CoTreatAsClass(b, a), S_OK);
    EXPECT_EQ(CoGetTreatAsClass(a, &result), S_OK);
    EXPECT_EQ(result, b);
    EXPECT_EQ(CoGetTreatAsClass(b, &result), S_OK);
    EXPECT_EQ(result, a);

    // Creating `a` uses b's server, and b's creation uses a's: each creation goes one step.
    RegisterServer(kTestServerClass, TW_TEST_SERVER);
    // Replaces the mapping to b. No server is registered for a itself, so the creation can succeed
    // only through this mapping.
    ASSERT_EQ(CoTreatAsClass(a, kTestServerClass), S_OK);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(a, nullptr, CLSCTX_ALL, IID_IDispatch, object.ReceiveVoid()), S_OK);

    // The null class removes the mapping, and the answer is again the one from the start of the
    // test.
    ASSERT_EQ(CoTreatAsClass(a, GUID_NULL), S_OK);
    EXPECT_EQ(CoGetTreatAsClass(a, &result), S_FALSE);
    EXPECT_EQ(result, a);
}

} // namespace
