#pragma once

#include "bridge/bridge_message.h"
#include "bridge/native_framer.h"
#include "platform/ipc/ipc.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

/// The extension the bridge was installed for, as each browser names its caller.
namespace bridge_origin {
/// Chromium's id of the extension (fixed by the public key in its manifest); the browser
/// passes "chrome-extension://<id>/" as the host's first argument.
inline constexpr const char* kChromiumId = "gbbiknpbfpbfemjdnpilehnoohcgijgl";
/// Firefox's id (browser_specific_settings.gecko.id); passed as the second argument, after
/// the path of the host manifest.
inline constexpr const char* kGeckoId = "prefetch@tarnwick";
} // namespace bridge_origin

/// The native-messaging host: reads the extension's messages from the browser, checks them
/// and passes them to the program over its local link, and hands the program's commands
/// back to the extension. It polls the program while the extension is quiet. Bad messages
/// are dropped and logged (once for each kind of fault) and the host goes on; when the
/// program is not running, or goes away, it tells the extension so and ends.
class CBridgeHost {
  public:
    static constexpr int kPollMs = 200;
    static constexpr uint32_t kReplyWaitMs = 5000;

    /// The caller's extension id when the arguments name the installed extension; empty
    /// when they name another or none.
    static std::string CallerFromArguments(const std::vector<std::string>& args);

    /// Runs until the browser closes the input or the program goes away; the exit code.
    int Run(int input, int output, const std::string& callerId);

    uint64_t DroppedMessages() const { return dropped; }

  private:
    bool ReadInput(int input);
    void HandleMessage(const std::string& text);
    /// Sends a frame to the program and passes the commands of its reply to the browser;
    /// false when the link is gone.
    bool Exchange(const std::string& frame);
    std::string PollFrame() const;
    void ForwardCommands(const std::string& reply);
    bool WriteToBrowser(const std::string& payload);
    void Drop(const std::string& reason);
    void TellStatus(bool running);

    platform::IpcClient link;
    CNativeFramer framer{bridge_limits::kMaxFromBrowser};
    std::string caller;
    int out = -1;
    bool linkLost = false;
    uint64_t dropped = 0;
    std::set<std::string> logged;
};
