// Feeds arbitrary bytes to the Chromium bookmark file reader and merger. The tree read must
// refuse script URLs and keep its two orders in step; a merged file must parse again, carry
// the checksum of its own tree, and read back to a tree that holds what was merged.
#include "bookmarks/bookmark.h"
#include "bookmarks/chromium_bookmarks.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/json_document.h"
#include "bookmarks/netscape_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(const CBookmark& folder) {
    if (folder.Children().size() != folder.Folders().Size() + folder.Items().Size())
        std::abort();
    for (const CBookmark* node : folder.Children()) {
        if (node->IsFolder())
            Check(*node);
        else if (CNetscapeFile::IsRefusedUrl(node->Url()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CBookmark root(nullptr, "root");
    CExchangeReport report;
    std::string error;
    if (!CChromiumBookmarks::Read(input, root, report, error))
        return 0;
    Check(root);
    std::string merged;
    if (!CChromiumBookmarks::Merge(input, root, merged, report, error))
        std::abort();
    CJsonDocument file;
    if (!file.Parse(merged, error) || file.Text("checksum") != CChromiumBookmarks::Checksum(merged))
        std::abort();
    CBookmark back(nullptr, "root");
    if (!CChromiumBookmarks::Read(merged, back, report, error) ||
        back.CountDescendants() < root.CountDescendants())
        std::abort();
    return 0;
}
