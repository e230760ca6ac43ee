/*
 * Checks that a bookmark tree survives being written as Netscape bookmark HTML and read back, and
 * that exports of other browsers and malformed input are parsed within limits. Tests get a tree
 * from AddItem and AddFolder, from Parse or from a fixture file, then compare the text Describe
 * makes of it with the expected text. A CExchangeReport passed to the parser carries the counts of
 * what was read, refused, shortened or flattened.
 */
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_file.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/netscape_file.h"
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// The node is created without a parent and attached by AddChild, whose result is checked here;
// callers use the returned pointer afterwards to set the note and dates.
CBookmark* AddItem(CBookmark& parent, const std::string& name, const std::string& url) {
    auto* item = new CBookmark(nullptr, name, url);
    EXPECT_EQ(parent.AddChild(item), bookmark_error::kOk);
    return item;
}

CBookmark* AddFolder(CBookmark& parent, const std::string& name) {
    auto* folder = new CBookmark(nullptr, name);
    EXPECT_EQ(parent.AddChild(folder), bookmark_error::kOk);
    return folder;
}

/// The tree as one text: kind, name, URL, note and dates of every node, indented.
std::string Describe(const CBookmark& folder, int depth = 0) {
    // Subfolders are printed before items at each level, so the text cannot show how folders and
    // items were interleaved. The folder passed in is not printed itself, which lets trees with
    // differently named roots compare equal.
    std::string out;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const CBookmark* sub : folder.Folders()) {
        out += indent + "[" + sub->Name() + "] " + std::to_string(sub->created) + "\n";
        out += Describe(*sub, depth + 1);
    }
    for (const CBookmark* item : folder.Items()) {
        if (item->IsSeparator()) {
            out += indent + "----\n";
            continue;
        }
        out += indent + item->Name() + " <" + item->Url() + "> " + std::to_string(item->created) +
               "/" + std::to_string(item->modified) + "/" + std::to_string(item->visited);
        if (!item->Note().empty())
            out += " {" + item->Note() + "}";
        out += "\n";
    }
    return out;
}

// A failed parse marks the test as failed but still returns the tree as far as it was filled. Even
// the malformed texts below go through here, so they must all be accepted by the parser.
std::unique_ptr<CBookmark> Parse(const std::string& text, CExchangeReport& report) {
    auto root = std::make_unique<CBookmark>(nullptr, "root");
    std::string error;
    EXPECT_TRUE(CNetscapeFile::Parse(text, *root, report, error)) << error;
    return root;
}

} // namespace

TEST(NetscapeFile, EmptyTreeWritesHeaderAndOneList) {
    CBookmark root(nullptr, "Bookmark Root");
    // The comparison is byte for byte: lines end in CRLF, and a tree without nodes still gets its
    // opening and closing DL.
    EXPECT_EQ(CNetscapeFile::Write(root),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!Generator - Tarnwick 3.0>\r\n"
              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
              "<TITLE>Bookmark Root</TITLE>\r\n<H1>Bookmark Root</H1>\r\n<DL><p>\r\n</DL><p>\r\n");
}

TEST(NetscapeFile, ExportedTreeImportsBackUnchanged) {
    // The clock is pinned so that a date taken from it cannot differ between building the tree and
    // parsing it back.
    platform::ScopedManualClock clock(1000, 1600000000);
    CBookmark root(nullptr, "Bookmark Root");
    CBookmark* folder = AddFolder(root, "Ünïcode <&> \"folder\"");
    folder->created = 1500000000;
    CBookmark* item = AddItem(*folder, "Tom & Jerry <3", "http://x.example/?a=1&b=\"2\"");
    item->SetNote("first line\r\nsecond <b>line</b>");
    // Three different dates, so that swapping any two of them on the way out or in would show in
    // Describe.
    item->created = 1400000000;
    item->modified = 1400000001;
    item->visited = 1400000002;
    AddItem(*folder, "", "");
    AddItem(*AddFolder(*folder, "inner"), "日本", "https://jp.example/");
    AddItem(root, "top", "http://top/");
    CExchangeReport report;
    auto backTree = Parse(CNetscapeFile::Write(root), report);
    CBookmark& back = *backTree;
    EXPECT_EQ(Describe(back), Describe(root));
    EXPECT_EQ(report.items, 3u);
}

TEST(NetscapeFile, FirefoxExportGivesTheExpectedTree) {
    CExchangeReport report;
    CBookmark root(nullptr, "root");
    std::string error;
    ASSERT_TRUE(
        CNetscapeFile::ParseFile(TW_BOOKMARK_FIXTURES "/firefox_export.html", root, report, error))
        << error;
    // Entities are decoded in names and notes, while percent escapes such as %C3%A9 stay in the
    // URL as they were.
    EXPECT_EQ(Describe(root),
              "[Bookmarks Toolbar] 1700000000\n"
              "  Café & Crème <Ünïcødé> <https://www.example.org/caf%C3%A9?a=1&b=2> "
              "1700000100/1700000200/0 {A description \"quoted\"}\n"
              "  ----\n"
              "[Новости] 1700001000\n"
              "  Лента — главное <https://news.example.ru/> 1700001200/1700001300/0\n"
              "----\n"
              "Top ☃ <https://top.example.com/> 1700002000/1700002001/0\n");
    EXPECT_EQ(report.refusedScheme, 1u); // the javascript: bookmarklet
}

