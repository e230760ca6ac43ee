/*
 * Checks how the download manager picks, starts, retries and stops tasks, and how it numbers,
 * names and stores them. The fixture serves a slow and a small body from a local HTTP server;
 * tests add tasks, call Schedule by hand as one pass of the scheduler, and read the statuses that
 * result. Runs happen on worker threads, so a test that needs an outcome waits with WaitForRun
 * first, while one that needs a busy task uses the slow body.
 */
#include "dm_test_support.h"

#include "download/dm_result_copy.h"
#include "platform/base/clock.h"
#include "tests/fixtures/fixture_server.h"

#include <unistd.h>

using namespace dm_test;
using tw::test::FixtureServer;

namespace {

// The server is declared before the manager, so the manager is destroyed first, after TearDown has
// shut it down. DmTest sets the retry count and the recovery time to 0; a test that needs retries
// sets its own.
class DmScheduler : public DmTest {
  protected:
    void SetUp() override {
        DmTest::SetUp();
        scripts = tw::test::MakeTempDir("scripts");
        files = tw::test::MakeTempDir("files");
        // A body that takes long to come keeps its task running.
        FixtureServer::WriteScript(scripts, "slow",
                                   "DELAY_BODY 60000\nREPLY\nHTTP/1.1 200 OK\n"
                                   "Content-Length: 10\n\n0123456789");
        WriteFile(files + "/small.bin", Pattern(5000));
        ASSERT_TRUE(server.StartHttp(scripts, files));
        ASSERT_TRUE(manager.Init(0, kManagerKey));
    }
    void TearDown() override { manager.Shutdown(); }

    // An `at` of 0 leaves the start time as MakeNewTaskInfo set it. The task is only added here;
    // it runs once Schedule or RunTask is called.
    int32_t Add(const std::string& url, int32_t runMode = dm::kImmediate, std::time_t at = 0) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = url;
        info.RunMode = runMode;
        if (at != 0)
            info.TimeToRun = at;
        return manager.AddTask(info);
    }
    std::string Url(const std::string& host, const std::string& path) {
        return "http://" + host + ":" + std::to_string(server.Port()) + path;
    }
    int32_t Status(int32_t id) { return manager.FindTask(id)->GetStatus(); }

    std::string scripts, files;
    FixtureServer server;
    CDownloadMgr manager;
};

} // namespace

TEST_F(DmScheduler, PerServerLimitSkipsToATaskOnAnotherServer) {
    TheOptions().dmMaxTasksPerServer = 1;
    const int32_t a = Add(Url("127.0.0.1", "/slow"));
    const int32_t b = Add(Url("127.0.0.1", "/slow?b"));
    const int32_t c = Add(Url("127.0.0.1", "/slow?c"));
    const int32_t d = Add(Url("localhost", "/slow"));
    manager.Schedule();
    EXPECT_EQ(Status(a), dm::kRunning);
    EXPECT_EQ(Status(d), dm::kRunning); // in the same pass
    // Another pass must not let b or c through while a still holds the place; the slow body keeps
    // a running.
    manager.Schedule();
    EXPECT_EQ(Status(b), dm::kWaiting);
    EXPECT_EQ(Status(c), dm::kWaiting);
}

TEST_F(DmScheduler, GlobalLimitStartsAsManyAsAllowedInOnePass) {
    // Three tasks compete for two places, and one pass has to fill both rather than start one task
    // per call.
    TheOptions().dmMaxTasks = 2;
    const int32_t a = Add(Url("127.0.0.1", "/slow"));
    const int32_t b = Add(Url("127.0.0.1", "/slow?b"));
    const int32_t c = Add(Url("127.0.0.1", "/slow?c"));
    manager.Schedule();
    EXPECT_EQ(Status(a), dm::kRunning);
    EXPECT_EQ(Status(b), dm::kRunning);
    EXPECT_EQ(Status(c), dm::kWaiting);
    manager.Schedule();
    EXPECT_EQ(Status(c), dm::kWaiting);
    // The user's Run starts it anyway.
    manager.RunTask(c, true);
    EXPECT_EQ(Status(c), dm::kRunning);
}

