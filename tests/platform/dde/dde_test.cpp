// Conversations within one process and with a child process: the three transaction kinds,
// refusals, bad data, time-outs on the manual clock, and a server killed in the middle.
#include "platform/base/clock.h"
#include "platform/dde/dde_wire.h"
#include "platform/dde/ddeml.h"
#include "platform/window/window.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace platform;

namespace {

// The callback needs the instance to turn handles into text but is not given it, so whoever starts
// a server stores it here first.
DWORD serverInstance = 0;
// Counts for the whole process and is not reset between tests, so waiting for the value 1 assumes
// that no conversation was closed earlier.
std::atomic<int> disconnects{0};
std::atomic<bool> hang{false};

/// Topic "echo" answers a request with "item:" and the item, acknowledges pokes of text and
/// executes of "ok"; any other topic is refused at connection.
HDDEDATA ServerCallback(UINT type, UINT format, HCONV, HSZ topic, HSZ item, HDDEDATA data,
                        uintptr_t, uintptr_t) {
    std::string topicName = DdeQueryString(serverInstance, topic);
    switch (type) {
    case XTYP_CONNECT:
        return topicName == "echo" || topicName == "hang" ? 1 : 0;
    case XTYP_DISCONNECT:
        ++disconnects;
        return 0;
    case XTYP_REQUEST: {
        if (topicName == "hang") {
            // Tells the parent that the request has arrived, then never answers it.
            if (std::getenv("TW_TEST_CHILD"))
                std::fclose(std::fopen((tw::test::Home() + "/hang-request").c_str(), "w"));
            while (true)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (topicName == "throw")
            throw 1;
        std::string reply = "item:" + DdeQueryString(serverInstance, item);
        return DdeCreateDataHandle(serverInstance, reply.c_str(),
                                   static_cast<DWORD>(reply.size() + 1), 0, item, CF_TEXT, 0);
    }
    case XTYP_POKE:
        return format == CF_TEXT && DdeGetData(data, nullptr, 0, 0) > 0 ? DDE_FACK : 0;
    case XTYP_EXECUTE:
        return DdeDataBytes(data) == "ok" ? DDE_FACK : DDE_FBUSY;
    default:
        return 0;
    }
}

HDDEDATA ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) {
    return 0;
}

// A server and a client instance in one process. String handles belong to the instance that made
// them, so Connect and Request create their own for the client instead of using service. Nothing
// is registered until Register is called, which lets a test check the refusal before that.
struct Instances {
    Instances() {
        EXPECT_EQ(DdeInitialize(&serverInstance, ServerCallback, 0, 0), DMLERR_NO_ERROR);
        EXPECT_EQ(DdeInitialize(&client, ClientCallback, 0, 0), DMLERR_NO_ERROR);
        service = DdeCreateStringHandle(serverInstance, "TESTSVC", CP_WINANSI);
    }
    ~Instances() {
        DdeUninitialize(client);
        DdeUninitialize(serverInstance);
    }
    bool Register() { return DdeNameService(serverInstance, service, 0, DNS_REGISTER) != 0; }
    HCONV Connect(const std::string& serviceName, const std::string& topic) {
        HSZ s = DdeCreateStringHandle(client, serviceName, CP_WINANSI);
        HSZ t = DdeCreateStringHandle(client, topic, CP_WINANSI);
        HCONV conv = DdeConnect(client, s, t, nullptr);
        DdeFreeStringHandle(client, s);
        DdeFreeStringHandle(client, t);
        return conv;
    }
    std::string Request(HCONV conv, const std::string& itemName, DWORD timeout = 60000) {
        HSZ item = DdeCreateStringHandle(client, itemName, CP_WINANSI);
        HDDEDATA data =
            DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, timeout, nullptr);
        DdeFreeStringHandle(client, item);
        std::string text = data ? DdeDataBytes(data) : "<none>";
        DdeFreeDataHandle(data);
        return text;
    }
    DWORD client = 0;
    HSZ service = 0;
};

