// The echo service against packets the test forges on its own namespace's loopback, where
// the kernel itself does not answer echo requests.
#include "platform/net/icmp.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// The Internet checksum: big-endian 16-bit words are summed, carries folded back in and the result
// inverted. The bytes 08 00 00 00 00 01 00 02 sum to 0x0803 and give 0xF7FC.
uint16_t Checksum(const std::vector<uint8_t>& data) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (data.size() % 2)
        sum += static_cast<uint32_t>(data.back() << 8);
    // One fold can produce another carry: 0x1FFFF becomes 0x10000 and only then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq,
                          const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet = {type,
                                   code,
                                   0,
                                   0,
                                   static_cast<uint8_t>(id >> 8),
                                   static_cast<uint8_t>(id),
                                   static_cast<uint8_t>(seq >> 8),
                                   static_cast<uint8_t>(seq)};
    packet.resize(8 + body.size());
    std::copy(body.begin(), body.end(), packet.begin() + 8);
    const uint16_t sum = Checksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    return packet;
}

// Builds a 20-byte header without options. Its checksum stays zero because Linux fills that in
// when a raw socket sends a packet with its own header.
std::vector<uint8_t> Ip(const char* from, const char* to, uint8_t ttl,
                        const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> packet(20, 0);
    packet[0] = 0x45;
    // The total covers header and payload: 64 data bytes with 8 of ICMP header give 92.
    const uint16_t length = static_cast<uint16_t>(20 + payload.size());
    packet[2] = static_cast<uint8_t>(length >> 8);
    packet[3] = static_cast<uint8_t>(length);
    packet[8] = ttl;
    packet[9] = IPPROTO_ICMP;
    inet_pton(AF_INET, from, &packet[12]);
    inet_pton(AF_INET, to, &packet[16]);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

/// Sends packets with headers of its own making, and sees the echo requests going out.
class Forger {
  public:
    Forger() {
        // An IPPROTO_RAW socket sends headers as supplied but receives nothing, so a second socket
        // listens for ICMP.
        raw = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
        sniffer = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    }
    ~Forger() {
        close(raw);
        close(sniffer);
    }
    bool Ok() const { return raw >= 0 && sniffer >= 0; }

    /// Waits (up to 10 s) for the echo request of the call under test.
    bool CatchRequest(uint16_t& id, uint16_t& seq) {
        std::vector<uint8_t> buffer(65536);
        // 200 polls of 50 ms make the 10 seconds; an unrelated packet uses up a turn without the
        // full wait.
        for (int i = 0; i < 200; ++i) {
            pollfd wait{sniffer, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0)
                continue;
            const ssize_t got = recv(sniffer, buffer.data(), buffer.size(), 0);
            // 28 bytes are an IP header without options plus the ICMP header, and type 8 is an
            // echo request. The check also passes over other ICMP traffic seen on loopback.
            if (got >= 28 && buffer[20] == 8) {
                id = static_cast<uint16_t>(buffer[24] << 8 | buffer[25]);
                seq = static_cast<uint16_t>(buffer[26] << 8 | buffer[27]);
                return true;
            }
        }
        return false;
    }
    void Send(const std::vector<uint8_t>& packet) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

  private:
    int raw = -1;
    int sniffer = -1;
};

// Gives each test a namespace whose kernel stays silent and runs the blocking echo on a worker, so
// that the test thread can forge the answer. The result, error and reply are plain members, to be
// read only after the worker is joined; done alone may be read earlier.
class IcmpEcho : public testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!netlab::EnterOwnNamespace(why))
            GTEST_SKIP() << why;
        // Otherwise the kernel's own reply would reach the caller before a forged one.
        if (!netlab::Run({"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}))
            GTEST_SKIP() << "cannot keep the kernel from answering echo requests";
        handle = platform::IcmpCreateFile();
        ASSERT_NE(handle, nullptr);
        loopback = htonl(INADDR_LOOPBACK);
    }
    void TearDown() override { platform::IcmpCloseHandle(handle); }

    /// Runs one echo to 127.0.0.1 on a thread of its own.
    std::thread Echo(platform::DWORD timeoutMs) {
        return std::thread([this, timeoutMs] {
            std::vector<uint8_t> request(64, 0x5A);
            platform::IpOptionInformation options;
            options.ttl = 64;
            result =
                platform::IcmpSendEcho(handle, loopback, request.data(), 64, &options, reply.data(),
                                       static_cast<platform::DWORD>(reply.size()), timeoutMs);
            // Read on the worker, straight after the call it belongs to.
            lastError = platform::GetLastError();
            // Setting done under the lock keeps the notification from falling between the waiter's
            // check and its sleep.
            std::lock_guard lock(doneLock);
            done = true;
            doneSignal.notify_all();
        });
    }
    const platform::IcmpEchoReply& Reply() const {
        return *reinterpret_cast<const platform::IcmpEchoReply*>(reply.data());
    }

    platform::IcmpHandle handle = nullptr;
    uint32_t loopback = 0;
    std::vector<uint8_t> reply = std::vector<uint8_t>(548, 0);
    // 99 is neither of the outcomes 0 and 1 the tests expect, so a call that never stored its
    // result is noticed.
    platform::DWORD result = 99;
    platform::DWORD lastError = 0;
    std::atomic<bool> done{false};
    std::mutex doneLock;
    std::condition_variable doneSignal;
};

} // namespace

