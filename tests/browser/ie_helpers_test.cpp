// The two helper libraries loaded into this process: their registration for each browser
// version, the events tw3ie4 writes, and the wrapper tw3ie3 puts in front of the document.
#include "browser/exchange/ie_exchange.h"
#include "browser/helper_install.h"
#include "peers/ie/browser_object.h"
#include "peers/ie/html_document.h"
#include "platform/base/error.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/running_object_table.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Holds one load of a helper library for the length of a scope. RTLD_NOW resolves the symbols at
// once, so a library with an unresolved function gives a null handle here instead of failing in a
// later call. dlclose gives up only this load, as the loader counts references.
struct HelperLibrary {
    explicit HelperLibrary(const std::string& file)
        : handle(dlopen((std::string(TW_HELPER_DIR) + "/" + file).c_str(), RTLD_NOW)) {}
    ~HelperLibrary() {
        if (handle)
            dlclose(handle);
    }
    // Looks the entry point up by its exported name at each call. A missing export is reported as
    // E_FAIL, so the S_OK checks in the tests also prove that the function is exported.
    HRESULT Call(const char* entry) const {
        auto fn = reinterpret_cast<DllEntryFn>(dlsym(handle, entry));
        return fn ? fn() : E_FAIL;
    }
    void* handle;
};

// A null version removes the value but leaves the key, which is a different state from no key at
// all: IeMajorVersion answers 3 for the first and 0 for the second.
void SetIeVersion(const char* version) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", &key),
              ERROR_SUCCESS);
    if (version)
        RegSetString(key, "Version", version);
    else
        RegDeleteValue(key, "Version");
    RegCloseKey(key);
}

// Opens for reading only, so asking never creates the key whose absence a test wants to see.
bool Exists(HKEY root, const std::string& path) {
    HKEY key = 0;
    if (RegOpenKey(root, path, RegAccess::Read, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string HelperObjectKey() {
    return std::string(kBrowserHelperObjectsKey) + "\\" + FormatGuid(CLSID_Ie4Helper);
}

TEST(IeVersion, ReadsTheLeadingNumber) {
    // No Internet Explorer key has been written yet, and 0 stands for not installed. This must run
    // before the first SetIeVersion, which creates the key.
    EXPECT_EQ(IeMajorVersion(), 0);
    struct Case {
        const char* text;
        int version;
    };
    // Once the key exists the answer is never below 3 in these cases. "5.50.4522.1800" gives 5
    // from the digits before the first dot, "0.9" would give 0 but is raised to 3, and text
    // without a number or a missing value also gives 3.
    for (Case c : {Case{"5.50.4522.1800", 5}, Case{"3.02", 3}, Case{"0.9", 3}, Case{"x", 3},
                   Case{nullptr, 3}}) {
        SetIeVersion(c.text);
        EXPECT_EQ(IeMajorVersion(), c.version) << (c.text ? c.text : "(missing)");
    }
}

TEST(Tw3ie4, RegistersOnlyForInternetExplorer4AndLater) {
    HelperLibrary library("libtw3ie4.so");
    ASSERT_NE(library.handle, nullptr) << dlerror();
    SetIeVersion("3.02");
    // For a version that is too old the call still reports success and writes nothing, so the
    // absent keys are the real check, not the result.
    EXPECT_EQ(library.Call("DllRegisterServer"), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(CLSID_Ie4Helper)));
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, HelperObjectKey()));

    SetIeVersion("5.50.4522.1800");
    EXPECT_EQ(library.Call("DllRegisterServer"), S_OK);
    // Registering twice in a row must work, since the library may be registered again while its
    // keys are already there.
    EXPECT_EQ(library.Call("DllRegisterServer"), S_OK);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, HelperObjectKey()));
    // Finding the slash at position 0 means the registered path is absolute, so loading the class
    // does not depend on the current directory.
    EXPECT_EQ(InprocServerPath(CLSID_Ie4Helper).find('/'), 0u);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID("Tw3ie4.Ie4Helper", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Ie4Helper);

    EXPECT_EQ(library.Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, HelperObjectKey()));
    EXPECT_EQ(CLSIDFromProgID("Tw3ie4.Ie4Helper", &clsid), CO_E_CLASSSTRING);
}

/// Plays the program: publishes a window that counts the 3027s and leaves the keys alone.
class CEventCounter : public Window {
  public:
    // The lParam of a 3027 carries the sequence number that is also part of the event's key path.
    // The message is recorded and then passed on, so the window otherwise behaves as usual.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TW_IE4_EVENT)
            sequences.push_back(static_cast<DWORD>(lParam));
        return Window::WindowProc(message, wParam, lParam);
    }
    std::vector<DWORD> sequences;
};

