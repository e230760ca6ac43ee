#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The head of one HTTP response: the status line and the header fields, as a server sent
/// them. Fed line by line (as the transfer delivers them) or parsed from a whole block.
class HttpResponseHeaders {
  public:
    /// Longest head accepted, status line and fields together. A server that sends more is
    /// treated as broken, so a hostile head cannot grow without end.
    static constexpr size_t kMaxHeadBytes = 32 * 1024;

    /// Adds one received line (with or without its line end). A line beginning "HTTP/"
    /// after a complete head starts a new response (an interim or redirect reply came
    /// first). False when the line breaks the rules: a bad status line, a field without a
    /// name, or a head longer than kMaxHeadBytes.
    bool AddLine(std::string_view line);
    /// True after the empty line that ends a head.
    bool IsComplete() const { return complete_; }

    /// Parses a whole head (lines ending in "\r\n" or "\n"); false as for AddLine.
    bool Parse(std::string_view block);
    void Clear();

    int StatusCode() const { return statusCode_; }
    const std::string& StatusText() const { return statusText_; }
    const std::string& Version() const { return version_; }
    /// The status line and fields, each ending in "\r\n", then "\r\n".
    std::string RawCrlf() const;
    /// The first value of the field `name` (any case); false when absent.
    bool Find(std::string_view name, std::string& value) const;
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

    /// Parses "HTTP/1.1 200 OK" into its parts; false for anything else.
    static bool ParseStatusLine(std::string_view line, std::string& version, int& code,
                                std::string& text);
    /// Parses an HTTP date (RFC 1123, RFC 850 or asctime form) as UTC; false when the text
    /// is none of these.
    static bool ParseHttpDate(std::string_view text, std::time_t& time);
    /// A decimal number without sign, spaces allowed around it; false on overflow or junk.
    static bool ParseNumber(std::string_view text, unsigned long long& value);

  private:
    bool AddField(std::string_view line);

    std::string version_;
    int statusCode_ = 0;
    std::string statusText_;
    std::vector<std::pair<std::string, std::string>> fields_;
    size_t headBytes_ = 0;
    bool started_ = false;
    bool complete_ = false;
};

} // namespace platform
