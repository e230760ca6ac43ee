// The extension's messages reach the bridge from the browser, and the bridge's forms of them
// reach the program. The input is a stream of native-messaging frames.
#include "bridge/bridge_message.h"
#include "bridge/native_framer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CNativeFramer framer(64 * 1024);
    framer.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string text;
    for (;;) {
        CNativeFramer::Result result = framer.Next(text);
        if (result == CNativeFramer::Result::None)
            break;
        if (result != CNativeFramer::Result::Message)
            continue;
        CBridgeMessage message;
        if (!message.Parse(text))
            continue;
        // What the bridge forwards reads back as the same message.
        std::string forwarded = message.Serialize();
        CBridgeMessage again;
        if (!again.Parse(forwarded) || again.Serialize() != forwarded)
            __builtin_trap();
    }
    return 0;
}
