// Feeds arbitrary bytes to the bookmark HTML reader. The tree it builds must stay within
// the nesting limit, refuse script URLs however they are disguised, keep its two orders in
// step, and survive its own export unchanged.
#include "bookmarks/bookmark.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/netscape_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(const CBookmark& folder, int depth) {
    if (depth > CNetscapeFile::kMaxDepth ||
        folder.Children().size() != folder.Folders().Size() + folder.Items().Size())
        std::abort();
    int roles = 0;
    for (const CBookmark* node : folder.Children()) {
        if (node->Name().size() > CNetscapeFile::kMaxText ||
            node->Name().find('\0') != std::string::npos)
            std::abort();
        if (node->IsFolder()) {
            roles += node->role != CBookmark::Role::None;
            Check(*node, depth + 1);
        } else if (CNetscapeFile::IsRefusedUrl(node->Url()) ||
                   node->Url().find_first_of("\t\r\n") != std::string::npos) {
            std::abort();
        }
    }
    // Roles only on folders of the root, at most one of each.
    if ((depth > 0 && roles > 0) || roles > 2)
        std::abort();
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
