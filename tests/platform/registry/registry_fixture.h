/*
 * Base for the registry tests: it redirects the places outside the registry that the registry
 * calls use, and offers helpers for keys and autostart files. Create and Open check their own
 * result and remember the handle, which TearDown closes. SetUp and TearDown delete no registry
 * keys, so a test that needs an empty key clears it itself.
 */
#pragma once

#include "platform/registry/registry.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives each test its own autostart directory and interface directory, so no test reads
// or writes the real ones, and closes the keys it opened.
class RegistryTest : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name goes into the directory names, which shows whose files they are.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        configDir_ = tw::test::MakeTempDir("config-" + name);
        netDir_ = tw::test::MakeTempDir("net-" + name);
        setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);
        platform::SetNetInterfaceSource(netDir_);
    }

    void TearDown() override {
        // Results are ignored because a failed Create or Open leaves a zero handle in the list.
        for (platform::HKEY key : opened_)
            platform::RegCloseKey(key);
        platform::SetNetInterfaceSource("");
    }

    platform::HKEY Create(const std::string& path,
                          platform::HKEY root = platform::HKEY_CURRENT_USER) {
        platform::HKEY key = 0;
        EXPECT_EQ(platform::RegCreateKey(root, path, &key), 0u) << path;
        opened_.push_back(key);
        return key;
    }

    platform::HKEY Open(const std::string& path, platform::HKEY root = platform::HKEY_CURRENT_USER,
                        platform::RegAccess access = platform::RegAccess::All) {
        platform::HKEY key = 0;
        EXPECT_EQ(platform::RegOpenKey(root, path, access, &key), 0u) << path;
        opened_.push_back(key);
        return key;
    }

    /// The autostart entry that stands for the Run key's value `name`.
    std::string EntryPath(const std::string& name) const {
        return configDir_ + "/autostart/" + name + ".desktop";
    }
    std::string ReadEntry(const std::string& name) const {
        // A missing entry reads as an empty string, so a test that needs to tell it from an empty
        // file checks EntryPath instead.
        std::ifstream in(EntryPath(name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteEntry(const std::string& name, const std::string& text) const {
        // The autostart directory does not exist in a fresh configuration directory, and opening
        // the stream would not create it.
        std::filesystem::create_directories(configDir_ + "/autostart");
        std::ofstream(EntryPath(name)) << text;
    }

    static constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    std::string configDir_;
    std::string netDir_;
    std::vector<platform::HKEY> opened_;
};
