/*
 * Checks the exchange of a bookmark tree with a directory of .url files, and the commands built on
 * it. Small helpers build trees and write raw files, then a call into CFavoritesFolder or
 * CBookmarkExchange runs, and the result is compared as text through Listing, Shape or ReadBytes.
 * Tests that touch the disk work in a temporary directory of their own, and those that depend on
 * the current time hold a manual clock for their whole body. Later cases reach the same folder
 * code through the registry and through a stored choice of browsers and profiles.
 */
#include "app/lib_registry.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_exchange.h"
#include "bookmarks/exchange_choice.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/favorites_folder.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// The three-argument constructor makes a bookmark; with name and URL both empty the node is a
// separator. The new node is handed to the parent and not deleted here. The check is an EXPECT
// because an ASSERT needs a function returning void.
CBookmark* AddItem(CBookmark& parent, const std::string& name, const std::string& url) {
    auto* item = new CBookmark(nullptr, name, url);
    EXPECT_EQ(parent.AddChild(item), bookmark_error::kOk);
    return item;
}

// Leaving out the URL argument is what makes the node a folder, so an empty string must not be
// passed in its place.
CBookmark* AddFolder(CBookmark& parent, const std::string& name) {
    auto* folder = new CBookmark(nullptr, name);
    EXPECT_EQ(parent.AddChild(folder), bookmark_error::kOk);
    return folder;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before the caller goes on. Binary mode keeps CR, LF and NUL as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails and nothing is thrown.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Every file and directory below `dir`, relative, sorted.
std::set<std::string> Listing(const std::string& dir) {
    // A trailing slash marks a directory. The iterator does not descend into linked directories,
    // and fs::relative resolves links, so a link is listed under the path of its target and merges
    // in the set with the real entry.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
    return out;
}

/// Names, URLs and folder structure, sorted within each folder (directory order is the file
/// system's).
std::string Shape(const CBookmark& folder) {
    // The set does the sorting, by bytes: "Good=..." comes before "[Sub]" because G is below the
    // bracket. It also folds equal entries into one, so two identical bookmarks in a folder look
    // like one. A separator appears as "=", and dates are not part of the text.
    std::set<std::string> parts;
    for (const CBookmark* sub : folder.Folders())
        parts.insert("[" + sub->Name() + "]{" + Shape(*sub) + "}");
    for (const CBookmark* item : folder.Items())
        parts.insert(item->Name() + "=" + item->Url());
    std::string out;
    for (const std::string& part : parts)
        out += part + ";";
    return out;
}

} // namespace

