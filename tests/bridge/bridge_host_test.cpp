/*
 * Runs CBridgeHost on its own thread between two pipes and talks to it as a browser would, with
 * framed JSON messages. Where a test needs the program on the other side, a platform::IpcServer on
 * kBridgeEndpoint plays it and must be started before HostRun. The tests cover the status
 * messages, the filtering in both directions, how a run ends and which callers are accepted. The
 * last one starts the real executable.
 */
#include "bridge/bridge_host.h"
#include "bridge/bridge_message.h"
#include "bridge/native_framer.h"
#include "platform/ipc/ipc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// The host between two pipes, as the browser starts it, on a thread of its own.
class HostRun {
  public:
    // Both pipes must exist before the thread starts, as the host takes the read end of one and
    // the write end of the other.
    HostRun() {
        EXPECT_EQ(::pipe(toHost), 0);
        EXPECT_EQ(::pipe(fromHost), 0);
        thread = std::thread([this] {
            // Once Run returns, closing the write end gives Receive its end of file. The flag is
            // set last, so whoever sees done as true also sees the final exitCode.
            exitCode = host.Run(toHost[0], fromHost[1], bridge_origin::kChromiumId);
            ::close(fromHost[1]);
            done = true;
        });
    }
    // The input is closed first because that ends Run; joining before it could wait forever. The
    // host's read end is closed only after the join, when the thread no longer uses it.
    ~HostRun() {
        CloseInput();
        thread.join();
        ::close(toHost[0]);
        ::close(fromHost[0]);
    }
    // A blocking write returns once the whole frame is in the pipe, so large frames depend on the
    // host reading at the other end.
    void Send(const std::string& payload) {
        std::string frame = CNativeFramer::Encode(payload);
        ASSERT_EQ(::write(toHost[1], frame.data(), frame.size()),
                  static_cast<ssize_t>(frame.size()));
    }
    void SendRaw(const std::string& bytes) {
        ASSERT_EQ(::write(toHost[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void CloseInput() {
        if (toHost[1] >= 0)
            ::close(toHost[1]);
        // The -1 marks the end as closed, so the destructor can call this again after a test did.
        toHost[1] = -1;
    }
    /// The host's next message to the browser; empty when none came within five seconds.
    std::string Receive() {
        std::string message;
        for (;;) {
            // The framer is asked before the pipe is read, because one chunk may hold several
            // messages and the rest stay buffered between calls. A timeout, end of file and a read
            // error all give the same empty string.
            if (framer.Next(message) == CNativeFramer::Result::Message)
                return message;
            pollfd entry{fromHost[0], POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return {};
            char chunk[4096];
            ssize_t got = ::read(fromHost[0], chunk, sizeof chunk);
            if (got <= 0)
                return {};
            framer.Feed(std::string_view(chunk, static_cast<size_t>(got)));
        }
    }

    CBridgeHost host;
    std::atomic<bool> done{false};
    int exitCode = -1;

  private:
    int toHost[2] = {-1, -1};
    int fromHost[2] = {-1, -1};
    std::thread thread;
    CNativeFramer framer{1 << 20};
};

TEST(BridgeHost, WithoutTheProgramSaysSoAndEnds) {
    HostRun run;
    EXPECT_EQ(run.Receive(), R"({"type":"status","running":false})");
    EXPECT_EQ(run.Receive(), ""); // and nothing else: the output is closed
    EXPECT_EQ(run.exitCode, 0);
}

TEST(BridgeHost, DropsBadMessagesAndForwardsGoodOnes) {
    std::mutex lock;
    std::vector<std::string> received;
    platform::IpcServer server;
    ASSERT_TRUE(server.Start(kBridgeEndpoint, [&](const std::string& frame) -> std::string {
        std::lock_guard<std::mutex> hold(lock);
        // The host's polls are answered with an empty list and not recorded, so received holds
        // only what was forwarded from the browser.
        if (frame.find("\"poll\"") != std::string::npos)
            return "[]";
        received.push_back(frame);
        return R"([{"type":"load","id":1,"url":"http://127.0.0.1/b"},"junk"])";
    }));
    HostRun run;
    EXPECT_EQ(run.Receive(), R"({"type":"status","running":true})");
    run.Send("not json");
    run.Send(R"({"type":"hello","ext":"someoneelse"})");
    // One byte over the limit for messages from the browser, so the host must skip it and still
    // read the next frame.
    run.Send(std::string(bridge_limits::kMaxFromBrowser + 1, ' '));
    run.Send(R"({"type":"nav","phase":"begin","tab":2,"url":"http://127.0.0.1/a"})");
    EXPECT_EQ(run.Receive(), R"({"type":"load","id":1,"url":"http://127.0.0.1/b"})");
    run.CloseInput();
    // The host's counter belongs to its thread, so the test waits for the run to end before
    // reading it.
    while (!run.done)
        std::this_thread::yield();
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("\"phase\":\"begin\""), std::string::npos);
    // The three are the text that is not JSON, the hello of another extension and the oversized
    // frame. The "junk" entry in the program's reply is not among them.
    EXPECT_EQ(run.host.DroppedMessages(), 3u);
}

TEST(BridgeHost, EndsWhenTheProgramGoesAway) {
    auto server = std::make_unique<platform::IpcServer>();
    ASSERT_TRUE(
        server->Start(kBridgeEndpoint, [](const std::string&) { return std::string("[]"); }));
    HostRun run;
    EXPECT_EQ(run.Receive(), R"({"type":"status","running":true})");
    server.reset();
    // The test sends nothing after the server is gone, so the host has to notice the loss by
    // itself.
    EXPECT_EQ(run.Receive(), R"({"type":"status","running":false})");
}

TEST(BridgeHost, AcceptsOnlyTheInstalledExtension) {
    using Args = std::vector<std::string>;
    const std::string chromium =
        std::string("chrome-extension://") + bridge_origin::kChromiumId + "/";
    // Chromium passes the extension's origin as the first argument, while Gecko passes the
    // manifest path and then the extension id. Anything else gives an empty caller.
    EXPECT_EQ(CBridgeHost::CallerFromArguments(Args{"host", chromium}), bridge_origin::kChromiumId);
    EXPECT_EQ(
        CBridgeHost::CallerFromArguments(Args{"host", "/x/manifest.json", bridge_origin::kGeckoId}),
        bridge_origin::kGeckoId);
    EXPECT_EQ(CBridgeHost::CallerFromArguments(Args{"host", "chrome-extension://aaaa/"}), "");
    EXPECT_EQ(CBridgeHost::CallerFromArguments(Args{"host", "/x/manifest.json", "other@x"}), "");
    EXPECT_EQ(CBridgeHost::CallerFromArguments(Args{"host"}), "");
}

} // namespace

namespace {

// The program itself, started as a browser would start it for another extension.
TEST(BridgeProgram, ExitsAtOnceForAnExtensionItWasNotInstalledFor) {
    // Input is empty and error output is discarded, so the pipe carries only what the program
    // would say to the browser.
    const std::string command =
        std::string(TW_BRIDGE) +
        " chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/ </dev/null 2>/dev/null";
    FILE* output = ::popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    char buffer[64];
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, output), 0u) << "it says nothing to the browser";
    // pclose returns a wait status, not the exit code, hence the two macros below.
    const int status = ::pclose(output);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
