// The Netscape loader against a network object of this process, scripted per case: a busy
// browser, a refused connection, a body too large, a KOI8-R page, no browser at all.
#include "prefetch/loaders/ns_loader.h"

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/com/apartment.h"
#include "platform/com/netscape_network.h"
#include "platform/com/running_object_table.h"
#include "platform/registry/registry.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace platform;

namespace {

using namespace std::chrono_literals;

// Shared by reference with the fake objects, so a test may change it between loads and the next
// answer already follows the new values. It has to outlive those objects.
struct CScript {
    int busyOpens = 0;      ///< opens answered false with status 256 before one succeeds
    int32_t failStatus = 0; ///< when not 0, every open fails with this status
    std::string contentType = "text/html";
    std::string body;
    // A negative value stands for the real size, while 0 is reported as 0.
    int32_t contentLength = -1; ///< -1: the body's size
    std::atomic<int> opens{0};
};

// One scripted connection. Open sets the status that the status member reports afterwards, and
// Read hands out the body from where the last Read ended.
class CFakeNetwork final : public CComObject<IDispatch> {
  public:
    explicit CFakeNetwork(CScript& script) : script(script) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object,
                                   {{IID_IUnknown, static_cast<IDispatch*>(this)},
                                    {IID_IDispatch, static_cast<IDispatch*>(this)}});
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override { return *count = 0, S_OK; }
    // Names are not resolved here, so a caller has to use the DISPID constants directly.
    HRESULT GetIDsOfNames(const char16_t*, DISPID*) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT* result,
                   void*, uint32_t*) override {
        VariantClear(result);
        switch (member) {
        case DISPID_NSNET_OPEN: {
            // The count lives in the script and not in this object, so it goes on across all
            // network objects the factory makes.
            int n = ++script.opens;
            // With busyOpens 3, opens 1 to 3 fail and the fourth succeeds, as 4 > 3. A failStatus
            // wins over the busy count: with 7 every open fails with status 7, however often it is
            // tried.
            bool ok = script.failStatus == 0 && n > script.busyOpens;
            status = ok ? 0 : script.failStatus ? script.failStatus : kNsNetBusy;
            result->vt = VT_BOOL;
            result->boolVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        case DISPID_NSNET_STATUS:
            return Number(result, status);
        case DISPID_NSNET_CONTENTLENGTH:
            return Number(result, script.contentLength >= 0
                                      ? script.contentLength
                                      : static_cast<int32_t>(script.body.size()));
        case DISPID_NSNET_CONTENTTYPE:
            result->vt = VT_BSTR;
            result->bstrVal = BstrFromUtf8(script.contentType);
            return S_OK;
        case DISPID_NSNET_READ: {
            // The end mark comes in a Read of its own: 12 bytes take four Reads of 3, and the
            // fifth answers kNsNetEnd.
            if (at >= script.body.size())
                return Number(result, kNsNetEnd);
            size_t n = std::min<size_t>(script.body.size() - at, 3); // small pieces
            std::u16string chunk;
            // Each byte becomes one UTF-16 unit with the same value, with no code page applied.
            // The cast through unsigned char keeps 0xF0 as 0x00F0; a signed char would extend it
            // to 0xFFF0.
            for (size_t i = 0; i < n; ++i)
                chunk += static_cast<char16_t>(static_cast<unsigned char>(script.body[at + i]));
            at += n;
            // COM passes arguments last first, so index 1 is the one before the last: the caller's
            // own VARIANT, passed by pointer. It is cleared before the new string goes in, or the
            // previous piece would leak.
            VARIANT* buffer = params->rgvarg[1].pvarVal;
            VariantClear(buffer);
            buffer->vt = VT_BSTR;
            buffer->bstrVal = SysAllocStringLen(chunk.data(), static_cast<uint32_t>(n));
            return Number(result, static_cast<int32_t>(n));
        }
        case DISPID_NSNET_CLOSE:
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    static HRESULT Number(VARIANT* result, int32_t n) {
        result->vt = VT_I4;
        result->lVal = n;
        return S_OK;
    }
    CScript& script;
    int32_t status = 0;
    // Neither open nor close moves this back to 0, so reading the body again takes a new object.
    size_t at = 0;
};

// Ignores which member is invoked and answers each call with a new network object, so every object
// starts at the beginning of the body.
class CFakeFactory final : public CComObject<IDispatch> {
  public:
    explicit CFakeFactory(CScript& script) : script(script) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object,
                                   {{IID_IUnknown, static_cast<IDispatch*>(this)},
                                    {IID_IDispatch, static_cast<IDispatch*>(this)}});
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetIDsOfNames(const char16_t*, DISPID*) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT* result, void*,
                   uint32_t*) override {
        VariantClear(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = new CFakeNetwork(script);
        // This reference belongs to the caller, who gives it back by clearing the result.
        result->pdispVal->AddRef();
        return S_OK;
    }
    CScript& script;
};

class NsLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TMPDIR", tw::test::MakeTempDir("tmp").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitialize()));
        ASSERT_EQ(RegWriteBatch({{HKEY_CLASSES_ROOT,
                                  std::string(kNetscapeNetworkProgId) + "\\CLSID",
                                  {{"", REG_SZ, FormatGuid(CLSID_NetscapeNetwork)}}}}),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown, so the loader is dropped here,
        // while COM is still initialized.
        loader.reset();
        if (cookie) {
            ComPtr<IRunningObjectTable> table;
            GetRunningObjectTable(0, table.Receive());
            // An entry left in the table would lead to a factory whose script dies with this
            // fixture.
            table->Revoke(cookie);
        }
        CoUninitialize();
    }
    // Makes the factory findable under the item name. Tests that skip this run without a browser;
    // a nonzero cookie marks the entry as registered.
    void Publish() {
        ComPtr<IRunningObjectTable> table;
        ComPtr<IMoniker> name;
        ASSERT_TRUE(SUCCEEDED(GetRunningObjectTable(0, table.Receive())));
        ASSERT_TRUE(SUCCEEDED(CreateItemMoniker(u"!", kNetscapeNetworkItem, name.Receive())));
        ComPtr<CFakeFactory> factory(new CFakeFactory(script));
        ASSERT_TRUE(SUCCEEDED(table->Register(0, factory.Get(), name.Get(), &cookie)));
    }
    /// Runs one job to its end.
    void Load(int32_t maxBytes = 100 * 1024) {
        job = std::make_unique<CPrefetchUrl>(nullptr, "http://site.test/p.html", true);
        ASSERT_TRUE(loader->Start(job.get(), true, false, maxBytes));
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (loader->GetState() != LoaderState::Finished) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            // Calls to the fake that arrive for this thread are served here, so a plain sleep in
            // this loop could leave the loader waiting until the deadline.
            CoPumpIncomingCalls();
            std::this_thread::sleep_for(1ms);
        }
        // Frees the loader for another Start in the same test. The tests read success, error kind
        // and byte count after this, so SetIdle must leave them in place.
        loader->SetIdle();
    }

    CScript script;
    DWORD cookie = 0;
    // Constructed with the fixture, so before SetUp has set TMPDIR and initialized COM.
    std::unique_ptr<CNsLoader> loader = std::make_unique<CNsLoader>();
    std::unique_ptr<CPrefetchUrl> job;
};