TEST(FavoritesFolder, SafeNames) {
    // A run of forbidden characters becomes one underscore, and a run of blanks or tabs one space.
    // The names "." and "..", which a file system reads as directories, and names with nothing
    // left become "_", while "..." is an ordinary name and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b: c", "a_b_ c"},
        {"Page?", "Page_"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"/", "_"},
        {"x\t\ty", "x y"},
        {"\"'*,/:;<>?\\|", "_"},
        {"...", "..."},
        {"Café", "Café"},
        {"a  b", "a b"},
        {"  ", "_"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(CFavoritesFolder::SafeName(name), safe) << name;
    // The size is in bytes, not characters. A limit of 200 leaves room for a " (2)" and the ".url"
    // ending within the 255 bytes that common file systems allow for a name.
    EXPECT_LE(CFavoritesFolder::SafeName(std::string(1000, 'x')).size(), 200u);
}

TEST(FavoritesFolder, ShortcutParsing) {
    std::string url;
    using R = CFavoritesFolder::ShortcutResult;
    // One text covers several rules: BASEURL is a different key, a line starting with a semicolon
    // is a comment, the key matches in any case, blanks around key and value are trimmed, and the
    // first URL wins over the second.
    EXPECT_EQ(CFavoritesFolder::ParseShortcut("[DEFAULT]\r\nBASEURL=x\r\n; URL=no\r\n"
                                              "[InternetShortcut]\r\n  url = http://a/ \r\n"
                                              "URL=http://second/\r\n",
                                              url),
              R::Url);
    EXPECT_EQ(url, "http://a/");
    EXPECT_EQ(CFavoritesFolder::ParseShortcut("[InternetShortcut]\r\nIconIndex=0\r\n", url),
              R::NoUrl);
    EXPECT_EQ(CFavoritesFolder::ParseShortcut(std::string("URL=http://\0x", 13), url), R::Binary);
}

TEST(FavoritesFolder, TreeToFolderToTreeRoundTrip) {
    // The second argument is the wall-clock time that the import sees; it comes back below as the
    // visit date.
    platform::ScopedManualClock clock(1000, 1700000000);
    const std::string dir = tw::test::MakeTempDir("favorites");
    CBookmark root(nullptr, "root");
    CBookmark* news = AddFolder(root, "News");
    AddItem(*news, "Daily Paper", "http://daily.example/");
    AddItem(*AddFolder(*news, "Ünïcode"), "日本", "https://jp.example/");
    CBookmark* top = AddItem(root, "Top", "http://top/");
    top->created = 1234567000;
    top->modified = 1234567890;
    AddItem(root, "", ""); // a separator has no shortcut
    CExchangeReport written;
    std::string error;
    ASSERT_TRUE(CFavoritesFolder::Export(dir, root, written, error)) << error;
    // Daily Paper, the Japanese page and Top count; the two folders and the separator do not.
    EXPECT_EQ(written.items, 3u);
    EXPECT_EQ(ReadBytes(dir + "/Top.url"), "[InternetShortcut]\r\nURL=http://top/\r\n");
    CBookmark back(nullptr, "root");
    CExchangeReport read;
    ASSERT_TRUE(CFavoritesFolder::Import(dir, back, read, error));
    // The root's items are Top at 0 and the separator at 1. The separator never reached the disk,
    // so it has to go from the original before the two shapes can be equal.
    root.RemoveChild(root.Items().At(1), true);
    EXPECT_EQ(Shape(back), Shape(root));
    // The file's time is both dates: a modification is never before the creation.
    EXPECT_EQ(back.Items().Find("http://top/")->created, 1234567890);
    // Export stamps the file with the modification date and import takes that for the creation as
    // well, so 1234567000 is lost on the way and 1234567890 comes back twice.
    EXPECT_EQ(back.Items().Find("http://top/")->modified, 1234567890);
    EXPECT_EQ(back.Items().Find("http://top/")->visited, 1700000000);
    // A second export leaves the files as they are.
    WriteBytes(dir + "/Top.url", "[InternetShortcut]\r\nURL=http://edited/\r\n");
    CExchangeReport again;
    ASSERT_TRUE(CFavoritesFolder::Export(dir, root, again, error));
    // All three files exist already, and an existing file is skipped without comparing its
    // content, which is why the edited URL survives.
    EXPECT_EQ(again.skippedExisting, 3u);
    EXPECT_EQ(ReadBytes(dir + "/Top.url"), "[InternetShortcut]\r\nURL=http://edited/\r\n");
}

TEST(FavoritesFolder, ExportNeverLeavesTheChosenFolder) {
    const std::string base = tw::test::MakeTempDir("outside");
    const std::string dir = base + "/fav";
    // This directory lies beside the export folder and is the target of the link below; anything
    // written into it has left the chosen folder.
    fs::create_directories(base + "/elsewhere");
    fs::create_directories(dir);
    fs::create_symlink(base + "/elsewhere", dir + "/linked");
    CBookmark root(nullptr, "root");
    // These are names that would climb out, be absolute, or meet the planted link if used as paths
    // unchanged. By the rules of SafeNames "..", "/" and "." all turn into the same "_".
    for (const char* name : {"..", "/", "../..", "a/../../b", "linked", "C:\\evil", "."})
        AddItem(*AddFolder(root, name), std::string("item ") + name, std::string("http://") + name);
    AddItem(root, "../escape", "http://escape/");
    AddItem(root, "..", "http://dots/");
    CExchangeReport report;
    std::string error;
    // Export still succeeds when one folder cannot be used; the refusal goes into report.problems
    // and the other folders are written.
    ASSERT_TRUE(CFavoritesFolder::Export(dir, root, report, error));
    EXPECT_EQ(Listing(base + "/elsewhere").size(), 0u); // the planted link was not followed
    // rfind with position 0 is a prefix test. The link inside fav resolves to its target in
    // Listing, so it too appears as "elsewhere/" and needs no case of its own.
    for (const std::string& path : Listing(base))
        EXPECT_TRUE(path.rfind("fav", 0) == 0 || path == "elsewhere/") << path;
    EXPECT_TRUE(platform::FileExists(dir + "/.._escape.url"));
    EXPECT_EQ(report.problems.size(), 1u); // the link is not a folder of ours
}

TEST(FavoritesFolder, ImportSkipsAndCountsWhatIsNoShortcut) {
    platform::ScopedManualClock clock(1000, 1700000000);
    const std::string dir = tw::test::MakeTempDir("import");
    fs::create_directories(dir + "/Sub");
    // The ending in capitals must count as a shortcut too, and Inner.url below shows that the
    // section header may be missing.
    WriteBytes(dir + "/Good.URL", "[InternetShortcut]\r\nURL=http://good/\r\n");
    WriteBytes(dir + "/Sub/Inner.url", "URL=http://inner/\r\n");
    // The length 7 is "URL=" plus three bytes; it keeps the two NULs in the file.
    WriteBytes(dir + "/Binary.url", std::string("URL=\0\0\x7f", 7));
    // The URL on the first line is valid, so it is the size alone, over 100000 bytes, that keeps
    // this file out.
    WriteBytes(dir + "/Huge.url", "URL=http://huge/\r\n" + std::string(100000, ';'));
    WriteBytes(dir + "/Empty.url", "[InternetShortcut]\r\n");
    WriteBytes(dir + "/Script.url", "URL=javascript:alert(1)\r\n");
    // Read as a browser reads a URL: controls before it and TAB, CR, LF inside it go.
    WriteBytes(dir + "/Hidden.url", "URL=\x01 java\tscript:alert(1)\r\n");
    WriteBytes(dir + "/Split.url", "URL=java\rscript:alert(1)\r\n");
    // This content would import if the ending were not looked at, so the missing "Shortcut" in the
    // result shows that it is.
    WriteBytes(dir + "/Shortcut.lnk", "URL=http://lnk/\r\n");
    // Following this link would walk the whole file system; the expected shape has no folder for
    // it.
    fs::create_directory_symlink("/", dir + "/root-link");
    CBookmark root(nullptr, "root");
    CExchangeReport report;
    std::string error;
    ASSERT_TRUE(CFavoritesFolder::Import(dir, root, report, error));
    EXPECT_EQ(Shape(root), "Good=http://good/;[Sub]{Inner=http://inner/;};");
    EXPECT_EQ(report.skippedBinary, 1u);
    EXPECT_EQ(report.skippedHuge, 1u);
    EXPECT_EQ(report.skippedNoUrl, 1u);
    // Script.url, Hidden.url and Split.url: the last two are script URLs once the control
    // characters are gone.
    EXPECT_EQ(report.refusedScheme, 3u);
    // The file system stamped Good.URL with the real time, which is later than the manual clock.
    // The expected date is the clock's, so a file time in the future is not taken over.
    EXPECT_EQ(root.Items().At(0)->created, 1700000000);
    EXPECT_FALSE(report.SkippedText().empty());
}

TEST(FavoritesFolder, BookmarksOfTheSameSafeNameEachGetAFile) {
    const std::string dir = tw::test::MakeTempDir("twins");
    CBookmark root(nullptr, "root");
    // Two pairs collide: "Home" with "Home", and "home?" with "home_" after the question mark is
    // replaced. The later one in tree order gets the " (2)".
    AddItem(root, "Home", "http://one/");
    AddItem(root, "Home", "http://two/");
    AddItem(root, "home?", "http://three/");
    AddItem(root, "home_", "http://four/");
    CExchangeReport report;
    std::string error;
    ASSERT_TRUE(CFavoritesFolder::Export(dir, root, report, error)) << error;
    EXPECT_EQ(report.items, 4u);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"Home.url", "Home (2).url", "home_.url",
                                                   "home_ (2).url"}));
    EXPECT_EQ(ReadBytes(dir + "/Home (2).url"), "[InternetShortcut]\r\nURL=http://two/\r\n");
    // The names are the same the next time, so nothing is written twice.
    CExchangeReport again;
    ASSERT_TRUE(CFavoritesFolder::Export(dir, root, again, error));
    // Numbering has to depend on the tree and not on which files exist; otherwise the second run
    // would find Home.url taken and write a "Home (3).url".
    EXPECT_EQ(again.skippedExisting, 4u);
    EXPECT_EQ(Listing(dir).size(), 4u);
}

