/*
 * Checks how a bookmark tree becomes text and comes back, and how the store guards the file on
 * disk. CBookmarkFile::Write and Read convert in memory, with dates in local time; CBookmarkStore
 * adds Load and Save on a file in a given directory. What Load found affects a later Save on the
 * same store: after damage, the kept copy and the content of the tree decide whether the file may
 * be written. Tests of that rule therefore load and save through one store object, in that order.
 */
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_date.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_file.h"
#include "bookmarks/bookmark_store.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives an empty string for a missing file as well as for an empty one.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The node is handed to the parent with AddChild and the tests do not delete it; the returned
// pointer is for further changes and for adding children.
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

class BookmarkStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Expected date texts need a fixed zone. Setting it before each test also undoes the zone
        // that the daylight saving test leaves in the process.
        setenv("TZ", "UTC", 1);
        tzset();
        dir = tw::test::MakeTempDir("data");
    }
    std::string dir;
};

} // namespace

TEST_F(BookmarkStoreTest, WritesTheDocumentedLayout) {
    // Has to be in place before the first node is made, since new nodes take all three dates from
    // it.
    platform::ScopedManualClock clock(1000, 946684800); // 01/01/2000 00:00:00
    CBookmark root(nullptr, "root");
    CBookmark* folder = AddFolder(root, "My Folder");
    folder->SetNote("a\r\nb");
    AddItem(*folder, "Site", "http://site/")->autoAdded = true;
    // Each level adds one tab, a line break in a note becomes a backslash and an n, and an empty
    // note still gets its line. The root itself is not written, which is why the empty tree below
    // gives empty text.
    EXPECT_EQ(CBookmarkFile::Write(root),
              "FOLDER\r\n\tNAME=My Folder\r\n\tNOTE=a\\nb\r\n"
              "\tCREATED=01/01/2000 00:00:00\r\n\tMODIFIED=01/01/2000 00:00:00\r\n"
              "\tVISITED=01/01/2000 00:00:00\r\n"
              "\tITEM\r\n\t\tNAME=Site\r\n\t\tURL=http://site/\r\n\t\tNOTE=\r\n"
              "\t\tCREATED=01/01/2000 00:00:00\r\n\t\tMODIFIED=01/01/2000 00:00:00\r\n"
              "\t\tVISITED=01/01/2000 00:00:00\r\n\t\tAUTO=1\r\n\tENDITEM\r\n"
              "ENDFOLDER\r\n");
    CBookmark empty(nullptr, "root");
    EXPECT_EQ(CBookmarkFile::Write(empty), "");
}

TEST_F(BookmarkStoreTest, SaveAndLoadKeepEverythingStored) {
    platform::ScopedManualClock clock(1000, 1700000000);
    CBookmarkStore store(dir);
    CBookmark root(nullptr, "root");
    CBookmark* folder = AddFolder(root, "News  ");
    folder->SetNote("line one\r\nline two");
    CBookmark* item = AddItem(*folder, "Über", "HTTPS://x.example/Ä");
    // Holds a real backslash and n. A line break is stored as the same two characters, so the file
    // cannot tell them apart and loading turns this into a break; written again, both give the
    // same text.
    item->SetNote("a \\n literal");
    // The dates differ from each other and from the clock's 1700000000, so swapped fields or a
    // fallback to the current time would show.
    item->created = 1600000000;
    item->modified = 1600000100;
    item->visited = 1650000000;
    item->autoAdded = true;
    folder->created = 1500000000;
    folder->modified = 1500000500;
    folder->visited = 1550000000;
    // Folders and items interleaved, and the two special folders.
    AddItem(root, "top", "http://top/");
    AddFolder(root, "Toolbar")->role = CBookmark::Role::Toolbar;
    AddItem(root, "", "");
    AddFolder(root, "Other")->role = CBookmark::Role::Unfiled;
    ASSERT_TRUE(store.Save(root));
    CBookmark loaded(nullptr, "root");
    ASSERT_EQ(store.Load(loaded), CBookmarkStore::LoadResult::Loaded);
    // The folder was named with two trailing blanks but loads as "News", so equal texts mean that
    // the blanks are already gone in the first writing.
    EXPECT_EQ(CBookmarkFile::Write(loaded), CBookmarkFile::Write(root));
    std::vector<std::string> order;
    for (const CBookmark* node : loaded.Children())
        order.push_back(node->IsFolder() ? "[" + node->Name() + "]" : node->Url());
    EXPECT_EQ(order, (std::vector<std::string>{"[News]", "http://top/", "[Toolbar]", "", "[Other]"}));
    // Folders() counts folders alone: Toolbar is the third child but has index 1 here.
    EXPECT_EQ(loaded.Folders().At(1)->role, CBookmark::Role::Toolbar);
    EXPECT_EQ(loaded.Folders().At(2)->role, CBookmark::Role::Unfiled);
    EXPECT_EQ(loaded.Folders().At(0)->created, 1500000000);
    EXPECT_EQ(loaded.Folders().At(0)->modified, 1500000500);
    EXPECT_EQ(loaded.Folders().At(0)->visited, 1550000000);
    const CBookmark* back = loaded.Folders().At(0)->Items().At(0);
    EXPECT_EQ(back->Name(), "Über");
    EXPECT_EQ(back->Note(), "a \r\n literal"); // a stored "\n" reads as a line break
    EXPECT_EQ(back->visited, 1650000000);
    EXPECT_TRUE(back->autoAdded);
    EXPECT_EQ(loaded.Folders().At(0)->Note(), "line one\r\nline two");
}

