#pragma once

#include <cstdint>
#include <string>

/// Assembles one FTP reply from the bytes of the control connection: single-line
/// ("220 Ready") or multi-line ("220-Hello" ... "220 Ready"), whatever bytes the server
/// sends. Keeps the first 4095 bytes; a reply longer than the limit below ends as broken.
class CFtpReplyReader {
  public:
    /// A reply that has not ended after this many bytes is given up: no real server sends
    /// one, and reading on would let a hostile one keep us forever.
    static constexpr size_t kMaxReplyBytes = 64 * 1024;
    static constexpr size_t kKeptBytes = 4095;

    void Reset();
    /// Takes one byte; true when the reply is complete (or given up).
    bool Feed(char byte);
    /// Marks the end of the input (the connection closed mid-reply).
    void Finish() { done = true; }
    bool IsDone() const { return done; }
    /// True when the reply was cut off by the size limit.
    bool IsOverlong() const { return overlong; }

    const std::string& Text() const { return text; }
    /// The code of the first line ("" when it had fewer than three characters).
    const std::string& Code() const { return code; }
    /// The first digit of the code; 0 when the code is shorter than three characters or the
    /// reply was given up.
    int ReplyClass() const;
    int ReplyCode() const;

  private:
    void EndLine();

    std::string text;
    std::string code;
    std::string lineCode;
    size_t total = 0;
    size_t column = 0;
    size_t line = 0;
    bool lastLine = false;
    bool done = false;
    bool overlong = false;
};
