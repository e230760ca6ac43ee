#include "tests/support/test_home.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tw::test {

std::string Home() {
    const char* home = std::getenv("TARNWICK_HOME");
    return home ? home : "";
}

std::string SelfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string MakeTempDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(Home()) / "tmp" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace tw::test
