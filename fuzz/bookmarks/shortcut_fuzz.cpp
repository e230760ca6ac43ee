// Feeds arbitrary bytes to the ".url" shortcut reader and the file-name maker. A URL found
// is never empty and holds no TAB or line break; a safe name never leads out of its folder.
#include "bookmarks/favorites_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string url;
    if (CFavoritesFolder::ParseShortcut(input, url) == CFavoritesFolder::ShortcutResult::Url &&
        (url.empty() || url.find_first_of("\t\r\n") != std::string::npos))
        std::abort();
    const std::string name = CFavoritesFolder::SafeName(input);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > 200)
        std::abort();
    return 0;
}
