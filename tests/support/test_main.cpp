// Runs the tests of one program in a world of their own: a fresh TARNWICK_HOME that is
// removed afterwards, with XDG_CONFIG_HOME inside it. A child started by a test inherits the parent's home.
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
