#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace platform;

namespace {

constexpr const char* kLogKey = "Software\\LogKept";

// Runs only as the child of the tests below: writes TW_REGISTRY_LOG_VALUES values, each in
// a commit of its own, then ends normally or, with TW_REGISTRY_LOG_KILL, is killed.
TEST(RegistryLogChild, Write) {
    const char* values = std::getenv("TW_REGISTRY_LOG_VALUES");
    if (!values)
        GTEST_SKIP() << "runs as a child process only";
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, kLogKey, &key), 0u);
    const int count = std::atoi(values);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(RegSetDword(key, "v" + std::to_string(i), static_cast<DWORD>(i)), 0u);
    RegCloseKey(key);
    if (std::getenv("TW_REGISTRY_LOG_KILL"))
        raise(SIGKILL);
}

off_t LogSize() {
    struct stat info {};
    return stat((RegistryPath() + "-wal").c_str(), &info) == 0 ? info.st_size : -1;
}

// A process that writes and ends, with no other process using the registry: whatever way
// it ends, the next process to open the registry (here this one, with no connection of its
// own meanwhile) sees every value it committed. A small log is left for the next opener; a
// large one is copied into the database and emptied, so that no opener reads it again.
TEST(RegistryLog, ValuesOfAProcessThatEndedAreSeenByTheNext) {
    struct Case {
        const char* what;
        int values;
        bool killed;
        bool logEmptied;
    };
    for (const Case& c : {Case{"killed after its commits", 3, true, false},
                          Case{"ended after a few commits", 3, false, false},
                          Case{"killed after many commits", 300, true, false},
                          Case{"ended after many commits", 300, false, true}}) {
        SCOPED_TRACE(c.what);
        (void)RegTakeThreadConnection(); // closes this thread's connection
        std::vector<std::string> env{"TW_REGISTRY_LOG_VALUES=" + std::to_string(c.values)};
        if (c.killed)
            env.push_back("TW_REGISTRY_LOG_KILL=1");
        pid_t child = tw::test::SpawnSelf("RegistryLogChild.Write", env);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.killed)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        if (c.logEmptied)
            EXPECT_EQ(LogSize(), 0);
        else
            EXPECT_GT(LogSize(), 0);
        HKEY key = 0;
        ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, kLogKey, RegAccess::Read, &key), 0u)
            << RegistryOpenError();
        DWORD last = 0;
        EXPECT_EQ(RegGetDword(key, "v" + std::to_string(c.values - 1), last), 0u);
        EXPECT_EQ(last, static_cast<DWORD>(c.values - 1));
        RegCloseKey(key);
        ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, kLogKey), 0u);
    }
}

} // namespace
