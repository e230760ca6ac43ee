/*
 * Checks how a target is handed to xdg-open, using a shell script of that name that logs its
 * arguments. SetUp writes the script and tells it through the environment where to log and how to
 * exit. The tests wait with ChildWait::UntilEnd, so the log is complete and the exit code known
 * before Arguments() reads it. An empty log shows that the script did not run.
 */
#include "platform/desktop/launcher.h"

#include "platform/base/error.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Puts a stand-in xdg-open first on PATH; it writes each argument on a line of its own
// and exits with TW_FAKE_OPEN_EXIT.
class LauncherTest : public testing::Test {
  protected:
    void SetUp() override {
        bin = tw::test::MakeTempDir("bin");
        log = bin + "/args.txt";
        std::string script = bin + "/xdg-open";
        // The unnamed stream is closed at the end of the statement; a script still open for
        // writing could not be executed.
        std::ofstream(script)
            << "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TW_FAKE_OPEN_LOG\"\n"
               "exit ${TW_FAKE_OPEN_EXIT:-0}\n";
        chmod(script.c_str(), 0755);
        // Replaces PATH rather than extending it, so an xdg-open installed on the machine cannot
        // be found.
        setenv("PATH", bin.c_str(), 1);
        setenv("TW_FAKE_OPEN_LOG", log.c_str(), 1);
        // ReportsFailures leaves this set in the process; without it the script exits with 0.
        unsetenv("TW_FAKE_OPEN_EXIT");
    }

    // Gives an empty string when there is no log file.
    std::string Arguments() const {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string bin;
    std::string log;
};

TEST_F(LauncherTest, PassesTheTargetAsOneArgumentWithoutAShell) {
    std::string error;
    std::string url = "http://example.com/a b;touch $HOME/pwned`id`$(id)&x=1|y";
    ASSERT_TRUE(OpenWithDesktop(url, error, ChildWait::UntilEnd)) << error;
    // The log has one line per argument, so a split at the space would show as a second line, and
    // an expansion as changed text.
    EXPECT_EQ(Arguments(), url + "\n");
}

TEST_F(LauncherTest, ExistingFilesAreOpenedAndADashDoesNotStartAnOption) {
    std::string dash = bin + "/-help";
    std::ofstream(dash) << "x";
    std::string error;
    // The bare name "-help" is found as a file only from inside its directory. It goes out as
    // "./-help", while the absolute path needs no change.
    ASSERT_EQ(chdir(bin.c_str()), 0);
    ASSERT_TRUE(OpenWithDesktop("-help", error, ChildWait::UntilEnd)) << error;
    EXPECT_EQ(Arguments(), "./-help\n");
    ASSERT_TRUE(OpenWithDesktop(dash, error, ChildWait::UntilEnd)) << error;
    EXPECT_EQ(Arguments(), dash + "\n");
    ASSERT_EQ(chdir(tw::test::Home().c_str()), 0);
}

TEST_F(LauncherTest, ReportsFailures) {
    struct Case {
        std::string target;
        const char* exitCode; // of the stand-in, nullptr: it must not run
        DWORD error;
    } cases[] = {
        {"", nullptr, ERROR_INVALID_PARAMETER},
        {bin + "/missing.txt", nullptr, ERROR_FILE_NOT_FOUND},
        {"http://example.com/", "2", ERROR_FILE_NOT_FOUND},
        {"http://example.com/", "3", ERROR_FILE_NOT_FOUND},
        {"http://example.com/", "4", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Without this, the log of an earlier case could pass for a run of the script in this one.
        std::remove(log.c_str());
        if (c.exitCode)
            setenv("TW_FAKE_OPEN_EXIT", c.exitCode, 1);
        std::string error;
        EXPECT_FALSE(OpenWithDesktop(c.target, error, ChildWait::UntilEnd)) << c.target;
        EXPECT_EQ(GetLastError(), c.error) << c.target;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Arguments().empty(), c.exitCode == nullptr) << c.target;
    }
}

TEST_F(LauncherTest, MissingOpenerIsAnError) {
    setenv("PATH", tw::test::MakeTempDir("empty").c_str(), 1);
    std::string error;
    EXPECT_FALSE(OpenWithDesktop("http://example.com/", error, ChildWait::UntilEnd));
    EXPECT_EQ(error, ErrorText(ERROR_FILE_NOT_FOUND));
}

TEST_F(LauncherTest, ArgumentsWithZeroBytesAreRefused) {
    int exitCode = -1;
    std::string error;
    // The explicit length keeps the zero byte in the string. Program arguments end at the first
    // zero, so the child would otherwise receive just "a".
    EXPECT_FALSE(
        RunDetached({"xdg-open", std::string("a\0b", 3)}, ChildWait::UntilEnd, exitCode, error));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
} // namespace platform
