#include "bridge/native_framer.h"

#include <algorithm>
#include <cstring>

CNativeFramer::Result CNativeFramer::Next(std::string& message) {
    if (skipping > 0) {
        size_t drop = std::min(skipping, buffer.size());
        buffer.erase(0, drop);
        skipping -= drop;
        if (skipping > 0)
            return Result::None;
    }
    if (buffer.size() < 4)
        return Result::None;
    uint32_t length = 0;
    std::memcpy(&length, buffer.data(), 4);
    if (length > maxMessage) {
        buffer.erase(0, 4);
        skipping = length;
        size_t drop = std::min(skipping, buffer.size());
        buffer.erase(0, drop);
        skipping -= drop;
        return Result::Oversized;
    }
    if (buffer.size() - 4 < length)
        return Result::None;
    message.assign(buffer, 4, length);
    buffer.erase(0, 4 + static_cast<size_t>(length));
    return Result::Message;
}

std::string CNativeFramer::Encode(std::string_view payload) {
    uint32_t length = static_cast<uint32_t>(payload.size());
    std::string frame(4, '\0');
    std::memcpy(frame.data(), &length, 4);
    frame.append(payload);
    return frame;
}
