/*
 * Checks the rules for keys and handles: names ignore case, paths have a fixed form and a limited
 * depth, read handles cannot write, and a handle to a deleted key stays dead. Tests create keys
 * through the fixture and then look at them by another route, such as a second handle, another
 * root or an enumeration. Errors are compared by number, and in several places GetLastError must
 * agree with the returned value.
 */
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

using RegistryKeys = RegistryTest;

TEST_F(RegistryKeys, NamesIgnoreCaseAndKeepTheirCase) {
    HKEY key = Create("CaseTest\\Acme\\Widget");
    // Starts as true so that the check below proves the call stored false for a key that already
    // existed.
    bool created = true;
    HKEY again = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "casetest\\ACME\\widget", &again, &created), 0u);
    EXPECT_FALSE(created);
    ASSERT_EQ(RegSetString(again, "Colour", "red"), 0u);
    std::string value;
    EXPECT_EQ(RegGetString(key, "COLOUR", value), 0u);
    EXPECT_EQ(value, "red");
    std::vector<std::string> names;
    ASSERT_EQ(RegListKeys(Open("CASETEST"), names), 0u);
    // The listing keeps "Acme", the spelling of the first creation, although the key was reached
    // again as "ACME".
    EXPECT_EQ(names, std::vector<std::string>{"Acme"});
    ASSERT_EQ(RegListValues(key, names), 0u);
    EXPECT_EQ(names, std::vector<std::string>{"Colour"});
    RegCloseKey(again);
}

TEST_F(RegistryKeys, ClassesRootIsAViewOfMachineClasses) {
    HKEY viaRoot = Create("Tarnwick.Test\\CLSID", HKEY_CLASSES_ROOT);
    ASSERT_EQ(RegSetString(viaRoot, "", "{0}"), 0u);
    // HKEY_CLASSES_ROOT and Software\Classes under HKEY_LOCAL_MACHINE lead to the same keys, so
    // the value written through one is read through the other.
    HKEY viaMachine = Open("SOFTWARE\\classes\\tarnwick.test\\clsid", HKEY_LOCAL_MACHINE);
    std::string value;
    EXPECT_EQ(RegGetString(viaMachine, "", value), 0u);
    EXPECT_EQ(value, "{0}");
    std::vector<std::string> names;
    ASSERT_EQ(RegListKeys(HKEY_CLASSES_ROOT, names), 0u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Tarnwick.Test"), names.end());
    // The classes key itself cannot go, nor can the root it hangs from.
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryKeys, OpenMissingKeyIsNotFound) {
    // Any non-zero start value will do: a failed open has to reset the handle to 0, so that a
    // caller cannot go on with a stale one.
    HKEY key = 123;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "No\\Such\\Key", RegAccess::Read, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeys, MalformedPathsAndArgumentsAreRefused) {
    // One character over the longest name accepted, as a single path component.
    std::string longName(256, 'x');
    for (const std::string& path :
         {std::string("\\Leading"), std::string("a\\\\b"), std::string("\\"),
          std::string("a\\b\\\\"), longName, std::string("a\0b", 3)}) {
        HKEY key = 0;
        // The explicit length 3 in "a\0b" matters, because without it the string would end at the
        // zero and be the valid name "a".
        EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_INVALID_PARAMETER) << path;
        EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, path, RegAccess::Read, &key),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // The path is a valid one, as the later Create shows, so the missing place for the handle is
    // what gets refused.
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Trailing\\", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "x", RegAccess::Read, nullptr),
              ERROR_INVALID_PARAMETER);
    // One trailing separator is accepted, as in "Software\Vendor\" + "Main".
    Create("Trailing\\");
    Open("Trailing");
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(0x1234567, "x", RegAccess::Read, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(0x1234567), ERROR_INVALID_HANDLE);
}

// A path of `levels` names below "Deep" ("Deep\k\k...").
std::string DeepPath(size_t levels) {
    // The result has levels + 1 names, since "Deep" counts too: DeepPath(2) is Deep\k\k, three
    // levels.
    std::string path = "Deep";
    for (size_t i = 0; i < levels; ++i)
        path += "\\k";
    return path;
}

