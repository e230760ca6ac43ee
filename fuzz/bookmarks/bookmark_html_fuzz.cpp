// Feeds arbitrary bytes to the bookmark HTML reader. The tree it builds must stay within
// the nesting limit, refuse script URLs, and survive its own export unchanged.
#include "bookmarks/bookmark.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/netscape_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(const CBookmark& folder, int depth) {
    if (depth > CNetscapeFile::kMaxDepth)
        std::abort();
    for (const CBookmark* item : folder.Items()) {
        if (CNetscapeFile::IsRefusedUrl(item->Url()) ||
            item->Name().size() > CNetscapeFile::kMaxText)
            std::abort();
    }
    for (const CBookmark* sub : folder.Folders())
        Check(*sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBookmark root(nullptr, "root");
    CExchangeReport report;
    std::string error;
    CNetscapeFile::Parse(std::string(reinterpret_cast<const char*>(data), size), root, report,
                         error);
    Check(root, 0);
    const std::string written = CNetscapeFile::Write(root);
    CBookmark again(nullptr, "root");
    CNetscapeFile::Parse(written, again, report, error);
    if (CNetscapeFile::Write(again) != written)
        std::abort();
    return 0;
}
