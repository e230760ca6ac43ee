// The hosts cache's jobs on real files in the test's home, resolving from a table.
#include "optimize/hosts_file.h"

#include "optimize/host.h"
#include "optimize/host_array.h"
#include "optimize/host_resolver.h"
#include "optimize/hosts_storage.h"
#include "platform/base/clock.h"
#include "tests/optimize/hosts_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tw::test;
namespace fs = std::filesystem;

// Length of a day in seconds, for moving the clock by whole days.
constexpr std::time_t kDay = 86400;
// 7 March 2001, noon UTC: the same calendar day in every time zone the tests run in.
constexpr std::time_t kMarch7 = 983966400;

// Gives each test a fresh directory, a resolver that answers from a table and a clock standing at
// noon on 7 March 2001. The hosts file itself does not exist until a test writes it or the code
// under test creates it.
class HostsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The zone is fixed before any date is formed, because the file stores calendar days and
        // the refresh test depends on where midnight falls.
        setenv("TZ", "UTC", 1);
        tzset();
        clock->SetNow(kMarch7);
        dir = MakeTempDir("hosts");
        path = dir + "/hosts";
    }

    // Each call builds a new object, so a test that calls it twice checks what went through the
    // file on disk and not what an earlier object remembered.
    CHostsFile File() { return CHostsFile(path, resolver); }

    platform::ScopedManualClock clock;
    CTableHostResolver resolver;
    std::string dir;
    std::string path;
};

TEST_F(HostsFileTest, EntryLineHasTheFixedFormat) {
    // The last argument 0 stands for the current time, so the entry carries the clock's date. The
    // address is padded to 17 columns: 8 characters and 9 spaces here, 15 and 2 for the longest
    // IPv4 address below.
    const CHost entry = CHost::MakeEntry("server1", "10.0.0.1", 0);
    EXPECT_EQ(entry.LineText(), "10.0.0.1         server1 #Tarnwick:03/07/2001");
    const CHost wide = CHost::MakeEntry("a.example", "192.168.100.200", 0);
    EXPECT_EQ(wide.LineText(), "192.168.100.200  a.example #Tarnwick:03/07/2001");
}

TEST_F(HostsFileTest, MissingFileIsCreatedAndNameAdded) {
    resolver.Set("www.example.com", "10.1.2.3");
    CHostsFile file = File();
    ASSERT_TRUE(file.AddName("www.example.com")) << file.GetError();
    EXPECT_EQ(ReadBytes(path), "10.1.2.3         www.example.com #Tarnwick:03/07/2001\n");
}

// The name is not in the resolver's table, so AddName reports failure and the file keeps its exact
// bytes, without even the padding a save would apply to program lines.
TEST_F(HostsFileTest, UnresolvableNameIsNotAdded) {
    WriteBytes(path, "127.0.0.1 localhost\n");
    CHostsFile file = File();
    EXPECT_FALSE(file.AddName("nowhere.example"));
    EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost\n");
}

