/*
 * Gives tests their home folder, temporary directories below it, and copies of the running program
 * as child processes. SpawnSelf passes on the environment with a marker added, so the child works
 * in its parent's home, and WaitChild collects its result.
 */
#include "tests/support/test_home.h"

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tw::test {

std::string Home() {
    const char* home = std::getenv("TARNWICK_HOME");
    return home ? home : "";
}

std::string SelfPath() {
    // With the error code a failed read gives an empty path instead of an exception.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& env) {
    // The added entries come first, so they win over inherited ones of the same name.
    std::vector<std::string> entries{"TW_TEST_CHILD=1"};
    entries.insert(entries.end(), env.begin(), env.end());
    for (char** item = environ; *item; ++item)
        entries.emplace_back(*item);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    std::string self = SelfPath();
    std::string filterArg = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filterArg.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
    int status = 0;
    // A child ended by a signal gives -1 too.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string MakeTempDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(Home()) / "tmp" / name;
    // A second call with the same name deletes what the first one left there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace tw::test