TEST(Tw3ie4, EveryEventOfTheWindowBecomesAKeyAndA3027) {
    SetIeVersion("6.0");
    HelperLibrary library("libtw3ie4.so");
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(CoInitialize(), S_OK);
    CEventCounter program;
    ASSERT_TRUE(program.Create("program"));
    CIeExchangeArea area;
    // The window is published before the helper is created and before any event fires, because the
    // helper reports to the window it finds there.
    ASSERT_TRUE(area.Publish(program.Handle()));

    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    ASSERT_TRUE(browser->Open());
    ComPtr<IObjectWithSite> helper;
    ASSERT_EQ(CoCreateInstance(CLSID_Ie4Helper, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                               helper.ReceiveVoid()),
              S_OK);
    // A null site is refused both before and after a real one is set. The events fired below
    // arrive all the same, which shows that the second refusal left the connection alone.
    EXPECT_EQ(helper->SetSite(nullptr), E_FAIL);
    ASSERT_EQ(helper->SetSite(static_cast<IDispatch*>(browser.Get())), S_OK);
    EXPECT_EQ(helper->SetSite(nullptr), E_FAIL); // and the connection stays

    ASSERT_TRUE(browser->FireBeforeNavigate("", true)); // an empty URL: "Command" only
    browser->FireNavigateComplete("http://site.test/", true);
    browser->FireDocumentComplete("http://site.test/frame.html");
    browser->FireDocumentComplete("http://site.test/");
    // The 3027s are taken from the message queue here, so the recorded sequences are complete only
    // after this call.
    PumpMessages();
    EXPECT_EQ(program.sequences, (std::vector<DWORD>{1, 2, 3, 4}));
    struct Expected {
        DWORD sequence;
        DWORD command;
        const char* url;
    };
    // Each row is read back from the key made of the browser's frame window and the sequence
    // number. A null url means that the value must be missing, not empty, hence
    // ERROR_FILE_NOT_FOUND for the first row. Frame and top-level documents both get a key of
    // their own.
    for (Expected e : {Expected{1, kIeBeforeNavigate, nullptr},
                       Expected{2, kIeNavigateComplete, "http://site.test/"},
                       Expected{3, kIeDocumentComplete, "http://site.test/frame.html"},
                       Expected{4, kIeDocumentComplete, "http://site.test/"}}) {
        HKEY key = 0;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, IeEventKeyPath(browser->Frame(), e.sequence),
                             RegAccess::Read, &key),
                  ERROR_SUCCESS);
        DWORD command = 0;
        std::string url;
        EXPECT_EQ(RegGetDword(key, "Command", command), ERROR_SUCCESS);
        EXPECT_EQ(command, e.command);
        EXPECT_EQ(RegGetString(key, "Url", url), e.url ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (e.url) {
            EXPECT_EQ(url, e.url);
        }
        RegCloseKey(key);
    }
    // The test gives up its own reference before the browser closes. The quit event still arrives
    // as number 5, so the connection to the browser's events does not hang on this pointer.
    helper.Reset();
    browser->Close(); // OnQuit: code 20, without a URL
    PumpMessages();
    EXPECT_EQ(program.sequences.back(), 5u);
    // COM objects have to be released before CoUninitialize ends COM on this thread.
    browser.Reset();
    CoUninitialize();
}

TEST(Tw3ie3, SetsTheEmulationOnlyForInternetExplorer3AndUndoesIt) {
    HelperLibrary library("libtw3ie3.so");
    ASSERT_NE(library.handle, nullptr) << dlerror();
    CLSID treatAs;
    SetIeVersion("3.02");
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    // The two classes point at each other: a request for the document gets the helper, and the
    // helper's own class leads back to the document. S_OK means that such a redirection exists.
    ASSERT_EQ(CoGetTreatAsClass(CLSID_HTMLDocument, &treatAs), S_OK);
    EXPECT_EQ(treatAs, CLSID_IE3Helper);
    ASSERT_EQ(CoGetTreatAsClass(CLSID_IE3Helper, &treatAs), S_OK);
    EXPECT_EQ(treatAs, CLSID_HTMLDocument);

    EXPECT_EQ(library.Call("DllUnregisterServer"), S_OK);
    // S_FALSE is the answer for a class without a redirection, and the class asked about then
    // comes back unchanged.
    EXPECT_EQ(CoGetTreatAsClass(CLSID_HTMLDocument, &treatAs), S_FALSE);
    EXPECT_EQ(treatAs, CLSID_HTMLDocument);

    // Registered while Internet Explorer 3 was installed, then a newer one came: no trace.
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    SetIeVersion("5.0");
    // Under version 5 the same register call works as a clean-up: it takes away the redirection
    // and the class key left by the call under 3.02.
    EXPECT_EQ(library.Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(CoGetTreatAsClass(CLSID_HTMLDocument, &treatAs), S_FALSE);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "CLSID\\" + FormatGuid(CLSID_IE3Helper)));
}

