/*
 * Writes small files to temporary directories, opens them through CFileMapper in both modes and
 * checks data, size and error text. Both modes must give the same bytes, and a failed open or a
 * close must leave a null data pointer. The tests take their paths from Write, except the error
 * test, which builds paths that cannot be opened.
 */
#include "app/file_mapper.h"

#include "platform/base/error.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// The static directory is made on the first call and shared by later ones, so each name needs to
// be distinct. The temporary stream closes at the end of its statement, which puts the data on
// disk before the path is returned.
std::string Write(const std::string& name, const std::string& data) {
    static const std::string dir = tw::test::MakeTempDir("mapper");
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

TEST(FileMapper, BothModesGiveTheWholeFile) {
    // The length is given because a plain literal would end at the embedded zero, after 13 of the
    // 18 bytes.
    std::string data("line one\nline\0two\n", 18);
    std::string path = Write("f.txt", data);
    for (bool mapped : {false, true}) {
        CFileMapper mapper;
        ASSERT_TRUE(mapper.Open(path, mapped)) << mapper.GetError();
        ASSERT_EQ(mapper.GetSize(), data.size());
        EXPECT_EQ(std::string(mapper.GetData(), mapper.GetSize()), data);
        // The terminating zero after the data is expected of the copy, not of the mapped view.
        if (!mapped) {
            EXPECT_EQ(mapper.GetData()[mapper.GetSize()], '\0');
        }
        mapper.Close();
        EXPECT_EQ(mapper.GetData(), nullptr);
        EXPECT_EQ(mapper.GetSize(), 0u);
    }
}

TEST(FileMapper, EmptyFile) {
    std::string path = Write("empty.txt", "");
    CFileMapper copy;
    ASSERT_TRUE(copy.Open(path, CFileMapper::Mode::Copy)) << copy.GetError();
    EXPECT_EQ(copy.GetSize(), 0u);
    // A non-null pointer with size 0 tells an open empty file from a closed mapper.
    ASSERT_NE(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetData()[0], '\0');

    CFileMapper view;
    ASSERT_TRUE(view.Open(path, CFileMapper::Mode::Mapped)) << view.GetError();
    EXPECT_EQ(view.GetSize(), 0u);
    EXPECT_NE(view.GetData(), nullptr);
}

TEST(FileMapper, ErrorsNameTheFailingCall) {
    std::string dir = tw::test::MakeTempDir("mapper-errors");
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {dir + "/missing.txt",
         "CreateFile() failed: '" + platform::ErrorText(platform::ERROR_FILE_NOT_FOUND) + "'"},
        {"", "CreateFile() failed: '" + platform::ErrorText(platform::ERROR_FILE_NOT_FOUND) + "'"},
        {dir, "CreateFile() failed: '" + platform::ErrorText(platform::ERROR_ACCESS_DENIED) + "'"},
    };
    for (const Case& c : cases) {
        for (bool mapped : {false, true}) {
            CFileMapper mapper;
            EXPECT_FALSE(mapper.Open(c.path, mapped));
            EXPECT_EQ(mapper.GetError(), c.error) << c.path;
            EXPECT_EQ(mapper.GetData(), nullptr);
        }
    }
}

TEST(FileMapper, ReopeningReleasesTheFirstFile) {
    std::string first = Write("one.txt", "first");
    std::string second = Write("two.txt", "second!");
    CFileMapper mapper;
    ASSERT_TRUE(mapper.Open(first, true));
    // Opened without a Close in between. Copy mode also supplies the zero that the string
    // comparison below relies on.
    ASSERT_TRUE(mapper.Open(second, false));
    EXPECT_STREQ(mapper.GetData(), "second!");
    // A failed open drops the second file as well, instead of leaving it readable.
    EXPECT_FALSE(mapper.Open(second + ".none", true));
    EXPECT_EQ(mapper.GetData(), nullptr);
}

} // namespace
