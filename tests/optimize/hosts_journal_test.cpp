// The hosts file written in place (a user who may write the file but not its folder), and a
// save cut off by a crash put right at the next read.
#include "optimize/hosts_journal.h"
#include "optimize/hosts_storage.h"
#include "optimize/hosts_thread.h"
#include "tests/optimize/hosts_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tw::test;
namespace fs = std::filesystem;

// Mixes a tab, a CRLF, trailing spaces and an end without a newline, so a restore that tidied the
// text would not compare equal.
const std::string kOld = "127.0.0.1\tlocalhost\r\n# the user's own line  \n10.0.0.1 a.test";

// Uses lstat, so a symbolic link at the path would be described itself and not its target.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(HostsJournal, WritingInPlaceKeepsTheFileAndLeavesNoJournal) {
    const std::string path = MakeTempDir("inplace") + "/hosts";
    WriteBytes(path, kOld);
    chmod(path.c_str(), 0640);
    const struct stat before = StatOf(path);
    // The second pass writes over the longer result of the first, so old bytes left past the new
    // end would show.
    for (const std::string& data : {kOld + "\n10.0.0.2 b.test #Tarnwick: 01.02.2026\n",
                                    std::string("short\n")}) {
        std::string error;
        ASSERT_TRUE(hosts_storage::WriteInPlace(path, data, error)) << error;
        EXPECT_EQ(ReadBytes(path), data); // a shorter version is cut to its length
        const struct stat after = StatOf(path);
        // The same inode means the file itself was written, not replaced by a new one renamed over
        // it.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The journal is needed only while a write is under way; one left behind would be taken
        // for a cut-off save at the next read.
        EXPECT_FALSE(fs::exists(hosts_storage::JournalPath()));
    }
}

TEST(HostsJournal, ASaveCutOffIsPutRightAtTheNextRead) {
    const std::string path = MakeTempDir("crash") + "/hosts";
    const std::string other = MakeTempDir("other") + "/hosts";
    const std::string journal = hosts_storage::JournalPath();
    auto journalFor = [](const std::string& file, const std::string& old) {
        return "TWHOSTSJOURNAL 1\n" + file + "\n" + std::to_string(old.size()) + "\n" + old;
    };
    struct Case {
        const char* what;
        std::string journal;
        std::string expected; // the file after the read
        bool journalLeft;
    } cases[] = {
        {"a whole journal of this file", journalFor(path, kOld), kOld, false},
        {"an incomplete journal (the save died writing it)",
         journalFor(path, kOld).substr(0, 30), "half written", false},
        {"a journal of another file", journalFor(other, kOld), "half written", true},
        {"not a journal at all", "garbage", "half written", false},
    };
    for (const Case& c : cases) {
        WriteBytes(path, "half written");
        WriteBytes(journal, c.journal);
        chmod(journal.c_str(), 0600);
        std::string data, error;
        hosts_storage::CFileStamp stamp;
        ASSERT_TRUE(hosts_storage::Read(path, data, stamp, error)) << c.what << ": " << error;
        EXPECT_EQ(data, c.expected) << c.what;
        EXPECT_EQ(ReadBytes(path), c.expected) << c.what;
        EXPECT_EQ(fs::exists(journal), c.journalLeft) << c.what;
        std::remove(journal.c_str());
    }
}

// A journal that another user owns or may change, or any journal in a home others may write
// to, could have been planted to write the hosts file: the read fails naming it, and neither
// the journal nor the hosts file is touched.
TEST(HostsJournal, AJournalOthersCouldHavePlantedIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string own = Home();
    struct Case {
        const char* what;
        bool home; // the change is made to the home rather than to the journal
        uid_t owner;
        mode_t mode;
        const char* says;
    } cases[] = {
        {"journal of another user", false, 65534, 0600, "belongs to another user"},
        {"journal others may read", false, 0, 0644, "read or changed by other users"},
        {"home open to all", true, 0, 01777, "can be changed by other users"},
    };
    for (const Case& c : cases) {
        const std::string home = MakeTempDir(std::string("planted-") + c.what);
        const std::string path = MakeTempDir(std::string("hosts-") + c.what) + "/hosts";
        setenv("TARNWICK_HOME", home.c_str(), 1);
        const std::string journal = hosts_storage::JournalPath();
        const std::string planted =
            "TWHOSTSJOURNAL 1\n" + path + "\n" + std::to_string(kOld.size()) + "\n" + kOld;
        WriteBytes(path, "the user's hosts");
        WriteBytes(journal, planted);
        const std::string changed = c.home ? home : journal;
        ASSERT_EQ(chown(changed.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(changed.c_str(), c.mode), 0);
        std::string data, error;
        hosts_storage::CFileStamp stamp;
        EXPECT_FALSE(hosts_storage::Read(path, data, stamp, error)) << c.what;
        setenv("TARNWICK_HOME", own.c_str(), 1);
        EXPECT_NE(error.find("'" + changed + "'"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(data, "");
        EXPECT_EQ(ReadBytes(path), "the user's hosts") << c.what;
        EXPECT_EQ(ReadBytes(journal), planted) << c.what;
    }
}

// The command names the effective user and grants read and write on one file, not on its folder.
TEST(HostsJournal, TheGrantIsTheRightToWriteThatOneFileForThisUser) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(HostsGrantCommand("/etc/hosts"),
              "sudo setfacl -m u:" + std::string(user->pw_name) + ":rw '/etc/hosts'");
    // A path is one word of the command whatever it holds.
    EXPECT_EQ(HostsGrantCommand("/tmp/my hosts'; rm -rf ~"),
              "sudo setfacl -m u:" + std::string(user->pw_name) +
                  ":rw '/tmp/my hosts'\\''; rm -rf ~'");
}

} // namespace
