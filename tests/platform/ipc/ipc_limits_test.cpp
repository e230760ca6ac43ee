// What one IPC server holds at most, and how it behaves when the process runs out of file
// descriptors.
#include "platform/ipc/ipc.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/ipc/ipc_connection.h"
#include "tests/platform/ipc/raw_peer.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using platform::IpcClient;
using platform::IpcServer;
using platform::IpcServerLimits;
using tw::test::ClosedByServer;
using tw::test::RawConnect;
using tw::test::SendPartOfFrame;
using tw::test::WaitUntil;

namespace {

IpcServer::Handler SizeOf() {
    return [](const std::string& frame) { return std::to_string(frame.size()); };
}

bool Ask(IpcClient& client, const std::string& text, const std::string& expected) {
    std::string reply;
    return client.Send(text) && client.Receive(reply, 10000) && reply == expected;
}

bool AskNew(const std::string& endpoint) {
    IpcClient client;
    return client.Connect(endpoint) && Ask(client, "ping", "4");
}

// The connections among `fds` that the server has closed.
size_t ClosedAmong(const std::vector<int>& fds) {
    size_t closed = 0;
    for (int fd : fds)
        closed += ClosedByServer(fd, 0) ? 1 : 0;
    return closed;
}

} // namespace

TEST(IpcLimits, ConnectionsBeyondTheCountAreClosedAtOnce) {
    IpcServerLimits limits;
    limits.maxConnections = 2;
    IpcServer server(limits);
    ASSERT_TRUE(server.Start("few", SizeOf()));
    IpcClient first, second;
    ASSERT_TRUE(first.Connect("few") && Ask(first, "a", "1"));
    ASSERT_TRUE(second.Connect("few") && Ask(second, "bb", "2"));
    int third = RawConnect("few");
    ASSERT_GE(third, 0);
    EXPECT_TRUE(ClosedByServer(third));
    close(third);
    EXPECT_EQ(server.Stats().droppedConnections, 1u);
    EXPECT_TRUE(Ask(first, "ccc", "3")) << "those within the count go on";

    second.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.Stats().connections == 1; }));
    EXPECT_TRUE(AskNew("few")) << "a place that is freed can be taken";
}

TEST(IpcLimits, AConnectionHoldingMoreThanItsShareIsDropped) {
    IpcServerLimits limits;
    limits.maxConnectionBytes = 256 * 1024;
    IpcServer server(limits);
    ASSERT_TRUE(server.Start("share", SizeOf()));
    int greedy = RawConnect("share");
    ASSERT_GE(greedy, 0);
    SendPartOfFrame(greedy, platform::kIpcMaxFrame, 400 * 1024);
    EXPECT_TRUE(ClosedByServer(greedy));
    close(greedy);
    EXPECT_EQ(server.Stats().droppedConnections, 1u);
    EXPECT_EQ(server.Stats().droppedFrames, 0u);

    IpcClient modest;
    ASSERT_TRUE(modest.Connect("share"));
    EXPECT_TRUE(Ask(modest, std::string(100 * 1024, 'm'), "102400"));
}

// 200 peers each sending all but the last byte of a frame of the largest size once made the
// server hold over 500 MB. Now what all hold together is bounded, and the peer holding the
// most is dropped first.
TEST(IpcLimits, WhatAllConnectionsHoldTogetherIsBounded) {
    IpcServerLimits limits;
    limits.maxTotalBytes = 1 << 20;
    IpcServer server(limits);
    ASSERT_TRUE(server.Start("total", SizeOf()));
    constexpr size_t kPeers = 8, kEach = 200 * 1024;
    std::vector<int> peers;
    for (size_t i = 0; i < kPeers; ++i) {
        int fd = RawConnect("total");
        ASSERT_GE(fd, 0);
        peers.push_back(fd);
        SendPartOfFrame(fd, platform::kIpcMaxFrame, kEach);
    }
    // Answered only after the server has read what came before.
    EXPECT_TRUE(AskNew("total"));
    ASSERT_TRUE(WaitUntil([&] { return ClosedAmong(peers) == server.Stats().droppedConnections; }));
    platform::IpcServerStats stats = server.Stats();
    EXPECT_LE(stats.heldBytes, limits.maxTotalBytes);
    EXPECT_GE(stats.droppedConnections, kPeers - limits.maxTotalBytes / kEach);
    EXPECT_LT(stats.droppedConnections, kPeers);
    for (int fd : peers)
        close(fd);
}

// A peer that reads its replies steadily, but never quite all of them, once made the
// server keep every reply it had ever sent it.
TEST(IpcLimits, RepliesToASteadyReaderDoNotPileUp) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    int peer = pair[1];
    platform::IpcConnection connection(pair[0], size_t{1} << 30, 0);
    platform::IpcDropCounters dropped;
    std::string reply(10 * 1024, 'r');
    auto handler = [&](const std::string&) { return reply; };
    std::string request = platform::EncodeFrame("q");
    std::vector<char> sink(reply.size());
    auto ask = [&] {
        ASSERT_EQ(send(peer, request.data(), request.size(), 0), ssize_t(request.size()));
        connection.ReadFrames(handler, dropped, 0);
    };
    for (int i = 0; i < 60; ++i) // a backlog larger than the socket takes
        ask();
    size_t most = 0;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_GT(recv(peer, sink.data(), sink.size(), 0), 0);
        ask();
        connection.Flush();
        most = std::max(most, connection.HeldBytes());
    }
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_LT(most, size_t{2} << 20) << "20 MB went through; the server should hold little";
    close(peer);
}

