#include "platform/base/home.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Home, IsTheTestHomeAndSubdirsArePrivate) {
    EXPECT_EQ(platform::HomeDir(), tw::test::Home());
    std::string run = platform::HomeSubdir("run");
    struct stat info {};
    ASSERT_EQ(stat(run.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