TEST(FavoritesFolder, ImportTwiceAddsNothingAndKeepsExistingItems) {
    const std::string dir = tw::test::MakeTempDir("twice");
    fs::create_directories(dir + "/NEWS");
    WriteBytes(dir + "/NEWS/Paper.url", "URL=http://paper/\r\n");
    CBookmark root(nullptr, "root");
    // The folder differs from the one on disk in case and the URL differs in case, so this checks
    // that both are matched without regard to it.
    CBookmark* mine = AddItem(*AddFolder(root, "news"), "My Paper", "HTTP://PAPER/");
    mine->created = 5;
    CBookmarkExchange exchange(root);
    ASSERT_TRUE(exchange.ImportFolder(dir));
    ASSERT_TRUE(exchange.ImportFolder(dir));
    // The folder and its one bookmark: neither import added a second "NEWS" or a second paper, and
    // the name and date set here stay untouched.
    EXPECT_EQ(root.CountDescendants(), 2u);
    EXPECT_EQ(mine->Name(), "My Paper");
    EXPECT_EQ(mine->created, 5);
}

TEST(BookmarkExchange, FileExchangeAndProfilesReportFailures) {
    const std::string dir = tw::test::MakeTempDir("ns");
    CBookmark root(nullptr, "Bookmark Root");
    AddItem(root, "a", "http://a/");
    WriteBytes(dir + "/bookmark.htm", "old");
    CBookmarkExchange exchange(root);
    ASSERT_TRUE(exchange.ExportFile(dir + "/exported.html"));
    CBookmark back(nullptr, "Bookmark Root");
    CBookmarkExchange importer(back);
    ASSERT_TRUE(importer.ImportFile(dir + "/exported.html"));
    EXPECT_EQ(back.Items().At(0)->Url(), "http://a/");
    EXPECT_FALSE(importer.ImportFile(dir + "/missing.html"));
    // The successful import before left no message, so the single entry belongs to the missing
    // file. The ASSERT guards the index in the next check.
    ASSERT_EQ(importer.Messages().size(), 1u);
    EXPECT_EQ(importer.Messages()[0].rfind("Could not import the bookmark file: ", 0), 0u);
    // Without a Netscape installation every profile reports its own failure.
    EXPECT_FALSE(exchange.ExportNetscape4({"one", "two"}));
    // Two messages for two profiles show that the failure of the first does not stop the second.
    EXPECT_EQ(exchange.Messages().size(), 2u);
    EXPECT_EQ(exchange.Messages()[0].rfind("Could not export to Netscape 4.x: ", 0), 0u);
}