TEST(Dde, RequestPokeAndExecuteWithinOneProcess) {
    Instances dde;
    ASSERT_TRUE(dde.Register());
    HCONV conv = dde.Connect("testsvc", "echo"); // service names ignore case
    ASSERT_NE(conv, 0u);
    EXPECT_EQ(dde.Request(conv, "\"a\",1"), std::string("item:\"a\",1") + '\0');

    HSZ item = DdeCreateStringHandle(dde.client, "x", CP_WINANSI);
    DWORD ack = 0;
    // Length 2 sends "v" with its closing zero, while the executes below send just the two letters
    // of their command.
    EXPECT_EQ(DdeClientTransaction("v", 2, conv, item, CF_TEXT, XTYP_POKE, 60000, &ack), 1u);
    EXPECT_EQ(ack, DDE_FACK);
    // The same data in another format: the callback answers 0, which the client sees as not
    // processed.
    EXPECT_EQ(DdeClientTransaction("v", 2, conv, item, 7, XTYP_POKE, 60000, &ack), 0u);
    EXPECT_EQ(DdeGetLastError(dde.client), DMLERR_NOTPROCESSED);
    EXPECT_EQ(DdeClientTransaction("ok", 2, conv, 0, CF_TEXT, XTYP_EXECUTE, 60000, &ack), 1u);
    EXPECT_EQ(DdeClientTransaction("no", 2, conv, 0, CF_TEXT, XTYP_EXECUTE, 60000, &ack), 0u);
    EXPECT_EQ(DdeGetLastError(dde.client), DMLERR_BUSY);
    // Data over the bound and an unknown transaction type are refused before sending.
    std::string huge(1 << 20, 'x');
    EXPECT_EQ(DdeClientTransaction(huge.data(), static_cast<DWORD>(huge.size()), conv, item,
                                   CF_TEXT, XTYP_POKE, 60000, &ack),
              0u);
    EXPECT_EQ(DdeGetLastError(dde.client), DMLERR_INVALIDPARAMETER);
    EXPECT_EQ(DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, 0x1234, 60000, &ack), 0u);
    EXPECT_EQ(DdeGetLastError(dde.client), DMLERR_INVALIDPARAMETER);
    DdeFreeStringHandle(dde.client, item);

    ASSERT_TRUE(DdeDisconnect(conv));
    // The server learns of the end through its messages, so they have to be pumped until the
    // callback has run.
    ASSERT_TRUE(PumpUntil([] { return disconnects.load() == 1; }, 5000));
}

TEST(Dde, ConnectionsToUnknownNamesTopicsAndOtherUsersAreRefused) {
    Instances dde;
    EXPECT_EQ(dde.Connect("TESTSVC", "echo"), 0u); // not registered yet
    EXPECT_EQ(DdeGetLastError(dde.client), DMLERR_NO_CONV_ESTABLISHED);
    ASSERT_TRUE(dde.Register());
    EXPECT_EQ(dde.Connect("TESTSVC", "unknown"), 0u);
    EXPECT_EQ(dde.Connect("OTHERSVC", "echo"), 0u);
    // A second server cannot take a name that a live one holds.
    DWORD other = 0;
    ASSERT_EQ(DdeInitialize(&other, ClientCallback, 0, 0), DMLERR_NO_ERROR);
    // Differs from the held name only in case, which must not be enough to claim it again.
    HSZ same = DdeCreateStringHandle(other, "TestSvc", CP_WINANSI);
    EXPECT_EQ(DdeNameService(other, same, 0, DNS_REGISTER), 0u);
    DdeUninitialize(other);

    ASSERT_TRUE(DdeNameService(serverInstance, dde.service, 0, DNS_UNREGISTER));
    // This process now counts as another user, so a service and topic that otherwise connect are
    // refused. The setting is not tied to an instance, so it is put back for the tests that
    // follow.
    DdeSetAllowedPeerUid(getuid() + 1);
    ASSERT_TRUE(dde.Register());
    EXPECT_EQ(dde.Connect("TESTSVC", "echo"), 0u);
    DdeSetAllowedPeerUid(getuid());
}

