/*
 * Takes the options object through location, defaults, Load, changes and Save, and checks what
 * ends up in the registry, the autostart folder and the password's key file. The order matters:
 * without a location an object neither loads nor saves, and the defaults stand wherever no usable
 * value is stored. The fixture points the working directory, the configuration folder and the list
 * of network interfaces at directories of its own, and records message boxes instead of showing
 * them. Many tests deal with failure: unreadable values, a lost or foreign key, and directories or
 * startup entries that cannot be used.
 */
#include "app/options.h"

#include "app/lib_registry.h"
#include "platform/base/home.h"
#include "platform/desktop/countdown_box.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/kernel/file.h"
#include "tests/support/test_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMain = std::string(kSettingsRoot) + "Main";

// A file that cannot be opened gives an empty string, so the search for a password in clear passes
// over a database side file that does not exist.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override {
        // Directories default to the current one; keep them inside this test's home.
        work = tw::test::MakeTempDir("work");
        ASSERT_EQ(chdir(work.c_str()), 0);
        config = tw::test::MakeTempDir("config");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        interfaces = tw::test::MakeTempDir("net");
        platform::SetNetInterfaceSource(interfaces);
        options.SetLocation(platform::HKEY_CURRENT_USER, kMain);
        // Comes after the interface source is set, because the default for modem checking depends
        // on the adapters found there.
        options.SetDefaults();
    }
    // The interface source is kept outside the fixture and would still point at this test's
    // directory afterwards. The working directory and XDG_CONFIG_HOME are not put back, but each
    // SetUp sets them anew.
    void TearDown() override { platform::SetNetInterfaceSource(""); }

    // Imitates the layout Linux has under /sys/class/net: a directory for the adapter with a file
    // "type" holding a number.
    void AddInterface(const std::string& name, int type) {
        fs::create_directories(fs::path(interfaces) / name);
        std::ofstream(fs::path(interfaces) / name / "type") << type << "\n";
    }
    // Makes a program id look installed. The value without a name is the key's default value,
    // which is where COM keeps the class id.
    void RegisterClass(const std::string& progId) {
        CLibRegistry key;
        ASSERT_TRUE(key.Open(platform::HKEY_CLASSES_ROOT, progId + "\\CLSID", true, false));
        key.WriteText("", "{00000000-0000-0000-0000-000000000001}");
    }
    // Opens the key again at each call, so it also works after a Close or after the key was
    // deleted. The same member is returned each time. EXPECT_TRUE is used because the fatal
    // ASSERT_TRUE needs a function that returns void.
    CLibRegistry& Main() {
        EXPECT_TRUE(main.Open(platform::HKEY_CURRENT_USER, kMain, true, false));
        return main;
    }
    fs::path AutostartFile() const { return fs::path(config) / "autostart" / "Tarnwick.desktop"; }
    /// The stored "DM password" exactly as the registry holds it: its type and its bytes,
    /// whatever the type (REG_NONE and no bytes when there is none).
    static std::pair<platform::DWORD, std::vector<uint8_t>> StoredPassword() {
        std::pair<platform::DWORD, std::vector<uint8_t>> stored{platform::REG_NONE, {}};
        platform::HKEY key = 0;
        if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, kMain, platform::RegAccess::Read,
                                 &key) != platform::ERROR_SUCCESS)
            return stored;
        lib_registry::QueryValue(key, "DM password", lib_registry::kWholeText, stored.first,
                                 stored.second);
        platform::RegCloseKey(key);
        return stored;
    }
    /// No password stored and no key: the state of a first start.
    void ForgetPassword() {
        // Both have to go: a protected value left without its key would make the next load fail.
        Main().DeleteValue("DM password");
        fs::remove(key);
    }
    /// A later start: location, defaults, load.
    static bool Reload(COptions& loaded) {
        loaded.SetLocation(platform::HKEY_CURRENT_USER, kMain);
        loaded.SetDefaults();
        return loaded.Load();
    }

    std::string work, config, interfaces;
    // Lies in the program's home and not in the directories SetUp makes, so tests that damage or
    // remove it clean up with ForgetPassword.
    const std::string key = platform::HomeDir() + "/key";
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scopedDesktop{desktop};
    COptions options;
    CLibRegistry main;
};

