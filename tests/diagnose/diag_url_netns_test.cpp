// Diagnosis verdicts on namespaces the test builds: routers, a host two routers away, a
// router that swallows packets, a closed port, names from a table.
#include "tests/support/netns_lab.h"

#include "app/options.h"
#include "diagnose/diag_url.h"
#include "platform/base/clock.h"
#include "platform/net/name_resolver.h"
#include "platform/net/net_error.h"
#include "platform/net/socket.h"
#include "resources/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <unistd.h>
#include <thread>

namespace {

/// Answers names from a table and counts the questions.
class TableResolver : public platform::INameResolver {
  public:
    bool Resolve(const std::string& name, uint32_t& address, platform::DWORD& error) override {
        ++queries;
        auto found = table.find(name);
        if (found == table.end()) {
            error = platform::WSAHOST_NOT_FOUND;
            return false;
        }
        inet_pton(AF_INET, found->second.c_str(), &address);
        return true;
    }
    std::map<std::string, std::string> table;
    int queries = 0;
};

/// client -- r1 -- r2 -- h -- g. r1 refuses 10.201.6.0/24 (network unreachable) and
/// swallows 10.201.8.0/24; r2 refuses 10.201.7.0/24 (host unreachable) and swallows
/// 10.201.5.0/24; h listens on ports 80 and 8080 and routes 10.201.4.0/24 on to g, which
/// swallows it; g itself (10.201.9.2) answers echo requests late, as a host behind a slow
/// line.
///
/// The refusals come from responders on the routers rather than from unreachable routes:
/// the kernel allows a route's errors only a few a second to each sender, whatever the
/// namespace's ICMP settings, so what such a route answers would depend on timing.
class DiagnoseLab : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!netlab::EnterOwnNamespace(why))
            GTEST_SKIP() << why;
        if (!Build())
            GTEST_SKIP() << "could not build the namespaces (ip netns, veth)";
        ASSERT_TRUE(netlab::InNamespace(lab.Handle("h"), [&] {
            for (uint16_t port : {80, 8080}) {
                platform::SOCKET s = platform::SocketCreate();
                if (s != platform::INVALID_SOCKET && platform::SocketListen(s, 0, port, 8))
                    listeners.push_back(s);
            }
        }));
        ASSERT_EQ(listeners.size(), 2u);
        TheOptions().AssignFrom(COptions());
        resolver.table = {{"www.debian.org", "10.201.3.2"},
                          {"ftp.example.test", "10.201.3.2"},
                          {"www.example.test", "10.201.3.2"}};
        platform::SetNameResolver(&resolver);
        Respond("r1", "10.201.6", Refusal(0)); // network unreachable
        Respond("r2", "10.201.7", Refusal(1)); // host unreachable
    }
    void TearDown() override {
        answering = false;
        for (std::thread& responder : responders)
            responder.join();
        platform::SetNameResolver(nullptr);
        for (platform::SOCKET s : listeners)
            platform::SocketClose(s);
    }

    bool Build() {
        // Without IPv6 the kernel sends nothing of its own on a new link (no router
        // solicitation, address check or listener report at some random moment), so every
        // packet counted on c0 is one the diagnosis sent.
        if (access("/proc/sys/net/ipv6", F_OK) == 0)
            lab.Here("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 "
                     "net.ipv6.conf.default.disable_ipv6=1");
        lab.Link("", "c0", "r1", "r1a");
        lab.Link("r1", "r1b", "r2", "r2a");
        lab.Link("r2", "r2b", "h", "h0");
        lab.Link("h", "h1", "g", "g0");
        lab.Here("ip addr add 10.201.1.1/24 dev c0");
        lab.Here("ip route add default via 10.201.1.2");
        for (const char* role : {"r1", "r2", "h", "g"}) {
            lab.Exec(role, "sysctl -qw net.ipv4.ip_forward=1");
            lab.Exec(role, "sysctl -qw net.ipv4.icmp_ratelimit=0");
        }
        // The responders answer the echoes to the refused networks, not the kernel.
        for (const char* role : {"r1", "r2", "g"})
            lab.Exec(role, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
        lab.Exec("r1", "ip addr add 10.201.1.2/24 dev r1a");
        lab.Exec("r1", "ip addr add 10.201.2.1/24 dev r1b");
        for (const char* net : {"10.201.3.0/24", "10.201.4.0/24", "10.201.5.0/24", "10.201.7.0/24"})
            lab.Exec("r1", std::string("ip route add ") + net + " via 10.201.2.2");
        lab.Exec("r1", "ip route add blackhole 10.201.8.0/24");
        lab.Exec("r1", "ip route add local 10.201.6.0/24 dev lo");
        lab.Exec("r2", "ip addr add 10.201.2.2/24 dev r2a");
        lab.Exec("r2", "ip addr add 10.201.3.1/24 dev r2b");
        lab.Exec("r2", "ip route add default via 10.201.2.1");
        lab.Exec("r2", "ip route add 10.201.4.0/24 via 10.201.3.2");
        lab.Exec("r2", "ip route add blackhole 10.201.5.0/24");
        lab.Exec("r2", "ip route add local 10.201.7.0/24 dev lo");
        lab.Exec("h", "ip addr add 10.201.3.2/24 dev h0");
        lab.Exec("h", "ip route add default via 10.201.3.1");
        lab.Exec("h", "ip addr add 10.201.9.1/24 dev h1");
        lab.Exec("h", "ip route add 10.201.4.0/24 via 10.201.9.2");
        lab.Exec("g", "ip addr add 10.201.9.2/24 dev g0");
        lab.Exec("g", "ip route add blackhole 10.201.4.0/24");
        lab.Exec("g", "ip route add default via 10.201.9.1");
        lab.Exec("r1", "ip route add 10.201.9.0/24 via 10.201.2.2");
        lab.Exec("r2", "ip route add 10.201.9.0/24 via 10.201.3.2");
        return lab.Ok();
    }

    /// Makes the ICMP answer to `request` (its IP header first); empty: no answer.
    using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)>;

    /// A destination unreachable message with `code`, quoting the request's IP header and
    /// the first eight bytes behind it, as a router sends it.
    static Answer Refusal(uint8_t code) {
        return [code](const std::vector<uint8_t>& request) {
            const size_t header = (request[0] & 0x0F) * 4u;
            std::vector<uint8_t> message(8 + header + 8, 0);
            message[0] = 3;
            message[1] = code;
            std::copy(request.begin(), request.begin() + header + 8, message.begin() + 8);
            return message;
        };
    }

    /// Answers, from inside `role`, each echo request to an address that starts with
    /// `net` (dotted, e.g. "10.201.7") with what `answer` makes of it.
    void Respond(const char* role, const std::string& net, Answer answer) {
        int fd = -1;
        ASSERT_TRUE(netlab::InNamespace(
            lab.Handle(role), [&] { fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); }));
        ASSERT_GE(fd, 0);
        uint32_t prefix = 0;
        inet_pton(AF_INET, (net + ".0").c_str(), &prefix);
        responders.emplace_back([this, fd, prefix, answer] {
            std::vector<uint8_t> packet(65536);
            while (answering) {
                pollfd wait{fd, POLLIN, 0};
                if (poll(&wait, 1, 50) <= 0)
                    continue;
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(fd, packet.data(), packet.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                const size_t header = got > 0 ? (packet[0] & 0x0F) * 4u : 0;
                uint32_t to = 0;
                if (got >= 20)
                    std::memcpy(&to, &packet[16], sizeof to);
                if (got < static_cast<ssize_t>(header + 8) || packet[header] != 8 ||
                    (to & htonl(0xFFFFFF00)) != prefix)
                    continue;
                std::vector<uint8_t> reply =
                    answer(std::vector<uint8_t>(packet.begin(), packet.begin() + got));
                if (reply.size() < 4)
                    continue;
                uint32_t sum = 0;
                for (size_t i = 0; i + 1 < reply.size(); i += 2)
                    sum += static_cast<uint32_t>(reply[i] << 8 | reply[i + 1]);
                if (reply.size() % 2)
                    sum += static_cast<uint32_t>(reply.back() << 8);
                while (sum >> 16)
                    sum = (sum & 0xFFFF) + (sum >> 16);
                reply[2] = static_cast<uint8_t>(~sum >> 8);
                reply[3] = static_cast<uint8_t>(~sum);
                sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       sizeof from);
            }
            close(fd);
        });
    }

    /// Short time-outs, so that the silent cases end soon; an answer is seldom late. A case
    /// whose port must answer waits longer for it.
    int Diagnose(const std::string& url, CDiagUrl& diag, platform::DWORD echoStepMs = 300,
                 platform::DWORD connectMs = 300) {
        CDiagUrl::Timing timing;
        timing.echoStepMs = echoStepMs;
        timing.traceMs = 300;
        timing.slowMs = 2000;
        timing.connectMs = connectMs;
        diag.SetTiming(timing);
        return diag.RunHere(url);
    }

    netlab::Lab lab;
    TableResolver resolver;
    std::vector<platform::SOCKET> listeners;
    std::atomic<bool> answering{true};
    std::vector<std::thread> responders;
};

} // namespace

