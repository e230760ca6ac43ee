#pragma once

#include <string>

namespace tw::test {

/// The TARNWICK_HOME this test process runs in (a fresh temporary directory).
std::string Home();

/// Full path of the running test program, for tests that start a copy of themselves.
std::string SelfPath();

/// A fresh empty directory below the test's home.
std::string MakeTempDir(const std::string& name);

} // namespace tw::test