TEST(Dde, ARequestThatIsNeverAnsweredTimesOutOnThePlatformClock) {
    ScopedManualClock clock;
    std::atomic<bool> ready{false}, quiet{false}, stop{false};
    // The server lives on a thread that never runs its message loop after start.
    std::thread server([&] {
        DWORD id = 0;
        DdeInitialize(&id, ServerCallback, 0, 0);
        serverInstance = id;
        HSZ name = DdeCreateStringHandle(id, "SLOWSVC", CP_WINANSI);
        DdeNameService(id, name, 0, DNS_REGISTER);
        // Answers the connection, then stops serving.
        while (!ready) {
            PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        quiet = true; // from here on nothing it is sent is answered
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        DdeUninitialize(id);
    });
    DWORD client = 0;
    ASSERT_EQ(DdeInitialize(&client, ClientCallback, 0, 0), DMLERR_NO_ERROR);
    HSZ s = DdeCreateStringHandle(client, "SLOWSVC", CP_WINANSI);
    HSZ t = DdeCreateStringHandle(client, "echo", CP_WINANSI);
    HCONV conv = 0;
    for (int i = 0; i < 500 && !conv; ++i) {
        conv = DdeConnect(client, s, t, nullptr);
        if (!conv)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ready = true;
    // The poke goes out only once the server has left its loop; before, it could answer.
    while (!quiet)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(conv, 0u);
    // The clock moves until the call returns, however late the call starts.
    std::thread advance([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            clock->Advance(1000);
        }
    });
    DWORD ack = 0;
    uint32_t before = TickCount();
    EXPECT_EQ(DdeClientTransaction("v", 2, conv, s, CF_TEXT, XTYP_POKE, 60000, &ack), 0u);
    EXPECT_EQ(DdeGetLastError(client), DMLERR_POKEACKTIMEOUT);
    EXPECT_GE(TickCount() - before, 60000u);
    stop = true;
    advance.join();
    DdeUninitialize(client);
    server.join();
}

// The child: serves "KILLSVC" until it is killed; topic "hang" never answers a request.
TEST(DdeChild, ServeUntilKilled) {
    if (!std::getenv("TW_TEST_CHILD"))
        GTEST_SKIP() << "runs as the child of a test";
    ASSERT_EQ(DdeInitialize(&serverInstance, ServerCallback, 0, 0), DMLERR_NO_ERROR);
    HSZ name = DdeCreateStringHandle(serverInstance, "KILLSVC", CP_WINANSI);
    ASSERT_NE(DdeNameService(serverInstance, name, 0, DNS_REGISTER), 0u);
    // Serves for as long as the parent lives, however slowly it gets to the kill.
    const pid_t parent = getppid();
    while (getppid() == parent)
        PumpUntil([] { return false; }, 1000);
}

TEST(Dde, AServerKilledInTheMiddleEndsThePendingRequestWithItsTimeOutError) {
    pid_t child = tw::test::SpawnSelf("DdeChild.ServeUntilKilled");
    ASSERT_GT(child, 0);
    DWORD client = 0;
    ASSERT_EQ(DdeInitialize(&client, ClientCallback, 0, 0), DMLERR_NO_ERROR);
    HSZ s = DdeCreateStringHandle(client, "KILLSVC", CP_WINANSI);
    HSZ hangTopic = DdeCreateStringHandle(client, "hang", CP_WINANSI);
    HSZ echoTopic = DdeCreateStringHandle(client, "echo", CP_WINANSI);
    HCONV hung = 0;
    for (int i = 0; i < 1000 && !hung; ++i) {
        hung = DdeConnect(client, s, hangTopic, nullptr);
        if (!hung)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(hung, 0u);
    HCONV echo = DdeConnect(client, s, echoTopic, nullptr);
    ASSERT_NE(echo, 0u);
    // The server dies while it holds the request.
    std::thread killer([child] {
        const std::string arrived = tw::test::Home() + "/hang-request";
        while (access(arrived.c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(child, SIGKILL);
    });
    // The time-outs cannot pass on a clock that stands still: only the server's death ends
    // the calls.
    ScopedManualClock clock;
    EXPECT_EQ(DdeClientTransaction(nullptr, 0, hung, s, CF_TEXT, XTYP_REQUEST, 60000, nullptr), 0u);
    EXPECT_EQ(DdeGetLastError(client), DMLERR_DATAACKTIMEOUT);
    killer.join();
    tw::test::WaitChild(child);
    // The other conversation with the dead server fails the same way, at once.
    EXPECT_EQ(DdeClientTransaction("ok", 2, echo, 0, CF_TEXT, XTYP_EXECUTE, 60000, nullptr), 0u);
    EXPECT_EQ(DdeGetLastError(client), DMLERR_EXECACKTIMEOUT);
    DdeUninitialize(client);
}

// Every shorter piece of a frame must be refused, and so must a single extra byte, so a frame is
// accepted only at its exact length. The data holds a zero byte to show that it is not cut there.
TEST(DdeWire, FramesRoundTripAndDamagedOnesAreRefused) {
    dde::CallFrame call;
    call.op = dde::Op::Poke;
    call.conv = 7;
    call.pid = 42;
    call.item = "\"x\"";
    call.data = std::string("a\0b", 3);
    std::string bytes = dde::EncodeCall(call);
    auto back = dde::DecodeCall(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, call.data);
    EXPECT_EQ(back->item, call.item);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(dde::DecodeCall(bytes.substr(0, cut))) << cut;
    EXPECT_FALSE(dde::DecodeCall(bytes + "x"));
    std::string badOp = bytes;
    // The operation is in the first byte, and a value that names none makes the whole frame
    // invalid.
    badOp[0] = 9;
    EXPECT_FALSE(dde::DecodeCall(badOp));
    EXPECT_EQ(dde::ServiceEndpoint("NETSCAPE"), dde::ServiceEndpoint("netscape"));
    // A name of 31 characters is too long and gives an empty endpoint, not a shortened one that
    // could clash with another service.
    EXPECT_EQ(dde::ServiceEndpoint(std::string(31, 'a')), "");
}

} // namespace
