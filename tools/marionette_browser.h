#pragma once

#include "bridge/json_value.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::cdp {

/// A Firefox started headless (for the tests and the demo) and driven over Marionette, its
/// remote protocol: a TCP connection on 127.0.0.1 carrying "LENGTH:JSON" messages, commands
/// [0, id, name, parameters] and answers [1, id, error, result]. The profile is made fresh
/// with the settings a driven browser needs; the browser (its process group) ends with the
/// object.
class MarionetteBrowser {
  public:
    /// The Firefox program of this machine; empty when none is installed.
    static std::string FindFirefox();

    MarionetteBrowser() = default;
    ~MarionetteBrowser();
    MarionetteBrowser(const MarionetteBrowser&) = delete;
    MarionetteBrowser& operator=(const MarionetteBrowser&) = delete;

    /// Starts the browser on the profile folder with HOME set to `home` (where it looks for
    /// this user's native-messaging hosts) and opens a session. `extraArgs` go on the command
    /// line, `extraPrefs` (whole user_pref lines) into the profile. False when it cannot.
    bool Launch(const std::string& program, const std::string& profile, const std::string& home,
                const std::vector<std::string>& extraArgs = {},
                const std::vector<std::string>& extraPrefs = {});
    /// Asks the browser to quit and waits, up to `ms` real milliseconds, until it has: its
    /// profile is then closed and written out. False when it did not end in time (it is
    /// stopped then as by Close).
    bool Quit(int ms = 60000);
    /// Sends a command and waits up to `ms` real milliseconds; its result in `result`.
    bool Call(const std::string& name, const CJsonValue& params, CJsonValue& result,
              int ms = 30000);
    /// Runs a script's body in the current page; the returned value as text.
    std::string Execute(const std::string& body);
    /// Runs a script's body in the browser itself (started with
    /// "--remote-allow-system-access"); the returned value as text.
    std::string ExecuteInChrome(const std::string& body);
    const std::string& LastError() const { return error; }
    void Close();

  private:
    bool Connect(const std::string& profile);
    bool ReadMessage(std::string& message, int ms);

    pid_t pid = -1;
    int fd = -1;
    int nextId = 1;
    std::string pending;
    std::string error;
};

} // namespace tw::cdp
