// Reads arbitrary bytes as an autostart desktop entry, and writes them as a command to check
// that every command reads back unchanged.
#include "platform/registry/desktop_entry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::registry::CDesktopEntry;
    std::string text(reinterpret_cast<const char*>(data), size);
    CDesktopEntry entry = CDesktopEntry::Parse(text);
    (void)entry.Command();
    (void)entry.IsOurs();
    std::string command = text.substr(0, text.find('\0'));
    CDesktopEntry written = CDesktopEntry::Parse(CDesktopEntry::Format("Name", command));
    if (!written.IsOurs() || written.Command() != command)
        std::abort();
    return 0;
}