TEST_F(OptionsTest, NumbersAreClampedToTheirRanges) {
    // A stored number outside its range moves to the nearer end and is not replaced by the
    // default: 100 threads become 32 and -7 becomes 1, though the default is 4. A number on the
    // limit, such as 999 Kb, stays.
    struct Case {
        const char* name;
        int32_t stored;
        // A pointer to member lets one loop check different fields; loaded.*c.field below reads
        // the one the row names.
        int32_t COptions::*field;
        int32_t loaded;
    } cases[] = {
        {"Max level deep", 0, &COptions::maxLevelDeep, 1},
        {"Max level deep", 6, &COptions::maxLevelDeep, 5},
        {"Max concurrent threads", 0, &COptions::maxConcurrentThreads, 1},
        {"Max concurrent threads", 100, &COptions::maxConcurrentThreads, 32},
        {"Max concurrent threads", -7, &COptions::maxConcurrentThreads, 1},
        {"Prefetch task timeout", 61, &COptions::prefetchTaskTimeout, 60},
        {"Prefetch task timeout", 0, &COptions::prefetchTaskTimeout, 1},
        {"Max file size to prefetch (Kb)", 1000, &COptions::maxFileSizeKb, 999},
        {"Max file size to prefetch (Kb)", 999, &COptions::maxFileSizeKb, 999},
        {"Max file size to prefetch (Kb)", 0, &COptions::maxFileSizeKb, 1},
        {"Wait for browser before prefetching", 61, &COptions::waitForBrowser, 60},
        {"Wait for browser before prefetching", 0, &COptions::waitForBrowser, 1},
        {"DM max tasks", 1000, &COptions::dmMaxTasks, 1000}, // no range
    };
    for (const auto& c : cases) {
        Main().WriteNumber(c.name, c.stored);
        // A new object for each row, so a field cannot keep the value an earlier row loaded.
        COptions loaded;
        loaded.SetLocation(platform::HKEY_CURRENT_USER, kMain);
        loaded.SetDefaults();
        ASSERT_TRUE(loaded.Load()) << loaded.GetError();
        EXPECT_EQ(loaded.*c.field, c.loaded) << c.name << " stored as " << c.stored;
    }
}

TEST_F(OptionsTest, FlagsAreOnOnlyForYesInAnyCase) {
    struct Case {
        const char* stored;
        uint8_t loaded;
    } cases[] = {{"YES", 1}, {"yes", 1}, {"1", 0}, {"true", 0}, {"no", 0}};
    // The rows run on one object, and those that expect 0 follow rows that loaded 1. Load must
    // therefore write the 0 and not merely skip a word it does not know.
    for (const auto& c : cases) {
        Main().WriteText("Use robots.txt", c.stored);
        Main().WriteText("Hide on startup", c.stored);
        ASSERT_TRUE(options.Load());
        EXPECT_EQ(options.useRobotsTxt, c.loaded) << c.stored;
        EXPECT_EQ(options.hideOnStartup, c.loaded) << c.stored;
    }
}

