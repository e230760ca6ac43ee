/*
 * Checks reading Chromium's bookmark JSON into a bookmark tree and merging a tree back into such a
 * file. Read and Merge are used as a pair: text is read, the tree is changed, the merge result is
 * read again, and Shape turns both trees into strings to compare. Other tests use hand-written
 * JSON to reach date conversion, refused addresses, broken input, very deep nesting and odd ids.
 * Counts of what was added, refused or flattened come back through a CExchangeReport.
 */
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/chromium_bookmarks.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/json_document.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture() {
    std::string text;
    // The fixture folder is a macro that has to expand to a string literal, since it is joined to
    // the file name at compile time.
    EXPECT_TRUE(platform::ReadWholeFile(TW_BOOKMARK_FIXTURES "/chromium_profile_bookmarks.json",
                                        text));
    return text;
}

CBookmark* Add(CBookmark& parent, CBookmark* node) {
    EXPECT_EQ(parent.AddChild(node), bookmark_error::kOk);
    return node;
}

/// Names (folders in brackets) and URLs in order, nested with braces.
std::string Shape(const CBookmark& folder) {
    std::string out;
    for (const CBookmark* node : folder.Children())
        out += node->IsFolder() ? "[" + node->Name() + "]{" + Shape(*node) + "}"
                                : node->Name() + "=" + node->Url() + ";";
    return out;
}

} // namespace

TEST(ChromiumBookmarks, ChecksumIsTheOneChromiumWrote) {
    const std::string text = Fixture();
    CJsonDocument file;
    std::string error;
    ASSERT_TRUE(file.Parse(text, error)) << error;
    // Checksum receives the whole text, stored checksum included, and has to arrive at the value
    // stored in it.
    EXPECT_EQ(CChromiumBookmarks::Checksum(text), file.Text("checksum"));
}

TEST(ChromiumBookmarks, ReadsTheBarAsTheToolbarAndOtherBookmarksIntoTheRoot) {
    platform::ScopedManualClock clock(1000, 1700000000);
    const std::string text = R"json({"roots": {
        "bookmark_bar": {"children": [
            {"id": "4", "name": "Bar \u00e9", "type": "url", "url": "https://bar.example/",
             "date_added": "13300000000000000"},
            {"id": "5", "name": "Sub", "type": "folder", "children": [
                {"id": "6", "name": "x", "type": "url", "url": "java\tscript:alert(1)"}]}],
            "id": "1", "name": "Bookmarks bar", "type": "folder"},
        "other": {"children": [{"id": "7", "name": "O", "type": "url",
                                "url": "https://other.example/"}],
                  "id": "2", "name": "Other bookmarks", "type": "folder"},
        "synced": {"children": [], "id": "3", "name": "Mobile bookmarks", "type": "folder"}},
        "version": 1})json";
    CBookmark root(nullptr, "root");
    CExchangeReport report;
    std::string error;
    ASSERT_TRUE(CChromiumBookmarks::Read(text, root, report, error)) << error;
    // Sub stays although its only bookmark was refused, the other bookmarks go straight into the
    // root, and the empty synced folder leaves no trace.
    EXPECT_EQ(Shape(root), "[Bookmarks bar]{Bar é=https://bar.example/;[Sub]{}}O=https://other.example/;");
    EXPECT_EQ(root.Folders().At(0)->role, CBookmark::Role::Toolbar);
    // Chromium counts microseconds from 1601. Divided by a million, the date is 13300000000
    // seconds, and taking off the 11644473600 seconds up to 1970 leaves 1655526400.
    EXPECT_EQ(root.Folders().At(0)->Items().At(0)->created, 13300000000LL - 11644473600LL);
    // The raw string leaves the escape to the JSON parser, so the address really holds a tab
    // inside "javascript". The scheme must be recognized in spite of it.
    EXPECT_EQ(report.refusedScheme, 1u);
    // In turn: no text, a wrong top-level type, a wrong type for roots, a missing closing brace,
    // and half a surrogate pair followed by a stray character.
    for (const char* bad : {"", "[]", "{\"roots\": 1}", "{\"roots\": {}", "{\"a\": \"\\ud800\"x}"}) {
        CBookmark scratch(nullptr, "root");
        EXPECT_FALSE(CChromiumBookmarks::Read(bad, scratch, report, error)) << bad;
    }
}