TEST_F(IcmpEcho, Foreign_truncated_and_flooding_packets_are_ignored_until_the_answer) {
    Forger forger;
    ASSERT_TRUE(forger.Ok());
    std::thread echo = Echo(20000);
    uint16_t id = 0, seq = 0;
    ASSERT_TRUE(forger.CatchRequest(id, seq));
    const std::vector<uint8_t> data(64, 0x5A);
    // Imitates what a router quotes in an error: the request's IP header and the first 8 bytes of
    // its ICMP part.
    const std::vector<uint8_t> quoted = Ip("127.0.0.1", "127.0.0.1", 1, Icmp(8, 0, id, seq, {}));
    std::vector<uint8_t> quotedShort(quoted.begin(), quoted.begin() + 24); // 4 bytes of ICMP
    const std::vector<uint8_t> answer = Ip("127.0.0.1", "127.0.0.1", 77, Icmp(0, 0, id, seq, data));
    // Leaves 6 of the 8 ICMP header bytes, which cuts off the sequence number; the length field is
    // lowered to 26 to agree with the shorter packet.
    std::vector<uint8_t> truncated(answer.begin(), answer.begin() + 26);
    truncated[3] = 26;
    forger.Send(truncated);
    forger.Send(Ip("127.0.0.2", "127.0.0.1", 50, Icmp(0, 0, id, seq, data)));      // other host
    forger.Send(Ip("127.0.0.1", "127.0.0.1", 50, Icmp(0, 0, id + 1, seq, data)));  // other id
    forger.Send(Ip("127.0.0.1", "127.0.0.1", 50, Icmp(0, 0, id, seq + 1, data)));  // old request
    forger.Send(Ip("127.0.0.9", "127.0.0.1", 50, Icmp(11, 0, 0, 0, quotedShort))); // cut quote
    // A well-formed error whose quoted request has a different id, so it concerns somebody else's
    // ping.
    forger.Send(
        Ip("127.0.0.9", "127.0.0.1", 50,
           Icmp(11, 0, 0, 0, Ip("127.0.0.1", "127.0.0.1", 1, Icmp(8, 0, id + 7, seq, {})))));
    // Flipping every bit of the id guarantees that the flood cannot match the request.
    const std::vector<uint8_t> flood =
        Ip("127.0.0.1", "127.0.0.1", 50, Icmp(0, 0, id ^ 0xFFFF, seq, data));
    for (int i = 0; i < 20000; ++i)
        forger.Send(flood);
    // The flood may have filled the socket's queue, so that an answer sent now is dropped
    // by the kernel: it is sent again until the worker, still reading, takes one.
    for (int i = 0; i < 400 && !done; ++i) {
        forger.Send(answer);
        std::unique_lock lock(doneLock);
        // 400 rounds of 50 ms equal the echo's own 20-second limit; the wait ends early once the
        // worker is done.
        doneSignal.wait_for(lock, std::chrono::milliseconds(50), [this] { return done.load(); });
    }
    echo.join();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Reply().status, platform::IP_SUCCESS);
    EXPECT_EQ(Reply().address, loopback);
    // The complete decoy replies carried a TTL of 50, so 77 shows that the real answer was the one
    // taken.
    EXPECT_EQ(Reply().options.ttl, 77);
    EXPECT_EQ(Reply().dataSize, 64);
}

TEST_F(IcmpEcho, An_error_message_quoting_the_request_is_its_answer) {
    Forger forger;
    ASSERT_TRUE(forger.Ok());
    std::thread echo = Echo(20000);
    uint16_t id = 0, seq = 0;
    ASSERT_TRUE(forger.CatchRequest(id, seq));
    const std::vector<uint8_t> quoted = Ip("127.0.0.1", "127.0.0.1", 1, Icmp(8, 0, id, seq, {}));
    // Type 11 with code 0 is time exceeded in transit, sent here from an address other than the
    // one pinged.
    forger.Send(Ip("127.0.0.9", "127.0.0.1", 250, Icmp(11, 0, 0, 0, quoted)));
    echo.join();
    // An error still counts as one reply, and its address is that of the sender of the error, not
    // of the target.
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Reply().status, platform::IP_TTL_EXPIRED_TRANSIT);
    char from[16] = {};
    inet_ntop(AF_INET, &Reply().address, from, sizeof from);
    EXPECT_STREQ(from, "127.0.0.9");
}

TEST_F(IcmpEcho, No_answer_ends_with_request_timed_out_when_the_clock_has_moved_on) {
    // Installed before the worker starts, so that the whole wait is measured on this clock.
    platform::ScopedManualClock clock;
    std::thread echo = Echo(10000);
    Forger forger;
    uint16_t id = 0, seq = 0;
    ASSERT_TRUE(forger.CatchRequest(id, seq)); // the request is out: its wait has begun
    // Moving the clock before the wait had begun would shift its starting point too, and the time
    // limit would not be reached.
    clock->Advance(10000);
    echo.join();
    EXPECT_EQ(result, 0u);
    // Although no reply is counted, the buffer still receives a status, the same code that
    // GetLastError gives.
    EXPECT_EQ(Reply().status, platform::IP_REQ_TIMED_OUT);
    EXPECT_EQ(lastError, platform::IP_REQ_TIMED_OUT);
}