TEST_F(OptionsTest, ValuesOfTheWrongTypeKeepTheirDefaults) {
    // The digit is not converted: a text where a number belongs counts as unreadable even if it
    // looks like one. The last of the four values is two raw bytes in place of a number.
    Main().WriteText("Max level deep", "3");
    Main().WriteNumber("Use robots.txt", int32_t{1});
    Main().WriteNumber("DM user name", int32_t{5});
    Main().WriteRaw("Max concurrent threads", std::vector<uint8_t>{8, 0});
    // Unreadable values do not make the load fail, and these four bring up no message box either;
    // they are just listed by name.
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.maxLevelDeep, 2);
    EXPECT_EQ(options.useRobotsTxt, 0);
    EXPECT_EQ(options.dmUserName, "anonymous");
    EXPECT_EQ(options.maxConcurrentThreads, 4);
    EXPECT_TRUE(desktop.Boxes().empty());
    // The program learns which values it could not read, so it can say so and keep them.
    EXPECT_THAT(options.GetUnreadableValues(),
                testing::UnorderedElementsAre("Max level deep", "Use robots.txt", "DM user name",
                                              "Max concurrent threads"));
}

TEST_F(OptionsTest, SettingsSurviveSaveAndLoad) {
    options.runOnStartup = 0;
    options.alwaysOnTop = 1;
    options.prefetchHtmlBeforeImages = 1;
    options.maxLevelDeep = 4;
    options.bookmarkRefreshDays = 12;
    options.dmRecoveryTime = 90;
    options.dmMarkNewTaskStopped = 1;
    options.dmUserName = "ftpuser";
    options.dmPassword = "pa55word";
    options.dmDataDirectory = tw::test::MakeTempDir("data");
    options.extensions.Add("png");
    // Stored as the host name alone, which is what the check after the load expects.
    options.dontPrefetch.Add("ads.example.com/banner");
    ASSERT_TRUE(options.Save()) << options.GetError();

    COptions loaded;
    loaded.SetLocation(platform::HKEY_CURRENT_USER, kMain);
    loaded.SetDefaults();
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.alwaysOnTop, 1);
    EXPECT_EQ(loaded.prefetchHtmlBeforeImages, 1);
    EXPECT_EQ(loaded.maxLevelDeep, 4);
    EXPECT_EQ(loaded.bookmarkRefreshDays, 12);
    EXPECT_EQ(loaded.dmRecoveryTime, 90);
    EXPECT_EQ(loaded.dmMarkNewTaskStopped, 1);
    EXPECT_EQ(loaded.dmUserName, "ftpuser");
    EXPECT_EQ(loaded.dmPassword, "pa55word");
    EXPECT_EQ(loaded.dmDataDirectory, options.dmDataDirectory);
    EXPECT_TRUE(loaded.extensions.Equals(options.extensions));
    EXPECT_EQ(loaded.dontPrefetch.Get(0), "ads.example.com");

    uint32_t number = 0;
    EXPECT_TRUE(Main().ReadNumber(COptions::kBookmarkRefreshDaysValue, number));
    std::string flag;
    // Despite its name this value holds a flag and not the days. The number lies under
    // kBookmarkRefreshDaysValue, so the two must not be mixed up when either is read.
    EXPECT_TRUE(Main().ReadText("How often refresh bookmarks (days)", flag));
    EXPECT_EQ(flag, "yes");
}

TEST_F(OptionsTest, PasswordNeverReachesTheRegistryInClear) {
    const std::string password = "Unmistakable-Pa55word-81723";
    options.dmPassword = password;
    ASSERT_TRUE(options.Save());
    std::string stored;
    ASSERT_TRUE(Main().ReadText("DM password", stored, 4096));
    // rfind with position 0 tests for a prefix. The prefix marks a protected value; the text
    // without it, further down, is taken as the password itself.
    EXPECT_EQ(stored.rfind("tw-aesgcm:", 0), 0u);
    main.Close();

    std::string home = platform::HomeDir();
    // The second and third names are SQLite's side files. A recent write can still be in the -wal
    // file and not yet in the database, so searching the database alone would prove little.
    for (const char* file : {"/registry.db", "/registry.db-wal", "/registry.db-shm"})
        EXPECT_EQ(ReadFile(home + file).find(password), std::string::npos) << file;

    // A value written in clear by hand, or by an older version, is read as it stands.
    Main().WriteText("DM password", "plain@example.com");
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.dmPassword, "plain@example.com");
}

