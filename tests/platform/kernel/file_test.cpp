/*
 * Runs the platform layer's file calls against real directories: temporary files, whole-file reads
 * and writes, queries, deletion, moves, copies and directory creation. Tests that need disk space
 * take a directory from MakeTempDir, and small helpers read mode bits, contents and entry counts
 * back. Where the reason for a failure matters, GetLastError is read directly after the failing
 * call, before another platform call can change it. Entry counts catch temporary files that a
 * write, copy or move leaves behind.
 */
#include "platform/kernel/file.h"

#include "platform/base/error.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const std::string& path) {
    // Starting from zero lets a failed stat show up as mode 0, which matches neither the 0600 nor
    // the 0640 the tests expect.
    struct stat info {};
    stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 for a
    // regular file becomes 0640.
    return info.st_mode & 07777;
}

std::string Read(const std::string& path) {
    std::string data;
    // ASSERT_TRUE would not compile here, because it returns void; a failed read is recorded and
    // the caller goes on with whatever data holds.
    EXPECT_TRUE(platform::ReadWholeFile(path, data)) << path;
    return data;
}

size_t EntriesIn(const std::string& dir) {
    size_t count = 0;
    // The iterator leaves out "." and ".." and does not descend, so only direct entries count.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++count;
    return count;
}

} // namespace

TEST(TempFile, NamesCarryThePrefixAreUniquePrivateAndEmpty) {
    std::string dir = tw::test::MakeTempDir("temp");
    // regex_match has to cover the whole path, so a name like tw30a1B2c3.tmp passes while a longer
    // random part or another directory fails.
    const std::regex shape(dir + "/tw30[A-Za-z0-9]{6}\\.tmp");
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string path = platform::CreateTempFile("tw30", dir);
        ASSERT_TRUE(std::regex_match(path, shape)) << path;
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_EQ(fs::file_size(path), 0u);
        // The files stay in place during the loop, and the set drops duplicates, so one repeated
        // name would leave 49 entries.
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 50u);
}

TEST(TempFile, DefaultDirectoryIsTmpdirAndBadInputFails) {
    std::string dir = tw::test::MakeTempDir("tmpdir");
    // TMPDIR belongs to the whole process, so it is removed again below, which also exposes the
    // /tmp/ fallback.
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(platform::TempDirectory(), dir + "/");
    std::string path = platform::CreateTempFile("tw30");
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(dir));
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::TempDirectory(), "/tmp/");

    // A slash in the prefix could lead out of the given directory, so it is refused as a bad
    // parameter; a missing directory is reported differently.
    EXPECT_EQ(platform::CreateTempFile("../tw30", dir), "");
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::CreateTempFile("tw30", dir + "/missing"), "");
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

