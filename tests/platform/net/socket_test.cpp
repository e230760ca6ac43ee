/*
 * Checks three parts of the socket layer: turning error numbers into text, resolving IPv4 names,
 * and connecting over loopback. A failing call is checked twice, through its false result and
 * through the number GetLastError gives right afterwards.
 */
#include "platform/net/socket.h"

#include "platform/base/error.h"
#include "platform/net/net_error.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace platform;

TEST(NetError, TextsOfNumbersAndUnknown) {
    EXPECT_STREQ(SocketErrorText(10061), "Connection refused");
    EXPECT_STREQ(SocketErrorText(11001), "Host not found");
    EXPECT_STREQ(SocketErrorText(10013), "Permission denied.");
    EXPECT_STREQ(SocketErrorText(0), "Unknown Error");
    EXPECT_STREQ(SocketErrorText(10999), "Unknown Error");
    RegisterSocketErrorTexts();
    EXPECT_EQ(ErrorText(10054), "Connection reset by peer");
}

TEST(Socket, ResolvesDottedAndLocalNames) {
    uint32_t address = 0;
    ASSERT_TRUE(ResolveIPv4("127.0.0.1", address));
    EXPECT_EQ(FormatIPv4(address), "127.0.0.1");
    ASSERT_TRUE(ResolveIPv4("localhost", address));
    EXPECT_EQ(FormatIPv4(address), "127.0.0.1");
    EXPECT_FALSE(ResolveIPv4("", address));
    EXPECT_EQ(GetLastError(), WSAHOST_NOT_FOUND);
}

TEST(Socket, RefusedConnectionGivesItsNumber) {
    // A port that was just bound and closed has no listener.
    SOCKET probe = SocketCreate();
    ASSERT_TRUE(SocketListen(probe, htonl(0x7f000001), 0, 1));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(SocketLocalAddress(probe, address, port));
    SocketClose(probe);

    SOCKET s = SocketCreate();
    EXPECT_FALSE(SocketConnect(s, address, port));
    EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
    SocketClose(s);
    EXPECT_FALSE(SocketClose(INVALID_SOCKET));
    EXPECT_EQ(GetLastError(), WSAENOTSOCK);
}
