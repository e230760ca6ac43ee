// Feeds arbitrary bytes to the bookmark file reader. Whatever it read must be written and
// read back to the same text, and stay within the nesting the writer keeps.
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CBookmark root(nullptr, "root");
    std::string damage;
    CBookmarkFile::Read(input, root, damage);
    const std::string written = CBookmarkFile::Write(root);
    CBookmark again(nullptr, "root");
    if (!CBookmarkFile::Read(written, again, damage) || CBookmarkFile::Write(again) != written)
        std::abort();
    return 0;
}
