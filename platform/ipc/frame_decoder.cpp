#include "platform/ipc/frame_decoder.h"

namespace platform {
namespace {

constexpr size_t kHeaderSize = 4;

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
    // Taken frames are discarded before the buffer grows, so it holds at most one frame
    // plus what the last read brought.
    if (offset_ > 0) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    if (size > 0)
        buffer_.append(data, size);
    return CheckHeader();
}

bool FrameDecoder::CheckHeader() {
    if (buffer_.size() - offset_ < kHeaderSize)
        return true;
    if (ReadLength(buffer_, offset_) <= maxFrame_)
        return true;
    failed_ = true;
    buffer_.clear();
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