TEST_F(OptionsTest, DefaultPasswordIsNotStoredAndReplacesAStoredOne) {
    // Tells by reading whether a password is stored at all; its text does not matter here.
    const auto stored = [this] {
        std::string text;
        return Main().ReadText("DM password", text, 4096);
    };
    ForgetPassword();
    ASSERT_EQ(options.dmPassword, COptions::kDefaultDmPassword);
    ASSERT_TRUE(options.Save()) << options.GetError();
    EXPECT_FALSE(stored());
    EXPECT_FALSE(fs::exists(key)); // nothing needed protecting

    options.dmPassword = "pa55word";
    ASSERT_TRUE(options.Save()) << options.GetError();
    ASSERT_TRUE(stored());
    // An absent value stands for the default. Going back to the default therefore has to delete
    // what was stored, or the next load would bring "pa55word" up again.
    options.dmPassword = COptions::kDefaultDmPassword;
    ASSERT_TRUE(options.Save()) << options.GetError();
    EXPECT_FALSE(stored()); // the former one does not come back
    COptions loaded;
    ASSERT_TRUE(Reload(loaded)) << loaded.GetError();
    EXPECT_EQ(loaded.dmPassword, COptions::kDefaultDmPassword);
    ForgetPassword();
}

TEST_F(OptionsTest, MissingKeyIsReportedAndTheStoredPasswordKeptUntilTheKeyIsBack) {
    ForgetPassword();
    // The key is moved aside and not deleted, because the same bytes must come back later to open
    // the password.
    const std::string away = key + ".away";
    options.dmPassword = "pa55word";
    options.maxLevelDeep = 4;
    ASSERT_TRUE(options.Save()) << options.GetError();
    // Type and bytes are kept for comparison. A password protected a second time could open to the
    // same text and still differ here, so the checks below show that the value was not rewritten.
    const auto stored = StoredPassword();
    ASSERT_EQ(stored.first, platform::REG_SZ);
    ASSERT_FALSE(stored.second.empty());

    ASSERT_EQ(std::rename(key.c_str(), away.c_str()), 0);
    COptions loaded;
    // False although the rest is loaded: a failed load does not mean that the object is unusable,
    // and GetError tells what is wrong.
    EXPECT_FALSE(Reload(loaded));
    const std::string error = loaded.GetError();
    EXPECT_NE(error.find("The key file '" + key + "' is missing. Put it back"), std::string::npos)
        << error;
    EXPECT_NE(error.find("kept as it is until you set a new password"), std::string::npos) << error;
    EXPECT_EQ(loaded.maxLevelDeep, 4); // the other settings are loaded all the same
    EXPECT_EQ(loaded.dmPassword, COptions::kDefaultDmPassword);

    // Saved again, also after a round through the options dialog's copy: the stored value
    // stays as it is and no new key is made.
    COptions dialogCopy;
    // The copies have to carry over that a stored password could not be opened. Without that, the
    // default in dmPassword would look like a choice, and Save would delete the stored value.
    dialogCopy.AssignFrom(loaded);
    loaded.AssignFrom(dialogCopy);
    EXPECT_TRUE(loaded.Save()) << loaded.GetError();
    // The second save shows that the first did not use up the knowledge that the stored password
    // is to be kept.
    EXPECT_TRUE(loaded.Save()) << loaded.GetError();
    EXPECT_EQ(StoredPassword(), stored);
    EXPECT_FALSE(fs::exists(key));

    ASSERT_EQ(std::rename(away.c_str(), key.c_str()), 0);
    COptions again;
    ASSERT_TRUE(Reload(again)) << again.GetError();
    EXPECT_EQ(again.dmPassword, "pa55word");

    // Gone while the program runs: the save says so, and makes no key that would leave the
    // stored password unopenable.
    fs::remove(key);
    again.dmPassword = "changed";
    // This object had opened the password at its load, so the loss of the key is new to it. An
    // object whose load has already reported the loss may store a new password under a new key, as
    // the first case of the next test shows.
    EXPECT_FALSE(again.Save());
    EXPECT_NE(again.GetError().find("Could not store the \"DM password\": The key file '" + key +
                                    "' is missing"),
              std::string::npos)
        << again.GetError();
    EXPECT_EQ(StoredPassword(), stored);
    EXPECT_FALSE(fs::exists(key));
    ForgetPassword();
}

