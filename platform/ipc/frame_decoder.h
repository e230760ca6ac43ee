#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/// Splits a byte stream into frames of a 32-bit little-endian length followed by that many
/// bytes. A length above the maximum makes the stream malformed for good: the caller drops
/// the connection, since nothing after it can be trusted to start on a frame boundary.
class FrameDecoder {
  public:
    explicit FrameDecoder(uint32_t maxFrame);

    /// Appends received bytes. False once the stream is malformed.
    bool Feed(const char* data, size_t size);
    /// Takes the next complete frame; false when none is complete (or the stream failed).
    bool Next(std::string& frame);

    bool Failed() const { return failed_; }
    /// Bytes of an unfinished frame are waiting for the rest.
    bool HasPartial() const { return offset_ < buffer_.size(); }
    /// The memory the decoder holds for unfinished input, reserved room included.
    size_t HeldBytes() const { return buffer_.capacity(); }
    /// Forgets all input and gives its memory back.
    void Reset();

  private:
    bool CheckHeader();
    void Compact();
    void MakeRoom(size_t incoming);

    uint32_t maxFrame_;
    std::string buffer_;
    size_t offset_ = 0; // start of the first frame not yet taken
    bool failed_ = false;
};

/// The frame that carries `payload`: its length in four little-endian bytes, then the bytes.
std::string EncodeFrame(const std::string& payload);

} // namespace platform
