/*
 * Checks reading and writing of the Netscape bookmark HTML format that browsers exchange. Most
 * tests parse a text or a fixture into a tree, or write a tree, and compare it as one string made
 * by Describe; the counters in CExchangeReport tell what was refused, shortened, flattened or
 * dropped. Several tests send the result through a second step, such as writing and parsing again,
 * merging, or the program's own CBookmarkFile format, and expect the same description. The
 * fixtures come from the directory in TW_BOOKMARK_FIXTURES, which must be a string literal because
 * it is joined to the file name at compile time.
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

// The node passes to the parent and is not deleted here. Empty name and URL make a separator,
// which several tests use.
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

// The text starts with a blank, so a folder without a role leaves no gap in the description.
const char* RoleText(CBookmark::Role role) {
    return role == CBookmark::Role::Toolbar   ? " (toolbar)"
           : role == CBookmark::Role::Unfiled ? " (unfiled)"
                                              : "";
}

/// The tree as one text, in display order: kind, name, URL, note and dates of every node,
/// indented; a folder's role after its name.
std::string Describe(const CBookmark& folder, int depth = 0) {
    // Dates come as created/modified/visited for bookmarks. Folders show their creation date alone
    // and separators none, so differences in the others go unnoticed. The note is added in braces
    // when there is one.
    std::string out;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const CBookmark* item : folder.Children()) {
        if (item->IsFolder()) {
            out += indent + "[" + item->Name() + "]" + RoleText(item->role) + " " +
                   std::to_string(item->created) + "\n";
            out += Describe(*item, depth + 1);
            continue;
        }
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

// A failed parse is reported here, and the root is still returned, so callers can dereference it
// without a check. The nodes belong to the returned root and must not be used after it is gone.
std::unique_ptr<CBookmark> Parse(const std::string& text, CExchangeReport& report) {
    auto root = std::make_unique<CBookmark>(nullptr, "root");
    std::string error;
    EXPECT_TRUE(CNetscapeFile::Parse(text, *root, report, error)) << error;
    return root;
}

} // namespace

TEST(NetscapeFile, EmptyTreeWritesHeaderAndOneList) {
    CBookmark root(nullptr, "Bookmark Root");
    // The comparison is byte for byte: CRLF after each line, the root's name as both title and
    // heading, and a list that is opened and closed even with nothing in it.
    EXPECT_EQ(CNetscapeFile::Write(root),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!Generator - Tarnwick 3.0>\r\n"
              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
              "<TITLE>Bookmark Root</TITLE>\r\n<H1>Bookmark Root</H1>\r\n<DL><p>\r\n</DL><p>\r\n");
}

TEST(NetscapeFile, ExportedTreeImportsBackUnchanged) {
    // The clock stands still, so nodes whose dates are not set below get the same time whenever
    // they are made, and the two descriptions can be equal.
    platform::ScopedManualClock clock(1000, 1600000000);
    CBookmark root(nullptr, "Bookmark Root");
    CBookmark* folder = AddFolder(root, "Ünïcode <&> \"folder\"");
    folder->created = 1500000000;
    // Name, URL and note contain the characters that HTML gives a meaning to: ampersand, angle
    // brackets and quotes. They come back intact only if writing escapes them and reading undoes
    // it once.
    CBookmark* item = AddItem(*folder, "Tom & Jerry <3", "http://x.example/?a=1&b=\"2\"");
    item->SetNote("first line\r\nsecond <b>line</b>");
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
    // The three bookmarks count; the separator and the two folders do not.
    EXPECT_EQ(report.items, 3u);
}

TEST(NetscapeFile, FirefoxExportGivesTheExpectedTree) {
    CExchangeReport report;
    CBookmark root(nullptr, "root");
    std::string error;
    ASSERT_TRUE(
        CNetscapeFile::ParseFile(TW_BOOKMARK_FIXTURES "/firefox_export.html", root, report, error))
        << error;
    // Entities in titles are decoded, as the angle brackets around one word show, while percent
    // escapes in a URL stay as they are. The two separators keep their places, one inside the
    // toolbar and one at the top level.
    EXPECT_EQ(Describe(root),
              "[Bookmarks Toolbar] (toolbar) 1700000000\n"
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
    // Here modification equals creation for both dated bookmarks. The toolbar folder gets its role
    // under Chromium's name for it, and "Other bookmarks" comes in as a plain folder without a
    // role.
    EXPECT_EQ(Describe(root),
              "[Bookmarks bar] (toolbar) 1690000000\n"
              "  Example Domain <https://www.example.com/> 1690000100/1690000100/0\n"
              "  [日本語のフォルダ] 1690000200\n"
              "    ようこそ & こんにちは <https://ja.example.jp/%E3%81%82> "
              "1690000400/1690000400/0\n"
              "[Other bookmarks] 1690000500\n"
              "  Old 'quoted' site <http://old.example.net/path?q=\"x\"> "
              "1690000700/1690000700/0\n");
}

TEST(NetscapeFile, ListRightAfterALinkHidesItsContent) {
    platform::ScopedManualClock clock(1000, 1600000000);
    CExchangeReport report;
    // The inner list follows a link and not a folder heading, so there is no folder to put its
    // content in. It is skipped up to its own end tag, after which "b" is read at the same level
    // as "a".
    auto rootTree = Parse("<DL><p><DT><A HREF=\"http://a/\">a</A><DL><p>"
                          "<DT><A HREF=\"http://hidden/\">h</A></DL><p>"
                          "<DT><A HREF=\"http://b/\">b</A></DL>",
                          report);
    CBookmark& root = *rootTree;
    // Without dates in the file, both are the time of the import.
    EXPECT_EQ(Describe(root),
              "a <http://a/> 1600000000/1600000000/0\nb <http://b/> 1600000000/1600000000/0\n");
}

TEST(NetscapeFile, HostileInputIsBoundedAndSafe) {
    struct Case {
        const char* name;
        std::string text;
        // An upper bound on the nodes in the result, not the exact number.
        size_t maxNodes;
    };
    // Ten thousand folders, each inside the one before and holding one link: 20000 nodes, just
    // under the bound given below. The second loop closes them all.
    std::string deep = "<DL><p>";
    for (int i = 0; i < 10000; ++i)
        deep += "<DT><H3>f</H3><DL><p><DT><A HREF=\"http://x/" + std::to_string(i) + "\">x</A>";
    for (int i = 0; i < 10000; ++i)
        deep += "</DL><p>";
    // 1 << 20 is 1048576 characters, well-formed apart from its length.
    const std::string hugeTitle =
        "<DL><DT><A HREF=\"http://big/\">" + std::string(1 << 20, 'T') + "</A></DL>";
    // The order matters: the last case is used again below by its index. The garbage text is given
    // a length because it starts with a NUL, which would otherwise end it at once.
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
        // A wide limit that a slow machine meets, but that work growing out of proportion to 10000
        // nested lists would exceed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_LE(root.CountDescendants(), c.maxNodes);
        // Whatever was read, it stores and reads back.
        CBookmark again(nullptr, "root");
        std::string damage;
        // A tree that came from damaged input must not break the program's own file, so it has to
        // be accepted by the reader after being written.
        EXPECT_TRUE(CBookmarkFile::Read(CBookmarkFile::Write(root), again, damage));
    }
    CExchangeReport report;
    auto bigTree = Parse(hugeTitle, report);
    CBookmark& big = *bigTree;
    ASSERT_EQ(big.Items().Size(), 1u);
    // The title is cut to exactly the limit and counted once as shortened; the bookmark itself is
    // kept.
    EXPECT_EQ(big.Items().At(0)->Name().size(), CNetscapeFile::kMaxText);
    EXPECT_EQ(report.shortened, 1u);
    auto deepRootTree = Parse(deep, report);
    CBookmark& deepRoot = *deepRootTree;
    int depth = 0;
    // Follows the first subfolder down to the last level, which measures the nesting that was
    // kept.
    for (const CBookmark* at = &deepRoot; at->Folders().Size() > 0; at = at->Folders().At(0))
        ++depth;
    EXPECT_EQ(depth, CNetscapeFile::kMaxDepth);
    // Counts one for each folder beyond the limit: 10000 opened less the kMaxDepth that could
    // nest.
    EXPECT_EQ(report.flattened, 10000u - CNetscapeFile::kMaxDepth);
    CExchangeReport scripts;
    // The script case: one javascript URL with a leading blank and mixed case, and one data URL.
    Parse(cases[4].text, scripts);
    EXPECT_EQ(scripts.refusedScheme, 2u);
}

namespace {

// Writes one folder with one link for each number from `from` up to but not including `to`, so a
// range of 15 gives 30 nodes.
std::string Links(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i)
        out += "<DT><H3>f" + std::to_string(i) + "</H3><DL><p><DT><A HREF=\"http://x/" +
               std::to_string(i) + "\">x</A></DL><p>\n";
    return out;
}

} // namespace

TEST(NetscapeFile, NulBytesAreDroppedAndTheRestIsRead) {
    // The length 35 counts the whole link line with its two NULs, one in the URL and one in the
    // title. The folders after it show whether reading goes on past them.
    const std::string text =
        "<DL><p>\n" + Links(0, 15) + std::string("<DT><A HREF=\"http://n\0ul/\">t\0x</A>\n", 35) +
        Links(15, 30) + "</DL><p>\n";
    CExchangeReport report;
    auto root = Parse(text, report);
    EXPECT_EQ(root->Folders().Size(), 30u);
    // 30 folders, 30 links inside them and the one link with the NULs.
    EXPECT_EQ(root->CountDescendants(), 61u);
    ASSERT_NE(root->Items().Find("http://nul/"), nullptr);
    EXPECT_EQ(root->Items().Find("http://nul/")->Name(), "tx");
    EXPECT_EQ(report.droppedNul, 2u);
    EXPECT_NE(report.SkippedText().find("2 NUL bytes"), std::string::npos);
}

TEST(NetscapeFile, ScriptUrlsAreRefusedAsBrowsersReadThem) {
    // Entities are decoded before the scheme is looked at: &#x09; is a tab, &#10; a line feed and
    // &#13; a carriage return. A browser drops these inside a URL and strips controls and blanks
    // in front, so each text ends up as a script or data URL.
    const char* refused[] = {
        "java&#x09;script:alert(1)", "java&#10;script:alert(1)", "&#1;javascript:alert(1)",
        "java\tscript:alert(1)",     "JAVA&#13;SCRIPT:x",        " &#x1F;&#x20;vbscript:x",
        "d&#x0A;ata:text/html,x",    "livescript:x",
    };
    for (const char* href : refused) {
        SCOPED_TRACE(href);
        CExchangeReport report;
        auto root = Parse(std::string("<DL><DT><A HREF=\"") + href + "\">s</A></DL>", report);
        EXPECT_EQ(root->CountDescendants(), 0u);
        EXPECT_EQ(report.refusedScheme, 1u);
    }
    // A harmless URL is kept as a browser reads it.
    CExchangeReport report;
    auto root = Parse("<DL><DT><A HREF=\"&#1; http://ex&#9;am&#10;ple/ \">ok</A></DL>", report);
    ASSERT_EQ(root->Items().Size(), 1u);
    EXPECT_EQ(root->Items().At(0)->Url(), "http://example/");
    // Whatever is in the tree already, the export hands no script URL to a browser and
    // writes no raw line break inside an attribute.
    CBookmark tree(nullptr, "root");
    // Put into the tree directly, past the checks of the import, so the export has to refuse it by
    // itself.
    AddItem(tree, "old", "java\tscript:alert(1)");
    AddItem(tree, "two\nlines", "http://a/\nb");
    CExchangeReport written;
    const std::string out = CNetscapeFile::Write(tree, &written);
    // The whole output is searched, so neither the link nor any other part of the file may contain
    // the word.
    EXPECT_EQ(out.find("script"), std::string::npos);
    EXPECT_EQ(written.refusedScheme, 1u);
    EXPECT_NE(out.find("HREF=\"http://a/&#10;b\""), std::string::npos);
    EXPECT_NE(out.find(">two&#10;lines</A>"), std::string::npos);
}

TEST(NetscapeFile, ExportWritesNoZeroDateAndNoModificationBeforeCreation) {
    struct Case {
        std::time_t created, modified, visited;
        const char* dates;
    };
    // The third case has a modification before the creation, which is raised from 1600000000 to
    // 1700000000. In the second a missing one is written as the creation date. A zero visit date
    // is left out, and with all three at zero no date attribute appears.
    const Case cases[] = {
        {1700000000, 1700000500, 1700000900,
         " ADD_DATE=\"1700000000\" LAST_VISIT=\"1700000900\" LAST_MODIFIED=\"1700000500\""},
        {1700000000, 0, 0, " ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000000\""},
        {1700000000, 1600000000, 0, " ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000000\""},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dates);
        CBookmark root(nullptr, "root");
        CBookmark* item = AddItem(root, "n", "http://n/");
        item->created = c.created;
        item->modified = c.modified;
        item->visited = c.visited;
        // The searched text runs from the URL to the end tag, so an extra attribute or a different
        // order of the dates makes the search fail.
        EXPECT_NE(CNetscapeFile::Write(root).find("<A HREF=\"http://n/\"" + std::string(c.dates) +
                                                  ">n</A>"),
                  std::string::npos)
            << CNetscapeFile::Write(root);
    }
}

TEST(NetscapeFile, ToolbarAndUnfiledFoldersKeepTheirMarks) {
    CExchangeReport report;
    CBookmark firefox(nullptr, "root");
    std::string error;
    ASSERT_TRUE(CNetscapeFile::ParseFile(TW_BOOKMARK_FIXTURES "/firefox_export.html", firefox,
                                         report, error));
    // The fixture has no unfiled folder, so one is added to have both marks in the written file.
    AddFolder(firefox, "Other Bookmarks")->role = CBookmark::Role::Unfiled;
    const std::string out = CNetscapeFile::Write(firefox);
    EXPECT_NE(out.find("PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>"),
              std::string::npos);
    EXPECT_NE(out.find("UNFILED_BOOKMARKS_FOLDER=\"true\">Other Bookmarks</H3>"),
              std::string::npos);
    auto back = Parse(out, report);
    EXPECT_EQ(Describe(*back), Describe(firefox));
    // Chromium's toolbar merges into Firefox's, whatever each calls it; a mark inside a
    // folder is no toolbar.
    CBookmark chromium(nullptr, "root");
    ASSERT_TRUE(CNetscapeFile::ParseFile(TW_BOOKMARK_FIXTURES "/chromium_export.html", chromium,
                                         report, error));
    // The toolbars are matched by role and not by name. Firefox's folder keeps its name and takes
    // in Chromium's bookmarks, and no second folder called "Bookmarks bar" appears beside it.
    firefox.MergeFrom(chromium);
    CBookmark* toolbar = firefox.FolderWithRole(CBookmark::Role::Toolbar);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->Name(), "Bookmarks Toolbar");
    EXPECT_NE(toolbar->Items().Find("https://www.example.com/"), nullptr);
    EXPECT_EQ(firefox.Folders().Find("Bookmarks bar"), nullptr);
    auto nested = Parse("<DL><DT><H3>a</H3><DL><DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">t</H3>"
                        "<DL></DL></DL></DL>",
                        report);
    // The inner folder is read as an ordinary one: a toolbar mark gives a role at the top level
    // only.
    EXPECT_EQ(nested->Folders().At(0)->Folders().At(0)->role, CBookmark::Role::None);
}

TEST(NetscapeFile, InterleavedOrderSurvivesImportStoreAndExport) {
    // The folders are named b and then a, with bookmarks and a separator between them, so sorting
    // by name or grouping by kind would change the result.
    const std::string text = "<DL><p><DT><A HREF=\"http://1/\">1</A><DT><H3>b</H3><DL><p>"
                             "<DT><A HREF=\"http://in/\">in</A></DL><p><HR>"
                             "<DT><A HREF=\"http://2/\">2</A><DT><H3>a</H3><DL><p></DL><p>"
                             "<DT><A HREF=\"http://3/\">3</A></DL><p>";
    CExchangeReport report;
    auto root = Parse(text, report);
    const std::string shape = Describe(*root);
    // The text has no dates and no manual clock is set, so the expected line is put together from
    // the dates the nodes received.
    EXPECT_EQ(shape.substr(0, shape.find('\n')), "1 <http://1/> " +
                                                     std::to_string(root->Items().At(0)->created) +
                                                     "/" +
                                                     std::to_string(root->Items().At(0)->modified) +
                                                     "/0");
    std::vector<std::string> order;
    for (const CBookmark* node : root->Children())
        order.push_back(node->IsFolder() ? "[" + node->Name() + "]" : node->Url());
    // The empty string is the separator, whose URL is empty.
    EXPECT_EQ(order, (std::vector<std::string>{"http://1/", "[b]", "", "http://2/", "[a]",
                                               "http://3/"}));
    EXPECT_EQ(Describe(*Parse(CNetscapeFile::Write(*root), report)), shape);
    CBookmark merged(nullptr, "root");
    // Merging into an empty tree has nothing to match, so it must reproduce the source with its
    // order and dates.
    merged.MergeFrom(*root);
    EXPECT_EQ(Describe(merged), shape);
    CBookmark stored(nullptr, "root");
    std::string damage;
    // The same tree through the program's own storage format, whose order is checked apart from
    // the HTML.
    ASSERT_TRUE(CBookmarkFile::Read(CBookmarkFile::Write(*root), stored, damage));
    EXPECT_EQ(Describe(stored), shape);
}

TEST(NetscapeFile, ReadsMarkupAsBrowsersDo) {
    struct Case {
        const char* name;
        std::string text;
        const char* tree;
    };
    // ADD_DATE is 5 throughout, which keeps the expected text independent of the clock; without a
    // LAST_MODIFIED the modification becomes 5 too. A ">" inside quotes does not end the tag, an
    // unclosed comment hides everything after it, and a line break in a note comes back as CRLF.
    const Case cases[] = {
        {"quoted < and >", "<DL><DT><A HREF=\"http://q/?a=<b>&c=>\" ADD_DATE=\"5\">q</A></DL>",
         "q <http://q/?a=<b>&c=>> 5/5/0\n"},
        {"inline markup", "<DL><DT><A HREF=\"http://b/\" ADD_DATE=\"5\">Title with <b>bold</b> "
                          "part</A><DT><H3 ADD_DATE=\"5\">F <i>it</i></H3><DL></DL></DL>",
         "Title with bold part <http://b/> 5/5/0\n[F it] 5\n"},
        {"comment", "<DL><!-- <DT><A HREF=\"http://c/\">c</A> --><DT><A HREF=\"http://d/\" "
                    "ADD_DATE=\"5\">d</A></DL>",
         "d <http://d/> 5/5/0\n"},
        {"unclosed comment", "<DL><DT><A HREF=\"http://d/\" ADD_DATE=\"5\">d</A><!-- "
                             "<DT><A HREF=\"http://hidden/\">h</A></DL>",
         "d <http://d/> 5/5/0\n"},
        {"note with markup", "<DL><DT><A HREF=\"http://n/\" ADD_DATE=\"5\">n</A><DD>a <b>b</b>\n"
                             "c<DT><A HREF=\"http://m/\" ADD_DATE=\"5\">m</A></DL>",
         "n <http://n/> 5/5/0 {a b\r\nc}\nm <http://m/> 5/5/0\n"},
        {"lower case, single quotes", "<dl><dt><a href='http://l/' add_date=5>l</a></dl>",
         "l <http://l/> 5/5/0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExchangeReport report;
        // The parsed tree is a temporary that lives until the end of this statement, long enough
        // because Describe returns its text by value.
        EXPECT_EQ(Describe(*Parse(c.text, report)), c.tree);
    }
}
