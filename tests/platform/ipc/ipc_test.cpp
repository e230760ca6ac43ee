/*
 * Runs an IpcServer and its clients in one process and follows an endpoint from start to stop:
 * frames and replies, the socket file, refused names and peers, and the errors a caller sees.
 * Ordinary traffic goes through IpcClient, where Send hands a frame to the server's handler and
 * Receive picks up the reply. Broken traffic is written byte by byte on a socket from RawConnect,
 * with the 4-byte length set by hand. Error codes are read right after the call that failed.
 */
#include "platform/ipc/ipc.h"

#include "platform/base/error.h"
#include "tests/platform/ipc/raw_peer.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::IpcClient;
using platform::IpcServer;
using tw::test::ClosedByServer;
using tw::test::RawConnect;

namespace {

// The prefix tells a reply from the request, and makes it three bytes longer.
IpcServer::Handler Echo() {
    return [](const std::string& frame) { return "re:" + frame; };
}

// Each call makes a connection of its own, so success also shows that the server still accepts new
// clients.
bool RoundTrip(const std::string& endpoint, const std::string& text) {
    IpcClient client;
    std::string reply;
    return client.Connect(endpoint) && client.Send(text) && client.Receive(reply, 5000) &&
           reply == "re:" + text;
}

} // namespace

TEST(Ipc, RoundTripsFramesOfAllSizes) {
    IpcServer server;
    ASSERT_TRUE(server.Start("echo", Echo()));
    IpcClient client;
    ASSERT_TRUE(client.Connect("echo"));
    // The last size is the largest text that can be answered: with "re:" in front, the reply is
    // exactly kIpcMaxFrame bytes long.
    for (size_t size : {size_t{0}, size_t{1}, size_t{70000}, size_t{platform::kIpcMaxFrame - 3}}) {
        std::string text(size, 'a');
        std::string reply;
        ASSERT_TRUE(client.Send(text)) << size;
        ASSERT_TRUE(client.Receive(reply, 5000)) << size;
        EXPECT_EQ(reply, "re:" + text) << size;
    }
    EXPECT_EQ(server.DroppedFrames(), 0u);
}

TEST(Ipc, SocketLivesInAPrivateRunDirectory) {
    IpcServer server;
    ASSERT_TRUE(server.Start("private", Echo()));
    std::string path = platform::IpcEndpointPath("private");
    struct stat info {};
    // Cutting the path at its last slash gives the directory that holds the socket.
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits, which must give access to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    server.Stop();
    EXPECT_NE(stat(path.c_str(), &info), 0) << "the socket file is removed at stop";
}

TEST(Ipc, OversizedOrCutOffFramesCloseOnlyTheirConnection) {
    IpcServer server;
    ASSERT_TRUE(server.Start("guard", Echo()));
    // Connected before the bad peers, so that a connection already open is seen to outlive them;
    // RoundTrip below does the same for a new one.
    IpcClient other;
    ASSERT_TRUE(other.Connect("guard"));

    int oversized = RawConnect("guard");
    ASSERT_GE(oversized, 0);
    // One past the limit. No payload follows, so the server has to close on the length alone.
    uint32_t huge = platform::kIpcMaxFrame + 1; // little-endian on every machine we build for
    send(oversized, &huge, sizeof huge, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedByServer(oversized));
    close(oversized);

    int cutOff = RawConnect("guard");
    ASSERT_GE(cutOff, 0);
    // The length says 8 but only 3 bytes follow before the close, 7 in all. The literal is in two
    // parts because "\x00abc" would be read as a single hex escape.
    send(cutOff,
         "\x08\x00\x00\x00"
         "abc",
         7, MSG_NOSIGNAL);
    close(cutOff);

    std::string reply;
    ASSERT_TRUE(other.Send("still here"));
    ASSERT_TRUE(other.Receive(reply, 5000));
    EXPECT_EQ(reply, "re:still here");
    EXPECT_TRUE(RoundTrip("guard", "new client"));
    // One for the oversized length and one for the frame cut short.
    EXPECT_EQ(server.DroppedFrames(), 2u);
}

