/*
 * Checks how tasks are kept as registry records, one key per task named by its eight-digit id, and
 * how they are read back. Some tests let a task save itself and then look at the raw values.
 * Others write raw records, with damage where wanted, and load them through a task or through the
 * download manager, which can read the list at once or on a worker thread. The password tests move
 * the key file away and back, so they depend on the order of saving, renaming and loading.
 */
#include "tests/download/dm_test_support.h"

#include "app/lib_registry.h"
#include "app/password_protector.h"
#include "platform/base/clock.h"
#include "platform/base/home.h"

#include <cstdio>
#include <unistd.h>

using namespace dm_test;

namespace {

// WriteRecord goes straight to the registry, past the task's own saving, so a test can store
// values that a task would not write. LoadRecord reads such a record, or one that a task saved,
// into a new task.
class DmTaskStore : public DmTest {
  protected:
    /// Writes a record with every required value; `edit` changes it afterwards.
    void WriteRecord(const std::string& name, int32_t id,
                     const std::function<void(CLibRegistry&)>& edit = {}) {
        CLibRegistry key;
        // A failed ASSERT leaves only this helper, not the calling test; the test then fails at
        // its own load check.
        ASSERT_TRUE(key.Open(platform::HKEY_CURRENT_USER, kTasksKey + name, true, false));
        key.WriteNumber("Id", id);
        key.WriteNumber("Status", 1);
        key.WriteNumber("RunMode", 0);
        key.WriteText("URL", "http://example.test/a.zip");
        key.WriteText("LocalDir", "/somewhere");
        key.WriteText("LocalFile", "a.zip");
        key.WriteNumber("Goal", 0);
        // Runs last, so that it can overwrite or delete the values written above.
        if (edit)
            edit(key);
    }

    std::shared_ptr<CDmTask> LoadRecord(const std::string& name, bool* ok = nullptr) {
        auto task = std::make_shared<CDmTask>();
        // The id is 0 on purpose: the real one has to come from the record.
        task->Init(0, 0, kTasksKey);
        const bool loaded = task->Load(name);
        if (ok != nullptr)
            *ok = loaded;
        // The task is returned even if loading failed, so the caller can still read its error
        // text.
        return task;
    }
};

} // namespace

TEST_F(DmTaskStore, SavedTaskLoadsBackWithProtectedPassword) {
    auto task = std::make_shared<CDmTask>();
    task->Init(7, 0, kTasksKey);
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = "ftp://files.example.test/pub/x.tar";
    info.LocalDir = downloadDir;
    info.LocalFile = "x.tar";
    info.User = "alice";
    info.Password = "s3cret";
    info.Anonymous = false;
    info.RunMode = dm::kScheduled;
    info.TimeToRun = 1700000000;
    info.RetryCount = 5;
    // ApplySnapshot also saves the task: the record is read below without a call to Save().
    task->ApplySnapshot(info);

    CLibRegistry key;
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000007"));
    std::string stored;
    ASSERT_TRUE(key.ReadText("Password", stored));
    // The stored text must be marked as protected and must not contain the password in plain form.
    EXPECT_TRUE(CPasswordProtector::IsProtected(stored));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);

    bool ok = false;
    auto loaded = LoadRecord("00000007", &ok);
    ASSERT_TRUE(ok) << loaded->GetLastErrorText();
    DmTaskInfo back;
    loaded->TakeSnapshot(back);
    // The loading task started with id 0, so 7 can only come from the record.
    EXPECT_EQ(back.Id, 7);
    EXPECT_EQ(back.URL, info.URL);
    EXPECT_EQ(back.User, "alice");
    EXPECT_EQ(back.Password, "s3cret");
    EXPECT_FALSE(back.Anonymous);
    EXPECT_EQ(back.RunMode, dm::kScheduled);
    EXPECT_EQ(back.TimeToRun, 1700000000);
    EXPECT_EQ(back.RetryCount, 5);
}