TEST_F(OptionsTest, StoredPasswordThatCannotBeOpenedIsKeptUntilANewOneIsSet) {
    using Spoil = void (*)(const std::string& key, CLibRegistry& main);
    // spoil damages the key file or the stored value after a good save, says is a part of the
    // error expected from the load, and newOneStored tells whether a new password can be saved
    // afterwards.
    struct Case {
        const char* what;
        Spoil spoil;
        std::string says;
        bool newOneStored;
    } cases[] = {
        {"key missing", [](auto& key, auto&) { fs::remove(key); }, "is missing", true},
        {"another key",
         [](auto& key, auto&) {
             fs::remove(key);
             std::ofstream(key) << std::string(32, 'z');
             // The new file must be private: a key that others can read is refused for its
             // permissions, and the load would then not get as far as finding that the key is the
             // wrong one.
             fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
         },
         "it was protected with another key", true},
        // A key others can read is refused for the new password too, until it is private.
        {"key open to others", [](auto& key, auto&) { fs::permissions(key, fs::perms::all); },
         "Make it private with: chmod 600 '" + key + "'", false},
        {"value damaged",
         [](auto&, auto& main) { main.WriteText("DM password", "tw-aesgcm:!!!!"); },
         "The stored password is damaged", true},
        {"value of another type",
         [](auto&, auto& main) { main.WriteNumber("DM password", int32_t{7}); }, "", true},
    };
    for (const auto& c : cases) {
        // Clears away what the case before left, such as a foreign key or one with open
        // permissions, so that the save below starts from nothing.
        ForgetPassword();
        options.dmPassword = "first";
        ASSERT_TRUE(options.Save()) << c.what << ": " << options.GetError();
        c.spoil(key, Main());
        // Taken after the damage, because two of the cases change the stored value itself. The
        // damaged value is what has to be kept.
        const auto stored = StoredPassword();
        ASSERT_FALSE(stored.second.empty()) << c.what;

        COptions loaded;
        EXPECT_FALSE(Reload(loaded)) << c.what;
        const std::string error = loaded.GetError();
        EXPECT_EQ(error.rfind("Could not open the stored \"DM password\": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        // With dmPassword untouched the save succeeds and passes over the password, so saving
        // other settings does not destroy a value that may yet be opened.
        EXPECT_TRUE(loaded.Save()) << c.what << ": " << loaded.GetError();
        EXPECT_EQ(StoredPassword(), stored) << c.what;

        loaded.dmPassword = "second";
        EXPECT_EQ(loaded.Save(), c.newOneStored) << c.what << ": " << loaded.GetError();
        COptions again;
        // Where the key is open to others, the new password was refused, so this load fails just
        // as the first one did and the stored value is still the old one.
        EXPECT_EQ(Reload(again), c.newOneStored) << c.what << ": " << again.GetError();
        if (c.newOneStored) {
            EXPECT_EQ(again.dmPassword, "second") << c.what;
        } else {
            EXPECT_EQ(StoredPassword(), stored) << c.what;
        }
    }
    ForgetPassword();
}

TEST_F(OptionsTest, DeletedExtensionsKeyBringsBackTheDefaultsAndWritesThem) {
    options.extensions.Add("bmp");
    ASSERT_TRUE(options.Save());
    ASSERT_TRUE(Main().DeleteKeyTree(platform::HKEY_CURRENT_USER, kMain + "\\Extensions"));
    // Exists in memory alone. The load has to drop it along with the saved "bmp"; if the defaults
    // were merged into the list, the count would be above 10.
    options.extensions.Add("exe");
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.extensions.Count(), 10);
    EXPECT_FALSE(options.extensions.Contains("bmp"));
    EXPECT_TRUE(options.extensions.Contains("webp"));
    std::vector<std::string> stored;
    // Read from the registry without another Save, so it was the load that wrote the defaults.
    ASSERT_TRUE(Main().ReadList("Extensions", stored));
    EXPECT_EQ(stored.size(), 10u);
}

TEST_F(OptionsTest, ChangeCounterFollowsOnlyTheFilterSettings) {
    // Each row goes the way of a dialog: copy the live options, change the copy, assign it back.
    // The counter goes up by one for an assignment that changes a filter setting, not by one per
    // setting, so the last row with its three changes also expects 1.
    struct Case {
        const char* what;
        void (*change)(COptions&);
        uint32_t increase;
    } cases[] = {
        {"nothing", [](COptions&) {}, 0},
        {"max level", [](COptions& o) { o.maxLevelDeep = 5; }, 0},
        {"robots", [](COptions& o) { o.useRobotsTxt = !o.useRobotsTxt; }, 1},
        {"extension", [](COptions& o) { o.extensions.Add("bmp"); }, 1},
        {"action word", [](COptions& o) { o.actionWords.Remove("delete"); }, 1},
        {"server", [](COptions& o) { o.dontPrefetch.Add("example.com"); }, 1},
        {"all three",
         [](COptions& o) {
             o.useRobotsTxt = 1;
             o.extensions.Remove("gif");
             o.dontPrefetch.Add("example.com");
         },
         1},
    };
    for (const auto& c : cases) {
        // SetDefaults is not called on this object: the counter stands at 1 and the lists have
        // their entries from construction, or removing "delete" would change nothing.
        COptions live;
        EXPECT_EQ(live.GetChangeCounter(), 1u);
        live.SetLocation(platform::HKEY_CURRENT_USER, kMain);
        COptions copy;
        copy.AssignFrom(live);
        c.change(copy);
        live.AssignFrom(copy);
        EXPECT_EQ(live.GetChangeCounter(), 1u + c.increase) << c.what;
        EXPECT_EQ(live.maxLevelDeep, copy.maxLevelDeep) << c.what;
        EXPECT_TRUE(live.extensions.Equals(copy.extensions)) << c.what;
        // copy was not given a location, so an assignment that took it over would leave live
        // unable to save.
        EXPECT_TRUE(live.Save()) << c.what; // the location is not copied
    }
}

TEST_F(OptionsTest, RunOnStartupFollowsTheAutostartEntry) {
    options.runOnStartup = 1;
    ASSERT_TRUE(options.Save());
    ASSERT_TRUE(fs::exists(AutostartFile()));
    EXPECT_NE(ReadFile(AutostartFile()).find(platform::ProgramPath()), std::string::npos);
    // Set against the entry on disk, so that the 1 expected next can come from the load alone.
    options.runOnStartup = 0;
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.runOnStartup, 1);

    // Removed by hand: off at the next start whatever the stored flag says.
    fs::remove(AutostartFile());
    // The stored flag still says yes from the save above, and the missing file overrules it.
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.runOnStartup, 0);

    options.runOnStartup = 1;
    ASSERT_TRUE(options.Save());
    options.runOnStartup = 0;
    // Switching the option off deletes the entry that the save before it made.
    ASSERT_TRUE(options.Save());
    EXPECT_FALSE(fs::exists(AutostartFile()));
    EXPECT_TRUE(desktop.Boxes().empty());
}

