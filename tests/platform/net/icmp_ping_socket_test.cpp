// The echo service as an ordinary user sees it: no raw sockets, ping sockets allowed by
// ping_group_range (in the test's own namespace), errors from a router through the socket's
// error queue.
#include "platform/net/icmp.h"

#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/wait.h>
#include <vector>

namespace {

// The result is in network byte order, the form in which the echo calls take and report addresses.
uint32_t Address(const char* dotted) {
    uint32_t address = 0;
    inet_pton(AF_INET, dotted, &address);
    return address;
}

/// One echo; a bit of the result for every expectation that fails.
int Check(platform::IcmpHandle handle, const char* to, uint8_t ttl, platform::DWORD status,
          const char* from, int bit) {
    std::vector<uint8_t> request(64, 0), reply(548, 0);
    platform::IpOptionInformation options;
    options.ttl = ttl;
    // The return value counts replies, and a router's error counts too, so status and sender
    // decide whether it was the expected one.
    const platform::DWORD result = platform::IcmpSendEcho(handle, Address(to), request.data(), 64,
                                                          &options, reply.data(), 548, 3000);
    const auto* answer = reinterpret_cast<const platform::IcmpEchoReply*>(reply.data());
    const bool ok = result == 1 && answer->status == status && answer->address == Address(from);
    return ok ? 0 : bit;
}

} // namespace

TEST(IcmpPingSocket, An_ordinary_user_pings_and_hears_the_routers_errors) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    // The path is c0 to r1a, through r1, then r1b to f0; far needs its default route as well, or
    // its replies would not find the way back.
    netlab::Lab lab;
    lab.Link("", "c0", "r1", "r1a");
    lab.Link("r1", "r1b", "far", "f0");
    lab.Here("ip addr add 10.204.1.1/24 dev c0");
    lab.Here("ip route add default via 10.204.1.2");
    lab.Exec("r1", "ip addr add 10.204.1.2/24 dev r1a");
    lab.Exec("r1", "ip addr add 10.204.2.1/24 dev r1b");
    lab.Exec("r1", "sysctl -qw net.ipv4.ip_forward=1");
    lab.Exec("far", "ip addr add 10.204.2.9/24 dev f0");
    lab.Exec("far", "ip route add default via 10.204.2.1");
    // Opens ping sockets to every group, and has to happen while the process may still change
    // sysctls.
    const bool pingAllowed =
        netlab::Run({"sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"});
    if (!lab.Ok() || !pingAllowed)
        GTEST_SKIP() << "could not build the namespaces or allow ping sockets";
    // Giving up privileges cannot be undone, so a child does it and reports by exit code; _exit
    // keeps it from running the parent's test cleanup.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(64);
        platform::IcmpHandle handle = platform::IcmpCreateFile();
        if (handle == nullptr)
            _exit(65);
        int failed = Check(handle, "127.0.0.1", 64, platform::IP_SUCCESS, "127.0.0.1", 1);
        failed |= Check(handle, "10.204.2.9", 64, platform::IP_SUCCESS, "10.204.2.9", 2);
        // A TTL of 1 runs out at r1, which answers from its near address, 10.204.1.2.
        failed |= Check(handle, "10.204.2.9", 1, platform::IP_TTL_EXPIRED_TRANSIT, "10.204.1.2", 4);
        platform::IcmpCloseHandle(handle);
        // Failed checks add up: 6 means that both far-host checks failed and loopback worked.
        // Their maximum of 7 stays clear of 64 and 65.
        _exit(failed);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "64: could not become nobody, 65: no echo socket, else the failed checks "
           "(1 loopback, 2 the far host, 4 the router's time-exceeded)";
}
