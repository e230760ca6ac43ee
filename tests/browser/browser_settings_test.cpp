// What the program reads about the installed browsers.
#include "browser/browser_settings.h"

#include "platform/base/error.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// Creates the key when it is missing and overwrites a value that is already there, which lets a
// test change a setting halfway. The ASSERT leaves only this helper on failure, not the test that
// called it.
void SetString(HKEY root, const std::string& path, const std::string& name,
               const std::string& value) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(root, path, &key), ERROR_SUCCESS);
    RegSetString(key, name, value);
    RegCloseKey(key);
}

constexpr const char* kNs = "Software\\Netscape\\Netscape Navigator";

TEST(BrowserSettings, InternetExplorerIsKnownByItsClassAndItsKeys) {
    // These negative answers need a registry without the keys written below, so they have to come
    // first.
    EXPECT_FALSE(IsIeInstalled());
    EXPECT_EQ(GetIeMajorVersion(), 0);
    std::string path, error;
    EXPECT_FALSE(GetIeExecutable(path));
    EXPECT_FALSE(GetIeFavoritesFolder(path, error));
    EXPECT_FALSE(error.empty());

    SetString(HKEY_CLASSES_ROOT, "InternetExplorer.Application\\CLSID", "",
              "{0002DF01-0000-0000-C000-000000000046}");
    SetString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "Version",
              "5.50.4522.1800");
    SetString(HKEY_LOCAL_MACHINE,
              "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", "",
              "/opt/ie/iexplore");
    // The folder is stored with variables between percent signs. TW_TEST_PROFILE is set and
    // becomes /home/someone, while the unset name must stay in the path exactly as written,
    // percent signs included.
    setenv("TW_TEST_PROFILE", "/home/someone", 1);
    SetString(HKEY_CURRENT_USER,
              "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Favorites",
              "%TW_TEST_PROFILE%/Favorites %UNSET_VARIABLE_XYZ%");
    EXPECT_TRUE(IsIeInstalled());
    EXPECT_EQ(GetIeMajorVersion(), 5);
    ASSERT_TRUE(GetIeExecutable(path));
    EXPECT_EQ(path, "/opt/ie/iexplore");
    ASSERT_TRUE(GetIeFavoritesFolder(path, error));
    EXPECT_EQ(path, "/home/someone/Favorites %UNSET_VARIABLE_XYZ%");
}

TEST(BrowserSettings, NetscapeVersionsUsersAndFiles) {
    EXPECT_FALSE(IsNs4OrLaterInstalled());
    SetString(HKEY_CLASSES_ROOT, "Netscape.Network.1\\CLSID", "",
              "{EF5F7050-385A-11CE-8193-0020AF18F905}");
    // CurrentVersion holds the name of a subkey, "4.7 (en)". With two versions side by side it
    // decides whose Install Directory gives the executable, so /opt/ns4 is expected below and not
    // /opt/ns3.
    SetString(HKEY_LOCAL_MACHINE, kNs, "CurrentVersion", "4.7 (en)");
    SetString(HKEY_LOCAL_MACHINE, std::string(kNs) + "\\3.01 (en)\\Main", "Install Directory",
              "/opt/ns3");
    SetString(HKEY_LOCAL_MACHINE, std::string(kNs) + "\\4.7 (en)\\Main", "Install Directory",
              "/opt/ns4/");
    SetString(HKEY_LOCAL_MACHINE, std::string(kNs) + "\\Users\\alice", "DirRoot", "/home/alice/ns");
    EXPECT_TRUE(IsNsInstalled());
    EXPECT_TRUE(IsNs4OrLaterInstalled());
    EXPECT_TRUE(IsNs3Installed());
    std::vector<std::string> users;
    ASSERT_TRUE(GetNsUsers(users));
    EXPECT_EQ(users, std::vector<std::string>{"alice"});
    std::string path, error;
    ASSERT_TRUE(GetNsUserBookmarkFile("alice", path, error));
    EXPECT_EQ(path, "/home/alice/ns/bookmark.htm");
    ASSERT_TRUE(GetNsExecutable(path));
    // The stored directory ends in a slash, and joining it must not produce a second one.
    EXPECT_EQ(path, "/opt/ns4/Program/Netscape.exe");
    // Version 3 counts as installed, but nothing written here says where its bookmarks are, so the
    // lookup has to fail.
    EXPECT_FALSE(GetNs3BookmarkFile(path, error));
}

TEST(BrowserSettings, ImagesSettingComesFromTheRegistryBeforePrefsJs) {
    struct Case {
        const char* prefs;
        bool loads;
    };
    // Only a complete entry that says false turns images off. Letter case, extra spaces and quotes
    // around the value make no difference. Another preference, or a line cut off before its value,
    // leaves the default, which is to load.
    for (Case c : {Case{"user_pref(\"general.always_load_images\", false);", false},
                   Case{"USER_PREF ( \"General.Always_Load_Images\" , \"FALSE\" ) ;", false},
                   Case{"user_pref(\"general.always_load_images\", true);", true},
                   Case{"user_pref(\"browser.startup.page\", 1);", true},
                   Case{"user_pref(\"general.always_load_images\"", true}})
        EXPECT_EQ(PrefsLoadImages(c.prefs), c.loads) << c.prefs;

    EXPECT_TRUE(NsLoadsImages()); // nothing to read
    std::string profile = tw::test::MakeTempDir("profile");
    ASSERT_TRUE(WriteWholeFile(profile + "/prefs.js",
                               "user_pref(\"general.always_load_images\", false);\n"));
    // The profile is found in two steps: CurrentUser names bob, and the DirRoot of bob's own key
    // leads to the folder that holds prefs.js.
    SetString(HKEY_LOCAL_MACHINE, std::string(kNs) + "\\Users", "CurrentUser", "bob");
    SetString(HKEY_LOCAL_MACHINE, std::string(kNs) + "\\Users\\bob", "DirRoot", profile);
    EXPECT_FALSE(NsLoadsImages());
    // prefs.js still says false at this point, so a true answer can only come from the registry
    // value. This is the check that proves which source wins.
    SetString(HKEY_CURRENT_USER, std::string(kNs) + "\\Main", "display inline images", "Yes");
    EXPECT_TRUE(NsLoadsImages());
    SetString(HKEY_CURRENT_USER, std::string(kNs) + "\\Main", "display inline images", "No");
    EXPECT_FALSE(NsLoadsImages());
}

} // namespace