TEST(BookmarkExchange, SynchronizeImportsFromTheBrowsersThenExportsToThem) {
    const std::string dir = tw::test::MakeTempDir("browsers");
    const std::string favorites = dir + "/Favorites";
    fs::create_directories(favorites);
    WriteBytes(favorites + "/From IE.url", "URL=http://ie/\r\n");
    WriteBytes(dir + "/bookmark.htm", "<DL><p><DT><A HREF=\"http://ns/\">From NS</A></DL><p>");
    // The file is narrowed to its owner before the run, so that the checks at the end can tell
    // whether rewriting it and making the backup kept those permissions.
    fs::permissions(dir + "/bookmark.htm", fs::perms::owner_read | fs::perms::owner_write);
    // The exchange finds the browsers through these two registry values: the Favorites directory
    // and the path of Netscape's bookmark file. The one key object is opened again for the second
    // value.
    CLibRegistry key;
    ASSERT_TRUE(key.Open(platform::HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         true, false));
    key.WriteText("Favorites", favorites);
    ASSERT_TRUE(key.Open(platform::HKEY_CURRENT_USER,
                         "Software\\Netscape\\Netscape Navigator\\Bookmark List", true, false));
    key.WriteText("File Location", dir + "/bookmark.htm");
    CBookmark root(nullptr, "Bookmark Root");
    AddItem(root, "Mine", "http://mine/");
    CBookmarkExchange exchange(root);
    CExchangeChoice choice;
    // Netscape 4.x is left out because no profile of it is set up here; a failure there would put
    // a message into the list that must stay empty.
    choice.ns4 = false;
    exchange.Run(CBookmarkExchange::Command::Synchronize, choice);
    EXPECT_TRUE(exchange.Messages().empty());
    EXPECT_EQ(Shape(root), "From IE=http://ie/;From NS=http://ns/;Mine=http://mine/;");
    // Both browsers now hold all three; Netscape's old file is kept as a backup.
    EXPECT_TRUE(platform::FileExists(favorites + "/Mine.url"));
    // This file exists only if the Netscape import came before the export to Favorites. With the
    // order reversed, each browser would miss what the other had.
    EXPECT_TRUE(platform::FileExists(favorites + "/From NS.url"));
    EXPECT_EQ(ReadBytes(dir + "/bookmark.bak"),
              "<DL><p><DT><A HREF=\"http://ns/\">From NS</A></DL><p>");
    // The profile's file stays its owner's only, and so does the backup.
    const auto privateFile = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(dir + "/bookmark.htm").permissions(), privateFile);
    EXPECT_EQ(fs::status(dir + "/bookmark.bak").permissions(), privateFile);
    CBookmark back(nullptr, "root");
    CBookmarkExchange reader(back);
    ASSERT_TRUE(reader.ImportFile(dir + "/bookmark.htm"));
    EXPECT_EQ(Shape(back), Shape(root));
}

TEST(ExchangeChoice, StoredSelectionCountsOnlyWithSeveralProfiles) {
    CExchangeChoice choice;
    choice.ie = false;
    choice.profiles = {"alice"};
    ASSERT_TRUE(choice.Save());
    // The values set in the first object must come back through storage, since this is a separate
    // object with its own defaults.
    CExchangeChoice loaded;
    loaded.Load({"alice", "bob"});
    EXPECT_FALSE(loaded.ie);
    EXPECT_TRUE(loaded.ns3);
    // One stored name does not count as a selection, so both profiles offered to Load are chosen
    // although "bob" was never stored.
    EXPECT_EQ(loaded.profiles, (std::vector<std::string>{"alice", "bob"}));
    choice.profiles = {"ALICE", "gone", "bob"};
    ASSERT_TRUE(choice.Save());
    loaded.Load({"alice", "bob"});
    // With several names stored, the selection is matched without regard to case and keeps its
    // stored spelling; "gone" is dropped because it is not among the profiles offered. Load
    // replaces the earlier list and does not add to it.
    EXPECT_EQ(loaded.profiles, (std::vector<std::string>{"ALICE", "bob"}));
}
