// Every test of a program linked with this file starts with an empty registry: what one
// test stores (a browser version, a helper's registration, tasks, window placements) would
// otherwise be found by the next one when the program runs all its tests in one process.
// A copy of the program started by a test as its child keeps what its parent prepared.
#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform;

class FreshRegistry : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        if (std::getenv("TW_TEST_CHILD"))
            return;
        // The classes key stays (it cannot go), its contents do not.
        EmptyKey(HKEY_CLASSES_ROOT, "");
        EmptyKey(HKEY_LOCAL_MACHINE, "Software", "Classes");
        EmptyKey(HKEY_CURRENT_USER, "Software");
        EmptyKey(HKEY_USERS, "");
        // The key a new registry starts with.
        HKEY key = 0;
        if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         &key) == ERROR_SUCCESS)
            RegCloseKey(key);
    }

  private:
    /// Deletes every key below `path` of `root` but `keep`.
    static void EmptyKey(HKEY root, const std::string& path, const std::string& keep = "") {
        HKEY key = root;
        if (!path.empty() && RegOpenKey(root, path, RegAccess::All, &key) != ERROR_SUCCESS)
            return;
        std::vector<std::string> names;
        std::string name;
        for (DWORD index = 0; RegEnumKey(key, index, name) == ERROR_SUCCESS; ++index) {
            if (name != keep)
                names.push_back(name);
        }
        for (const std::string& child : names)
            EXPECT_EQ(RegDeleteTree(key, child), ERROR_SUCCESS) << path << "\\" << child;
        if (key != root)
            RegCloseKey(key);
    }
};

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRegistry);
    return true;
}();

} // namespace
