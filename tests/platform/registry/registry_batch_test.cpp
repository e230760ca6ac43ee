#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

namespace {

class RegistryBatch : public RegistryTest {
  protected:
    // The tests of this program share one registry: what an earlier batch wrote goes first.
    void SetUp() override {
        RegistryTest::SetUp();
        RegDeleteTree(HKEY_CURRENT_USER, "Software\\Batch");
        RegDeleteTree(HKEY_CLASSES_ROOT, "Batch.Test");
    }
    bool Exists(const std::string& path) {
        HKEY key = 0;
        if (RegOpenKey(HKEY_CURRENT_USER, path, RegAccess::Read, &key) != 0)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The good key that every failing batch starts with.
    static RegBatchKey Good() {
        return {HKEY_CURRENT_USER, "Software\\Batch\\Good", {{"a", REG_SZ, "x"}}};
    }
    static RegBatchKey RunValues(std::vector<RegBatchValue> values) {
        return {HKEY_CURRENT_USER, kRunKey, std::move(values)};
    }
};

TEST_F(RegistryBatch, WritesEveryKeyAndValue) {
    std::vector<RegBatchKey> batch = {
        Good(),
        {HKEY_CURRENT_USER, "Software\\Batch\\Other", {{"n", REG_DWORD, std::string(4, '\1')}}},
        {HKEY_CLASSES_ROOT, "Batch.Test", {{"", REG_SZ, "class"}}},
        RunValues({{"Tarnwick", REG_SZ, "/bin/tarnwick"}}),
    };
    ASSERT_EQ(RegWriteBatch(batch), 0u);
    HKEY key = Open("Software\\Batch\\Good");
    std::string text;
    EXPECT_EQ(RegGetString(key, "a", text), 0u);
    EXPECT_EQ(text, "x");
    DWORD number = 0;
    EXPECT_EQ(RegGetDword(Open("Software\\Batch\\Other"), "n", number), 0u);
    // The four bytes are all 1, so the number is 0x01010101 in either byte order.
    EXPECT_EQ(number, 0x01010101u);
    EXPECT_EQ(RegGetString(Open("Batch.Test", HKEY_CLASSES_ROOT), "", text), 0u);
    EXPECT_EQ(RegGetString(Open(kRunKey), "Tarnwick", text), 0u);
    EXPECT_EQ(text, "/bin/tarnwick");
}

// Each batch starts with a good key; the item that fails is checked before anything is
// written, so neither the good key nor an autostart entry appears.
TEST_F(RegistryBatch, AnyBadItemWritesNothing) {
    // This entry lacks the ownership marker. The last case names it "foreign" in lower case and
    // must still find it and be refused.
    WriteEntry("Foreign", "[Desktop Entry]\nExec=/usr/bin/other\n");
    HKEY readOnly = Open("Software", HKEY_CURRENT_USER, RegAccess::Read);
    // "Software" is one level and the loop adds 512, which makes 513, one more than the 512 levels
    // a path may have.
    std::string deep = "Software";
    for (int i = 0; i < 512; ++i)
        deep += "\\k";
    struct Case {
        const char* name;
        RegBatchKey bad;
        DWORD error;
        // The index of the failing value within the bad key, or kNoValue when the key itself is at
        // fault. In "short dword" the value "ok" is 0 and the two-byte number is 1.
        size_t value;
    } cases[] = {
        {"short dword",
         {HKEY_CURRENT_USER, "B", {{"ok", REG_SZ, ""}, {"n", REG_DWORD, "12"}}},
         ERROR_INVALID_PARAMETER,
         1},
        {"zero in a name",
         {HKEY_CURRENT_USER, "B", {{std::string("a\0b", 3), REG_SZ, ""}}},
         ERROR_INVALID_PARAMETER,
         0},
        {"malformed path",
         {HKEY_CURRENT_USER, "B\\\\C", {}},
         ERROR_INVALID_PARAMETER,
         RegBatchFailure::kNoValue},
        {"too deep",
         {HKEY_CURRENT_USER, deep, {}},
         ERROR_INVALID_PARAMETER,
         RegBatchFailure::kNoValue},
        {"read-only parent", {readOnly, "B", {}}, ERROR_ACCESS_DENIED, RegBatchFailure::kNoValue},
        {"bad handle", {0x1234567, "B", {}}, ERROR_INVALID_HANDLE, RegBatchFailure::kNoValue},
        {"hidden entry", RunValues({{"Fine", REG_SZ, "/bin/a"}, {".hidden", REG_SZ, "/bin/b"}}),
         ERROR_INVALID_NAME, 1},
        {"entry not a string", RunValues({{"Number", REG_DWORD, std::string(4, '\0')}}),
         ERROR_INVALID_PARAMETER, 0},
        {"another program's entry", RunValues({{"foreign", REG_SZ, "/bin/mine"}}),
         ERROR_ACCESS_DENIED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegBatchFailure failure;
        EXPECT_EQ(RegWriteBatch({Good(), c.bad}, &failure), c.error);
        EXPECT_EQ(GetLastError(), c.error);
        // The good key is item 0 of the batch, so the bad one is item 1.
        EXPECT_EQ(failure.key, 1u);
        EXPECT_EQ(failure.value, c.value);
        EXPECT_FALSE(Exists("Software\\Batch"));
        // In the "hidden entry" case "Fine" comes before the bad value in the same key, so a check
        // made value by value during writing would leave its file behind.
        EXPECT_FALSE(std::filesystem::exists(EntryPath("Fine")));
    }
}

// Entries are files and are written first; when a later step fails, each is put back as it
// was: rewritten, or removed when it was new.
TEST_F(RegistryBatch, AutostartEntriesArePutBackWhenALaterStepFails) {
    HKEY run = Open(kRunKey);
    ASSERT_EQ(RegSetString(run, "Kept", "/bin/old"), 0u);
    // The exact file text is kept, not just the command, because the entry must come back
    // unchanged.
    std::string kept = ReadEntry("Kept");
    // The handle outlives its key. It passes as a handle, but creating a child below it fails with
    // ERROR_KEY_DELETED.
    HKEY gone = Create("Software\\Gone");
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Gone"), 0u);
    std::string tooLong(300, 'x'); // a valid name, but too long for a file name

    struct Case {
        const char* name;
        RegBatchKey last;
        // Zero means that some error is expected but its number is not fixed.
        DWORD error;
    } cases[] = {
        {"entry cannot be written", RunValues({{tooLong, REG_SZ, "/bin/c"}}), 0},
        {"key deleted meanwhile", {gone, "Child", {}}, ERROR_KEY_DELETED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegBatchFailure failure;
        // "Kept" is replaced twice, by items 1 and 2, before item 3 fails. Undoing must therefore
        // return to the text from before the batch, with /bin/old, and not to the /bin/new that
        // item 1 wrote.
        std::vector<RegBatchKey> batch = {
            Good(),
            RunValues({{"kept", REG_SZ, "/bin/new"}, {"Fresh", REG_SZ, "/bin/b"}}),
            RunValues({{"Kept", REG_SZ, "/bin/newer"}}),
            c.last,
        };
        DWORD error = RegWriteBatch(batch, &failure);
        EXPECT_NE(error, 0u);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(failure.key, 3u);
        EXPECT_EQ(ReadEntry("Kept"), kept);
        EXPECT_FALSE(std::filesystem::exists(EntryPath("Fresh")));
        EXPECT_FALSE(Exists("Software\\Batch"));
    }
    // The listing shows the original spelling "Kept", although the batch also wrote it as "kept",
    // and no trace of "Fresh".
    std::vector<std::string> names;
    ASSERT_EQ(RegListValues(run, names), 0u);
    EXPECT_EQ(names, std::vector<std::string>{"Kept"});
}

} // namespace