TEST_F(DiagnoseLab, Every_verdict_these_namespaces_can_produce) {
    struct Case {
        const char* url;
        int status;
        int hops; // of the route tracing; -1: none
        int port;
    } cases[] = {
        {"http://10.201.3.2:8080/index.html", CDiagUrl::kGood, -1, 8080},
        {"www.example.test/ftp.here", CDiagUrl::kGood, -1, 80},
        {"http://10.201.3.2:8081/", CDiagUrl::kPortClosed, -1, 8081},
        {"ftp.example.test/pub", CDiagUrl::kPortClosed, -1, 21},
        {"http://10.201.6.9/", CDiagUrl::kRoutingError, -1, 80},
        {"http://10.201.8.9/", CDiagUrl::kGatewayUnreachable, 0, 80},
        {"http://10.201.5.9/", CDiagUrl::kProviderDown, 1, 80},
        {"http://10.201.4.9/", CDiagUrl::kHostDown, 3, 80},
        {"http://nowhere.example.test/", CDiagUrl::kUnknownHost, -1, 80},
    };
    for (const Case& c : cases) {
        CDiagUrl diag;
        EXPECT_EQ(Diagnose(c.url, diag), c.status) << c.url;
        EXPECT_EQ(diag.GetHops(), c.hops) << c.url;
        EXPECT_EQ(diag.GetPort(), c.port) << c.url;
    }
    // r2 refuses 10.201.7.0/24: the route ends at the second hop, on the provider's side,
    // however many hops behind it would repeat the refusal.
    CDiagUrl refused;
    EXPECT_EQ(Diagnose("http://10.201.7.9/", refused), CDiagUrl::kProviderDown);
    EXPECT_EQ(refused.GetHops(), 2);

    // g answers its echoes 2.5 s late on a clock the test moves: too slow against 2 s, and
    // answered, so no tracing and no port check either. The echo waits the program's 10 s,
    // so the moved clock does not end it.
    {
        platform::ScopedManualClock clock;
        Respond("g", "10.201.9", [&clock](const std::vector<uint8_t>& request) {
            const size_t header = (request[0] & 0x0F) * 4u;
            std::vector<uint8_t> reply(request.begin() + header, request.end());
            reply[0] = 0; // echo reply
            reply[2] = reply[3] = 0;
            clock->Advance(2500);
            return reply;
        });
        CDiagUrl slow;
        EXPECT_EQ(Diagnose("http://10.201.9.2/", slow, 10000), CDiagUrl::kTooSlow);
        EXPECT_EQ(slow.GetHops(), -1);
    }

    resolver.queries = 0;
    CDiagUrl numeric;
    Diagnose("http://10.201.3.2:8080/", numeric);
    EXPECT_EQ(resolver.queries, 0); // a dotted address is not looked up

    CDiagUrl unknown;
    Diagnose("http://nowhere.example.test/", unknown);
    EXPECT_EQ(unknown.GetSocketError(), platform::WSAHOST_NOT_FOUND);
    EXPECT_FALSE(unknown.GetSocketErrorText().empty());

    resolver.table.clear(); // the name service answers nothing at all
    CDiagUrl dnsDown;
    EXPECT_EQ(Diagnose("http://www.example.test/", dnsDown), CDiagUrl::kDnsDown);
}