TEST_F(DmScheduler, ScheduledTaskStartsWhenTheManualClockReachesItsTime) {
    platform::ScopedManualClock clock(1000, 1700000000);
    const int32_t id = Add(Url("127.0.0.1", "/small.bin"), dm::kScheduled, 1700000000 + 3600);
    manager.Schedule();
    EXPECT_EQ(Status(id), dm::kWaiting);
    // The task is due 3600 seconds after the clock's start. After 3599 seconds it is one second
    // early and must wait; the further 1000 ms bring the clock exactly to the due time, which
    // already counts as reached.
    clock->Advance(3599 * 1000);
    manager.Schedule();
    EXPECT_EQ(Status(id), dm::kWaiting);
    clock->Advance(1000);
    manager.Schedule();
    auto task = manager.FindTask(id);
    // The manual clock does not hold this wait up, because WaitForRun sleeps in real time.
    ASSERT_TRUE(WaitForRun(*task));
    EXPECT_EQ(task->GetStatus(), dm::kCompleted);
    EXPECT_EQ(ReadFile(task->GetResultPath()), Pattern(5000));
}

// The data file is kept beside the delivered result: Copy File puts back a result the user
// removed or changed.
TEST_F(DmScheduler, CopyFileRestoresTheResultOfACompletedTask) {
    const int32_t id = Add(Url("127.0.0.1", "/small.bin"));
    manager.Schedule();
    auto task = manager.FindTask(id);
    ASSERT_TRUE(WaitForRun(*task));
    ASSERT_EQ(task->GetStatus(), dm::kCompleted);
    const std::string result = task->GetResultPath();
    std::string error;
    ASSERT_EQ(::unlink(result.c_str()), 0);
    ASSERT_TRUE(CopyTaskResult(*task, error)) << error;
    EXPECT_EQ(ReadFile(result), Pattern(5000));
    // Here the result exists with other content, so the copy has to overwrite it in place instead
    // of choosing a free name.
    WriteFile(result, "changed by the user");
    ASSERT_TRUE(CopyTaskResult(*task, error)) << error;
    EXPECT_EQ(ReadFile(result), Pattern(5000));
}

TEST_F(DmScheduler, FailedRunsAreRetriedAndCountedUntilTheTaskGivesUp) {
    // Two retries after the first run make three attempts, so the attempt counter and the number
    // of failures in the log must both reach 3.
    TheOptions().dmRetryCount = 2;
    // A server error may pass; a missing file (404) would end the task at once.
    const int32_t id = Add(Url("127.0.0.1", "/status/503"));
    auto task = manager.FindTask(id);
    // With a recovery time of 0 the next pass may start the next attempt at once. The bound of 50
    // passes ends the loop should the task never reach kError.
    for (int pass = 0; pass < 50 && task->GetStatus() != dm::kError; ++pass) {
        manager.Schedule();
        WaitForRun(*task);
    }
    EXPECT_EQ(task->GetStatus(), dm::kError);
    EXPECT_EQ(task->GetAttempt(), 3);
    const std::string log = ReadFile(task->GetDataPath("log"));
    size_t failures = 0;
    // The text must match the log's spelling exactly. Searching on from at + 1 keeps a match from
    // being counted twice.
    for (size_t at = log.find("Error occured"); at != std::string::npos;
         at = log.find("Error occured", at + 1))
        ++failures;
    EXPECT_EQ(failures, 3u);
    EXPECT_NE(log.find("The service is temporarily overloaded."), std::string::npos) << log;
}

TEST_F(DmScheduler, RecoveryPauseOnTheClockDelaysTheRetry) {
    platform::ScopedManualClock clock(1000, 1700000000);
    TheOptions().dmRetryCount = 5;
    TheOptions().dmRecoveryTime = 60;
    const int32_t id = Add(Url("127.0.0.1", "/status/500"));
    auto task = manager.FindTask(id);
    manager.Schedule();
    ASSERT_TRUE(WaitForRun(*task));
    EXPECT_EQ(task->GetAttempt(), 1);
    // No time has passed on the manual clock, so this pass must leave the task waiting. Once the
    // 60 seconds are over, the next pass starts attempt 2.
    manager.Schedule();
    EXPECT_EQ(task->GetStatus(), dm::kWaiting);
    clock->Advance(60 * 1000);
    manager.Schedule();
    ASSERT_TRUE(WaitForRun(*task));
    EXPECT_EQ(task->GetAttempt(), 2);
}

TEST_F(DmScheduler, StopOfAWaitingTaskEndsItsNextRunAsStopped) {
    const int32_t id = Add(Url("127.0.0.1", "/small.bin"));
    // Stopping a task that is not running leaves its status at kWaiting; the request takes effect
    // in the next run, which ends as kStopped and says so in the log.
    manager.StopTask(id);
    EXPECT_EQ(Status(id), dm::kWaiting);
    manager.Schedule();
    auto task = manager.FindTask(id);
    ASSERT_TRUE(WaitForRun(*task));
    EXPECT_EQ(task->GetStatus(), dm::kStopped);
    EXPECT_NE(ReadFile(task->GetDataPath("log")).find("Task has been stopped by user"),
              std::string::npos);
}

