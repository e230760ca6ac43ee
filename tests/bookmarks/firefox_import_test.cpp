// Our export imported by a real headless Firefox in a fresh profile, the way a user hands it
// the file: the tree Firefox then holds, read from its database after it quit, must be ours.
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_exchange.h"
#include "bookmarks/bookmark_url.h"
#include "tests/support/test_home.h"
#include "tools/marionette_browser.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The dates are written after the node is in the tree, so they overrule anything set while it was
// built or inserted.
CBookmark* Add(CBookmark& parent, CBookmark* node, std::time_t created, std::time_t modified) {
    EXPECT_EQ(parent.AddChild(node), bookmark_error::kOk);
    node->created = created;
    node->modified = modified;
    return node;
}

// A modification of 0 stands for none. The export then writes the creation date in its place, and
// DescribeOurs expects the same.
CBookmark* Item(CBookmark& parent, const std::string& name, const std::string& url,
                std::time_t created, std::time_t modified = 0) {
    return Add(parent, new CBookmark(nullptr, name, url), created, modified);
}

CBookmark* Folder(CBookmark& parent, const std::string& name, std::time_t created,
                  CBookmark::Role role = CBookmark::Role::None) {
    // The modification seven seconds later is not compared afterwards, because the description
    // gives folders their creation date alone.
    CBookmark* folder = Add(parent, new CBookmark(nullptr, name), created, created + 7);
    folder->role = role;
    return folder;
}

/// One line per node below `folder`, in order: "[name] added" for a folder, "name <url>
/// added/modified" for a bookmark, "----" for a separator. Dates in seconds; a modification
/// never before the creation, as the export writes it.
void DescribeOurs(const CBookmark& folder, int depth, std::string& out, bool top) {
    for (const CBookmark* node : folder.Children()) {
        // The test applies to the first level only: the recursive call passes false for top, so a
        // marked folder deeper down is described like others.
        if (top && node->IsFolder() && node->role != CBookmark::Role::None)
            continue; // the browser keeps them as its own roots
        if (IsRefusedBookmarkUrl(node->Url()))
            continue; // never handed to a browser
        out += std::string(static_cast<size_t>(depth) * 2, ' ');
        if (node->IsSeparator()) {
            out += "----\n";
        } else if (node->IsFolder()) {
            out += "[" + node->Name() + "] " + std::to_string(node->created) + "\n";
            DescribeOurs(*node, depth + 1, out, false);
        } else {
            // A bookmark created at 1600000300 without a modification gives
            // "1600000300/1600000300", matching what the exported file tells Firefox.
            out += node->Name() + " <" + node->Url() + "> " + std::to_string(node->created) +
                   "/" + std::to_string(std::max(node->created, node->modified)) + "\n";
        }
    }
}

// Builds the text in the section order PlacesReader uses: menu, toolbar, unfiled. A heading is
// written even when the tree has no folder with that role, and the names and dates of the marked
// folders themselves are left out, since Firefox uses its own roots for them.
std::string Ours(const CBookmark& root) {
    std::string out = "menu:\n";
    DescribeOurs(root, 1, out, true);
    for (auto [role, name] : {std::pair{CBookmark::Role::Toolbar, "toolbar"},
                              std::pair{CBookmark::Role::Unfiled, "unfiled"}}) {
        out += std::string(name) + ":\n";
        if (const CBookmark* folder = root.FolderWithRole(role))
            DescribeOurs(*folder, 1, out, false);
    }
    return out;
}

/// The same description of what Firefox's database holds under its three roots.
class PlacesReader {
  public:
    // Opened read-only so the check cannot alter the profile. SQLite normally hands back a handle
    // even when opening fails; the message is read from it, and the destructor must close it in
    // that case too.
    explicit PlacesReader(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(db);
    }
    ~PlacesReader() { sqlite3_close(db); }

    std::string Describe() {
        std::string out;
        // Firefox gives its roots fixed guids, padded with underscores to twelve characters, while
        // their numeric ids are looked up.
        for (auto [guid, name] : {std::pair{"menu________", "menu"},
                                  std::pair{"toolbar_____", "toolbar"},
                                  std::pair{"unfiled_____", "unfiled"}}) {
            out += std::string(name) + ":\n";
            Children(RootId(guid), 1, out);
        }
        // An error replaces the tree, so the comparison in the test fails and prints SQLite's
        // message.
        return error.empty() ? out : error;
    }

  private:
    // An unknown guid gives -1, which is no folder's id, so the section stays empty under its
    // heading. SQLITE_STATIC is allowed because the guid is a literal that outlives the query.
    long long RootId(const char* guid) {
        sqlite3_stmt* query = nullptr;
        long long id = -1;
        sqlite3_prepare_v2(db, "SELECT id FROM moz_bookmarks WHERE guid = ?", -1, &query, nullptr);
        sqlite3_bind_text(query, 1, guid, -1, SQLITE_STATIC);
        if (sqlite3_step(query) == SQLITE_ROW)
            id = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        return id;
    }