// Nothing leaves the client: its gateway is gone (the kernel answers its own failed
// neighbour look-ups from the client's own address), or it has no route at all (the echoes
// cannot be sent). Neither is a remote router's doing: no hop, the gateway's verdict.
TEST_F(DiagnoseLab, What_never_leaves_this_machine_is_no_hop_and_no_routers_code) {
    ASSERT_TRUE(lab.Here("sysctl -qw net.ipv4.icmp_ratelimit=0"));
    ASSERT_TRUE(lab.Here("ip route replace default via 10.201.1.77"));
    for (const char* url : {"http://10.201.3.2:8080/", "http://10.201.6.9/"}) {
        CDiagUrl gone;
        EXPECT_EQ(Diagnose(url, gone), CDiagUrl::kGatewayUnreachable) << url;
        EXPECT_EQ(gone.GetHops(), 0) << url;
    }

    ASSERT_TRUE(lab.Here("ip route del default"));
    ASSERT_TRUE(lab.Here("ip link set c0 down"));
    CDiagUrl alone;
    EXPECT_EQ(Diagnose("http://10.201.3.2:8080/", alone), CDiagUrl::kGatewayUnreachable);
    EXPECT_EQ(alone.GetHops(), 0);
    EXPECT_EQ(alone.GetNote(), CDiagUrl::kNoteNotSent);
}