TEST_F(NsLoaderTest, ABusyBrowserIsAskedAgainAndAKoi8rPageIsConvertedBeforeParsing) {
    // "<a href=x.html>" and a Cyrillic word in KOI8-R.
    script.body = "<title>\xf0\xd2\xc9</title><a href=\"x.html\">\xf0\xd2\xc9</a>";
    script.contentType = "text/html; charset=KOI8-R";
    script.busyOpens = 3;
    Publish();
    Load();
    EXPECT_TRUE(loader->IsSuccess()) << loader->GetErrorKind();
    // Three busy answers and the open that succeeds.
    EXPECT_EQ(script.opens.load(), 4);
    EXPECT_TRUE(loader->IsKoi8r());
    std::string body;
    ASSERT_TRUE(loader->ReadFile(body));
    // The conversion works in place and keeps the length, byte for byte: 0xF0 becomes 0xCF, while
    // the ASCII markup stays as it is.
    std::string expected = script.body;
    Koi8rToCp1251(expected.data(), expected.size());
    EXPECT_EQ(body, expected);
    ASSERT_EQ(loader->GetLinks().size(), 1u);
    EXPECT_EQ(loader->GetLinks()[0], "http://site.test/x.html");
}

TEST_F(NsLoaderTest, FailuresGiveTheirErrorKinds) {
    struct Case {
        const char* name;
        int busyOpens;
        int32_t failStatus;
        int32_t contentLength;
        bool publish;
        uint32_t kind;
        int opens;
    };
    // The 1000 busy answers are meant to outlast kOpenAttempts. For "too large" the announced
    // 204800 bytes exceed Load's default limit of 102400, although the body has only 8. Without a
    // published factory the open count stays 0.
    const Case cases[] = {
        {"busy for good", 1000, 0, -1, true, loader_error::Transfer, CNsLoader::kOpenAttempts},
        {"no connection", 0, kNsNetNoConnection, -1, true, loader_error::NoConnection, 1},
        {"another failure", 0, 7, -1, true, loader_error::Transfer, 1},
        {"too large", 0, 0, 200 * 1024, true, loader_error::TooLarge, 1},
        {"no browser", 0, 0, -1, false, loader_error::Transfer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.busyOpens = c.busyOpens;
        script.failStatus = c.failStatus;
        script.contentLength = c.contentLength;
        // All cases share one script and one loader, so the count starts anew for each.
        script.opens = 0;
        script.body = "<p>x</p>";
        if (c.publish && !cookie)
            Publish();
        if (!c.publish && cookie) {
            ComPtr<IRunningObjectTable> table;
            GetRunningObjectTable(0, table.Receive());
            table->Revoke(cookie);
            // Keeps TearDown from revoking the same entry twice and lets a later case publish
            // again.
            cookie = 0;
        }
        Load();
        EXPECT_FALSE(loader->IsSuccess());
        EXPECT_EQ(loader->GetErrorKind(), c.kind);
        EXPECT_EQ(script.opens.load(), c.opens);
    }
}

TEST_F(NsLoaderTest, BodyWithoutAnnouncedLengthStopsAtTheLimit) {
    Publish();
    script.contentLength = 0; // the head names no length
    // In pieces of 3 the total passes 16 with the sixth, at 18 bytes, so the limit has to be
    // checked against what was read.
    script.body = std::string(40, 'x');
    Load(16);
    EXPECT_FALSE(loader->IsSuccess());
    EXPECT_EQ(loader->GetErrorKind(), loader_error::TooLarge);

    // The same loader succeeds after its failure, as 12 bytes stay under 16; the announced length
    // is still 0.
    script.body = std::string(12, 'x');
    Load(16);
    EXPECT_TRUE(loader->IsSuccess());
    EXPECT_EQ(loader->GetBytes(), 12u); // what came, not the head's 0
}

} // namespace
