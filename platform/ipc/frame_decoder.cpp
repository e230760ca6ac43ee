#include "platform/ipc/frame_decoder.h"

#include <algorithm>

namespace platform {
namespace {

constexpr size_t kHeaderSize = 4;
// Room kept after a large frame is taken; beyond it the buffer is given back, so that a
// connection that once carried a big frame does not hold its memory for ever.
constexpr size_t kKeptRoom = 128 * 1024;
// What one read may bring past the end of a frame.
constexpr size_t kReadSlack = 64 * 1024;

uint32_t ReadLength(const std::string& buffer, size_t at) {
    uint32_t length = 0;
    for (size_t i = 0; i < kHeaderSize; ++i)
        length |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[at + i])) << (8 * i);
    return length;
}

} // namespace

FrameDecoder::FrameDecoder(uint32_t maxFrame) : maxFrame_(maxFrame) {}

bool FrameDecoder::Feed(const char* data, size_t size) {
    if (failed_)
        return false;
    Compact();
    if (size > 0) {
        MakeRoom(size);
        buffer_.append(data, size);
    }
    return CheckHeader();
}

// Taken frames are discarded before the buffer grows, so it holds at most one frame plus
// what the last read brought.
void FrameDecoder::Compact() {
    if (offset_ > 0) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    if (buffer_.capacity() > kKeptRoom && buffer_.size() <= kKeptRoom / 2)
        std::string(buffer_).swap(buffer_); // a copy is made at its exact size
}

// Grows the buffer by doubling as usual, but never much past the end of the frame under
// way (one read's worth): a frame then costs about its own size rather than up to twice
// that, and a header alone does not make the decoder set aside room for data that may
// never come. The new buffer is made at its exact size, which reserve() does not promise.
void FrameDecoder::MakeRoom(size_t incoming) {
    size_t wanted = buffer_.size() + incoming;
    if (wanted <= buffer_.capacity())
        return;
    size_t room = std::max(wanted, 2 * buffer_.capacity());
    if (buffer_.size() >= kHeaderSize) {
        uint32_t length = ReadLength(buffer_, 0);
        if (length <= maxFrame_)
            room = std::max(wanted, std::min<size_t>(room, kHeaderSize + length + kReadSlack));
    }
    std::string bigger;
    bigger.reserve(room);
    bigger.append(buffer_);
    buffer_.swap(bigger);
}

void FrameDecoder::Reset() {
    std::string().swap(buffer_); // assigning an empty string would keep the room
    offset_ = 0;
    failed_ = false;
}

bool FrameDecoder::CheckHeader() {
    if (buffer_.size() - offset_ < kHeaderSize)
        return true;
    if (ReadLength(buffer_, offset_) <= maxFrame_)
        return true;
    failed_ = true;
    std::string().swap(buffer_);
    offset_ = 0;
    return false;
}

bool FrameDecoder::Next(std::string& frame) {
    if (failed_ || !CheckHeader())
        return false;
    size_t available = buffer_.size() - offset_;
    if (available < kHeaderSize)
        return false;
    uint32_t length = ReadLength(buffer_, offset_);
    if (available - kHeaderSize < length)
        return false;
    frame.assign(buffer_, offset_ + kHeaderSize, length);
    offset_ += kHeaderSize + length;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
        if (buffer_.capacity() > kKeptRoom)
            std::string().swap(buffer_);
    }
    return true;
}

std::string EncodeFrame(const std::string& payload) {
    std::string frame;
    frame.reserve(kHeaderSize + payload.size());
    uint32_t length = static_cast<uint32_t>(payload.size());
    for (size_t i = 0; i < kHeaderSize; ++i)
        frame.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    frame += payload;
    return frame;
}

} // namespace platform