    // Prints one folder and calls itself for subfolders. Each level has its own statement, so the
    // outer query keeps its place while the inner one runs.
    void Children(long long parent, int depth, std::string& out) {
        sqlite3_stmt* query = nullptr;
        // Folders and separators have no row in moz_places; the LEFT JOIN keeps them in the
        // result. IFNULL turns their missing texts into empty ones, because a std::string must not
        // be built from a null pointer. Sorting by position makes the order comparable.
        if (sqlite3_prepare_v2(db,
                               "SELECT b.id, b.type, IFNULL(b.title, ''), IFNULL(p.url, ''), "
                               "b.dateAdded, b.lastModified FROM moz_bookmarks b LEFT JOIN "
                               "moz_places p ON p.id = b.fk WHERE b.parent = ? ORDER BY b.position",
                               -1, &query, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return;
        }
        sqlite3_bind_int64(query, 1, parent);
        while (sqlite3_step(query) == SQLITE_ROW) {
            const long long id = sqlite3_column_int64(query, 0);
            const int type = sqlite3_column_int(query, 1);
            const std::string title = reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
            const std::string url = reinterpret_cast<const char*>(sqlite3_column_text(query, 3));
            // Firefox stores microseconds: 1600000300000000 divided by 1000000 gives the
            // 1600000300 that our tree holds.
            const long long added = sqlite3_column_int64(query, 4) / 1000000;
            const long long modified = sqlite3_column_int64(query, 5) / 1000000;
            out += std::string(static_cast<size_t>(depth) * 2, ' ');
            // In moz_bookmarks type 3 is a separator and 2 a folder; the remaining branch takes
            // bookmarks.
            if (type == 3) {
                out += "----\n";
            } else if (type == 2) {
                out += "[" + title + "] " + std::to_string(added) + "\n";
                Children(id, depth + 1, out);
            } else {
                out += title + " <" + url + "> " + std::to_string(added) + "/" +
                       std::to_string(modified) + "\n";
            }
        }
        sqlite3_finalize(query);
    }

    sqlite3* db = nullptr;
    // Empty as long as opening and reading have worked.
    std::string error;
};

} // namespace

TEST(FirefoxImport, FirefoxHoldsTheTreeWeExported) {
    const std::string firefox = tw::cdp::MarionetteBrowser::FindFirefox();
    if (firefox.empty())
        GTEST_SKIP() << "Firefox is not installed";
    // Interleaved folders, bookmarks and separators, the toolbar and the unfiled folder,
    // dates with and without a modification, titles that need escaping.
    CBookmark root(nullptr, "Bookmark Root");
    Item(root, "First & <best>", "https://first.example/?a=1&b=2", 1600000000, 1600000100);
    CBookmark* toolbar = Folder(root, "Toolbar", 1600000200, CBookmark::Role::Toolbar);
    Item(*toolbar, "On the toolbar", "https://bar.example/", 1600000300);
    // An empty folder between two bookmarks checks that it is kept and that the bookmark after it
    // still belongs to the toolbar.
    Folder(*toolbar, "Toolbar folder", 1600000400);
    Item(*toolbar, "After the folder", "https://bar.example/after", 1600000500, 1600000600);
    Item(root, "", "", 1600000000);
    CBookmark* work = Folder(root, "Work \"quoted\"", 1600000700);
    Item(*work, "Ünïcödé 日本", "https://work.example/%E6%97%A5", 1600000800);
    CBookmark* deeper = Folder(*work, "Deeper", 1600000900);
    Item(*deeper, "Deep", "https://deep.example/", 1600001000, 1600001100);
    Item(*work, "Last in work", "https://work.example/last", 1600001200);
    Item(root, "Between", "https://between.example/", 1600001300);
    CBookmark* other = Folder(root, "Other", 1600001400, CBookmark::Role::Unfiled);
    Item(*other, "Filed nowhere", "https://unfiled.example/", 1600001500);
    Item(root, "Last", "https://last.example/", 1600001600, 1600001700);
    // Script URLs that reached the tree before they were refused on the way in.
    Item(root, "tab", "java\tscript:alert(1)", 1600001800);
    // This one sits inside a folder, the other at the top. DescribeOurs leaves both out, so the
    // comparison fails if the export lets either through.
    Item(*work, "line", "java\nscript:alert(2)", 1600001800);

    const std::string dir = tw::test::MakeTempDir("firefox-import");
    const std::string file = dir + "/exported.html";
    CBookmarkExchange exchange(root);
    ASSERT_TRUE(exchange.ExportFile(file));
    const std::string profile = tw::test::MakeTempDir("firefox-profile");
    // A fresh profile imports the HTML file it is given instead of its default bookmarks.
    tw::cdp::MarionetteBrowser browser;
    // The first preference asks for the import at startup and the second names the file. The
    // command-line switch lets the test run script with browser privileges, which the polling
    // below needs.
    ASSERT_TRUE(browser.Launch(firefox, profile, dir, {"--remote-allow-system-access"},
                               {"user_pref(\"browser.places.importBookmarksHTML\", true);",
                                "user_pref(\"browser.bookmarks.file\", \"" + file + "\");"}))
        << browser.LastError();
    // Firefox sets the preference back to false when the import is done, so that is the signal to
    // wait for. Starting from "true" makes the loop ask at least once, and an answer other than
    // "false" means asking again until 60 seconds are over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string pending = "true";
    while (pending != "false" && std::chrono::steady_clock::now() < deadline)
        pending = browser.ExecuteInChrome(
            "return String(Services.prefs.getBoolPref('browser.places.importBookmarksHTML'))");
    ASSERT_EQ(pending, "false") << browser.LastError();
    // The database is read after Firefox has quit, when it no longer holds the file and its
    // pending changes have been written.
    ASSERT_TRUE(browser.Quit());
    PlacesReader places(profile + "/places.sqlite");
    EXPECT_EQ(places.Describe(), Ours(root));
}
