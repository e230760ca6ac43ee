// Decodes arbitrary bytes as a conversation's call and as its reply; whatever decodes must
// encode back to exactly the bytes it came from.
#include "platform/dde/dde_wire.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto call = platform::dde::DecodeCall(bytes)) {
        if (platform::dde::EncodeCall(*call) != bytes)
            std::abort();
    }
    if (auto reply = platform::dde::DecodeReply(bytes)) {
        if (platform::dde::EncodeReply(*reply) != bytes)
            std::abort();
    }
    return 0;
}
