#pragma once

#include "bridge/json_value.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::cdp {

/// A Chromium started headless (for the tests and the demo) and driven over its remote-debugging
/// pipe: each message a JSON text ended by a zero byte, commands on descriptor 3, answers and
/// events on descriptor 4. The browser (its process group) is ended with the object.
class CdpBrowser {
  public:
    /// The Chromium program of this machine; empty when none is installed.
    static std::string FindChromium();

    CdpBrowser() = default;
    ~CdpBrowser();
    CdpBrowser(const CdpBrowser&) = delete;
    CdpBrowser& operator=(const CdpBrowser&) = delete;

    /// Starts the browser with these arguments (after the program); false when it cannot.
    bool Launch(const std::string& program, const std::vector<std::string>& args);
    /// Sends a command and waits up to `ms` real milliseconds for its answer; the answer's
    /// "result" member in `result`. False on an error answer (its text in `error`) or none.
    bool Call(const std::string& method, const CJsonValue& params, CJsonValue& result,
              const std::string& session = {}, int ms = 10000);
    /// Runtime.evaluate of an expression in the page of a session; its value as text.
    std::string Evaluate(const std::string& session, const std::string& expression);
    const std::string& LastError() const { return error; }
    void Close();

  private:
    bool ReadMessage(std::string& message, int ms);

    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    int nextId = 1;
    std::string pending;
    std::string error;
};

/// A JSON object made of text members, for short command parameters.
CJsonValue JsonObject(std::initializer_list<std::pair<const char*, CJsonValue>> members);

} // namespace tw::cdp