namespace {

/// The echo requests for `to` that reached the raw socket `fd` since it was last asked.
int EchoesArrived(int fd, const char* to) {
    uint32_t target = 0;
    inet_pton(AF_INET, to, &target);
    std::vector<uint8_t> packet(65536);
    int echoes = 0;
    for (;;) {
        const ssize_t got = recv(fd, packet.data(), packet.size(), MSG_DONTWAIT);
        if (got < 0)
            return echoes;
        const size_t header = got > 0 ? (packet[0] & 0x0F) * 4u : 0;
        if (got >= static_cast<ssize_t>(header + 8) && packet[header] == 8 &&
            std::memcmp(&packet[16], &target, sizeof target) == 0)
            ++echoes;
    }
}

} // namespace

// g drops every echo but serves port 80: the URL works, and the silence is only a note. A
// port it refuses shows the host is there, so no route is traced either. Either is known
// once the first echo has gone unanswered: the longer echoes are never waited for.
TEST_F(DiagnoseLab, A_host_that_drops_pings_is_judged_by_its_port) {
    platform::SOCKET web = platform::INVALID_SOCKET;
    int seen = -1; // what g receives, to count the echoes that reach it
    ASSERT_TRUE(netlab::InNamespace(lab.Handle("g"), [&] {
        seen = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        web = platform::SocketCreate();
        if (!platform::SocketListen(web, 0, 80, 8)) {
            platform::SocketClose(web);
            web = platform::INVALID_SOCKET;
        }
    }));
    ASSERT_NE(web, platform::INVALID_SOCKET);
    ASSERT_GE(seen, 0);
    struct Case {
        const char* url;
        int status;
    } cases[] = {
        {"http://10.201.9.2/", CDiagUrl::kGood},
        {"http://10.201.9.2:81/", CDiagUrl::kPortClosed},
    };
    for (const Case& c : cases) {
        CDiagUrl diag;
        EXPECT_EQ(Diagnose(c.url, diag, 300, 20000), c.status) << c.url;
        EXPECT_EQ(diag.GetHops(), -1) << c.url;
        EXPECT_EQ(diag.GetNote(), CDiagUrl::kNoteSilentPings) << c.url;
        // The connection's answer came back after the echo had passed g: it is queued there.
        EXPECT_EQ(EchoesArrived(seen, "10.201.9.2"), 1) << c.url;
    }
    close(seen);
    platform::SocketClose(web);
}

