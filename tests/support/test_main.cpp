// Runs the tests of one program in a world of their own: a fresh TARNWICK_HOME that is
// removed afterwards, with XDG_CONFIG_HOME, the user's HOME and the working directory inside
// it, so that no test writes to the real home, its Downloads, or the folder ctest runs all
// the test programs in. A child started by a test inherits the parent's world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    bool ownHome = false;
    std::string home;
    if (!std::getenv("TW_TEST_CHILD")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 2;
        home = pattern;
        setenv("TARNWICK_HOME", home.c_str(), 1);
        // Autostart entries and other per-user configuration stay inside the test's world.
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        // The working directory is a folder of its own, so that a path taken relative to it
        // still differs from one below the home.
        const std::string user = home + "/user", cwd = home + "/cwd";
        std::error_code ec;
        std::filesystem::create_directories(user, ec);
        std::filesystem::create_directories(cwd, ec);
        setenv("HOME", user.c_str(), 1);
        unsetenv("XDG_DOWNLOAD_DIR");
        if (ec || chdir(cwd.c_str()) != 0)
            return 2;
        ownHome = true;
    }
    testing::InitGoogleMock(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (ownHome && !std::getenv("TW_KEEP_HOME")) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    return result;
}