TEST(IpcLimits, StartDoesNotWaitOnALiveServerThatIsNotAccepting) {
    std::string path = platform::IpcEndpointPath("jammed");
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> waiting; // fill its backlog: a further connect would wait
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    IpcServer server;
    auto started = std::async(std::launch::async, [&] {
        bool ok = server.Start("jammed", SizeOf());
        return std::make_pair(ok, platform::GetLastError());
    });
    bool prompt = started.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    close(listener); // lets a waiting connect end, whatever happened
    for (int fd : waiting)
        close(fd);
    ASSERT_TRUE(prompt) << "Start waited on the live server";
    auto [ok, error] = started.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, platform::ERROR_ALREADY_EXISTS);
}

TEST(IpcLimits, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
    pid_t child = tw::test::SpawnSelf("IpcLimitsChild.OutOfDescriptors");
    ASSERT_GT(child, 0);
    EXPECT_EQ(tw::test::WaitChild(child), 0);
}

// The child half of the test above, in a process of its own because it lowers the limit of
// open files; skipped unless started by it.
TEST(IpcLimitsChild, OutOfDescriptors) {
    if (!std::getenv("TW_TEST_CHILD"))
        GTEST_SKIP() << "runs only as the child of RunningOutOfDescriptors...";
    platform::ScopedManualClock clock;
    IpcServerLimits limits;
    limits.acceptPauseMs = 1000;
    IpcServer server(limits);
    ASSERT_TRUE(server.Start("crowded", SizeOf()));
    IpcClient early;
    ASSERT_TRUE(early.Connect("crowded") && Ask(early, "x", "1"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    platform::IpcEndpointPath("crowded").copy(address.sun_path, sizeof address.sun_path - 1);
    int late = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(late, 0);

    // The undefined-behaviour checker needs a descriptor the first time it checks the type
    // of an object it has not seen: it sees the clock and a failure message here, while it
    // can.
    platform::TickCount();
    (void)(testing::Message() << 1).GetString();
    // No descriptor can be made from here on: the lowest free one is at the limit.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ASSERT_EQ(connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Stats().acceptPauses >= 1; }));

    // While the clock stands still the loop wakes only for what its peers send.
    constexpr uint64_t kExchanges = 50;
    uint64_t before = server.Stats().wakeups;
    for (uint64_t i = 0; i < kExchanges; ++i)
        ASSERT_TRUE(Ask(early, "yy", "2"));
    EXPECT_LE(server.Stats().wakeups - before, 2 * kExchanges);
    clock->Advance(999);
    EXPECT_TRUE(Ask(early, "zzz", "3"));
    EXPECT_EQ(server.Stats().acceptPauses, 1u) << "tried again before the pause ended";
    clock->Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return server.Stats().acceptPauses == 2; }))
        << "did not try again when the pause ended";

    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    clock->Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return server.Stats().connections == 2; }));
    std::string ask = platform::EncodeFrame("late");
    ASSERT_EQ(send(late, ask.data(), ask.size(), MSG_NOSIGNAL), ssize_t(ask.size()));
    char reply[5] = {};
    ASSERT_EQ(recv(late, reply, sizeof reply, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(reply + 4, 1), "4");
    close(late);
    EXPECT_EQ(server.Stats().acceptPauses, 2u);
}

// Peers that begin a frame and stop, as many as the server takes, once locked every new peer
// out for good. A frame unfinished for the deadline (on the platform clock) now closes its
// connection, and a peer silent for that long makes room for a new one.
TEST(IpcLimits, UnfinishedFramesRunOutAndSilentPeersMakeRoom) {
    platform::ScopedManualClock clock;
    IpcServerLimits limits;
    limits.maxConnections = 4;
    IpcServer server(limits);
    ASSERT_TRUE(server.Start("silent", SizeOf()));
    IpcClient active;
    ASSERT_TRUE(active.Connect("silent"));
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(RawConnect("silent"));
        ASSERT_GE(stalled.back(), 0);
        ASSERT_EQ(send(stalled.back(), "\x05\x00", 2, MSG_NOSIGNAL), 2);
    }
    // Two round trips: the second starts only after a round that read every stalled peer.
    ASSERT_TRUE(Ask(active, "a", "1") && Ask(active, "b", "1"));
    const int refused = RawConnect("silent");
    EXPECT_TRUE(ClosedByServer(refused)) << "no peer has been quiet long enough to go";
    close(refused);

    clock->Advance(limits.frameDeadlineMs - 1);
    ASSERT_TRUE(Ask(active, "c", "1"));
    EXPECT_EQ(ClosedAmong(stalled), 0u);
    clock->Advance(1);
    for (int fd : stalled) {
        EXPECT_TRUE(ClosedByServer(fd));
        close(fd);
    }
    EXPECT_EQ(server.Stats().droppedFrames, 3u);
    EXPECT_TRUE(Ask(active, "dd", "2")) << "a peer that finishes its frames stays";

    // Peers that send nothing at all: the quietest gives way once quiet for the deadline.
    std::vector<int> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(RawConnect("silent"));
    ASSERT_TRUE(WaitUntil([&] { return server.Stats().connections == 4; }));
    clock->Advance(limits.frameDeadlineMs);
    ASSERT_TRUE(Ask(active, "e", "1"));
    EXPECT_TRUE(AskNew("silent"));
    EXPECT_EQ(ClosedAmong(silent), 1u);
    EXPECT_TRUE(Ask(active, "f", "1"));
    for (int fd : silent)
        close(fd);
}