namespace {

/// Runs `work` on a thread without CAP_NET_RAW in its effective set (capabilities are the
/// thread's own), so it may open no raw socket; the namespace admits no group to ping
/// sockets. False when the capability could not be dropped.
template <typename Work> bool WithoutRawSockets(Work work) {
    bool dropped = false;
    std::thread worker([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        if (syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        work();
    });
    worker.join();
    return dropped;
}

} // namespace

// Without raw or ping sockets the name and the port still tell a working URL from a dead one;
// where they cannot, the verdict names the missing privilege.
TEST_F(DiagnoseLab, Without_ping_privilege_the_name_and_the_port_are_still_checked) {
    {
        std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
        range << "1 0\n";
        ASSERT_TRUE(range.flush());
    }
    struct Case {
        const char* url;
        int status;
        unsigned note;
        platform::DWORD connectMs;
    } cases[] = {
        {"http://10.201.3.2:8080/", CDiagUrl::kGood, CDiagUrl::kNoteNoPings, 20000},
        {"http://10.201.3.2:8081/", CDiagUrl::kPortClosed, CDiagUrl::kNoteNoPings, 20000},
        {"http://10.201.8.9/", CDiagUrl::kNoIcmp, CDiagUrl::kNoteNoPings, 300},
        {"http://nowhere.example.test/", CDiagUrl::kUnknownHost, 0, 300},
        {"", CDiagUrl::kInvalidUrl, 0, 300},
    };
    ASSERT_TRUE(WithoutRawSockets([&] {
        for (const Case& c : cases) {
            CDiagUrl diag;
            EXPECT_EQ(Diagnose(c.url, diag, 300, c.connectMs), c.status) << c.url;
            EXPECT_EQ(diag.GetNote(), c.note) << c.url;
        }
    }));
    EXPECT_EQ(resources::LoadString(CDiagUrl::AdviceId(CDiagUrl::kNoIcmp)).find("Reinstall"),
              std::string::npos);
}

TEST_F(DiagnoseLab, Bad_urls_get_their_verdict_and_send_nothing) {
    const unsigned long long sent = netlab::TxPackets("c0");
    for (const char* url :
         {"", "   ", "http://", "http://:80/", "http://10.201.3.2:0/", "http://10.201.3.2:70000/",
          "http://10.201.3.2:-5/", "javascript:alert(1)", "file:///etc/passwd"}) {
        CDiagUrl diag;
        EXPECT_EQ(Diagnose(url, diag), CDiagUrl::kInvalidUrl) << "'" << url << "'";
    }
    EXPECT_EQ(resolver.queries, 0);
    EXPECT_EQ(netlab::TxPackets("c0"), sent);
}

TEST(DiagnoseVerdicts, Every_status_has_its_verdict_and_advice) {
    EXPECT_EQ(resources::LoadString(CDiagUrl::VerdictId(CDiagUrl::kPortClosed)),
              "Requested port on specified host does not answer");
    EXPECT_EQ(resources::LoadString(CDiagUrl::AdviceId(CDiagUrl::kGatewayUnreachable)),
              "Consult with your provider");
    EXPECT_EQ(CDiagUrl::AdviceId(CDiagUrl::kGood), 0u);
    for (int status = 0; status <= CDiagUrl::kPortClosed; ++status) {
        EXPECT_FALSE(resources::LoadString(CDiagUrl::VerdictId(status)).empty()) << status;
        if (status > CDiagUrl::kAborted) {
            EXPECT_FALSE(resources::LoadString(CDiagUrl::AdviceId(status)).empty()) << status;
        }
    }
}