TEST_F(RegistryKeys, KeysDeeperThan512LevelsAreRefused) {
    // HKCU\Deep\k... : "Deep" is the first level.
    HKEY deepest = Create(DeepPath(511));
    EXPECT_EQ(RegSetDword(deepest, "n", 1), 0u);
    HKEY key = 0;
    // 512 names below "Deep" make 513 levels, one too many.
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, DeepPath(512), &key), ERROR_INVALID_PARAMETER);
    // The limit counts from the root and not from the handle: a single name below a key at level
    // 512 is refused as well.
    EXPECT_EQ(RegCreateKey(deepest, "k", &key), ERROR_INVALID_PARAMETER);
    // Opening differs from creating here: a key below the deepest level is simply not there, so
    // the answer is not found.
    EXPECT_EQ(RegOpenKey(deepest, "k", RegAccess::Read, &key), ERROR_FILE_NOT_FOUND);
    // HKCR lies two levels down, at HKLM\Software\Classes.
    Create(DeepPath(509), HKEY_CLASSES_ROOT);
    // Two levels for Software\Classes, one for "Deep" and 509 below it make exactly 512, so 510 is
    // the first to be refused.
    EXPECT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, DeepPath(510), &key), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeys, ReadHandleRefusesEveryWrite) {
    Create("ReadOnly\\Child");
    HKEY key = Open("ReadOnly", HKEY_CURRENT_USER, RegAccess::Read);
    std::string value;
    EXPECT_EQ(RegSetString(key, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetDword(key, "x", 1), ERROR_ACCESS_DENIED);
    // The value does not exist, yet the answer is access denied and not file not found, so the
    // right to write is checked first.
    EXPECT_EQ(RegDeleteValue(key, "x"), ERROR_ACCESS_DENIED);
    HKEY child = 0;
    EXPECT_EQ(RegCreateKey(key, "New", &child), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(key, "Child"), ERROR_ACCESS_DENIED);
    // Reading and opening below it still work.
    Open("Child", key, RegAccess::Read);
    // Not found, and not access denied, shows both that the read was allowed and that the refused
    // writes above stored nothing.
    EXPECT_EQ(RegGetString(key, "x", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeys, DeleteKeyWithSubKeysIsDeniedAndTreeDeletesAll) {
    HKEY leaf = Create("Tree\\A\\B");
    RegSetDword(leaf, "n", 1);
    // "Tree\A" still has the child B. The same call succeeds on B, which has a value but no
    // sub-keys, so values do not stand in the way.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Tree\\A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "tree\\a\\b"), 0u);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Tree\\A\\B"), ERROR_FILE_NOT_FOUND);
    Create("Tree\\A\\C\\D");
    // The tree is three levels deep below "Tree" again, and one call has to remove it together
    // with its top key.
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), 0u);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Tree", RegAccess::Read, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeys, HandleOfDeletedKeyReportsKeyDeleted) {
    HKEY key = Create("Doomed");
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Doomed"), 0u);
    std::string value;
    std::vector<std::string> names;
    HKEY child = 0;
    EXPECT_EQ(RegSetString(key, "x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegGetString(key, "x", value), ERROR_KEY_DELETED);
    EXPECT_EQ(RegListValues(key, names), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKey(key, 0, value), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKey(key, "Child", &child), ERROR_KEY_DELETED);
    EXPECT_EQ(GetLastError(), ERROR_KEY_DELETED);
    // A new key of the same name is another key.
    Create("Doomed");
    // The handle is tied to the key it was opened on and not to the path, so it does not come back
    // to life with the new "Doomed".
    EXPECT_EQ(RegSetString(key, "x", "y"), ERROR_KEY_DELETED);
    // Closing still succeeds, as the handle itself remains valid until then.
    EXPECT_EQ(RegCloseKey(key), 0u);
}

TEST_F(RegistryKeys, EnumerationIsInNameOrderIgnoringCase) {
    HKEY key = Create("Enum");
    // Created out of order and in mixed case. A plain byte comparison would put Bravo and Charlie
    // before alpha, since capitals sort first.
    for (const char* name : {"delta", "Bravo", "alpha", "Charlie"}) {
        Create(std::string("Enum\\") + name);
        RegSetDword(key, name, 1);
    }
    RegSetString(key, "echo", "e");
    std::vector<std::string> keys;
    std::string name;
    // The index runs until the call fails, and the check after the loop makes sure that it ended
    // for lack of items and not for another error.
    for (DWORD i = 0; RegEnumKey(key, i, name) == 0; ++i)
        keys.push_back(name);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
    DWORD type = 0;
    // Values are counted from 0 in the same order: alpha, Bravo, Charlie, delta, echo. Index 4 is
    // therefore the string, and 5 is past the end.
    ASSERT_EQ(RegEnumValue(key, 4, name, &type), 0u);
    EXPECT_EQ(name, "echo");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegEnumValue(key, 5, name, &type), ERROR_NO_MORE_ITEMS);
}

} // namespace
