#include "platform/base/home.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Keeps the set-uid, set-gid and sticky bits, so 02700 does not pass for 0700. If stat fails, the
// failure is recorded and the zeroed struct gives mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(Home, IsTheTestHomeAndSubdirsArePrivate) {
    EXPECT_EQ(platform::HomeDir(), tw::test::Home());
    std::string run = platform::HomeSubdir("run");
    struct stat info {};
    ASSERT_EQ(stat(run.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Home, DirectoriesOfTheUserThatOthersCanReachAreMadePrivate) {
    const std::string home = tw::test::Home();
    struct Case {
        const char* what;
        const char* opened;     // relative to the home; "" is the home itself
        const char* subdir;     // what is asked for; nullptr asks for the home
        const char* checked[2]; // every directory that must end up 0700
    } cases[] = {
        {"home", "", nullptr, {"", nullptr}},
        {"run", "run", "run", {"run", nullptr}},
        {"both levels", "run/windows", "run/windows", {"run", "run/windows"}},
        {"new levels", nullptr, "fresh/deeper", {"fresh", "fresh/deeper"}},
    };
    for (const auto& c : cases) {
        if (c.opened) {
            fs::create_directories(home + "/" + c.opened);
            // Walks from the deepest directory up to the home and stops once the path is shorter
            // than the home's: "run/windows" opens run/windows, run and the home itself.
            for (std::string dir = home + "/" + c.opened; dir.size() >= home.size();
                 dir = fs::path(dir).parent_path().string())
                ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << dir;
        }
        if (c.subdir) {
            EXPECT_EQ(platform::HomeSubdir(c.subdir), home + "/" + c.subdir);
        } else {
            EXPECT_EQ(platform::HomeDir(), home);
        }
        for (const char* checked : c.checked) {
            if (checked) {
                EXPECT_EQ(ModeOf(home + "/" + checked), 0700u) << c.what << ": " << checked;
            }
        }
        EXPECT_EQ(ModeOf(home), 0700u) << c.what;
    }
    EXPECT_TRUE(platform::HomeWarnings().empty());
}

TEST(Home, HomeOfAnotherUserIsLeftAloneAndReported) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a directory of another user needs root";
    const std::string foreign = tw::test::MakeTempDir("foreign");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 0755), 0);
    const std::string own = tw::test::Home();
    setenv("TARNWICK_HOME", foreign.c_str(), 1);
    std::string home = platform::HomeDir();
    platform::HomeDir(); // reported once
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would inherit the foreign home.
    setenv("TARNWICK_HOME", own.c_str(), 1);

    EXPECT_EQ(home, foreign);
    EXPECT_EQ(ModeOf(foreign), 0755u);
    auto warnings = platform::HomeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(warnings[0].rfind("The directory '" + foreign + "' belongs to another user", 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("0755 is left as it is"), std::string::npos) << warnings[0];
}

} // namespace

// A home others may have put files in is refused, with the way to put it right, and keeps
// its mode: making it private would hide that the files in it may not be the user's.
TEST(Home, HomeOfAnotherUserOrOpenToOthersIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a directory of another user needs root";
    const std::string own = tw::test::Home();
    EXPECT_EQ(platform::HomeRefusal(), "");
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* text;
    } cases[] = {
        {"another user's", 65534, 0700, "belongs to another user (uid 65534)"},
        {"open to all", 0, 0777, "can be changed by other users (mode 0777)"},
        {"sticky, open to all", 0, 01777, "can be changed by other users (mode 1777)"},
        {"open to the group", 0, 0770, "chmod 700 '"},
    };
    for (const Case& c : cases) {
        const std::string home = tw::test::MakeTempDir(std::string("refused-") + c.what);
        ASSERT_EQ(chown(home.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(home.c_str(), c.mode), 0);
        setenv("TARNWICK_HOME", home.c_str(), 1);
        const std::string refusal = platform::HomeRefusal();
        setenv("TARNWICK_HOME", own.c_str(), 1);
        EXPECT_EQ(refusal.rfind("The home '" + home + "'", 0), 0u) << c.what << ": " << refusal;
        EXPECT_NE(refusal.find(c.text), std::string::npos) << c.what << ": " << refusal;
        EXPECT_EQ(ModeOf(home), c.mode) << c.what;
    }
}
