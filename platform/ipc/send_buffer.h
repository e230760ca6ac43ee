#pragma once

#include <cstddef>
#include <string>

namespace platform {

/// Bytes on their way out through a non-blocking socket. What was written is let go as the
/// socket takes more, so a peer that reads steadily but never quite catches up does not
/// make the buffer grow without end.
class SendBuffer {
  public:
    void Append(const std::string& bytes) { bytes_ += bytes; }
    /// Writes as far as the socket takes without waiting, without SIGPIPE; false when the
    /// connection is broken.
    bool WriteTo(int fd);
    /// Bytes not yet written.
    size_t Waiting() const { return bytes_.size() - written_; }
    /// The memory held, reserved room included.
    size_t HeldBytes() const { return bytes_.capacity(); }
    /// Forgets what waits and gives its memory back.
    void Clear();

  private:
    void LetGoOfWritten();

    std::string bytes_;
    size_t written_ = 0; // the first bytes are written already
};

} // namespace platform