TEST(File, WholeFileWriteReplacesAtomicallyAndKeepsTheMode) {
    std::string dir = tw::test::MakeTempDir("whole");
    std::string path = dir + "/bookmark.dat";
    // The explicit length keeps the embedded NUL, where a plain literal would end after "a"; CR,
    // LF and 0xFF show that bytes pass through untranslated.
    const std::string binary("a\0b\r\n\xff", 6);
    ASSERT_TRUE(platform::WriteWholeFile(path, binary));
    EXPECT_EQ(Read(path), binary);
    // 0640 differs from the 0600 of a fresh temporary file, so a replacement that failed to carry
    // the old mode over would be noticed.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::WriteWholeFile(path, "second"));
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(ModeOf(path), 0640u);
    ASSERT_TRUE(platform::WriteWholeFile(path, ""));
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(EntriesIn(dir), 1u); // no temporary file left behind

    EXPECT_FALSE(platform::WriteWholeFile(dir + "/missing/file", "x"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::WriteWholeFile(dir, "x")); // a directory is not replaced
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(File, QueriesTellFilesFromDirectoriesAndMissingPaths) {
    std::string dir = tw::test::MakeTempDir("query");
    std::string file = dir + "/f";
    ASSERT_TRUE(platform::WriteWholeFile(file, "12345"));
    uint64_t size = 0;
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_TRUE(platform::GetFileSize(file, size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(platform::DirectoryExists(file));
    EXPECT_TRUE(platform::DirectoryExists(dir));
    EXPECT_FALSE(platform::FileExists(dir));
    EXPECT_FALSE(platform::GetFileSize(dir, size));

    // Filled beforehand to prove that a failed read leaves the caller's string untouched.
    std::string data = "kept";
    EXPECT_FALSE(platform::FileExists(dir + "/none"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::ReadWholeFile(dir + "/none", data));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(data, "kept");
    // A directory gives a different error from a missing path, so callers can tell the two apart.
    EXPECT_FALSE(platform::ReadWholeFile(dir, data));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(platform::DeleteFile(dir + "/none"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(platform::DeleteFile(file));
    EXPECT_FALSE(platform::FileExists(file));
}

TEST(File, MoveAndCopyNeverDestroyAnExistingTargetUnlessAsked) {
    std::string dir = tw::test::MakeTempDir("move");
    std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
    ASSERT_TRUE(platform::WriteWholeFile(a, "A"));
    ASSERT_TRUE(platform::WriteWholeFile(b, "B"));

    EXPECT_FALSE(platform::MoveFile(a, b));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read(a), "A");
    EXPECT_EQ(Read(b), "B");

    // With true as the third argument an existing target makes the copy fail, with
    // ERROR_FILE_EXISTS where MoveFile reports ERROR_ALREADY_EXISTS; false allows overwriting.
    EXPECT_FALSE(platform::CopyFile(a, b, true));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_EXISTS);
    EXPECT_EQ(Read(b), "B");
    EXPECT_TRUE(platform::CopyFile(a, b, false));
    EXPECT_EQ(Read(b), "A");
    EXPECT_TRUE(platform::CopyFile(a, c, true));
    EXPECT_EQ(Read(c), "A");

    EXPECT_TRUE(platform::DeleteFile(c));
    EXPECT_TRUE(platform::MoveFile(a, c));
    EXPECT_FALSE(platform::FileExists(a));
    EXPECT_EQ(Read(c), "A");
    // The source went away with the move above, so both calls must fail without creating d, which
    // the final count confirms.
    EXPECT_FALSE(platform::MoveFile(a, dir + "/d"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::CopyFile(a, dir + "/d", false));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EntriesIn(dir), 2u); // b and c, no temporary files
}

TEST(File, CreateDirectoriesMakesEveryMissingParent) {
    std::string dir = tw::test::MakeTempDir("dirs");
    EXPECT_TRUE(platform::CreateDirectories(dir + "/x/y/z"));
    EXPECT_TRUE(fs::is_directory(dir + "/x/y/z"));
    EXPECT_TRUE(platform::CreateDirectories(dir + "/x/y/z/")); // exists already
    ASSERT_TRUE(platform::WriteWholeFile(dir + "/file", ""));
    // A regular file in the middle of the path cannot hold a subdirectory, and that is
    // path-not-found rather than file-not-found.
    EXPECT_FALSE(platform::CreateDirectories(dir + "/file/sub"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(platform::CreateDirectories(""));
}

TEST(File, ProgramPathAndCurrentDirectory) {
    EXPECT_EQ(platform::ProgramPath(), tw::test::SelfPath());
    EXPECT_EQ(platform::CurrentDirectory(), fs::current_path().string());
}

TEST(File, MoveAcrossFileSystemsCopiesThenRemovesTheOriginal) {
    std::string dir = tw::test::MakeTempDir("cross");
    std::string other = platform::CreateTempFile("tw30", "/dev/shm");
    struct stat here {
    }, there{};
    // A plain rename works within one device, so the copying path is only reached when the st_dev
    // values differ.
    if (other.empty() || stat(dir.c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        // This file lies outside the test directory and has to be removed by hand before skipping.
        if (!other.empty())
            unlink(other.c_str());
        GTEST_SKIP() << "no second file system at hand";
    }
    ASSERT_TRUE(platform::WriteWholeFile(other, "far"));
    ASSERT_TRUE(platform::WriteWholeFile(dir + "/taken", "near"));
    // The refusal to overwrite must also hold when the move is done by copying.
    EXPECT_FALSE(platform::MoveFile(other, dir + "/taken"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read(dir + "/taken"), "near");
    ASSERT_TRUE(platform::MoveFile(other, dir + "/moved"));
    EXPECT_EQ(Read(dir + "/moved"), "far");
    EXPECT_FALSE(fs::exists(other));
}