TEST_F(DmTaskStore, TheBuiltInAnonymousAddressIsStoredAsItIsWithoutAKey) {
    // A key an earlier test of this process made is set aside, so that a new one would show.
    const std::string keyFile = platform::HomeDir() + "/key";
    const std::string keptKey = keyFile + ".kept";
    // rename() fails if there is no key file. Then hadKey is false and nothing is put back at the
    // end.
    const bool hadKey = std::rename(keyFile.c_str(), keptKey.c_str()) == 0;
    // Puts the key back in its destructor, so this happens even when an ASSERT leaves the test
    // early. It holds references, so both path strings must be declared before it.
    struct Restore {
        const std::string& from;
        const std::string& to;
        bool active;
        ~Restore() {
            if (active)
                std::rename(from.c_str(), to.c_str());
        }
    } restore{keptKey, keyFile, hadKey};
    auto task = std::make_shared<CDmTask>();
    task->Init(3, 0, kTasksKey);
    DmTaskInfo info = MakeNewTaskInfo();
    info.Password = COptions::kDefaultDmPassword;
    info.URL = "ftp://files.example.test/pub/y.tar";
    info.LocalDir = downloadDir;
    info.LocalFile = "y.tar";
    task->ApplySnapshot(info);

    CLibRegistry key;
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000003"));
    std::string stored;
    ASSERT_TRUE(key.ReadText("Password", stored));
    // The default password is stored as plain text, unlike one the user enters, and so saving it
    // must not create a key file.
    EXPECT_EQ(stored, COptions::kDefaultDmPassword);
    EXPECT_NE(::access(keyFile.c_str(), F_OK), 0) << "no key was needed";
    DmTaskInfo back;
    LoadRecord("00000003")->TakeSnapshot(back);
    EXPECT_EQ(back.Password, COptions::kDefaultDmPassword);
}

// Each case changes one value of a complete record, loads it and checks what the task made of it.
// Loading succeeds in every case: a strange value is replaced or mapped, not refused.
TEST_F(DmTaskStore, StoredValuesAreValidatedOnLoad) {
    struct Case {
        const char* name;
        std::function<void(CLibRegistry&)> edit;
        std::function<void(const DmTaskInfo&)> check;
    };
    // A local copy, which the lambda in the table can capture by value.
    const std::string downloads = downloadDir;
    const Case cases[] = {
        {"status 9 is an error", [](CLibRegistry& k) { k.WriteNumber("Status", 9); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.Status, dm::kError); }},
        {"run mode 5 is scheduled", [](CLibRegistry& k) { k.WriteNumber("RunMode", 5); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.RunMode, dm::kScheduled); }},
        {"running loads as waiting", [](CLibRegistry& k) { k.WriteNumber("Status", 2); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.Status, dm::kWaiting); }},
        {"no LocalDir is the download directory",
         [](CLibRegistry& k) { k.DeleteValue("LocalDir"); },
         [downloads](const DmTaskInfo& i) { EXPECT_EQ(i.LocalDir, downloads); }},
        {"a path as LocalFile keeps its name",
         [](CLibRegistry& k) { k.WriteText("LocalFile", "C:\\dl\\a.zip"); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.LocalFile, "a.zip"); }},
        {"a Unix path as LocalFile keeps its name",
         [](CLibRegistry& k) { k.WriteText("LocalFile", "../../etc/passwd"); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.LocalFile, "passwd"); }},
        {"an empty TimeToRun is now", [](CLibRegistry& k) { k.WriteText("TimeToRun", ""); },
         [](const DmTaskInfo& i) { EXPECT_EQ(i.TimeToRun, platform::Now()); }},
        {"sizes past 4 GB keep their high half",
         [](CLibRegistry& k) {
             // The two halves join to 0x1 * 2^32 + 0x40000000 = 0x140000000, which is 5 GB.
             // LocalSize has no high half here and reads as plain 7.
             k.WriteNumber("RemoteSize", 0x40000000u);
             k.WriteNumber("RemoteSizeHigh", 1u);
             k.WriteNumber("LocalSize", 7u);
         },
         [](const DmTaskInfo& i) {
             EXPECT_EQ(i.RemoteSize, 0x140000000LL);
             EXPECT_EQ(i.LocalSize, 7);
         }},
        {"a URL and a folder longer than 260 characters read back whole",
         [](CLibRegistry& k) {
             k.WriteText("URL", "http://example.test/a.zip?" + std::string(400, 'q'));
             k.WriteText("LocalDir", "/d/" + std::string(330, 'f'));
         },
         [](const DmTaskInfo& i) {
             // The address up to and including "?" has 26 characters; "/d/" adds 3 to the 330 of
             // the folder below.
             EXPECT_EQ(i.URL.size(), 26u + 400u);
             EXPECT_EQ(i.LocalDir.size(), 333u);
         }},
    };
    // The clock stands still, so the case with an empty TimeToRun can compare with Now() exactly.
    platform::ScopedManualClock clock(1000, 1700000000);
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        // The key name has the form the tasks use, for example "00000001", and matches the Id
        // value in the record.
        std::snprintf(name, sizeof name, "%08d", n);
        // Every case gets a record of its own, so a change made by one case cannot reach the next.
        WriteRecord(name, n, c.edit);
        bool ok = false;
        auto task = LoadRecord(name, &ok);
        ASSERT_TRUE(ok) << task->GetLastErrorText();
        DmTaskInfo info;
        task->TakeSnapshot(info);
        c.check(info);
        ++n;
    }
}