// Names from bookmarks that must never reach the file, whatever the resolver says.
TEST_F(HostsFileTest, BadHostNamesAreNeverWritten) {
    // There is no newline at the end on purpose: a save would add one, so the comparison at the
    // end catches a rewrite that adds no name.
    const std::string original = "127.0.0.1 localhost";
    WriteBytes(path, original);
    // Covers numeric addresses in full, short and hexadecimal form, IPv6, white space and control
    // characters, the comment sign, an empty name and label, and lengths just past the DNS limits
    // of 253 for a name and 63 for a label. The NUL is appended as a counted string because a
    // literal would end there.
    const std::string bad[] = {"10.0.0.1",
                               "127.1",
                               "0x7f.0.0.1",
                               "::1",
                               "fe80::1",
                               std::string(254, 'a'),
                               "two words.com",
                               "tab\there.com",
                               "new\nline.com",
                               "bell\a.com",
                               "hash#tag.com",
                               "nul" + std::string(1, '\0'),
                               "",
                               "-lead.example",
                               "dot..dot.example",
                               std::string(64, 'b') + ".example"};
    for (const std::string& name : bad) {
        // The resolver has an answer for every one of these names, so a refusal can only come from
        // the check of the name itself.
        resolver.Set(name, "10.9.9.9");
        CHostsFile file = File();
        EXPECT_FALSE(file.AddName(name)) << name;
    }
    EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(HostsFileTest, HandWrittenLineForTheNameIsLeftAlone) {
    // Tab, double space, alias and CRLF must all survive. Both names on the line count as present,
    // so AddName succeeds without writing, and the resolver's differing addresses would show if it
    // did write.
    const std::string original = "10.5.5.5\tmine.example  alias # the user's own\r\n";
    WriteBytes(path, original);
    resolver.Set("mine.example", "10.1.1.1");
    resolver.Set("alias", "10.1.1.2");
    CHostsFile file = File();
    EXPECT_TRUE(file.AddName("mine.example"));
    EXPECT_TRUE(file.AddName("alias"));
    EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(HostsFileTest, SecondProgramLineForANameIsDroppedAtTheNextSave) {
    WriteBytes(path, "10.0.0.1  dup.example #Tarnwick:03/07/2001\n"
                     "# between\n"
                     "10.0.0.2  dup.example #Tarnwick:03/07/2001\n");
    // Adding an unrelated name is what triggers the save. The first dup.example line wins and is
    // put into the fixed columns, while the comment between the two stays in place.
    resolver.Set("other.example", "10.0.0.3");
    CHostsFile file = File();
    ASSERT_TRUE(file.AddName("other.example"));
    EXPECT_EQ(ReadBytes(path), "10.0.0.1         dup.example #Tarnwick:03/07/2001\n"
                               "# between\n"
                               "10.0.0.3         other.example #Tarnwick:03/07/2001\n");
}

TEST_F(HostsFileTest, EntryIsRefreshedOnTheSeventhDayNotBefore) {
    resolver.Set("r.example", "10.0.0.1");
    ASSERT_TRUE(File().AddName("r.example"));
    resolver.Set("r.example", "10.0.0.2");
    const std::time_t march14 = kMarch7 - 12 * 3600 + 7 * kDay; // the stored date's midnight
    // Age counts from midnight of the stored day, not from noon when the entry was made. One
    // second before midnight of 14 March the entry is still fresh; at midnight it is seven days
    // old and due.
    clock->SetNow(march14 - 1);
    EXPECT_EQ(File().RefreshOne(7), CHostsFile::RefreshResult::NothingObsolete);
    clock->SetNow(march14);
    EXPECT_EQ(File().RefreshOne(7), CHostsFile::RefreshResult::Refreshed);
    EXPECT_EQ(ReadBytes(path), "10.0.0.2         r.example #Tarnwick:03/14/2001\n");
}

TEST_F(HostsFileTest, RefreshMovesTheEntryToTheEndAndKeepsOldAddressWhenUnresolvable) {
    WriteBytes(path, "10.0.0.1  old.example #Tarnwick:01/01/2001\n"
                     "127.0.0.1 localhost\n"
                     "10.0.0.7  fresh.example #Tarnwick:03/06/2001\n");
    CHostsFile file = File();
    EXPECT_EQ(file.RefreshOne(7), CHostsFile::RefreshResult::Refreshed);
    EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost\n"
                               "10.0.0.7         fresh.example #Tarnwick:03/06/2001\n"
                               "10.0.0.1         old.example #Tarnwick:03/07/2001\n");
}

TEST_F(HostsFileTest, OnlyLineObsoleteIsRewrittenWithNewAddressAndDate) {
    // The obsolete entry is the whole file and lacks a final newline, so taking it out leaves
    // nothing before the new line is added.
    WriteBytes(path, "10.0.0.1  only.example #Tarnwick:01/01/2001");
    resolver.Set("only.example", "10.2.2.2");
    EXPECT_EQ(File().RefreshOne(7), CHostsFile::RefreshResult::Refreshed);
    EXPECT_EQ(ReadBytes(path), "10.2.2.2         only.example #Tarnwick:03/07/2001\n");
}

TEST_F(HostsFileTest, UnreadableDateCountsAsNowAndIsWrittenBackWithToday) {
    // Treating the date as now keeps a damaged line from looking obsolete at once. The next save
    // replaces it with a readable date, from which the seven days then run.
    WriteBytes(path, "10.0.0.1  d.example #Tarnwick:someday\n");
    resolver.Set("e.example", "10.0.0.2");
    ASSERT_TRUE(File().AddName("e.example"));
    EXPECT_EQ(ReadBytes(path), "10.0.0.1         d.example #Tarnwick:03/07/2001\n"
                               "10.0.0.2         e.example #Tarnwick:03/07/2001\n");
    EXPECT_EQ(File().RefreshOne(7), CHostsFile::RefreshResult::NothingObsolete);
}

TEST_F(HostsFileTest, PruneAndFilterFollowTheBookmarks) {
    WriteBytes(path, "10.0.0.1  kept.example #Tarnwick:03/07/2001\n"
                     "10.0.0.2  gone.example #Tarnwick:03/07/2001\n"
                     "10.0.0.3  hand.example\n");
    std::vector<std::string> urls = {"http://kept.example/a", "not a url", "http://10.0.0.9/",
                                     "http://new.example/",   " ",         "http://hand.example/"};
    CHostsFile file = File();
    // Prune has to come before FilterNew, which cuts down the same list. With only new.example
    // left in it, kept.example would look like an entry without a bookmark.
    ASSERT_TRUE(file.Prune(urls));
    EXPECT_EQ(ReadBytes(path), "10.0.0.1         kept.example #Tarnwick:03/07/2001\n"
                               "10.0.0.3  hand.example\n");
    // What remains is the one host the file lacks. Entries without a usable host name, the numeric
    // address among them, are dropped, and so is hand.example, since a handwritten line counts as
    // present.
    ASSERT_TRUE(file.FilterNew(urls));
    EXPECT_EQ(urls, std::vector<std::string>{"http://new.example/"});
}

TEST_F(HostsFileTest, SymbolicLinkOrDirectoryIsRefusedAndNothingReplaced) {
    const std::string target = dir + "/real-hosts";
    WriteBytes(target, "127.0.0.1 localhost\n");
    fs::create_symlink(target, path);
    resolver.Set("x.example", "10.0.0.1");
    CHostsFile linked = File();
    EXPECT_FALSE(linked.AddName("x.example"));
    EXPECT_NE(linked.GetError().find("symbolic link"), std::string::npos) << linked.GetError();
    // Putting a new file in the link's place would turn it into a regular file, so both the link
    // and its target are checked.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadBytes(target), "127.0.0.1 localhost\n");

    const std::string folder = dir + "/folder";
    fs::create_directory(folder);
    CHostsFile directory(folder, resolver);
    EXPECT_FALSE(directory.AddName("x.example"));
    EXPECT_NE(directory.GetError().find("directory"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder));
    // A default-constructed directory_iterator is the end position, so equality means that the
    // folder is still empty and no temporary file was left in it.
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST_F(HostsFileTest, SaveKeepsModeAndLeavesNoTemporaryFile) {
    WriteBytes(path, "127.0.0.1 localhost\n");
    // What a save killed half-way left behind (its process is long gone).
    WriteBytes(dir + "/.hosts.tarnwick-999999999-3.tmp", "127.0.0.1 local");
    // An unusual mode, so that a replaced file which merely got default permissions would be
    // noticed.
    chmod(path.c_str(), 0640);
    resolver.Set("m.example", "10.0.0.1");
    ASSERT_TRUE(File().AddName("m.example"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    int files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir))
        ++files;
    // Only the hosts file may remain: the save's own temporary file and the stale one planted
    // above both have to be gone.
    EXPECT_EQ(files, 1);
}

} // namespace

namespace {

// Someone edits the file between the program's load and its save: the save writes nothing,
// so the user's edit is not lost, and says why.
TEST_F(HostsFileTest, SaveOverAFileChangedMeanwhileWritesNothing) {
    WriteBytes(path, "127.0.0.1 localhost\n");
    // Working on CHostArray directly lets the test place the foreign edit exactly between Load and
    // Save.
    CHostArray hosts;
    hosts.SetPath(path);
    ASSERT_TRUE(hosts.Load());
    hosts.Set("a.example", "10.0.0.1");
    WriteBytes(path, "127.0.0.1 localhost\n10.7.7.7 edited.by.hand\n");
    EXPECT_FALSE(hosts.Save());
    EXPECT_TRUE(hosts.WasChangedMeanwhile());
    EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost\n10.7.7.7 edited.by.hand\n");
    // After a refused save the way on is to load again and repeat the change. The result then
    // holds both the edit made by hand and the new entry.
    ASSERT_TRUE(hosts.Load());
    hosts.Set("a.example", "10.0.0.1");
    ASSERT_TRUE(hosts.Save()) << hosts.GetError();
    EXPECT_EQ(ReadBytes(path), "127.0.0.1 localhost\n10.7.7.7 edited.by.hand\n"
                               "10.0.0.1         a.example #Tarnwick:03/07/2001\n");
}

// A hosts file past the size the cache works on is refused before it is read, with the size
// in the text; nothing is written to it.
TEST_F(HostsFileTest, HostsFileLargerThanTheLimitIsRefused) {
    WriteBytes(path, "127.0.0.1 localhost\n");
    // truncate extends the file to one byte past the limit without the test having to write 32 MB
    // of content.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(hosts_storage::kMaxFileSize) + 1), 0);
    resolver.Set("big.example", "10.0.0.9");
    CHostsFile file = File();
    EXPECT_FALSE(file.AddName("big.example"));
    EXPECT_NE(file.GetError().find("is larger than 32 MB"), std::string::npos) << file.GetError();
    // An unchanged size shows that the refusal neither rewrote nor shortened the file.
    EXPECT_EQ(fs::file_size(path), hosts_storage::kMaxFileSize + 1);
}

} // namespace
