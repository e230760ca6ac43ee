/*
 * Tests that registry writes grouped in a transaction take effect together or not at all, between
 * processes too, and that bulk reads return values sorted. The counter test starts two child
 * processes that raise the same stored number, one transaction per step, and reads the total once
 * both have ended. The children learn their job from an environment variable, without which their
 * test skips itself. The other tests stay in one process, on keys made through the fixture.
 */
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

constexpr int kRoundsPerChild = 200;
constexpr const char* kCounterKey = "Software\\Counter";

DWORD ReadCounter() {
    HKEY key = 0;
    DWORD value = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, kCounterKey, RegAccess::Read, &key) == 0) {
        RegGetDword(key, "n", value);
        RegCloseKey(key);
    }
    return value;
}

/// Reads the counter and writes it back one higher: safe only as one transaction.
bool Increment() {
    // Opened before the read, so that read and write form one unit. Without it both processes
    // could read 7 and both write 8, and one increment would be lost.
    RegTransaction tx(RegAccess::All);
    HKEY key = 0;
    if (tx.Error() != 0 || RegCreateKey(HKEY_CURRENT_USER, kCounterKey, &key) != 0)
        return false;
    DWORD value = 0;
    // No value exists in the first round; the count then starts from 0 and 1 is written.
    RegGetDword(key, "n", value);
    // Commit runs only when the write succeeded; otherwise the destructor rolls the transaction
    // back.
    const bool ok = RegSetDword(key, "n", value + 1) == 0 && tx.Commit() == 0;
    RegCloseKey(key);
    return ok;
}

} // namespace

// Runs only as a child of IncrementsOfTwoProcessesAreNeverLost.
TEST(RegistryTransactionChild, Increment) {
    if (!std::getenv("TW_COUNTER_CHILD"))
        GTEST_SKIP() << "runs as a child process only";
    // The first failed round ends the loop, and the parent sees it as a non-zero exit code.
    for (int i = 0; i < kRoundsPerChild; ++i)
        ASSERT_TRUE(Increment());
}

using RegistryTransaction = RegistryTest;

TEST_F(RegistryTransaction, IncrementsOfTwoProcessesAreNeverLost) {
    // Both children start before either is waited for, so their rounds can overlap.
    pid_t first = tw::test::SpawnSelf("RegistryTransactionChild.Increment", {"TW_COUNTER_CHILD=1"});
    pid_t second = tw::test::SpawnSelf("RegistryTransactionChild.Increment", {"TW_COUNTER_CHILD=1"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(tw::test::WaitChild(first), 0);
    EXPECT_EQ(tw::test::WaitChild(second), 0);
    // 200 rounds from each child make 400; a lost update would leave less.
    EXPECT_EQ(ReadCounter(), 2u * kRoundsPerChild);
}

TEST_F(RegistryTransaction, UncommittedWritesAreGoneAndAReadGroupRefusesWrites) {
    HKEY key = Create(kCounterKey);
    ASSERT_EQ(RegSetDword(key, "n", 5), 0u);
    {
        RegTransaction tx(RegAccess::All);
        ASSERT_EQ(tx.Error(), 0u);
        // The key was opened before the transaction, yet a write through it belongs to the
        // transaction and is undone with it.
        ASSERT_EQ(RegSetDword(key, "n", 6), 0u);
        HKEY created = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Counter\\Child", &created), 0u);
        RegCloseKey(created);
    } // rolled back
    EXPECT_EQ(ReadCounter(), 5u);
    HKEY child = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Counter\\Child", RegAccess::Read, &child),
              ERROR_FILE_NOT_FOUND);
    {
        RegTransaction tx(RegAccess::Read);
        DWORD value = 0;
        EXPECT_EQ(RegGetDword(key, "n", value), 0u);
        EXPECT_EQ(value, 5u);
        EXPECT_EQ(RegSetDword(key, "n", 7), ERROR_ACCESS_DENIED);
        EXPECT_EQ(tx.Commit(), 0u);
    }
    {
        // Nested groups: the outer one decides.
        RegTransaction outer(RegAccess::All);
        {
            RegTransaction inner(RegAccess::All);
            ASSERT_EQ(RegSetDword(key, "n", 8), 0u);
            EXPECT_EQ(inner.Commit(), 0u);
        }
        EXPECT_EQ(outer.Commit(), 0u);
    }
    EXPECT_EQ(ReadCounter(), 8u);
}

TEST_F(RegistryTransaction, AllValuesOfAKeyComeInOneReadInNameOrder) {
    HKEY key = Create("Software\\Many");
    // Written as b, A, c and expected as A, b, c; the 5000 characters must come back uncut.
    ASSERT_EQ(RegSetString(key, "b", "second"), 0u);
    ASSERT_EQ(RegSetDword(key, "A", 1), 0u);
    ASSERT_EQ(RegSetString(key, "c", std::string(5000, 'c')), 0u);
    std::vector<RegNamedValue> values;
    ASSERT_EQ(RegGetAllValues(key, values), 0u);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, "A");
    EXPECT_EQ(values[0].type, REG_DWORD);
    EXPECT_EQ(values[1].data, "second");
    EXPECT_EQ(values[2].data.size(), 5000u);
    // The Run key's values are files, read one by one.
    HKEY run = Create("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(RegGetAllValues(run, values), ERROR_INVALID_PARAMETER);
    // A key holding the Run key cannot give its sub-keys' values at once either.
    std::vector<RegSubKeyValue> below;
    HKEY version = Create("Software\\Microsoft\\Windows\\CurrentVersion");
    EXPECT_EQ(RegGetSubKeyValues(version, below), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(below.empty());
}

// The result holds the values of direct sub-keys alone: not "own" of the record itself, not "v" of
// a\deeper, and nothing for the empty or the deleted sub-key.
TEST_F(RegistryTransaction, ValuesOfAllSubKeysComeInOneReadSkippingDeletedOnes) {
    HKEY record = Create("Software\\Record");
    ASSERT_EQ(RegSetString(record, "own", "x"), 0u);
    ASSERT_EQ(RegSetString(Create("Software\\Record\\b"), "v", "2"), 0u);
    HKEY a = Create("Software\\Record\\a");
    ASSERT_EQ(RegSetDword(a, "z", 1), 0u);
    ASSERT_EQ(RegSetString(a, "Y", "1"), 0u);
    Create("Software\\Record\\empty");
    ASSERT_EQ(RegSetString(Create("Software\\Record\\a\\deeper"), "v", "3"), 0u);
    ASSERT_EQ(RegSetString(Create("Software\\Record\\gone"), "v", "4"), 0u);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Record\\gone"), 0u);
    std::vector<RegSubKeyValue> values;
    ASSERT_EQ(RegGetSubKeyValues(record, values), 0u);
    std::vector<std::string> seen;
    for (const RegSubKeyValue& value : values)
        seen.push_back(value.key + "/" + value.value.name + "=" + value.value.data);
    // Sorted by sub-key, then by value name. The DWORD 1 arrives as its four bytes, lowest first;
    // the explicit length 4 keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(seen, (std::vector<std::string>{"a/Y=1", "a/z=" + std::string("\1\0\0\0", 4),
                                              "b/v=2"}));
}
