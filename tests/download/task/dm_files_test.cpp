/*
 * Checks how a download gets its name on disk and how its data and log files are written. A name
 * comes from the URL's last part, is made fit for a single file name and is then joined to the
 * download directory by the task. The local file is opened for appending or emptied first,
 * depending on a flag, and the log writes text line by line with a type letter in front. The file
 * tests work on real files in temporary directories.
 */
#include "tests/download/dm_test_support.h"

#include "download/task/dm_file_name.h"
#include "download/task/dm_local_file.h"
#include "download/task/dm_log.h"

#include <sys/stat.h>

using namespace dm_test;

TEST(DmFileName, NamesFromOutsideStayInsideTheDirectory) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::string longName = std::string(1000, 'a') + ".zip";
    // Separators and control characters become "_", while UTF-8 bytes stay. A name that is empty
    // or consists only of one or two dots would name no file, so the fallback "9.dat" is used.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "9.dat"},
        {".", "9.dat"},
        {"", "9.dat"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {std::string("x\x01y\ny\x7f", 6), "x_y_y_"},
        {"r\xc3\xa9sum\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeFileName(c.name, "9.dat"), c.expected) << c.name;
    const std::string cut = MakeSafeFileName(longName, "9.dat");
    // The 1004 bytes are cut to 255, the usual limit for a file name, and the cut is taken from
    // the stem so that ".zip" survives.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".zip");
    // A long name of two-byte characters is not cut inside one.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xc3\xa9";
    const std::string wideCut = MakeSafeFileName(wide, "9.dat");
    EXPECT_LE(wideCut.size(), 255u);
    // Each character takes two bytes, so an odd size would mean that half a character was left at
    // the end.
    EXPECT_EQ(wideCut.size() % 2, 0u);
}

TEST(DmFileName, FileNameOfUrlDecodesAndDropsTheQuery) {
    EXPECT_EQ(FileNameOfUrl("http://h/dir/a%20b.zip?x=1#f"), "a b.zip");
    EXPECT_EQ(FileNameOfUrl("http://h/dir/"), "");
    // An encoded slash does not split the path: the whole last part is decoded, and its slashes
    // end up as "_".
    EXPECT_EQ(MakeSafeFileName(FileNameOfUrl("http://h/x/..%2F..%2Fevil"), "1.dat"), ".._.._evil");
}

using DmResultPath = DmTest;

TEST_F(DmResultPath, ResultFileIsInsideTheDownloadDirectory) {
    // The URLs cover no name at all, encoded slashes, encoded dots and an encoded line break.
    const char* urls[] = {"http://h.test/", "http://h.test/..%2f..%2fx", "http://h.test/%2e%2e",
                          "http://h.test/a%0Ab"};
    int id = 1;
    for (const char* url : urls) {
        auto task = std::make_shared<CDmTask>();
        task->Init(id++, 0, kTasksKey);
        task->SetUrl(url);
        const std::string path = task->GetResultPath();
        // The path must start with the directory, and the next check allows no further slash, so
        // the file lies directly in it.
        ASSERT_EQ(path.rfind(downloadDir + "/", 0), 0u) << url << " -> " << path;
        EXPECT_EQ(path.find('/', downloadDir.size() + 1), std::string::npos) << path;
        EXPECT_EQ(path.find('\n'), std::string::npos) << path;
    }
}

TEST(DmLocalFile, OpensAtTheEndAndAppendsThere) {
    const std::string dir = tw::test::MakeTempDir("local-file");
    const std::string path = dir + "/a.dat";
    WriteFile(path, std::string(1000, 'x'));
    CDmLocalFile file;
    uint64_t length = 0;
    ASSERT_TRUE(file.Open(path, false, length));
    // Without the restart flag the old content stays and its length is reported, which is where a
    // resumed download goes on.
    EXPECT_EQ(length, 1000u);
    ASSERT_TRUE(file.Append("yz", 2));
    EXPECT_EQ(file.Length(), 1002u);
    file.Close();
    // From offset 998 come the last two old bytes and then the two appended ones.
    EXPECT_EQ(ReadFile(path).substr(998), "xxyz");
    // With the flag set, the file is emptied on opening, before anything is written.
    ASSERT_TRUE(file.Open(path, true, length));
    EXPECT_EQ(length, 0u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST(DmLocalFile, RefusesALinkAndKeepsTheSystemText) {
    const std::string dir = tw::test::MakeTempDir("local-link");
    // The link's target does not matter: the open must fail because the last part of the path is a
    // symbolic link.
    ASSERT_EQ(symlink("/etc/hostname", (dir + "/link.dat").c_str()), 0);
    CDmLocalFile file;
    uint64_t length = 0;
    EXPECT_FALSE(file.Open(dir + "/link.dat", false, length));
    EXPECT_FALSE(file.GetErrorText().empty());
    EXPECT_FALSE(file.Open(dir + "/missing/x.dat", false, length));
    EXPECT_EQ(file.GetErrorText(), "No such file or directory");
}

TEST(DmLog, EntriesLinesAndClear) {
    // Only the first line carries the time text, here "T"; later lines have the type letter and a
    // tab. Blank lines and the "\r" are dropped.
    EXPECT_EQ(CDmLog::FormatEntry(CDmLog::Type::Error, "T", "first\r\nsecond\n\nthird"),
              "ET\tfirst\nE\tsecond\nE\tthird\n");
    EXPECT_EQ(CDmLog::FormatEntry(CDmLog::Type::Info, "T", ""), "");
    const std::string dir = tw::test::MakeTempDir("log");
    CDmLog log;
    ASSERT_TRUE(log.Open(dir + "/1.log"));
    ASSERT_TRUE(log.Write(CDmLog::Type::Info, "one"));
    // Clear() empties the log but leaves it open, so the next Write() needs no new Open().
    ASSERT_TRUE(log.Clear());
    ASSERT_TRUE(log.Write(CDmLog::Type::Info, "two"));
    const std::string text = ReadFile(dir + "/1.log");
    EXPECT_EQ(text[0], 'I');
    EXPECT_EQ(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("\ttwo\n"), std::string::npos);
}
