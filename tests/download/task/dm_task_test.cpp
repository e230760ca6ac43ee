/*
 * Checks the rules of a single task without any network: how often it retries, when it may run,
 * what Resume() changes, and how it derives server keys, display texts, log lines and its result
 * path. The status and timing tests set the state directly and then ask the task. Time comes from
 * a manual clock, so pauses of a minute pass at once and the limits can be checked to the second.
 */
#include "tests/download/dm_test_support.h"

#include "platform/base/clock.h"

using namespace dm_test;

namespace {

// The task is saved too, so it has a record in the store before the test changes it.
std::shared_ptr<CDmTask> NewTask(int32_t id, const std::string& url = "http://h.test/f") {
    auto task = std::make_shared<CDmTask>();
    task->Init(id, 0, kTasksKey);
    task->SetUrl(url);
    task->Save();
    return task;
}

} // namespace

using DmTask = DmTest;

TEST_F(DmTask, RetriesAfterEachFailureUpToTheCountThenGivesUp) {
    auto task = NewTask(1);
    // A count of 3 allows three retries: the first three failures return true, the fourth returns
    // false. The refused failure is counted as well, which gives attempt 4.
    task->SetRetryCount(3);
    EXPECT_TRUE(task->RegisterFailure());
    EXPECT_TRUE(task->RegisterFailure());
    EXPECT_TRUE(task->RegisterFailure());
    EXPECT_FALSE(task->RegisterFailure());
    EXPECT_EQ(task->GetAttempt(), 4);
    task->ResetAttempts();
    EXPECT_EQ(task->GetAttempt(), 0);
}

TEST_F(DmTask, ReadinessFollowsScheduleAndRecoveryOnTheClock) {
    platform::ScopedManualClock clock(1000, 1700000000);
    auto task = NewTask(1);
    task->SetStatus(dm::kWaiting);
    task->SetRunMode(dm::kScheduled);
    // One second ahead, so the task becomes ready exactly when the clock has advanced 1000 ms.
    task->SetTimeToRun(platform::Now() + 1);
    EXPECT_FALSE(task->IsReadyToRun());
    clock->Advance(1000);
    EXPECT_TRUE(task->IsReadyToRun());

    task->SetRunMode(dm::kImmediate);
    task->SetRecoverySeconds(60);
    task->SetRetryCount(5);
    // Registering the failure starts the pause of 60 seconds. After 59 the task still waits, at 60
    // it is ready.
    task->RegisterFailure();
    clock->Advance(59000);
    EXPECT_FALSE(task->IsReadyToRun());
    clock->Advance(1000);
    EXPECT_TRUE(task->IsReadyToRun());
    // The failure time is cleared once the pause is over.
    clock->SetNow(platform::Now() - 30);
    EXPECT_TRUE(task->IsReadyToRun());
}

TEST_F(DmTask, ResumeLeavesCompletedAndRestartsStoppedOnes) {
    auto task = NewTask(1);
    task->SetStatus(dm::kCompleted);
    task->Resume();
    EXPECT_EQ(task->GetStatus(), dm::kCompleted);
    // Unlike a completed task, a stopped one goes back to waiting, and its failed attempts are
    // forgotten so that it has all its retries again.
    task->SetStatus(dm::kStopped);
    task->SetRetryCount(9);
    task->RegisterFailure();
    task->Resume();
    EXPECT_EQ(task->GetStatus(), dm::kWaiting);
    EXPECT_EQ(task->GetAttempt(), 0);
}

TEST_F(DmTask, ServerKeysAndUrlParsing) {
    struct Case {
        const char* url;
        const char* key;
    };
    // The key is the host, with the port added unless it is 80; https therefore gets ":443". FTP
    // tasks have an empty key.
    const Case cases[] = {
        {"http://h.test/x", "h.test"},      {"http://h.test:8080/x", "h.test:8080"},
        {"https://h.test/x", "h.test:443"}, {"ftp://one.test/x", ""},
        {"ftp://two.test/y", ""},
    };
    for (const Case& c : cases) {
        auto task = NewTask(1, c.url);
        EXPECT_EQ(task->GetServerKey(), c.key) << c.url;
    }
    auto task = NewTask(2);
    EXPECT_TRUE(task->ParseUrl("ftp://h.test/pub/a.zip"));
    // A well-formed URL with an unsupported scheme and text that is no URL give different error
    // texts.
    EXPECT_FALSE(task->ParseUrl("gopher://h.test/x"));
    EXPECT_EQ(task->GetLastErrorText(), "Service specified in URL not currently supported");
    EXPECT_FALSE(task->ParseUrl("not a url"));
    EXPECT_EQ(task->GetLastErrorText(), "Invalid URL");
}

TEST_F(DmTask, SnapshotsArePostedToTheWindowAndLogEntriesAnnounced) {
    auto task = std::make_shared<CDmTask>();
    task->Init(4, 0, kTasksKey);
    // The task has only been initialised, yet its snapshot already has the texts to display.
    DmTaskInfo info;
    task->TakeSnapshot(info);
    EXPECT_EQ(info.StatusText, "Created");
    EXPECT_EQ(info.GoalText, "Load file");
    EXPECT_EQ(info.RunModeText, "Immediate");
    // The second argument follows the text directly. LogError puts " - " between the text and the
    // error, and adds its third argument unchanged.
    task->LogInfo("Local file exists. Start from:", "1000");
    task->LogError("Writing local file", "No space left on device", " /x/y.dat");
    const std::string log = ReadFile(task->GetDataPath("log"));
    EXPECT_NE(log.find("\tLocal file exists. Start from:1000\n"), std::string::npos);
    EXPECT_NE(log.find("\tWriting local file - No space left on device /x/y.dat\n"),
              std::string::npos);
    // Searches back from the entry's text to the line break before it; the character after that
    // break is the type letter of its line.
    const size_t errorLine = log.rfind('\n', log.find("\tWriting")) + 1;
    EXPECT_EQ(log[errorLine], 'E');
    EXPECT_EQ(log[0], 'I');
}

TEST_F(DmTask, ResultPathIsInTheDownloadDirectoryUnlessTheTaskNamesAFolder) {
    struct Case {
        std::string dir, file, expected;
    };
    const std::string own = tw::test::MakeTempDir("own");
    // The task's folder counts only together with a file name. With a folder alone, the name "f"
    // from the URL is used in the download directory, as if neither were set.
    const Case cases[] = {
        {"", "", downloadDir + "/f"},
        {"", "part.zip", downloadDir + "/part.zip"}, // never the working directory
        {own, "part.zip", own + "/part.zip"},
        {own, "", downloadDir + "/f"},
    };
    for (const Case& c : cases) {
        auto task = NewTask(5);
        task->SetLocalDir(c.dir);
        task->SetLocalFile(c.file);
        EXPECT_EQ(task->GetResultPath(), c.expected) << "[" << c.dir << "] [" << c.file << "]";
    }
}
