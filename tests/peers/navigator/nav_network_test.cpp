// The stand-in's network object against the scripted HTTP server: a load from the network is
// open once its head is in, its body comes as it is read, only a whole body is cached, and
// the browser's own load ends the loads still open.
#include "peers/navigator/nav_network.h"

#include "peers/navigator/nav_fetcher.h"
#include "platform/com/netscape_network.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

class NavNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.StartHttp());
        object = new CNavNetworkObject(fetcher);
        object->AddRef();
    }
    void TearDown() override { object->Release(); }

    bool Open(const std::string& path) {
        CComVariant args[1] = {CComVariant(server.BaseUrl() + path)};
        CComVariant result;
        EXPECT_EQ(InvokeDispatchMethod(object, DISPID_NSNET_OPEN, args, 1, &result), S_OK);
        return result.vt == VT_BOOL && result.boolVal;
    }
    int32_t Number(DISPID member) {
        CComVariant result;
        InvokeDispatchMethod(object, member, nullptr, 0, &result);
        return result.vt == VT_I4 ? result.lVal : -1;
    }
    /// Reads to the end; the body as it came.
    std::string ReadAll() {
        std::string body;
        for (;;) {
            CComVariant buffer(std::string{});
            VARIANT args[2];
            args[0].vt = VT_BYREF | VT_VARIANT; // the method's arguments in natural order
            args[0].pvarVal = &buffer;
            args[1].vt = VT_I4;
            args[1].lVal = 1000;
            CComVariant count;
            InvokeDispatchMethod(object, DISPID_NSNET_READ, args, 2, &count);
            if (count.vt != VT_I4 || count.lVal == kNsNetEnd)
                return body;
            for (int32_t i = 0; i < count.lVal; ++i)
                body += static_cast<char>(buffer.bstrVal[i] & 0xFF);
        }
    }
    size_t Requests() {
        const std::string log = server.RequestLog();
        size_t count = 0;
        for (size_t at = log.find("GET "); at != std::string::npos; at = log.find("GET ", at + 1))
            ++count;
        return count;
    }

    tw::test::FixtureServer server;
    CNavFetcher fetcher{tw::test::MakeTempDir("nav-cache")};
    CNavNetworkObject* object = nullptr;
};

TEST_F(NavNetworkTest, Head_first_then_the_body_as_read_and_a_whole_body_is_cached) {
    ASSERT_TRUE(Open("/big"));
    const int32_t announced = Number(DISPID_NSNET_CONTENTLENGTH);
    EXPECT_GT(announced, 0);
    EXPECT_EQ(ReadAll().size(), static_cast<size_t>(announced));
    EXPECT_EQ(Number(DISPID_NSNET_STATUS), 0);

    ASSERT_TRUE(Open("/big")); // from the cache now
    EXPECT_EQ(ReadAll().size(), static_cast<size_t>(announced));
    EXPECT_EQ(Requests(), 1u);
}

TEST_F(NavNetworkTest, Body_that_breaks_off_fails_and_is_not_cached) {
    // The head promises 200 bytes: the object opens on the head, so its reader can refuse
    // the load by that length before any of the body is read.
    ASSERT_TRUE(Open("/dropped_mid_body"));
    EXPECT_EQ(Number(DISPID_NSNET_CONTENTLENGTH), 200);
    EXPECT_LT(ReadAll().size(), 200u);
    EXPECT_NE(Number(DISPID_NSNET_STATUS), 0);

    ASSERT_TRUE(Open("/dropped_mid_body"));
    EXPECT_EQ(Requests(), 2u);
}

TEST_F(NavNetworkTest, The_browsers_own_load_ends_the_open_transfers_first) {
    ASSERT_TRUE(Open("/big"));
    ASSERT_GT(Number(DISPID_NSNET_CONTENTLENGTH), 0);
    EXPECT_TRUE(fetcher.Fetch(server.BaseUrl() + "/page.html").ok);
    EXPECT_EQ(ReadAll(), ""); // the million bytes are not read on beside the user's page
    EXPECT_NE(Number(DISPID_NSNET_STATUS), 0);

    ASSERT_TRUE(Open("/big")); // not cached: asked for again
    EXPECT_EQ(Requests(), 3u);
}

} // namespace