TEST_F(OptionsTest, RunEntryOfAnotherProgramReadsAsOff) {
    CLibRegistry run;
    ASSERT_TRUE(run.Open(platform::HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Run", true, false));
    // The value has the program's name but another program's path, so finding an entry under the
    // name is not enough to count as on.
    ASSERT_TRUE(run.WriteText("Tarnwick", "/usr/bin/somethingelse"));
    ASSERT_TRUE(options.Load());
    EXPECT_EQ(options.runOnStartup, 0);
}

TEST_F(OptionsTest, UnreadableRunFlagIsReportedAndLoadingGoesOn) {
    // A number where the flag's text belongs. Unlike the values of a wrong type tested earlier,
    // this one is reported in a box, and a timed one, which does not hold up the start for good.
    Main().WriteNumber("Run on startup", int32_t{1});
    Main().WriteNumber("Max level deep", int32_t{3});
    ASSERT_TRUE(options.Load());
    // The default is 2, so the 3 shows that loading went on after the report.
    EXPECT_EQ(options.maxLevelDeep, 3);
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::RecordingDesktop::BoxKind::Timed);
    EXPECT_EQ(boxes[0].text.rfind("Could not load options: error #", 0), 0u) << boxes[0].text;
}

TEST_F(OptionsTest, AutostartEntryThatIsNotOursCannotBeReplaced) {
    fs::create_directories(AutostartFile().parent_path());
    // A file under the name the program would use, but one that starts something else.
    std::ofstream(AutostartFile()) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    options.runOnStartup = 1;
    // The save still returns true: a startup entry that cannot be written is reported in a box and
    // does not count as a failure of the save.
    ASSERT_TRUE(options.Save());
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Could not set \"Run On Startup\" option: ", 0), 0u)
        << boxes[0].text;
    uint8_t flag = 0;
    EXPECT_TRUE(Main().ReadFlag("Hide on startup", flag)); // the other settings are saved
}

