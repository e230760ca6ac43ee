/*
 * Keeps a splitter position as one registry number, with -1 standing for none on both the reading
 * and the writing side.
 */
#include "pagekit/splitter_position.h"

#include "app/lib_registry.h"

namespace {

constexpr const char* kSplitterValue = "Splitter";

} // namespace

int ReadSplitterPosition(const std::string& key) {
    CLibRegistry registry;
    int32_t position = 0;
    if (registry.OpenRead(platform::HKEY_CURRENT_USER, key) &&
        registry.ReadNumber(kSplitterValue, position) && position > 0)
        return position;
    return -1;
}

void WriteSplitterPosition(const std::string& key, int position) {
    CLibRegistry registry;
    // A 0 passes here but reads back as -1, because reading wants more than 0.
    if (position >= 0 && registry.Open(platform::HKEY_CURRENT_USER, key, true, false))
        registry.WriteNumber(kSplitterValue, static_cast<int32_t>(position));
}