TEST_F(BookmarkStoreTest, ReaderToleratesWhatTheFormatAllows) {
    CBookmark root(nullptr, "root");
    std::string damage;
    // Keywords match in either case, blanks around names and values are dropped, and an unknown
    // line is skipped without counting as damage. The date 13/40/99 25:61:61 is pulled field by
    // field to 12/31/1999 23:59:59.
    ASSERT_TRUE(
        CBookmarkFile::Read("\r\n  folder  \r\nNAME = My Folder  \r\nunknown line\r\n"
                            "ITEM\r\nURL=http://a/\r\nCREATED=13/40/99 25:61:61\r\n"
                            "VISITED=garbage\r\nENDITEM\r\nITEM\r\nurl=HTTP://A/\r\n"
                            "ENDITEM\r\nENDFOLDER\r\nENDFOLDER\r\nITEM\r\nURL=http://late/\r\n",
                            root, damage));
    ASSERT_EQ(root.Folders().Size(), 1u);
    const CBookmark& folder = *root.Folders().At(0);
    EXPECT_EQ(folder.Name(), "My Folder");
    // Two URLs that differ in case both load from a file.
    EXPECT_EQ(folder.Items().Size(), 2u);
    // Out-of-range fields are pulled into range; 99 counts from 1900.
    EXPECT_EQ(FormatBookmarkDate(folder.Items().At(0)->created), "12/31/1999 23:59:59");
    EXPECT_EQ(folder.Items().At(0)->visited, 0);
    // A top-level ENDFOLDER ends the reading.
    EXPECT_EQ(root.Items().Size(), 0u);
}

TEST_F(BookmarkStoreTest, DepthLimitLeavesOutOnlyTheDeepestFolder) {
    // A chain of kMaxDepth folders comes back whole. One level more loses its last folder, so the
    // count is the same, and Read does not report this as damage.
    for (int depth : {CBookmarkFile::kMaxDepth, CBookmarkFile::kMaxDepth + 1}) {
        CBookmark root(nullptr, "root");
        CBookmark* at = &root;
        for (int i = 0; i < depth; ++i)
            at = AddFolder(*at, "f");
        CBookmark loaded(nullptr, "root");
        std::string damage;
        ASSERT_TRUE(CBookmarkFile::Read(CBookmarkFile::Write(root), loaded, damage)) << damage;
        EXPECT_EQ(loaded.CountDescendants(), static_cast<size_t>(CBookmarkFile::kMaxDepth));
    }
}