TEST(ChromiumBookmarks, MergeAddsWhatIsMissingKeepsTheRestAndTwiceChangesNothing) {
    const std::string text = Fixture();
    CBookmark root(nullptr, "root");
    CExchangeReport report;
    std::string error;
    ASSERT_TRUE(CChromiumBookmarks::Read(text, root, report, error));
    const std::string before = Shape(root);
    CBookmark* toolbar = root.FolderWithRole(CBookmark::Role::Toolbar);
    ASSERT_NE(toolbar, nullptr);
    // The tree was read from the same text it is merged into, so only the nodes added from here on
    // are new to the file.
    Add(*toolbar, new CBookmark(nullptr, "New on bar", "https://new.example/"));
    CBookmark* folder = Add(root, new CBookmark(nullptr, "Mine \"quoted\""));
    Add(*folder, new CBookmark(nullptr, "Deep 日本", "https://deep.example/"));
    CBookmark* separator = Add(root, new CBookmark(nullptr, "", ""));
    std::string merged;
    ASSERT_TRUE(CChromiumBookmarks::Merge(text, root, merged, report, error)) << error;
    root.RemoveChild(separator, true); // Chromium has no separators
    // Chromium's own data stays: its GUIDs and ids are all still there.
    for (const char* kept : {"c19b88b3-cf8e-4a13-9eaf-69e3a7310083", "\"id\": \"5\""})
        EXPECT_NE(merged.find(kept), std::string::npos) << kept;
    CJsonDocument file;
    ASSERT_TRUE(file.Parse(merged, error)) << error;
    // The merge has to write a checksum that fits the changed content, not keep the old one.
    EXPECT_EQ(file.Text("checksum"), CChromiumBookmarks::Checksum(merged));
    CBookmark back(nullptr, "root");
    ASSERT_TRUE(CChromiumBookmarks::Read(merged, back, report, error));
    EXPECT_EQ(Shape(back), Shape(root));
    // Shows that the additions really arrived and that the equality above was not reached with an
    // unchanged tree.
    EXPECT_NE(Shape(back), before);
    // A second export of the same tree finds everything there already.
    std::string again;
    // A fresh report, so that the counts of the first merge do not hide whether the second added
    // anything.
    CExchangeReport second;
    ASSERT_TRUE(CChromiumBookmarks::Merge(merged, back, again, second, error));
    EXPECT_EQ(second.items + second.folders, 0u);
    CBookmark third(nullptr, "root");
    ASSERT_TRUE(CChromiumBookmarks::Read(again, third, report, error));
    EXPECT_EQ(Shape(third), Shape(root));
}

TEST(ChromiumBookmarks, DeepTreesStayWithinWhatChromiumReads) {
    CBookmark root(nullptr, "root");
    CBookmark* at = &root;
    for (int i = 0; i < 120; ++i) {
        at = Add(*at, new CBookmark(nullptr, "f" + std::to_string(i)));
        Add(*at, new CBookmark(nullptr, "x", "https://deep.example/" + std::to_string(i)));
    }
    std::string merged, error;
    CExchangeReport report;
    // An empty text stands for a profile without a bookmark file, and the merge then builds a
    // complete one.
    ASSERT_TRUE(CChromiumBookmarks::Merge("", root, merged, report, error)) << error;
    EXPECT_EQ(report.items, 120u);
    // Of 120 nested levels 31 are counted as flattened, yet every bookmark is still written, as
    // the count above and the read at the end show.
    EXPECT_EQ(report.flattened, 120u - 89u);
    // The deepest value Chromium would have to read.
    int depth = 0, deepest = 0;
    bool quoted = false;
    for (size_t i = 0; i < merged.size(); ++i) {
        const char c = merged[i];
        if (quoted) {
            // Brackets inside strings must not count. Looking back one character is enough because
            // the names and URLs here contain no backslashes, and a string can only be open after
            // an earlier quote, so the index never drops below zero.
            quoted = !(c == '"' && merged[i - 1] != '\\');
            continue;
        }
        quoted = c == '"';
        // Each comparison yields 0 or 1, so an opening bracket adds a level and a closing one
        // removes it. A nested folder costs two levels, its object and its children array, so 89
        // folders already take 178 of the 200.
        depth += (c == '{' || c == '[') - (c == '}' || c == ']');
        deepest = std::max(deepest, depth);
    }
    EXPECT_LE(deepest, 200);
    CBookmark back(nullptr, "root");
    ASSERT_TRUE(CChromiumBookmarks::Read(merged, back, report, error));
    std::vector<CBookmark*> items;
    back.CollectItems(items);
    EXPECT_EQ(items.size(), 120u);
}

TEST(ChromiumBookmarks, NewIdsFollowTheLargestCountableOne) {
    // Ids of a file not of Chromium's making: one beyond any count, one not a number.
    const std::string text =
        R"json({"roots": {"bookmark_bar": {"children": [], "id": "9223372036854775807",
        "name": "Bookmarks bar", "type": "folder"}, "other": {"children": [
        {"id": "41", "name": "a", "type": "url", "url": "https://a.example/"},
        {"id": "x7", "name": "b", "type": "url", "url": "https://b.example/"}],
        "id": "2", "name": "Other bookmarks", "type": "folder"}}})json";
    CBookmark root(nullptr, "root");
    Add(root, new CBookmark(nullptr, "new", "https://new.example/"));
    std::string merged, error;
    CExchangeReport report;
    ASSERT_TRUE(CChromiumBookmarks::Merge(text, root, merged, report, error)) << error;
    // The largest id that can be counted on from is 41, so the new bookmark gets 42. Adding one to
    // 9223372036854775807 would overflow 64 bits, and x7 is not a number, so neither may take
    // part.
    EXPECT_NE(merged.find("\"id\": \"42\""), std::string::npos) << merged;
}