TEST_F(OptionsTest, DefaultBrowserFollowsTheInstalledBrowsers) {
    // With one browser installed that one is chosen whatever was stored, so a stored 1 becomes 0
    // when Netscape is alone. With both installed the stored choice stands, and with neither the
    // answer is 1.
    struct Case {
        bool ie, netscape;
        uint8_t stored, loaded;
    } cases[] = {
        {false, false, 1, 1}, {false, false, 0, 1}, {false, true, 1, 0},
        {true, false, 0, 1},  {true, true, 0, 0},   {true, true, 1, 1},
    };
    for (const auto& c : cases) {
        CLibRegistry classes;
        // The results are ignored because there may be nothing to delete. Without the deletions, a
        // browser registered for one row would still count as installed in the next.
        classes.DeleteKeyTree(platform::HKEY_CLASSES_ROOT, "InternetExplorer.Application");
        classes.DeleteKeyTree(platform::HKEY_CLASSES_ROOT, "Netscape.Network.1");
        if (c.ie)
            RegisterClass("InternetExplorer.Application");
        if (c.netscape)
            RegisterClass("Netscape.Network.1");
        options.defaultBrowserIe = c.stored;
        options.Validate();
        EXPECT_EQ(options.defaultBrowserIe, c.loaded)
            << "ie " << c.ie << " netscape " << c.netscape << " stored " << int(c.stored);
    }
}

TEST_F(OptionsTest, ModemCheckingDefaultsToOnWithoutLanAdapter) {
    options.SetDefaults();
    EXPECT_EQ(options.modemCheckingEnabled, 1);
    // A dial-up adapter alone does not count as a LAN, so checking stays on; the Ethernet adapter
    // added below switches it off although ppp0 is still there.
    AddInterface("ppp0", 512);
    // SetDefaults works this setting out again at each call, whereas a data directory already
    // chosen is left alone, as the next test shows.
    options.SetDefaults();
    EXPECT_EQ(options.modemCheckingEnabled, 1);
    AddInterface("eth0", 1);
    options.SetDefaults();
    EXPECT_EQ(options.modemCheckingEnabled, 0);
}

