// Synchronizing with a real Firefox and a real Chromium profile: both ways, twice in a row,
// refused while the browser runs (and its profile then left as it was), and read back by the
// browser itself afterwards. Each case skips where its browser is not installed.
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_exchange.h"
#include "bookmarks/browser_profiles.h"
#include "bookmarks/json_document.h"
#include "platform/kernel/file.h"
#include "tests/support/test_home.h"
#include "tools/cdp_browser.h"
#include "tools/marionette_browser.h"
#include "tools/remote_browser.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The dates are fixed and in whole seconds, so they survive conversion to the browsers' finer
// units and can be compared exactly after a round trip.
CBookmark* Add(CBookmark& parent, CBookmark* node) {
    EXPECT_EQ(parent.AddChild(node), bookmark_error::kOk);
    node->created = 1600000000;
    node->modified = 1600000100;
    return node;
}

/// Ours: a bookmark on the toolbar, a folder with one inside, one in the root.
void FillOurs(CBookmark& root) {
    CBookmark* toolbar = Add(root, new CBookmark(nullptr, "Toolbar"));
    // The role is what FolderWithRole searches for and what Shape leaves out at the top level; the
    // name alone would not make this the toolbar.
    toolbar->role = CBookmark::Role::Toolbar;
    Add(*toolbar, new CBookmark(nullptr, "Ours on the bar", "https://ours.example/bar"));
    CBookmark* folder = Add(root, new CBookmark(nullptr, "Our folder"));
    // The title outside ASCII shows whether text encoding survives the files, the database and the
    // browser's own output.
    Add(*folder, new CBookmark(nullptr, "Ours inside 日本", "https://ours.example/inside"));
    Add(root, new CBookmark(nullptr, "Ours at the top", "https://ours.example/top"));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done())
            return true;
    }
    // One last try after the deadline, so a condition that became true during the final attempt
    // still counts and a limit of zero still tests once.
    return done();
}

// Returns the first column of every row, each followed by a line break, with NULL as an empty
// line. A count of zero is therefore "0" and a line break, while a failed open or prepare gives an
// empty string and cannot pass for a result.
std::string Query(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    // Opened read-only, so a missing database is an error here and is not created.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(statement, 0);
                // Copied at once, because SQLite's text pointer is only valid until the next step
                // or finalize.
                out += (text ? reinterpret_cast<const char*>(text) : "") + std::string("\n");
            }
        }
        sqlite3_finalize(statement);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then; closing a
    // null handle does nothing.
    sqlite3_close(db);
    return out;
}

/// Chromium's bookmark manager page, whose script may use the bookmarks API.
void OpenBookmarkManager(tw::cdp::RemoteBrowser& browser) {
    // The function returns void because the ASSERT macros leave it with a plain return. A failure
    // here ends this function only, not the test that called it.
    std::string error;
    ASSERT_TRUE(browser.OpenTab(false, error)) << error;
    browser.Navigate("chrome://bookmarks/");
    // The API object may appear some time after the navigation, and scripts that use it before
    // then would fail.
    ASSERT_TRUE(WaitFor([&] { return browser.Evaluate("typeof chrome.bookmarks") == "object"; },
                        std::chrono::seconds(60)));
}

/// The tree Chromium holds, as JSON.
std::string ChromiumTree(tw::cdp::RemoteBrowser& browser) {
    std::string tree;
    // getTree answers through a callback, after Evaluate may have returned, so the result is left
    // in a window property and polled below. It is emptied first so that an older tree is not
    // mistaken for the new one.
    browser.Evaluate("window.shownTree = ''; chrome.bookmarks.getTree(t => "
                     "window.shownTree = JSON.stringify(t))");
    // A serialized tree is never empty, so an empty string means the callback has not run yet.
    // After a timeout the empty string is returned, and parsing it fails in the caller.
    WaitFor([&] { return !(tree = browser.Evaluate("window.shownTree")).empty(); },
            std::chrono::seconds(60));
    return tree;
}

const std::vector<CJsonDocument>& ChildrenOf(const CJsonDocument& node) {
    // Static because a reference to it is returned, which must stay valid after the call.
    static const std::vector<CJsonDocument> none;
    const CJsonDocument* children = node.Find("children");
    return children ? children->items : none;
}

