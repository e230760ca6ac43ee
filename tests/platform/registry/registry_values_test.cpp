/*
 * Checks how registry values are stored and read back: their types, name lookup, buffer sizes,
 * refused arguments, deletion and the file mode of the database. The tests create a key of their
 * own, write through the typed setters or RegSetValue, and read through the typed getters or the
 * raw RegQueryValue. Errors come back as the return value, and GetLastError is expected to hold
 * the same code where it is checked.
 */
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace platform;

namespace {

using RegistryValues = RegistryTest;

TEST_F(RegistryValues, EveryTypeRoundTrips) {
    HKEY key = Create("Values");
    ASSERT_EQ(RegSetString(key, "text", "hello world"), 0u);
    // The empty name is a value in its own right, kept apart from the named ones.
    ASSERT_EQ(RegSetString(key, "", "default"), 0u);
    ASSERT_EQ(RegSetDword(key, "number", 0xFFFFFFFF), 0u);
    // Zeros in the middle and at the end show that the length is stored and not worked out from a
    // terminator.
    ASSERT_EQ(RegSetBinary(key, "bytes", {0, 1, 0xFF, 0}), 0u);
    ASSERT_EQ(RegSetBinary(key, "empty", {}), 0u);
    ASSERT_EQ(RegSetMultiString(key, "list", {"one", "two words", "three"}), 0u);
    ASSERT_EQ(RegSetMultiString(key, "none", {}), 0u);

    std::string text;
    DWORD number = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(RegGetString(key, "TEXT", text), 0u);
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(RegGetString(key, "", text), 0u);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(RegGetDword(key, "number", number), 0u);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(RegGetBinary(key, "bytes", bytes), 0u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xFF, 0}));
    // bytes still holds the four bytes of the previous read, so an empty result proves that the
    // getter clears it.
    EXPECT_EQ(RegGetBinary(key, "empty", bytes), 0u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(RegGetMultiString(key, "list", list), 0u);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two words", "three"}));
    EXPECT_EQ(RegGetMultiString(key, "none", list), 0u);
    EXPECT_TRUE(list.empty());

    DWORD type = 0;
    DWORD size = 0;
    // A null buffer asks for the type and size alone, which lets a caller allocate before reading.
    EXPECT_EQ(RegQueryValue(key, "list", &type, nullptr, &size), 0u);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // Each string counts with its zero, and one more zero ends the list: 4 + 10 + 6 + 1 = 21.
    EXPECT_EQ(size, 21u); // "one\0two words\0three\0\0"
}

TEST_F(RegistryValues, OverwriteChangesTypeAndKeepsNameCase) {
    HKEY key = Create("Overwrite");
    RegSetString(key, "Mixed Case", "text");
    RegSetDword(key, "MIXED CASE", 7);
    DWORD number = 0;
    EXPECT_EQ(RegGetDword(key, "mixed case", number), 0u);
    EXPECT_EQ(number, 7u);
    std::string text;
    // The value exists but is now a DWORD, so the error tells a wrong type apart from a missing
    // value.
    EXPECT_EQ(RegGetString(key, "Mixed Case", text), ERROR_INVALID_DATA);
    std::vector<std::string> names;
    RegListValues(key, names);
    // The second write replaced the data and the type, yet the spelling of the first write stays.
    EXPECT_EQ(names, std::vector<std::string>{"Mixed Case"});
}

TEST_F(RegistryValues, SmallBufferFailsWithMoreDataAndLeavesBufferAlone) {
    HKEY key = Create("Buffers");
    std::string long300(300, 'x');
    ASSERT_EQ(RegSetString(key, "long", long300), 0u);
    char buffer[260];
    // The fill pattern makes a partial copy visible: buffer[0] would become 'x' if data were
    // written before the size check.
    std::memset(buffer, '#', sizeof buffer);
    DWORD size = sizeof buffer;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValue(key, "long", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The size needed is reported as the 300 stored bytes, without a terminating zero, because
    // RegSetString stored none.
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(buffer[0], '#');

    // With room to spare a string gets its terminating zero, counted in the size; a zero the
    // writer stored is returned as given.
    RegSetString(key, "short", "abc");
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValue(key, "short", &type, buffer, &size), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buffer, "abc");
    RegSetValue(key, "zeroed", REG_SZ, "abc", 4);
    size = 4;
    EXPECT_EQ(RegQueryValue(key, "zeroed", &type, buffer, &size), 0u);
    // The stored zero already is the fourth byte, so the 4-byte buffer is an exact fit and no
    // further zero is added.
    EXPECT_EQ(size, 4u);
    size = 3;
    EXPECT_EQ(RegQueryValue(key, "short", &type, buffer, &size), 0u); // exact fit, no zero
    EXPECT_EQ(size, 3u);
    // Without a size the capacity of the buffer is unknown, so nothing may be copied.
    EXPECT_EQ(RegQueryValue(key, "short", &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryValues, BadArgumentsAreRefused) {
    HKEY key = Create("BadValues");
    // A DWORD takes 4 bytes, so 3 bytes are refused instead of being padded.
    EXPECT_EQ(RegSetValue(key, "d", REG_DWORD, "abc", 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValue(key, "n", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // The explicit length of 3 keeps the zero inside the string; built from the literal alone it
    // would end after the "a".
    EXPECT_EQ(RegSetString(key, "z", std::string("a\0b", 3)), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetString(key, std::string("a\0b", 3), "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetString(key, std::string(16384, 'n'), "x"), ERROR_INVALID_PARAMETER);
    // An empty string inside a list would cut the list short when read back.
    EXPECT_EQ(RegSetMultiString(key, "m", {"a", "", "b"}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::vector<std::string> names;
    RegListValues(key, names);
    // None of the refused calls may leave a value behind, not even an empty one.
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryValues, DeleteValue) {
    HKEY key = Create("DeleteValue");
    RegSetString(key, "gone", "x");
    EXPECT_EQ(RegDeleteValue(key, "GONE"), 0u);
    EXPECT_EQ(RegDeleteValue(key, "gone"), ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_EQ(RegGetString(key, "gone", text), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, DatabaseIsPrivateToTheUser) {
    // Creating a key makes sure that the database file exists before its mode is read.
    Create("Private");
    struct stat info {};
    ASSERT_EQ(stat(RegistryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const char* journal : {"-wal", "-shm"}) {
        // The side files need not exist at this moment, so a failing stat is no error. When
        // present they can hold registry data and need the same mode.
        if (stat((RegistryPath() + journal).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0600u) << journal;
        }
    }
    EXPECT_EQ(RegistryPath(), tw::test::Home() + "/registry.db");
}

} // namespace
