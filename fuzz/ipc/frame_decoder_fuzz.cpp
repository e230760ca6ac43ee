// Feeds arbitrary bytes to the frame decoder in pieces whose sizes the input chooses, and
// checks that every frame it yields is within the limit and re-encodes to what it consumed.
#include "platform/ipc/frame_decoder.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    constexpr uint32_t kMax = 4096; // small, so that oversized lengths are common
    platform::FrameDecoder decoder(kMax);
    size_t piece = data[0] % 17 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    std::string consumed;
    std::string frame;
    while (left > 0) {
        size_t n = left < piece ? left : piece;
        decoder.Feed(bytes, n);
        bytes += n;
        left -= n;
        while (decoder.Next(frame)) {
            if (frame.size() > kMax)
                std::abort();
            consumed += platform::EncodeFrame(frame);
        }
        if (decoder.Failed())
            break;
    }
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (input.compare(0, consumed.size(), consumed) != 0)
        std::abort();
    return 0;
}
