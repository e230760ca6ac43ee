/*
 * Checks the path helpers from app/url_helpers.h, the text ones with tables and the ones that
 * touch the disk with real temporary directories. The splitting helpers look for the last slash
 * and the last dot, and MakeValidFileName turns free text into a single file name.
 * TestDirectoryWritable works by way of a probe file, so its tests also check that the probe is
 * gone afterwards and that a link in its place is not followed.
 */
#include "app/url_helpers.h"

#include "platform/base/error.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be the name TestDirectoryWritable uses for its probe. With another name the check for a
// leftover file would pass without testing anything.
const char* const kProbe = "Tarnwick temporary file.tmp";

TEST(PathHelpers, SplittingPaths) {
    // The dot that starts ".bashrc" counts as an extension dot, so its base name is empty. In
    // "/q/file?.txt" GetFileName stops at the question mark as in a URL, while GetExtension and
    // GetBaseName read on to the end.
    struct Case {
        std::string path;
        std::string withSlash; // AddBackslash
        std::string fileName;  // GetFileName
        std::string directory; // GetDirectory
        std::string extension; // GetExtension
        std::string baseName;  // GetBaseName
    } cases[] = {
        {"", "", "", "", "", ""},
        {"/", "/", "", "/", "", ""},
        {"/x", "/x/", "x", "/", "", "x"},
        {"/data/", "/data/", "", "/data", "", ""},
        {"/a/b.tar.gz", "/a/b.tar.gz/", "b.tar.gz", "/a", "gz", "b.tar"},
        {"/my.files/readme", "/my.files/readme/", "readme", "/my.files", "", "readme"},
        {"notes.txt", "notes.txt/", "notes.txt", "", "txt", "notes"},
        {"/home/u/.bashrc", "/home/u/.bashrc/", ".bashrc", "/home/u", "bashrc", ""},
        {"/q/file?.txt", "/q/file?.txt/", "file", "/q", "txt", "file?"},
    };
    for (const Case& c : cases) {
        // AddBackslash edits its argument, hence the copy. What it adds is a forward slash, and it
        // leaves the empty path and a path that already ends in one alone.
        std::string path = c.path;
        AddBackslash(path);
        EXPECT_EQ(path, c.withSlash) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(GetDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(GetBaseName(c.path), c.baseName) << c.path;
    }
}

TEST(PathHelpers, GetFileNameOfUrlsAndBackslashPaths) {
    // The query has to be cut before the last slash is sought; otherwise "/b" would win and the
    // name would be "b".
    EXPECT_EQ(GetFileName("http://h/x/y.zip?a=/b"), "y.zip");
    EXPECT_EQ(GetFileName("c:\\dir\\f.txt"), "f.txt");
}

TEST(PathHelpers, MakeValidFileName) {
    // A run of forbidden characters becomes one underscore, so "a:/b" gives "a_b", but an
    // underscore already present is kept and "a_:b" gives "a__b". Runs of control characters and
    // blanks shrink to one space. The names "." and ".." lose their dots because they mean
    // folders, while "a..b" may stay.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"News: /Today", "News_ _Today"},
        {"a:/b", "a_b"},
        {"x<>|?*\"';,\\y", "x_y"},
        {"a\t\r\n  b", "a b"},
        {std::string("a\0b\x7f", 4), "a b "},
        {"a_:b", "a__b"},
        {"..", "__"},
        {".", "_"},
        {"a..b", "a..b"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeValidFileName(c.in), c.out) << c.in;
}

TEST(PathHelpers, ExistenceAndCreation) {
    std::string dir = tw::test::MakeTempDir("exist");
    std::string file = dir + "/f.txt";
    std::ofstream(file) << "x";
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_TRUE(DirectoryExists("/"));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "/none"));
    // The length 6 keeps the NUL, so the path is the folder, a NUL and "/none". A system call
    // would stop at the NUL and find the existing folder, so the helper has to refuse it
    // beforehand.
    EXPECT_FALSE(DirectoryExists(dir + std::string("\0/none", 6)));

    std::string deep = dir + "/a/b/c";
    // The parents "a" and "a/b" are missing too and have to be made on the way.
    EXPECT_TRUE(CreateDirectoryPath(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectoryPath(deep)); // already there
    EXPECT_FALSE(CreateDirectoryPath(""));
    EXPECT_EQ(GetCurrentDir().front(), '/');
}

// A file that cannot be opened reads as empty text, so a comparison with expected contents fails
// instead of passing unnoticed.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PathHelpers, TestDirectoryWritable) {
    std::string dir = tw::test::MakeTempDir("writable");
    std::string error;
    EXPECT_TRUE(TestDirectoryWritable(dir, error)) << error;
    EXPECT_TRUE(TestDirectoryWritable(dir + "/", error)) << error;
    EXPECT_FALSE(FileExists(dir + "/" + kProbe));

    EXPECT_FALSE(TestDirectoryWritable(dir + "/missing", error));
    EXPECT_EQ(error, platform::ErrorText(platform::ERROR_FILE_NOT_FOUND));
    // Without this the text of the failure above would satisfy the check at the end.
    error.clear();
    EXPECT_FALSE(TestDirectoryWritable("", error));
    EXPECT_FALSE(error.empty());
}

TEST(PathHelpers, TestDirectoryWritableNeverWritesThroughALink) {
    std::string dir = tw::test::MakeTempDir("linked");
    std::string victim = tw::test::MakeTempDir("victim") + "/precious.txt";
    std::ofstream(victim) << "keep me";
    // The link sits where the probe goes and points to a file with contents; opening it for
    // writing would truncate that file. The directory must still count as writable, with the link
    // removed.
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/" + kProbe).c_str()), 0);
    std::string error;
    EXPECT_TRUE(TestDirectoryWritable(dir, error)) << error;
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_FALSE(FileExists(dir + "/" + kProbe));
}

TEST(PathHelpers, TestDirectoryWritableReportsAReadOnlyDirectory) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes anywhere";
    std::string dir = tw::test::MakeTempDir("readonly");
    // Leaves reading and searching but no writing, so creating the probe has to fail.
    chmod(dir.c_str(), 0500);
    std::string error;
    EXPECT_FALSE(TestDirectoryWritable(dir, error));
    EXPECT_EQ(error, platform::ErrorText(platform::ERROR_ACCESS_DENIED));
    // Gives write permission back, without which entries in the directory could not be created or
    // removed.
    chmod(dir.c_str(), 0700);
}

} // namespace
