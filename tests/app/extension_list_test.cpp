/*
 * Checks the lists of file extensions, of servers and of action words, which share one interface
 * but clean an added text in different ways. Add answers 0 for a stored text, 2 for a duplicate
 * and 1 for a text the list cannot take. The tables of cases run in order on one list, so a row
 * depends on what the rows before it left there. The storage tests go through a registry key,
 * where Load passes the stored entries through the same cleaning, or falls back to the defaults
 * when the subkey is missing.
 */
#include "app/extension_list.h"

#include "app/action_word_list.h"
#include "app/lib_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Entries(const CExtensionList& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(list.Get(i));
    return entries;
}

const std::vector<std::string> kDefaults = {"htm", "html", "shtml", "phtml", "gif",
                                            "jpg", "jpeg", "png",   "webp",  "svg"};

struct AddCase {
    const char* text;
    int result;
    const char* stored; // the last entry afterwards
};

TEST(ExtensionListTest, AddNormalizesAndRefusesDuplicatesIgnoringCase) {
    CExtensionList list;
    list.ResetToDefault();
    // Dots are dropped wherever they stand, and before the comparison: "B.M.P" meets the "bmp" of
    // the row before it, while "tar.gz" is stored as "targz". A refused row leaves the last entry
    // as it was.
    const AddCase cases[] = {
        {".HTM", 2, "svg"}, {"HTML", 2, "svg"},  {".", 1, "svg"},        {"", 1, "svg"},
        {".bmp", 0, "bmp"}, {"B.M.P", 2, "bmp"}, {"tar.gz", 0, "targz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Add(c.text), c.result) << c.text;
        EXPECT_EQ(list.Get(list.Count() - 1), c.stored) << c.text;
    }
}

TEST(ExtensionListTest, DontPrefetchListKeepsHostNamesOfHttpUrlsOnly) {
    CDontPrefetchList list;
    list.ResetToDefault();
    EXPECT_EQ(list.Count(), 0);
    // Scheme, port and path are cut off but the case is kept, so the fourth row stores
    // "Secure.example.org"; the comparison alone ignores case. The first row expects "" because
    // the list is still empty and Get(-1) gives an empty text.
    const AddCase cases[] = {
        {"ftp://ftp.example.com/pub", 1, ""},
        {"www.example.com/some/page.html", 0, "www.example.com"},
        {"WWW.EXAMPLE.COM", 2, "www.example.com"},
        {"https://Secure.example.org:8443/x?y", 0, "Secure.example.org"},
        {"", 1, "Secure.example.org"},
        {"http://", 1, "Secure.example.org"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Add(c.text), c.result) << c.text;
        EXPECT_EQ(list.Get(list.Count() - 1), c.stored) << c.text;
    }
}

TEST(ExtensionListTest, ActionWordsAreSingleLowerCaseWords) {
    CActionWordList list;
    list.ResetToDefault();
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{"logout", "log-out", "logoff", "signout", "sign-out",
                                        "delete", "remove", "unsubscribe"}));
    // Blanks around a word are trimmed, but a blank or slash inside makes the text unusable, where
    // a hyphen or underscore does not.
    const AddCase cases[] = {
        {" Checkout ", 0, "checkout"}, {"LOGOUT", 2, "checkout"}, {"log out", 1, "checkout"},
        {"a/b", 1, "checkout"},        {"", 1, "checkout"},       {"opt_out", 0, "opt_out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Add(c.text), c.result) << c.text;
        EXPECT_EQ(list.Get(list.Count() - 1), c.stored) << c.text;
    }
}

TEST(ExtensionListTest, ContainsRemoveGetAndEquals) {
    CExtensionList list;
    list.ResetToDefault();
    EXPECT_TRUE(list.Contains(""));
    EXPECT_TRUE(list.Contains("JPG"));
    EXPECT_TRUE(list.Contains("PNG"));
    EXPECT_FALSE(list.Contains("bmp"));
    EXPECT_EQ(list.Get(-1), "");
    // Ten defaults have the indices 0 to 9, so 10 is the first one past the end.
    EXPECT_EQ(list.Get(10), "");
    EXPECT_TRUE(list.Remove("GIF"));
    EXPECT_FALSE(list.Remove("gif"));

    CExtensionList other;
    other.AssignFrom(list);
    EXPECT_TRUE(other.Equals(list));
    // "svg" is the last entry, so adding it again puts it back in its old place; "htm" below is
    // the first and moves to the end.
    other.Remove("svg");
    other.Add("SVG");
    EXPECT_TRUE(other.Equals(list)); // same entries at the same places, case ignored
    other.Remove("htm");
    other.Add("htm");
    EXPECT_FALSE(other.Equals(list)); // same entries, another order
}

class ExtensionListStorageTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(key.Open(platform::HKEY_CURRENT_USER, "Software\\Test\\Main", true, false));
    }
    CLibRegistry key;
};

TEST_F(ExtensionListStorageTest, MissingSubKeyRestoresDefaultsAndWritesThemAtOnce) {
    CExtensionList list;
    // Must not survive as the first entry: the load replaces the list and does not append the
    // defaults to it.
    list.Add("png");
    ASSERT_TRUE(list.Load(key));
    EXPECT_EQ(Entries(list), kDefaults);

    std::vector<std::string> stored;
    ASSERT_TRUE(key.ReadList("Extensions", stored));
    EXPECT_EQ(stored, kDefaults);

    CDontPrefetchList servers;
    servers.Add("example.com");
    ASSERT_TRUE(servers.Load(key));
    EXPECT_EQ(servers.Count(), 0);
    // The empty list leaves its subkey too, so a later load meets a stored list and not a missing
    // one.
    EXPECT_TRUE(key.SubKeyExists("Dont Prefetch From Here"));
}

TEST_F(ExtensionListStorageTest, StoredEntriesPassTheNormalization) {
    // ".PNG" is a duplicate once cleaned, and "" and ".." have nothing left, so two of the five
    // entries remain.
    ASSERT_TRUE(key.WriteList("Extensions", {"png", ".PNG", "", "..", "gif"}));
    CExtensionList list;
    ASSERT_TRUE(list.Load(key));
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"png", "gif"}));

    ASSERT_TRUE(list.Save(key));
    CExtensionList again;
    ASSERT_TRUE(again.Load(key));
    EXPECT_TRUE(again.Equals(list));
}

TEST_F(ExtensionListStorageTest, UnreadableListKeepsTheEntries) {
    CLibRegistry sub;
    ASSERT_TRUE(
        sub.Open(platform::HKEY_CURRENT_USER, "Software\\Test\\Main\\Extensions", true, false));
    // A list keeps its count as a number. A text there makes the list unreadable although its
    // subkey exists, and Load then fails where a missing subkey would have brought the defaults.
    sub.WriteText("count", "seven");
    CExtensionList list;
    list.ResetToDefault();
    EXPECT_FALSE(list.Load(key));
    EXPECT_EQ(Entries(list), kDefaults);
}

} // namespace
