#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The framing of native messaging: each message is a 32-bit length in the machine's byte
/// order followed by that many bytes of UTF-8 JSON. The decoder takes input in pieces of any
/// size; a message longer than its cap is skipped byte by byte as it arrives, so the stream
/// stays in step and nothing of it is held.
class CNativeFramer {
  public:
    explicit CNativeFramer(size_t maxMessage) : maxMessage(maxMessage) {}

    /// Takes input. Then call Next until it gives false.
    void Feed(std::string_view data) { buffer.append(data); }
    enum class Result { None, Message, Oversized };
    /// The next whole message in `message`, or Oversized once for each message skipped.
    Result Next(std::string& message);

    /// A frame of `payload` for the other side.
    static std::string Encode(std::string_view payload);

    size_t Buffered() const { return buffer.size(); }

  private:
    size_t maxMessage;
    std::string buffer;
    size_t skipping = 0; ///< bytes of an oversized message still to drop
};
