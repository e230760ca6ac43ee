#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::test {

/// The TARNWICK_HOME this test process runs in (a fresh temporary directory).
std::string Home();

/// Full path of the running test program, for tests that start a copy of themselves.
std::string SelfPath();

/// Starts this test program again as a child in the same home (TW_TEST_CHILD=1 and the
/// given "NAME=value" entries added to the environment), running only the tests that match
/// the gtest filter; -1 when it cannot be started.
pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& env = {});

/// Waits for a child; its exit status, or -1 when it did not exit normally.
int WaitChild(pid_t pid);

/// A fresh empty directory below the test's home.
std::string MakeTempDir(const std::string& name);

} // namespace tw::test