/// Names, URLs and creation dates (seconds) in order, folders nested in braces; the
/// toolbar folder left out of the root (Chromium keeps it as a root of its own).
std::string Shape(const CBookmark& folder, bool top, bool firefoxRoots = false) {
    std::string out;
    for (const CBookmark* node : folder.Children()) {
        // Separators are left out because Chromium has none, and FirefoxShape skips them to match.
        // The role tests apply to the root's direct children only, since the recursion passes top
        // as false. The unfiled folder is left out just for Firefox, which keeps it as a root of
        // its own.
        if (node->IsSeparator() || (top && node->role == CBookmark::Role::Toolbar) ||
            (top && node->role == CBookmark::Role::Unfiled && firefoxRoots))
            continue;
        out += node->Name() + " " + std::to_string(node->created);
        out += node->IsFolder() ? "{" + Shape(*node, false, false) + "}" : " <" + node->Url() + ">;";
    }
    return out;
}

/// The same of a node of the tree Chromium's bookmarks API gives.
std::string Shape(const CJsonDocument& node) {
    std::string out;
    for (const CJsonDocument& child : ChildrenOf(node)) {
        // The API counts in milliseconds, so 1600000000000 becomes 1600000000; a node without a
        // date gives 0.
        const CJsonDocument* added = child.Find("dateAdded");
        out += child.Text("title") + " " +
               std::to_string(added ? std::stoll(added->text) / 1000 : 0);
        // A node with a URL is a bookmark, and one without is taken for a folder.
        out += child.Find("url") ? " <" + child.Text("url") + ">;" : "{" + Shape(child) + "}";
    }
    return out;
}

/// The same of a node of the tree Firefox's PlacesUtils.promiseBookmarksTree gives.
std::string FirefoxShape(const CJsonDocument& node) {
    std::string out;
    for (const CJsonDocument& child : ChildrenOf(node)) {
        const std::string type = child.Text("type");
        if (type == "text/x-moz-place-separator")
            continue;
        // Firefox's tree counts in microseconds, so the divisor is a million where Chromium's is a
        // thousand.
        const CJsonDocument* added = child.Find("dateAdded");
        out += child.Text("title") + " " +
               std::to_string(added ? std::stoll(added->text) / 1000000 : 0);
        out += type == "text/x-moz-place" ? " <" + child.Text("uri") + ">;"
                                          : "{" + FirefoxShape(child) + "}";
    }
    return out;
}

// Returns null when no child carries that root name; the caller asserts on this before it
// dereferences the result. The pointer refers into the parsed tree and lives only as long as that
// does.
const CJsonDocument* FirefoxRoot(const CJsonDocument& tree, const char* name) {
    for (const CJsonDocument& child : ChildrenOf(tree)) {
        if (child.Text("root") == name)
            return &child;
    }
    return nullptr;
}

// A failed read is not reported, which lets WaitFor poll a file that Chromium has not written yet.
std::string Bytes(const std::string& path) {
    std::string text;
    platform::ReadWholeFile(path, text);
    return text;
}

} // namespace