TEST_F(BookmarkStoreTest, DamagedFileLoadsWhatCanBeReadAndIsCopiedFirst) {
    struct Case {
        const char* name;
        std::string text;
        size_t nodes;      ///< read into the tree
        const char* count; ///< what the message says was read
    };
    const std::string item = "ITEM\r\nURL=http://a/\r\nENDITEM\r\n";
    const std::string whole = "FOLDER\r\nNAME=a\r\n" + item + "ENDFOLDER\r\n";
    const std::string zeros(40, '\0');
    // ENDFOLDER with its line end is 11 characters, so cutting 12 also takes the line feed after
    // ENDITEM; the folder and its item are still read. The 40 zero bytes must not hide the item
    // behind them. The binary name holds a NUL, so its length is given: 8 for the FOLDER line, 5
    // for NAME=, 3 bytes and 2 for the line end make 18.
    const Case cases[] = {
        {"truncated", whole.substr(0, whole.size() - 12), 2, "1 bookmarks and 1 folders"},
        {"zeros amid", "ITEM\r\nURL=http://1/\r\nENDITEM\r\n" + zeros +
                           "\r\nITEM\r\nURL=http://2/\r\nENDITEM\r\n",
         2, "2 bookmarks"},
        {"binary name", std::string("FOLDER\r\nNAME=\0\x01\x02\r\n", 18) + item, 2, "1 bookmarks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory for each case keeps the first copy name free; a copy from the case before
        // would be in the way.
        const std::string sub = tw::test::MakeTempDir(c.name);
        CBookmarkStore store(sub);
        WriteBytes(store.Path(), c.text);
        CBookmark root(nullptr, "root");
        ASSERT_EQ(store.Load(root), CBookmarkStore::LoadResult::Damaged);
        EXPECT_EQ(root.CountDescendants(), c.nodes);
        EXPECT_NE(store.GetError().find(store.Path()), std::string::npos);
        EXPECT_NE(store.GetError().find("damaged"), std::string::npos);
        EXPECT_NE(store.GetError().find(c.count), std::string::npos) << store.GetError();
        ASSERT_EQ(store.DamagedCopy(), store.Path() + ".damaged");
        EXPECT_EQ(ReadBytes(store.DamagedCopy()), c.text);
        EXPECT_EQ(ReadBytes(store.Path()), c.text);
        // The next save writes what was read; the copy keeps the file as it was.
        ASSERT_TRUE(store.Save(root));
        EXPECT_EQ(ReadBytes(store.Path()), CBookmarkFile::Write(root));
        EXPECT_EQ(ReadBytes(store.DamagedCopy()), c.text);
    }
}

TEST_F(BookmarkStoreTest, NothingReadableIsNeverReplacedByAnEmptyTree) {
    CBookmarkStore store(dir);
    const std::string junk(300, '\x01');
    WriteBytes(store.Path(), junk);
    CBookmark root(nullptr, "root");
    ASSERT_EQ(store.Load(root), CBookmarkStore::LoadResult::Damaged);
    EXPECT_NE(store.GetError().find("Nothing in it could be read"), std::string::npos);
    // The tree is empty because nothing could be read, not because the user removed everything, so
    // saving it would wipe the file.
    EXPECT_FALSE(store.Save(root));
    EXPECT_EQ(ReadBytes(store.Path()), junk);
    // Once the user adds something, the tree is saved (the copy keeps the old file).
    AddItem(root, "new", "http://new/");
    EXPECT_TRUE(store.Save(root));
    EXPECT_EQ(ReadBytes(store.Path() + ".damaged"), junk);
}

TEST_F(BookmarkStoreTest, AnUnchangedTreeLeavesTheFileAsItIs) {
    CBookmarkStore store(dir);
    CBookmark root(nullptr, "root");
    AddItem(root, "a", "http://a.example/");
    ASSERT_TRUE(store.Save(root));
    // A save that replaces the file puts a new one in its place, so the inode tells whether it
    // wrote even when the bytes are equal. ASSERT cannot be used here, as it returns no value and
    // the lambda must.
    auto inode = [this] {
        struct stat st {};
        EXPECT_EQ(::stat(CBookmarkStore(dir).Path().c_str(), &st), 0);
        return st.st_ino;
    };
    const ino_t first = inode();
    CBookmark loaded(nullptr, "root");
    ASSERT_EQ(store.Load(loaded), CBookmarkStore::LoadResult::Loaded);
    ASSERT_TRUE(store.Save(loaded));
    EXPECT_EQ(inode(), first); // not replaced
    AddItem(loaded, "b", "http://b.example/");
    ASSERT_TRUE(store.Save(loaded));
    EXPECT_NE(inode(), first);
    CBookmark again(nullptr, "root");
    ASSERT_EQ(store.Load(again), CBookmarkStore::LoadResult::Loaded);
    EXPECT_EQ(again.Items().Size(), 2u);
}

TEST_F(BookmarkStoreTest, SaveRemovesTemporariesOfKilledSaves) {
    CBookmarkStore store(dir);
    // pid 999999999 lies above any pid the kernel hands out.
    const std::string stale = dir + "/.bookmark.dat.999999999.0.0badf00d.tmp";
    // This process is alive, so a temporary with its pid may belong to a save still running and
    // has to stay. The history one stays although its pid is dead, because it belongs to another
    // file.
    const std::string mine = dir + "/.bookmark.dat." + std::to_string(getpid()) + ".7.00c0ffee.tmp";
    const std::string other = dir + "/.history.dat.999999999.0.0badf00d.tmp";
    for (const std::string& path : {stale, mine, other})
        WriteBytes(path, "partial");
    CBookmark root(nullptr, "root");
    ASSERT_TRUE(store.Save(root));
    EXPECT_FALSE(platform::FileExists(stale));
    EXPECT_TRUE(platform::FileExists(mine));
    EXPECT_TRUE(platform::FileExists(other));
}

// The loop takes .damaged for n = 0 and then .damaged.1 to .damaged.99, so Load finds no free
// name. It still reports the damage, but with an empty copy path, and that bars the store from
// saving.
TEST_F(BookmarkStoreTest, DamagedFileWithoutCopyIsNeverWrittenOver) {
    CBookmarkStore store(dir);
    WriteBytes(store.Path(), "FOLDER\r\nNAME=cut");
    // A directory in the way of every copy name.
    for (int n = 0; n < 100; ++n)
        platform::CreateDirectories(store.Path() + ".damaged" + (n ? "." + std::to_string(n) : ""));
    CBookmark root(nullptr, "root");
    ASSERT_EQ(store.Load(root), CBookmarkStore::LoadResult::Damaged);
    EXPECT_TRUE(store.DamagedCopy().empty());
    // Makes sure the tree is not empty, so the refusal comes from the lacking copy and not from
    // the rule about empty trees.
    AddItem(root, "new", "http://new/");
    EXPECT_FALSE(store.Save(root));
    EXPECT_EQ(ReadBytes(store.Path()), "FOLDER\r\nNAME=cut");
}

TEST_F(BookmarkStoreTest, MissingFileIsAFirstStart) {
    CBookmarkStore store(dir + "/not-yet");
    CBookmark root(nullptr, "root");
    EXPECT_EQ(store.Load(root), CBookmarkStore::LoadResult::Missing);
    ASSERT_TRUE(store.Save(root)); // the directory is made
    EXPECT_EQ(ReadBytes(store.Path()), "");
}

TEST_F(BookmarkStoreTest, DatesReadBackAsWrittenAcrossDaylightSaving) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Both sides of the spring and autumn changes of 2023 (not the hour that the autumn
    // change repeats, which local time cannot tell apart), and ordinary days.
    for (std::time_t time : {1679792399L, 1679792400L, 1679796000L, 1698530400L, 1698548400L,
                             1700000000L, 946684800L, 4000000000L}) {
        // 1679792399 is 01:59:59 in Berlin and one second later the clock shows 03:00:00, so the
        // offset has to be found for each date separately. 4000000000 lies beyond a signed 32-bit
        // time.
        EXPECT_EQ(ParseBookmarkDate(FormatBookmarkDate(time)), time) << FormatBookmarkDate(time);
    }
    // The result 0 is the same as for text that is no date at all.
    EXPECT_EQ(ParseBookmarkDate("01/01/1960 00:00:00"), 0); // before 1970: unknown
}