TEST(Tw3ie3, TheWrapperPassesTheDocumentOnAndAnnouncesOnlyTopLevelBrowsers) {
    SetIeVersion("3.02");
    HelperLibrary library("libtw3ie3.so");
    ASSERT_EQ(library.Call("DllRegisterServer"), S_OK);
    ASSERT_EQ(CoInitialize(), S_OK);
    DWORD documentClass = 0;
    // Registers the real document class in this process, so the wrapper has a document to put
    // itself in front of.
    ASSERT_EQ(RegisterHtmlDocumentClass(&documentClass), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_IE3Helper, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                               factory.ReceiveVoid()),
              S_OK);
    ComPtr<IOleObject> refused;
    // Any object serves as the outer one. The factory has to refuse because the pointer is not
    // null, and the factory itself is at hand.
    ComPtr<IUnknown> outer(static_cast<IClassFactory*>(factory.Get()));
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IOleObject, refused.ReceiveVoid()),
              CLASS_E_NOAGGREGATION);

    ComPtr<IOleObject> document;
    // The request names the document class, but the redirection written by DllRegisterServer makes
    // it arrive at the wrapper.
    ASSERT_EQ(CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               document.ReceiveVoid()),
              S_OK);
    CLSID user;
    ASSERT_EQ(document->GetUserClassID(&user), S_OK); // answered by the real document
    EXPECT_EQ(user, CLSID_HTMLDocument);
    ComPtr<IUnknown> other;
    EXPECT_EQ(document->QueryInterface(IID_IPersistMoniker, other.ReceiveVoid()), E_NOINTERFACE);

    // A browser's document announces it; a viewer inside another application's window is
    // nobody's browser.
    Window host;
    ASSERT_TRUE(host.Create("host"));
    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    ASSERT_TRUE(browser->Open());
    ComPtr<IRunningObjectTable> table;
    GetRunningObjectTable(0, table.Receive());
    ComPtr<IMoniker> name;
    // Builds the same name that an announcement uses, from the browser's frame window, so the
    // running object table can be asked about exactly this browser.
    std::u16string item = Utf16FromUtf8(BrowserMonikerItem(browser->Frame()));
    CreateItemMoniker(u"!", item.c_str(), name.Receive());
    ASSERT_EQ(document->SetClientSite(static_cast<IOleClientSite*>(browser.Get())), S_OK);
    EXPECT_EQ(table->IsRunning(name.Get()), S_OK);

    ComPtr<CIeBrowserObject> hosted(new CIeBrowserObject);
    // Passing a parent window puts this browser inside the host, so its frame is not a top-level
    // window. The same SetClientSite call must then announce nothing.
    ASSERT_TRUE(hosted->Open(host.Handle()));
    ComPtr<IOleObject> viewer;
    ASSERT_EQ(CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               viewer.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(viewer->SetClientSite(static_cast<IOleClientSite*>(hosted.Get())), S_OK);
    ComPtr<IMoniker> hostedName;
    item = Utf16FromUtf8(BrowserMonikerItem(hosted->Frame()));
    CreateItemMoniker(u"!", item.c_str(), hostedName.Receive());
    EXPECT_EQ(table->IsRunning(hostedName.Get()), S_FALSE);
    // Taking the site away before the release makes the document let go of the browser, which can
    // then close without a document still pointing at it.
    viewer->SetClientSite(nullptr);
    viewer.Reset();
    hosted->Close();
    hosted.Reset();

    ComPtr<IOleClientSite> site;
    ASSERT_EQ(document->GetClientSite(site.Receive()), S_OK);
    // The site comes back as the same pointer that was set, so putting the wrapper in between is
    // not visible to the browser.
    EXPECT_EQ(site.Get(), static_cast<IOleClientSite*>(browser.Get()));
    document->SetClientSite(nullptr);
    site.Reset();
    document.Reset();
    browser->Close();
    browser.Reset();
    // The class is revoked after the last document is gone and while COM is still running on this
    // thread.
    CoRevokeClassObject(documentClass);
    CoUninitialize();
}

} // namespace

namespace {

// Message 0 means success, with the file telling which library was chosen: none without a browser,
// libtw3ie3.so for version 3 and libtw3ie4.so from 4 on. 251 is a library not found in the
// directory, and 252 one that was found but whose registration left nothing behind.
TEST(HelperInstall, ReportsAMissingLibraryAndARegistrationThatDidNotTake) {
    struct Case {
        const char* version; ///< null: no Internet Explorer key at all
        std::string directory;
        unsigned message;
        const char* file;
    };
    const std::string helpers = TW_HELPER_DIR;
    for (const Case& c :
         {Case{nullptr, helpers, 0, ""}, Case{"5.50.4522.1800", helpers, 0, "libtw3ie4.so"},
          Case{"3.02", helpers, 0, "libtw3ie3.so"},
          Case{"6.0", "/nonexistent", 251, "libtw3ie4.so"},
          Case{"3.02", "/nonexistent", 251, "libtw3ie3.so"},
          // Version 2 counts as 3 here, but the wrapper registers only for 3.
          Case{"2.0", helpers, 252, "libtw3ie3.so"}}) {
        // Each row starts without the browser's key, so the version of the row before cannot leak
        // in and the null row really finds no browser.
        RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer");
        if (c.version)
            SetIeVersion(c.version);
        CHelperInstallResult result = InstallIeHelpers(c.directory);
        EXPECT_EQ(result.message, c.message)
            << (c.version ? c.version : "none") << " " << c.directory;
        EXPECT_EQ(result.file, c.file);
    }
}

} // namespace