TEST(NetscapeFile, ChromiumExportGivesTheExpectedTree) {
    CExchangeReport report;
    CBookmark root(nullptr, "root");
    std::string error;
    ASSERT_TRUE(CNetscapeFile::ParseFile(TW_BOOKMARK_FIXTURES "/chromium_export.html", root, report,
                                         error));
    // The links carry only a creation date here, so their modified and visited dates stay 0.
    EXPECT_EQ(Describe(root),
              "[Bookmarks bar] 1690000000\n"
              "  [日本語のフォルダ] 1690000200\n"
              "    ようこそ & こんにちは <https://ja.example.jp/%E3%81%82> 1690000400/0/0\n"
              "  Example Domain <https://www.example.com/> 1690000100/0/0\n"
              "[Other bookmarks] 1690000500\n"
              "  Old 'quoted' site <http://old.example.net/path?q=\"x\"> 1690000700/0/0\n");
}

TEST(NetscapeFile, ListRightAfterALinkHidesItsContent) {
    CExchangeReport report;
    // The inner list follows a link instead of a folder heading, so its link "h" is dropped. Its
    // closing DL must end only that inner list: "b" comes after it and still lands in the root
    // beside "a".
    auto rootTree = Parse("<DL><p><DT><A HREF=\"http://a/\">a</A><DL><p>"
                          "<DT><A HREF=\"http://hidden/\">h</A></DL><p>"
                          "<DT><A HREF=\"http://b/\">b</A></DL>",
                          report);
    CBookmark& root = *rootTree;
    EXPECT_EQ(Describe(root), "a <http://a/> 0/0/0\nb <http://b/> 0/0/0\n");
}

TEST(NetscapeFile, HostileInputIsBoundedAndSafe) {
    struct Case {
        const char* name;
        std::string text;
        // An upper bound for CountDescendants, not the expected count.
        size_t maxNodes;
    };
    // Each round opens a folder inside the previous one and puts one link in it: 10000 folders and
    // 10000 links make 20000 nodes, within the limit of 20001.
    std::string deep = "<DL><p>";
    for (int i = 0; i < 10000; ++i)
        deep += "<DT><H3>f</H3><DL><p><DT><A HREF=\"http://x/" + std::to_string(i) + "\">x</A>";
    for (int i = 0; i < 10000; ++i)
        deep += "</DL><p>";
    const std::string hugeTitle =
        "<DL><DT><A HREF=\"http://big/\">" + std::string(1 << 20, 'T') + "</A></DL>";
    // The garbage text needs an explicit length because it begins with a NUL, where a plain
    // literal would end. The script case has a leading space and mixed case before the colon, and
    // must still yield no node.
    const Case cases[] = {
        {"deep", deep, 20001},
        {"huge title", hugeTitle, 1},
        {"unterminated", "<DL><p><DT><H3 ADD_DATE=\"1\">open<DT><A HREF=\"http://u/", 2},
        {"garbage", std::string("\0<<<>>>&#xFFFFFFFF;<A HREF=>", 26), 1},
        {"script", "<DL><A HREF=\" JavaScript:evil()\">j</A><A HREF=\"data:text/html,x\">d</A>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExchangeReport report;
        const auto start = std::chrono::steady_clock::now();
        auto rootTree = Parse(c.text, report);
        CBookmark& root = *rootTree;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_LE(root.CountDescendants(), c.maxNodes);
        // Whatever was read, it stores and reads back.
        CBookmark again(nullptr, "root");
        std::string damage;
        EXPECT_TRUE(CBookmarkFile::Read(CBookmarkFile::Write(root), again, damage));
    }
    CExchangeReport report;
    auto bigTree = Parse(hugeTitle, report);
    CBookmark& big = *bigTree;
    ASSERT_EQ(big.Items().Size(), 1u);
    EXPECT_EQ(big.Items().At(0)->Name().size(), CNetscapeFile::kMaxText);
    EXPECT_EQ(report.shortened, 1u);
    auto deepRootTree = Parse(deep, report);
    CBookmark& deepRoot = *deepRootTree;
    int depth = 0;
    // Follows the first subfolder of each level, counting from 0 at the root. Nesting stops at
    // kMaxDepth, and each of the remaining 10000 - kMaxDepth folders counts as flattened.
    for (const CBookmark* at = &deepRoot; at->Folders().Size() > 0; at = at->Folders().At(0))
        ++depth;
    EXPECT_EQ(depth, CNetscapeFile::kMaxDepth);
    EXPECT_EQ(report.flattened, 10000u - CNetscapeFile::kMaxDepth);
    CExchangeReport scripts;
    // Index 4 is the script case, so reordering the array above would break this check. Both its
    // links are refused, one for each scheme.
    Parse(cases[4].text, scripts);
    EXPECT_EQ(scripts.refusedScheme, 2u);
}