TEST_F(DmTaskStore, DamagedRecordsAreReportedAndSkippedOthersLoad) {
    WriteRecord("00000001", 1);
    // Records 2, 3 and 4 each break in another way: a missing value, text where a number belongs,
    // and raw bytes where text belongs.
    WriteRecord("00000002", 2, [](CLibRegistry& k) { k.DeleteValue("Goal"); });
    WriteRecord("00000003", 3, [](CLibRegistry& k) { k.WriteText("Status", "garbage"); });
    WriteRecord("00000004", 4, [](CLibRegistry& k) {
        k.WriteRaw("URL", std::vector<uint8_t>{1, 2});
    });
    WriteRecord("00000005", 5);
    WriteRecord("00000006", 5); // a copy of task 5's record under another key

    // Read at once, then on a worker thread while a task is added here.
    for (bool background : {false, true}) {
        // A new manager for each round, so both rounds read the same stored records from the
        // start.
        CDownloadMgr manager;
        int32_t added = 0;
        if (background) {
            ASSERT_TRUE(manager.InitInBackground(0, kManagerKey));
            DmTaskInfo info = MakeNewTaskInfo();
            info.URL = "http://127.0.0.1:9/added-while-loading";
            // The list may still be loading here, so the new id must not clash with a stored one.
            // It has to be above 6, although the record under key 00000006 is refused.
            added = manager.AddTask(info);
            ASSERT_GT(added, 6);
            // Completes the background read, so that the counts below do not depend on the
            // worker's speed.
            manager.FinishLoading();
            EXPECT_FALSE(manager.IsLoading());
            EXPECT_NE(manager.FindTask(added), nullptr);
        } else {
            ASSERT_TRUE(manager.Init(0, kManagerKey));
        }
        // Only tasks 1 and 5 load; the background round has the added task as a third.
        EXPECT_EQ(manager.Count(), background ? 3 : 2);
        EXPECT_NE(manager.FindTask(1), nullptr);
        EXPECT_NE(manager.FindTask(5), nullptr);
        const std::vector<std::string> problems = manager.GetLoadProblems();
        ASSERT_EQ(problems.size(), 4u);
        // Problems come in the order of the keys: 2, 3, 4 and then 6, whose id 5 was already taken
        // by the record read before it.
        EXPECT_NE(problems[0].find("00000002"), std::string::npos);
        EXPECT_NE(problems[3].find("taken by another task"), std::string::npos);
        std::string error;
        std::vector<std::string> reported;
        // The report can be taken once. It returns true with the list of problems, while the error
        // text for the list as a whole stays empty.
        ASSERT_TRUE(manager.TakeLoadReport(error, reported));
        EXPECT_EQ(error, "");
        EXPECT_EQ(reported, problems);
        EXPECT_FALSE(manager.TakeLoadReport(error, reported)); // shown once
        manager.Shutdown();
    }
    // The damaged keys stay for the user to look at.
    CLibRegistry key;
    EXPECT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000002"));
}

TEST_F(DmTaskStore, ListReadBesideTheWindowComesInWithTheNextRound) {
    WriteRecord("00000001", 1);
    WriteRecord("00000002", 2);
    CDownloadMgr manager;
    // Must come before the rounds, or Schedule() could start the loaded tasks.
    manager.Disable(); // the rounds below only take the list in
    ASSERT_TRUE(manager.InitInBackground(0, kManagerKey));
    // Until the list is in, the manager answers yes, since it cannot tell yet whether a task is
    // waiting.
    EXPECT_TRUE(manager.HasPendingWork()); // not known while the list is read
    // Each round either finds the read still going (and starts nothing) or takes it in.
    while (manager.IsLoading())
        manager.Schedule();
    EXPECT_EQ(manager.Count(), 2);
    manager.Shutdown();
}

