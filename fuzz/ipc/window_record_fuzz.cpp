// Parses arbitrary text as a published window record and a window message frame; a record
// that parses must survive formatting and parsing again unchanged.
#include "platform/window/published_window.h"
#include "platform/window/remote_messenger.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::MSG msg;
    if (platform::RemoteMessenger::Decode(text, msg) &&
        platform::RemoteMessenger::Encode(msg) != text)
        std::abort();
    platform::PublishedWindow window;
    if (!window.Parse(text))
        return 0;
    platform::PublishedWindow again;
    if (!again.Parse(window.Format()) || again.Format() != window.Format())
        std::abort();
    return 0;
}