TEST(BrowserSync, FirefoxBothWaysTwiceAndNeverWrittenWhileItRuns) {
    const std::string firefox = tw::cdp::MarionetteBrowser::FindFirefox();
    if (firefox.empty())
        GTEST_SKIP() << "Firefox is not installed";
    CBrowserProfile profile;
    profile.browser = CBrowserProfile::Browser::Firefox;
    profile.directory = tw::test::MakeTempDir("firefox-sync");
    const std::string home = tw::test::MakeTempDir("firefox-home");
    const std::string places = profile.BookmarkFile();
    CBookmark root(nullptr, "Bookmark Root");
    FillOurs(root);
    // One exchange works on one tree for the whole test, so what an import adds is there for the
    // next export.
    CBookmarkExchange exchange(root);
    {
        // Declared in a block of its own so that this Firefox is gone before the profile is
        // written and a second one is started on it.
        tw::cdp::MarionetteBrowser browser;
        ASSERT_TRUE(browser.Launch(firefox, profile.directory, home, {"--remote-allow-system-access"}))
            << browser.LastError();
        // A bookmark made in Firefox while it runs; the import reads it from a copy.
        ASSERT_EQ(browser.ExecuteInChrome(
                      "return PlacesUtils.bookmarks.insert({parentGuid: "
                      "PlacesUtils.bookmarks.toolbarGuid, url: 'https://firefox.example/', "
                      "title: 'From Firefox'}).then(b => b.title)"),
                  "From Firefox")
            << browser.LastError();
        std::string why;
        EXPECT_TRUE(profile.InUse(why));
        // The export is refused while the lock is held, whereas the import a few lines below is
        // allowed.
        EXPECT_FALSE(exchange.ExportProfile(profile));
        ASSERT_EQ(exchange.Messages().size(), 1u);
        EXPECT_NE(exchange.Messages()[0].find("Firefox is running"), std::string::npos);
        ASSERT_TRUE(exchange.ImportProfile(profile)) << exchange.Messages().back();
        const CBookmark* toolbar = root.FolderWithRole(CBookmark::Role::Toolbar);
        ASSERT_NE(toolbar, nullptr);
        // The bookmark made in Firefox's toolbar must land in the folder that has the toolbar role
        // on our side.
        EXPECT_NE(toolbar->Items().Find("https://firefox.example/"), nullptr);
        EXPECT_EQ(toolbar->Name(), "Toolbar"); // ours, merged by role
        ASSERT_TRUE(browser.Quit());
    }
    // Confirms that the refused export wrote nothing. It runs after Quit, when Firefox no longer
    // holds the database, and the expected zero also proves that the query worked.
    EXPECT_EQ(Query(places, "SELECT count(*) FROM moz_places WHERE url LIKE '%ours.example%'"),
              "0\n");
    std::string why;
    EXPECT_FALSE(profile.InUse(why)) << why;
    // Synchronize twice: imports, then exports; nothing is doubled on either side.
    std::string counts[2];
    size_t ours[2];
    // The first round brings both sides to the same set, and the second must then add nothing to
    // either.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(exchange.ImportProfile(profile)) << exchange.Messages().back();
        ASSERT_TRUE(exchange.ExportProfile(profile)) << exchange.Messages().back();
        // Both row counts go into one string, so a doubled bookmark and a doubled address would
        // each show up in the comparison.
        counts[round] = Query(places, "SELECT count(*) FROM moz_bookmarks") +
                        Query(places, "SELECT count(*) FROM moz_places");
        ours[round] = root.CountDescendants();
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(ours[0], ours[1]);
    EXPECT_EQ(Query(places, "PRAGMA integrity_check"), "ok\n");
    // Firefox finds them where they belong, by URL (through its URL hash).
    tw::cdp::MarionetteBrowser browser;
    ASSERT_TRUE(browser.Launch(firefox, profile.directory, home, {"--remote-allow-system-access"}))
        << browser.LastError();
    // Each entry is title, parent and creation date in seconds. Built-in folders have GUIDs that
    // end in underscores and are shown by GUID; other parents are shown by title.
    const std::pair<const char*, const char*> expected[] = {
        {"https://ours.example/bar", "Ours on the bar|toolbar_____|1600000000"},
        {"https://ours.example/top", "Ours at the top|menu________|1600000000"},
        {"https://ours.example/inside", "Ours inside 日本|Our folder|1600000000"},
    };
    // The whole tree as Firefox shows it: its menu is our root, its toolbar ours.
    CJsonDocument tree;
    std::string error;
    ASSERT_TRUE(tree.Parse(browser.ExecuteInChrome("return PlacesUtils.promiseBookmarksTree("
                                                   "PlacesUtils.bookmarks.rootGuid).then(t => "
                                                   "JSON.stringify(t))"),
                           error))
        << error;
    ASSERT_NE(FirefoxRoot(tree, "bookmarksMenuFolder"), nullptr);
    ASSERT_NE(FirefoxRoot(tree, "toolbarFolder"), nullptr);
    EXPECT_EQ(FirefoxShape(*FirefoxRoot(tree, "bookmarksMenuFolder")), Shape(root, true, true));
    // The toolbar is passed with top as false, because nothing directly inside it is to be left
    // out.
    EXPECT_EQ(FirefoxShape(*FirefoxRoot(tree, "toolbarFolder")),
              Shape(*root.FolderWithRole(CBookmark::Role::Toolbar), false));
    for (const auto& [url, found] : expected) {
        // The lookup goes by URL alone, so a row Firefox cannot find through its own index fails
        // here even if the tree above looked right.
        EXPECT_EQ(browser.ExecuteInChrome(
                      std::string("return PlacesUtils.bookmarks.fetch({url: '") + url +
                      "'}).then(async b => b.title + '|' + (b.parentGuid.endsWith('__') ? "
                      "b.parentGuid : (await PlacesUtils.bookmarks.fetch(b.parentGuid)).title) "
                      "+ '|' + b.dateAdded.getTime() / 1000)"),
                  found)
            << url << " " << browser.LastError();
    }
    EXPECT_TRUE(browser.Quit());
}