TEST(Ipc, PeerOfAnotherUserIsRefusedAtOnce) {
    IpcServer server;
    std::atomic<int> handled{0};
    server.SetAllowedUid(getuid() + 4242); // we now look like a foreign user to it
    ASSERT_TRUE(server.Start("strict", [&](const std::string&) {
        ++handled;
        return std::string("answer");
    }));
    int fd = RawConnect("strict");
    ASSERT_GE(fd, 0);
    // A complete, valid frame of one byte, so only the user id can be the reason for closing.
    send(fd, "\x01\x00\x00\x00x", 5, MSG_NOSIGNAL);
    // Waiting for the close first means that the handler count is read once the server is done
    // with this peer.
    EXPECT_TRUE(ClosedByServer(fd));
    close(fd);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(server.DroppedFrames(), 1u);
}

TEST(Ipc, StartRefusesBadNamesAndEndpointsInUse) {
    IpcServer first;
    ASSERT_TRUE(first.Start("taken", Echo()));
    IpcServer second;
    // `first` is still serving, which is what makes this fail; a socket file that nobody serves is
    // replaced instead, as a later test shows.
    EXPECT_FALSE(second.Start("taken", Echo()));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    for (const char* bad : {"", "../escape", "a/b", ".hidden", "semi;colon"}) {
        IpcServer server;
        EXPECT_FALSE(server.Start(bad, Echo())) << bad;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_NAME) << bad;
        IpcClient client;
        EXPECT_FALSE(client.Connect(bad)) << bad;
    }
}

TEST(Ipc, ReplacesTheSocketFileOfADeadServer) {
    std::string path = platform::IpcEndpointPath("stale");
    {
        // A socket bound and never served, as a crashed server leaves it.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy writes no terminator; the zeroed address and the one byte left over provide it.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the descriptor does not remove the file that bind made, so Start finds a path in
        // use with nobody behind it.
        close(fd);
    }
    IpcServer server;
    ASSERT_TRUE(server.Start("stale", Echo()));
    EXPECT_TRUE(RoundTrip("stale", "revived"));
}

TEST(Ipc, WorksInAHomeTooDeepForASocketAddress) {
    std::string home = tw::test::Home();
    // The last directory name alone is longer than the 108 bytes that a socket address has for a
    // path on Linux.
    std::string deep = home + "/" + std::string(120, 'd');
    setenv("TARNWICK_HOME", deep.c_str(), 1);
    // Puts the variable back even when an ASSERT leaves the test early. It is declared before
    // `server`, so the server is destroyed while the deep home is still set.
    struct RestoreHome {
        std::string home;
        ~RestoreHome() { setenv("TARNWICK_HOME", home.c_str(), 1); }
    } restore{home};
    ASSERT_GT(platform::IpcEndpointPath("deep").size(), 108u);
    IpcServer server;
    ASSERT_TRUE(server.Start("deep", Echo()));
    EXPECT_TRUE(RoundTrip("deep", "from far down"));
    std::string path = platform::IpcEndpointPath("deep");
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << "the socket file is where it belongs";
    server.Stop();
    EXPECT_NE(stat(path.c_str(), &info), 0);
}

TEST(Ipc, ClientReportsOversizedSendsAndMissingServers) {
    IpcClient client;
    EXPECT_FALSE(client.Connect("nobody-listens"));
    IpcServer server;
    ASSERT_TRUE(server.Start("limits", Echo()));
    ASSERT_TRUE(client.Connect("limits"));
    // Refused before it harms the stream: the same connection must still carry "quick" below.
    EXPECT_FALSE(client.Send(std::string(platform::kIpcMaxFrame + 1, 'x')));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    std::string reply;
    // Nothing has been sent, so no reply can come; 0 only looks, while 20 really waits, and both
    // must report a time-out.
    for (platform::DWORD ms : {0u, 20u}) {
        EXPECT_FALSE(client.Receive(reply, ms));
        EXPECT_EQ(platform::GetLastError(), platform::WAIT_TIMEOUT);
    }
    ASSERT_TRUE(client.Send("quick"));
    ASSERT_TRUE(client.Receive(reply, 5000));
}

TEST(Ipc, StopsCleanlyWithClientsConnected) {
    // Declared outside the block so that it outlives the server, which is destroyed while this
    // client is connected.
    IpcClient client;
    {
        IpcServer server;
        ASSERT_TRUE(server.Start("brief", Echo()));
        ASSERT_TRUE(client.Connect("brief"));
        ASSERT_TRUE(client.Send("one"));
        std::string reply;
        ASSERT_TRUE(client.Receive(reply, 5000));
    }
    std::string reply;
    // The reply to "one" was taken above, so only the end of the connection is left to find, and
    // it must be reported as that and not as a time-out.
    EXPECT_FALSE(client.Receive(reply, 5000));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_BROKEN_PIPE);
}