TEST_F(DmScheduler, StopDuringATransferAndShutdownEndWorkersAtOnce) {
    const int32_t a = Add(Url("127.0.0.1", "/slow"));
    const int32_t b = Add(Url("localhost", "/slow"));
    manager.Schedule();
    manager.Schedule();
    ASSERT_EQ(Status(a), dm::kRunning);
    ASSERT_EQ(Status(b), dm::kRunning);
    manager.StopTask(a);
    auto taskA = manager.FindTask(a);
    // The server holds the body back for 60 seconds, so an end within 5 shows that the stop
    // interrupts a worker waiting for data.
    ASSERT_TRUE(WaitForRun(*taskA, 5));
    EXPECT_EQ(taskA->GetStatus(), dm::kStopped);
    // TearDown calls Shutdown once more after this one, so a repeated call has to be tolerated.
    manager.Shutdown();
    auto taskB = manager.FindTask(b);
    EXPECT_FALSE(taskB->IsWorkerRunning());
    // A run ended by the shutdown waits for the next start.
    EXPECT_EQ(taskB->GetStatus(), dm::kWaiting);
}

TEST_F(DmScheduler, DisabledManagerStartsNothing) {
    const int32_t id = Add(Url("127.0.0.1", "/slow"));
    manager.Disable();
    manager.Schedule();
    EXPECT_EQ(Status(id), dm::kWaiting);
    manager.Enable();
    manager.Schedule();
    EXPECT_EQ(Status(id), dm::kRunning);
}

TEST_F(DmScheduler, NewTasksStoppedWhenTheOptionSaysSo) {
    // The option has to be set before Add, since it concerns tasks as they are created; the pass
    // that follows must then leave the task alone.
    TheOptions().dmMarkNewTaskStopped = 1;
    const int32_t id = Add(Url("127.0.0.1", "/small.bin"));
    manager.Schedule();
    EXPECT_EQ(Status(id), dm::kStopped);
}

TEST_F(DmScheduler, NumbersUniqueNamesAndQueuedUrls) {
    const int32_t first = Add(Url("127.0.0.1", "/a"));
    const int32_t second = Add(Url("127.0.0.1", "/b"));
    // Task numbers are not consecutive: two tasks added one after the other get 1 and 3.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
    // The given task is left out of the search and letter case is ignored: "/A" matches the first
    // task's "/a" when the second asks, but nothing when the first one asks.
    EXPECT_TRUE(manager.IsUrlQueued(second, Url("127.0.0.1", "/A")));
    EXPECT_FALSE(manager.IsUrlQueued(first, Url("127.0.0.1", "/A")));

    WriteFile(downloadDir + "/report.pdf", "x");
    WriteFile(downloadDir + "/report_7.pdf", "x");
    WriteFile(downloadDir + "/readme", "x");
    struct Case {
        const char* name;
        const char* expected;
    };
    // A number already at the end of the name is counted up, so report_7.pdf becomes report_8.pdf
    // and not report_7_1.pdf. The suffix goes before the extension, and a name that is free stays
    // as it is.
    for (const Case& c : {Case{"report.pdf", "report_1.pdf"}, Case{"report_7.pdf", "report_8.pdf"},
                          Case{"readme", "readme_1"}, Case{"fresh.txt", "fresh.txt"}}) {
        std::string name = c.name;
        EXPECT_TRUE(manager.MakeUniqueLocalFile(0, downloadDir, name, true));
        EXPECT_EQ(name, c.expected);
    }
    std::string name = "report.pdf";
    // With false as the last argument, a name that is taken makes the call fail.
    EXPECT_FALSE(manager.MakeUniqueLocalFile(0, downloadDir, name, false));
}

TEST_F(DmScheduler, TaskListSurvivesAReload) {
    const int32_t id = Add(Url("127.0.0.1", "/small.bin"));
    ASSERT_TRUE(manager.SaveLastId());
    // The second manager reads the same registry key while the first still exists, so whatever it
    // finds must already have been stored by Add and SaveLastId.
    CDownloadMgr second;
    ASSERT_TRUE(second.Init(0, kManagerKey));
    ASSERT_EQ(second.Count(), 1);
    EXPECT_EQ(second.FindTask(id)->GetUrl(), Url("127.0.0.1", "/small.bin"));
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = Url("127.0.0.1", "/other");
    // A number given out again would make two tasks share stored data, so the new one must lie
    // above the loaded one. One loaded task plus one new task less the deleted one leaves a count
    // of 1.
    EXPECT_GT(second.AddTask(info), id);
    EXPECT_TRUE(second.DeleteTask(id));
    EXPECT_EQ(second.Count(), 1);
}