TEST(BrowserSync, ChromiumBothWaysTwiceAndNeverWrittenWhileItRuns) {
    if (tw::cdp::CdpBrowser::FindChromium().empty())
        GTEST_SKIP() << "Chromium is not installed";
    const std::string userData = tw::test::MakeTempDir("chromium-sync");
    CBrowserProfile profile;
    profile.browser = CBrowserProfile::Browser::Chromium;
    profile.name = "Default";
    // Chromium is started on the user data folder, while import and export work on the Default
    // profile inside it.
    profile.directory = userData + "/Default";
    const std::string file = profile.BookmarkFile();
    CBookmark root(nullptr, "Bookmark Root");
    FillOurs(root);
    CBookmarkExchange exchange(root);
    {
        auto browser = tw::cdp::MakeRemoteBrowser("chromium", {});
        std::string error;
        ASSERT_TRUE(browser->Start(userData, error)) << error;
        // A bookmark made in Chromium, which writes its file a moment later.
        OpenBookmarkManager(*browser);
        // Parent 1 is the bookmarks bar, so the import below must deliver this bookmark into our
        // toolbar.
        browser->Evaluate("chrome.bookmarks.create({parentId: '1', title: 'From Chromium', "
                          "url: 'https://chromium.example/'})");
        // The import reads the file and not the running browser, so it has to wait until the
        // bookmark has been saved.
        ASSERT_TRUE(WaitFor([&] { return Bytes(file).find("chromium.example") != std::string::npos; },
                            std::chrono::seconds(60)));
        std::string why;
        EXPECT_TRUE(profile.InUse(why));
        // Taken after Chromium has saved the new bookmark, so that a difference after the refused
        // export would point to the export.
        const std::string before = Bytes(file);
        EXPECT_FALSE(exchange.ExportProfile(profile));
        ASSERT_EQ(exchange.Messages().size(), 1u);
        EXPECT_NE(exchange.Messages()[0].find("Chromium is running"), std::string::npos);
        EXPECT_EQ(Bytes(file), before);
        EXPECT_TRUE(exchange.ImportProfile(profile)) << exchange.Messages().back();
        const CBookmark* toolbar = root.FolderWithRole(CBookmark::Role::Toolbar);
        ASSERT_NE(toolbar, nullptr);
        EXPECT_NE(toolbar->Items().Find("https://chromium.example/"), nullptr);
    }
    std::string why;
    // The browser ended with the block above, so its lock must no longer count.
    EXPECT_FALSE(profile.InUse(why)) << why;
    std::string written[2];
    size_t ours[2];
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(exchange.ImportProfile(profile)) << exchange.Messages().back();
        ASSERT_TRUE(exchange.ExportProfile(profile)) << exchange.Messages().back();
        // The whole file is compared, which is stricter than the row counts used for Firefox: even
        // ids and the checksum have to stay the same in the second round.
        written[round] = Bytes(file);
        ours[round] = root.CountDescendants();
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(ours[0], ours[1]);
    // Chromium shows them: its bookmark manager's tree.
    auto browser = tw::cdp::MakeRemoteBrowser("chromium", {});
    std::string error;
    ASSERT_TRUE(browser->Start(userData, error)) << error;
    OpenBookmarkManager(*browser);
    const std::string tree = ChromiumTree(*browser);
    CJsonDocument shown;
    ASSERT_TRUE(shown.Parse(tree, error)) << error << "\n" << tree;
    // getTree gives an array with a single nameless root, whose children are the bar, the other
    // bookmarks and possibly more.
    ASSERT_TRUE(shown.IsArray() && shown.items.size() == 1);
    const CJsonDocument* roots = shown.items[0].Find("children");
    ASSERT_TRUE(roots != nullptr && roots->items.size() >= 2);
    // The bar is our toolbar, "Other bookmarks" the rest of our root: names, URLs, nesting,
    // order and dates.
    EXPECT_EQ(Shape(roots->items[0]), Shape(*root.FolderWithRole(CBookmark::Role::Toolbar), false));
    EXPECT_EQ(Shape(roots->items[1]), Shape(root, true));
    // Two equal shapes could both lack the nested bookmark, so its presence is checked separately.
    EXPECT_NE(Shape(root, true).find("Ours inside 日本"), std::string::npos);
}
