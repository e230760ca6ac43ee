#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// Each case runs in a home of its own, holding the file the case prepares.
class RegistryDamage : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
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

    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string oldHome_;
    std::string home_;
    std::string dbPath_;
};

TEST_F(RegistryDamage, GarbageFileIsReportedAndKept) {
    std::string garbage(8192, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>("not a database "[i % 15]);
    std::ofstream(dbPath_, std::ios::binary) << garbage;

    HKEY key = 0;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_BADDB);
    EXPECT_EQ(GetLastError(), ERROR_BADDB);
    std::string text;
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "x", text), ERROR_BADDB);
    std::string error = RegistryOpenError();
    EXPECT_NE(error.find(dbPath_), std::string::npos) << error;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_TRUE(ReadAll(dbPath_) == garbage) << "the damaged file was changed";
}

TEST_F(RegistryDamage, ForeignDatabaseIsNotTakenOver) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE photos(id INTEGER)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string before = ReadAll(dbPath_);

    HKEY key = 0;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software", &key), ERROR_BADDB);
    EXPECT_NE(RegistryOpenError().find(dbPath_), std::string::npos);
    EXPECT_TRUE(ReadAll(dbPath_) == before) << "the foreign database was changed";
}

TEST_F(RegistryDamage, UnopenableFileIsReported) {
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
    EXPECT_EQ(RegistryOpenError(), "");
    RegCloseKey(key);
}

} // namespace
