/*
 * Drives CSocketEx over real loopback connections inside one process. LoopbackPair supplies a
 * listener, a client and the accepted side, and the tests then send, close, abort or wait on them.
 * Calls that block run in a second thread, and their results are read after join, which makes
 * plain variables written there visible. Idle limits run on a manual platform clock, so a minute
 * passes in a fraction of a second.
 */
#include "app/socket_ex.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/net/net_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

/// A listener on a free port and a client connected to it, with the accepted side.
struct LoopbackPair {
    CSocketEx listener, client, server;
    uint16_t port = 0;

    // The order matters: port 0 leaves the choice to the system, so the port can be asked for only
    // after Listen. Connect comes before Accept in the same thread, which works because the system
    // completes the handshake for a listening socket by itself. A failed ASSERT leaves just this
    // method, not the test that called it.
    void Open() {
        ASSERT_TRUE(listener.Create());
        ASSERT_TRUE(listener.Listen(0, 1));
        uint32_t address = 0;
        ASSERT_TRUE(listener.GetLocalAddress(address, port));
        ASSERT_NE(port, 0);
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        uint32_t peer = 0;
        ASSERT_TRUE(listener.Accept(server, &peer));
        // The bytes 7f 00 00 01 read as a little-endian number.
        EXPECT_EQ(peer, 0x0100007fu); // 127.0.0.1 in network order
    }
};

} // namespace

TEST(SocketEx, SendsReceivesAndSeesThePeerClose) {
    LoopbackPair pair;
    pair.Open();
    ASSERT_EQ(pair.client.Send("hello"), 5);
    char buffer[16] = {};
    long got = 0;
    // TCP keeps no message borders, so the five bytes may arrive in pieces. Each call continues
    // behind the last one, and the ASSERT ends the loop when the peer is gone or an error comes.
    while (got < 5) {
        const long count = pair.server.Receive(buffer + got, sizeof buffer - got);
        ASSERT_GT(count, 0);
        got += count;
    }
    EXPECT_EQ(std::string(buffer, 5), "hello");
    pair.client.Close();
    // An orderly close by the peer reads as 0, which sets it apart from the -1 of a failure.
    EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0);
}

TEST(SocketEx, AbortWakesABlockedReceive) {
    LoopbackPair pair;
    pair.Open();
    // Starts above 0, so the check at the end passes only if Receive has returned 0 or an error.
    long result = 1;
    std::thread reader([&] {
        char buffer[8];
        result = pair.server.Receive(buffer, sizeof buffer);
    });
    // Gives the reader time to block in Receive, the state that Abort has to end; otherwise join
    // would wait for good.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.server.Abort();
    reader.join();
    EXPECT_LE(result, 0);
}

TEST(SocketEx, UnresolvableNameAndErrorTexts) {
    CSocketEx socket;
    EXPECT_EQ(socket.GetLastError(), 0u);
    EXPECT_EQ(socket.GetErrorText(), "Unknown Error");
    // The socket is opened first so that the failure below comes from the name and not from a
    // socket that is not there.
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.Connect("", 21));
    EXPECT_EQ(socket.GetLastError(), platform::WSAHOST_NOT_FOUND);
    EXPECT_EQ(socket.GetErrorText(), "Host not found");
    socket.Close();
    socket.Close(); // harmless
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Send("x"), -1);
    EXPECT_EQ(socket.GetErrorText(), "Socket operation on non-socket");
}

// A peer that sends nothing ends a Receive or an Accept with "Connection timed out" once the
// idle limit has passed on the platform clock, and not before.
TEST(SocketEx, ReceiveAndAcceptGiveUpAfterTheIdleLimitOfThePlatformClock) {
    platform::ScopedManualClock clock;
    constexpr uint32_t kLimit = 60 * 1000;
    LoopbackPair pair;
    pair.Open();
    pair.server.SetIdleLimit(kLimit);
    pair.listener.SetIdleLimit(kLimit);
    // Both waits are brought to one shape, with -1 for giving up, so that the loop can treat them
    // alike.
    const std::function<long()> calls[] = {
        [&] {
            char buffer[8];
            return pair.server.Receive(buffer, sizeof buffer);
        },
        [&] {
            CSocketEx other;
            return pair.listener.Accept(other) ? 1L : -1L;
        },
    };
    for (const auto& call : calls) {
        const uint32_t start = clock->TickCount();
        std::atomic<bool> done{false};
        long result = 0;
        uint32_t error = 0;
        std::thread waiter([&] {
            result = call();
            // Taken in the thread that made the call and directly after it, before other work can
            // replace the error.
            error = platform::GetLastError();
            done = true;
        });
        // The waiter looks at the clock between short waits; the clock moves a second at a time.
        for (int step = 0; step < 1000 && !done; ++step) {
            // At 1000 ms a step the limit of 60000 ms is reached after 60 steps, some 0.3 seconds
            // of real sleep. The 1000 steps of the loop leave ample room.
            clock->Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waiter.join();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, platform::WSAETIMEDOUT);
        EXPECT_GE(clock->TickCount() - start, kLimit);
    }
    EXPECT_EQ(pair.server.GetLastError(), platform::WSAETIMEDOUT);
    EXPECT_EQ(pair.server.GetErrorText(), "Connection timed out");
}