TEST_F(DmTaskStore, ListsAreWrittenWithCountAndEntries) {
    auto task = std::make_shared<CDmTask>();
    task->Init(3, 0, kTasksKey);
    task->SetUrl("http://example.test/a");
    // The task has neither alternative URLs nor chosen zip members, yet both lists must be
    // written, so that reading them succeeds.
    ASSERT_TRUE(task->Save());
    CLibRegistry key;
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000003"));
    // Starts with an entry to show that ReadList replaces the content instead of adding to it.
    std::vector<std::string> list{"x"};
    EXPECT_TRUE(key.ReadList("Alternative URLs", list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(key.ReadList("Zip Selected", list));
}

TEST_F(DmTaskStore, DeleteRemovesRecordAndFiles) {
    auto task = std::make_shared<CDmTask>();
    task->Init(9, 0, kTasksKey);
    ASSERT_TRUE(task->Save());
    // Creates the data file by hand, and LogNote below creates the log, so that Delete() has both
    // files to remove besides the record.
    WriteFile(task->GetDataPath("dat"), "partial");
    task->LogNote("entry");
    ASSERT_TRUE(task->Delete());
    CLibRegistry key;
    EXPECT_FALSE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000009"));
    // The task object still knows its paths after Delete(), so they can be used to see that the
    // files are gone.
    EXPECT_FALSE(std::ifstream(task->GetDataPath("dat")).good());
    EXPECT_FALSE(std::ifstream(task->GetDataPath("log")).good());
}

TEST_F(DmTaskStore, APasswordTheKeyNoLongerOpensIsKeptAsStoredUntilANewOneIsGiven) {
    auto task = std::make_shared<CDmTask>();
    task->Init(8, 0, kTasksKey);
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = "ftp://files.example.test/pub/y.tar";
    info.LocalDir = downloadDir;
    info.User = "bob";
    info.Password = "hunter2";
    info.Anonymous = false;
    task->ApplySnapshot(info);
    // Opens the record anew on each call, so it returns what is stored at that moment.
    auto stored = [] {
        CLibRegistry key;
        std::string text;
        EXPECT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER, kTasksKey + "00000008"));
        EXPECT_TRUE(key.ReadText("Password", text));
        return text;
    };
    // The protected text made with the first key, kept for comparison with the later saves.
    const std::string sealed = stored();
    const std::string keyFile = platform::HomeDir() + "/key";
    // From here on the password cannot be opened, as its key is not in place.
    ASSERT_EQ(std::rename(keyFile.c_str(), (keyFile + ".away").c_str()), 0);

    bool ok = false;
    auto loaded = LoadRecord("00000008", &ok);
    // A password that cannot be opened does not make the record damaged: the task loads and shows
    // an empty password.
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded->GetPassword(), "");
    DmTaskInfo shown;
    loaded->TakeSnapshot(shown);
    // The snapshot carries the empty password back into the task. This must not count as a new
    // password, or the save would overwrite the sealed text.
    loaded->ApplySnapshot(shown); // the task dialog's OK without a new password
    ASSERT_TRUE(loaded->Save()) << loaded->GetLastErrorText();
    EXPECT_EQ(stored(), sealed);

    // The key back, the password opens again.
    ASSERT_EQ(std::rename((keyFile + ".away").c_str(), keyFile.c_str()), 0);
    // Proves that the sealed text came through the save unharmed.
    EXPECT_EQ(LoadRecord("00000008")->GetPassword(), "hunter2");

    // Without the key, a new password replaces the sealed one.
    ASSERT_EQ(std::rename(keyFile.c_str(), (keyFile + ".away").c_str()), 0);
    auto again = LoadRecord("00000008");
    // A password set explicitly ends the keeping of the old text, so this save must write a new
    // one that can be opened again.
    again->SetPassword("new-one");
    ASSERT_TRUE(again->Save()) << again->GetLastErrorText();
    EXPECT_NE(stored(), sealed);
    EXPECT_EQ(LoadRecord("00000008")->GetPassword(), "new-one");
}
