/*
 * Checks that the folder history puts the newest entry first, treats paths that differ only in
 * case or a closing slash as one, keeps at most twelve and survives a save and a load.
 */
#include "tests/download/dm_test_support.h"

#include "download/task/dm_dir_history.h"

TEST(DmDirHistory, NewestFirstWithoutDuplicatesAndAtMostTwelve) {
    CDmDirHistory history;
    history.Load();
    EXPECT_TRUE(history.Entries().empty());
    for (int i = 0; i < 14; ++i)
        history.Add("/data/d" + std::to_string(i));
    // The twelve newest, d13 to d2, are left by now. This entry replaces d5 and moves to the front
    // without its slash; "/" then pushes out d2 and keeps its own slash.
    history.Add("/DATA/D5/");
    history.Add("/");
    ASSERT_TRUE(history.Save());

    CDmDirHistory read;
    read.Load();
    ASSERT_EQ(read.Entries().size(), 12u);
    EXPECT_EQ(read.Entries()[0], "/");
    EXPECT_EQ(read.Entries()[1], "/DATA/D5");
    EXPECT_EQ(read.Entries()[2], "/data/d13");
    EXPECT_EQ(std::count(read.Entries().begin(), read.Entries().end(), "/data/d5"), 0);
}