TEST_F(OptionsTest, DirectoriesDefaultBelowTheHomeNotTheCurrentDirectoryAndAreCreated) {
    const std::string home = platform::HomeDir();
    EXPECT_EQ(options.dmDataDirectory, home + "/Data");
    EXPECT_NE(options.dmDataDirectory.rfind(fs::current_path().string() + "/", 0), 0u);

    // A directory already chosen survives the defaults.
    options.dmDataDirectory = work + "/mine";
    options.SetDefaults();
    EXPECT_EQ(options.dmDataDirectory, work + "/mine");

    // Downloads: the desktop's download folder, else ~/Downloads when it exists, else the home.
    struct Case {
        const char* what;
        std::string xdg, user;
        bool userDownloads;
        std::string expected;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR", work + "/xdg", work + "/u1", true, work + "/xdg"},
        {"~/Downloads", "", work + "/u2", true, work + "/u2/Downloads"},
        {"neither", "", work + "/u3", false, home + "/Download"},
    };
    const char* savedHome = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string keptHome = savedHome != nullptr ? savedHome : "";
    // In the first row both folders are on offer, so the variable is seen to win over ~/Downloads.
    // The last row has neither and ends up below the program's home, not below the directory HOME
    // names.
    for (const Case& c : cases) {
        fs::create_directories(c.user);
        if (c.userDownloads)
            fs::create_directories(c.user + "/Downloads");
        if (c.xdg.empty())
            unsetenv("XDG_DOWNLOAD_DIR");
        else
            setenv("XDG_DOWNLOAD_DIR", c.xdg.c_str(), 1);
        setenv("HOME", c.user.c_str(), 1);
        // Validate would keep a directory that is already set, so the result of the row before has
        // to be cleared.
        options.dmDownloadDirectory.clear();
        options.Validate();
        EXPECT_EQ(options.dmDownloadDirectory, c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
    }
    unsetenv("XDG_DOWNLOAD_DIR");
    setenv("HOME", keptHome.c_str(), 1);
    // Until the calls above this was no more than a path in the options; checking the options also
    // creates the directory.
    EXPECT_TRUE(fs::is_directory(work + "/mine"));
    EXPECT_TRUE(desktop.Boxes().empty());
}

TEST_F(OptionsTest, DirectoryThatCannotBeCreatedFallsBackOrIsReported) {
    // A plain file in the middle of the path makes the directory impossible to create for every
    // user, which missing permissions would not do for root.
    std::ofstream(work + "/afile") << "x";
    options.dmDataDirectory = work + "/afile/sub";
    options.Validate();
    EXPECT_EQ(options.dmDataDirectory, platform::HomeDir() + "/Data");
    EXPECT_TRUE(fs::is_directory(options.dmDataDirectory));
    // Falling back to the default directory happens without a word to the user, unlike the case
    // below.
    EXPECT_TRUE(desktop.Boxes().empty());

    // A directory that exists but takes no files, whoever runs the test.
    const std::string locked = "/proc";
    options.dmDownloadDirectory = locked;
    options.Validate();
    // A directory that exists is kept even though it cannot be used, and the user is told. Only
    // one that cannot be created is replaced.
    EXPECT_EQ(options.dmDownloadDirectory, locked);
    auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Could not access Download directory '" + locked + "': ", 0), 0u)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("\r\nDownload operations will be impossible."), std::string::npos);
    // The mask picks out the icon, so the box's other flags are left open here.
    EXPECT_EQ(boxes[0].flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
}

TEST_F(OptionsTest, ObjectWithoutLocationIsNeitherLoadedNorSaved) {
    // No SetLocation: both calls have to fail and leave an error text, and must not fall back to
    // some key of their own.
    COptions copy;
    EXPECT_FALSE(copy.Load());
    EXPECT_FALSE(copy.Save());
    EXPECT_FALSE(copy.GetError().empty());
    EXPECT_EQ(&TheOptions(), &TheOptions());
    // Holds as long as no other test in the same process has changed the filter settings of this
    // shared object.
    EXPECT_EQ(TheOptions().GetChangeCounter(), 1u);
}

} // namespace
