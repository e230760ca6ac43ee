#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Each case runs in a home of its own, holding the file the case prepares.
class RegistryDamage : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Saved before the variable is overwritten, because TearDown and the table of cases both
        // go back to this home.
        oldHome_ = tw::test::Home();
        home_ = tw::test::MakeTempDir(
            std::string("home-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("TARNWICK_HOME", home_.c_str(), 1);
        dbPath_ = home_ + "/registry.db";
    }
    void TearDown() override {
        setenv("TARNWICK_HOME", oldHome_.c_str(), 1);
        RegistryTest::TearDown();
    }

    // A file that cannot be opened gives an empty string, so a dangling link compares equal before
    // and after.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string oldHome_;
    std::string home_;
    std::string dbPath_;
};

// What a registry.db that is not ours, or not a file, looks like after a read and a write:
// refused with an error naming it, and left exactly as it was (contents and mode), with
// nothing made in its place or through it.
TEST_F(RegistryDamage, FilesThatAreNotARegistryAreReportedAndLeftAlone) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path);
        DWORD error;
        const char* text;
    } cases[] = {
        {"garbage",
         [](const std::string& path) {
             std::string garbage;
             for (int i = 0; i < 8192; ++i)
                 garbage += "not a database "[i % 15];
             std::ofstream(path, std::ios::binary) << garbage;
         },
         ERROR_BADDB, "damaged"},
        {"foreign database",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE photos(id INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         ERROR_BADDB, "not a registry database"},
        {"empty database",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "PRAGMA page_size=4096; VACUUM", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         ERROR_BADDB, "an empty database"},
        {"empty file", [](const std::string& path) { std::ofstream{path}; }, ERROR_BADDB,
         "the file is empty"},
        {"dangling symlink",
         [](const std::string& path) { symlink((path + ".elsewhere").c_str(), path.c_str()); },
         ERROR_CANTOPEN, "symbolic link"},
        {"symlink to a registry",
         [](const std::string& path) {
             std::string real = path + ".real";
             std::string old = tw::test::Home();
             setenv("TARNWICK_HOME", std::filesystem::path(path).parent_path().c_str(), 1);
             HKEY key = 0;
             RegCreateKey(HKEY_CURRENT_USER, "Made", &key); // a good registry, then moved
             RegCloseKey(key);
             setenv("TARNWICK_HOME", old.c_str(), 1);
             RegOpenKey(HKEY_CURRENT_USER, "", RegAccess::Read, &key); // closes the connection
             RegCloseKey(key);
             std::filesystem::rename(path, real);
             symlink(real.c_str(), path.c_str());
         },
         ERROR_CANTOPEN, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string home = tw::test::MakeTempDir(std::string("case-") + c.name);
        std::string path = home + "/registry.db";
        c.prepare(path);
        chmod(path.c_str(), 0700); // follows a symlink: its target's mode is what must stay
        std::string before = ReadAll(path);
        struct stat info {};
        stat(path.c_str(), &info);
        mode_t mode = info.st_mode;
        setenv("TARNWICK_HOME", home.c_str(), 1);

        std::string text;
        EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "x", text), c.error);
        HKEY key = 0;
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Test", &key), c.error);
        EXPECT_EQ(GetLastError(), c.error);
        std::string error = RegistryOpenError();
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;

        EXPECT_TRUE(ReadAll(path) == before) << "the file was changed";
        info = {};
        stat(path.c_str(), &info);
        EXPECT_EQ(info.st_mode, mode) << "the mode was changed";
        EXPECT_FALSE(std::filesystem::exists(path + ".elsewhere"));
        setenv("TARNWICK_HOME", oldHome_.c_str(), 1);
    }
}

TEST_F(RegistryDamage, UnopenableFileIsReported) {
    // A directory under the file's name cannot be opened as a database, whatever rights the user
    // running the test has.
    std::filesystem::create_directory(dbPath_);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "", RegAccess::Read, &key), ERROR_CANTOPEN);
    std::string error = RegistryOpenError();
    EXPECT_NE(error.find(dbPath_), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dbPath_));

    // Once the file is usable again the registry works, and the error text is cleared.
    std::filesystem::remove(dbPath_);
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Recovered", &key), 0u);
    // The successful create must also clear the earlier message, or a caller would go on reporting
    // a fault that has passed.
    EXPECT_EQ(RegistryOpenError(), "");
    RegCloseKey(key);
}

// A registry (or its log) that another user owns or may read, or one in a home others may
// write to, may have been put there or be watched by them: it is refused with a text naming
// it before anything in it is read, and left as it is.
TEST_F(RegistryDamage, FilesOthersOwnOrMayReadAreRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* name;
        const char* file; // relative to the home; "" is the home itself
        uid_t owner;
        mode_t mode;
        const char* text;
    } cases[] = {
        {"registry of another user", "registry.db", 65534, 0600, "belongs to another user"},
        {"registry others may read", "registry.db", 0, 0644, "read or changed by other"},
        {"log of another user", "registry.db-wal", 65534, 0600, "belongs to another user"},
        {"log others may change", "registry.db-shm", 0, 0666, "chmod 600"},
        {"home open to all", "", 0, 0777, "can be changed by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = tw::test::MakeTempDir(std::string("planted-") + c.name);
        const std::string db = home + "/registry.db";
        setenv("TARNWICK_HOME", home.c_str(), 1);
        HKEY key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Planted", &key), 0u);
        ASSERT_EQ(RegSetString(key, "Hosts file", "/etc/hosts"), 0u);
        RegCloseKey(key);
        setenv("TARNWICK_HOME", oldHome_.c_str(), 1);
        RegOpenKey(HKEY_CURRENT_USER, "", RegAccess::Read, &key); // closes the connection
        RegCloseKey(key);
        const std::string target = home + (*c.file ? "/" : "") + c.file;
        if (!std::filesystem::exists(target))
            std::ofstream(target, std::ios::binary) << "planted";
        ASSERT_EQ(chown(target.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        const std::string before = ReadAll(db);

        setenv("TARNWICK_HOME", home.c_str(), 1);
        std::string value;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Planted", RegAccess::Read, &key),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "x", value), ERROR_ACCESS_DENIED);
        EXPECT_EQ(value, "");
        const std::string error = RegistryOpenError();
        setenv("TARNWICK_HOME", oldHome_.c_str(), 1);
        EXPECT_NE(error.find("'" + target + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_TRUE(ReadAll(db) == before) << "the registry was changed";
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner);
    }
}

} // namespace
