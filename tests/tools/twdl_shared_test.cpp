// twdl and the program's manager on one home: numbers, names, claims and requests
// between processes.
#include "app/lib_registry.h"
#include "app/options.h"
#include "download/task/dm_claim.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "platform/kernel/file.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn takes the environment as an argument. Passing this process's own gives twdl the same
// TARNWICK_HOME, and with it the same store.
extern char** environ;

namespace {

// The managers made inside this process open the store under this key, where they must meet the
// records that the twdl children write.
const std::string kManagerKey = std::string(kSettingsRoot) + "Download Manager";

// A file that cannot be opened reads as an empty string, so a missing download shows up as a wrong
// body in the comparisons.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A twdl started in this test's home; its output goes to files read back at the end.
class Child {
  public:
    explicit Child(std::vector<std::string> args) {
        // Counts the children of this process, so that two running at once write to different
        // files: the first gets twdl-shared-0.out and .err, the next twdl-shared-1.
        static int runs = 0;
        base = tw::test::Home() + "/twdl-shared-" + std::to_string(runs++);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (base + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (base + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program name must go in before the pointers are taken, because inserting can move
        // the strings. The pointers stay valid during the spawn since args lives until the
        // constructor ends.
        args.insert(args.begin(), TWDL_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // With pid at -1 the other methods do nothing harmful: Ended is true at once, Wait gives
        // -1 and Signal sends nothing, so a failed start shows as a wrong exit code and not as a
        // hang.
        if (posix_spawn(&pid, TWDL_PATH, &files, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    /// Whether it has ended (without waiting).
    bool Ended() {
        int status = 0;
        if (pid <= 0 || exit != -1)
            return true;
        // WNOHANG makes waitpid return 0 while the child still runs, so callers can keep serving a
        // manager between two looks.
        if (waitpid(pid, &status, WNOHANG) != pid)
            return false;
        // This call has reaped the child, so the result is kept for a later Wait, which could not
        // collect it a second time. An end by signal is stored as 255, since -1 stands for a
        // result not collected yet.
        exit = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
        return true;
    }
    int Wait() {
        int status = 0;
        // Blocks until the child ends, unless Ended has collected it before; then the stored code
        // is returned.
        if (pid > 0 && exit == -1 && waitpid(pid, &status, 0) == pid)
            exit = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
        return exit;
    }
    void Signal(int number) {
        // Once the child is reaped its number may belong to another process, so no signal is sent
        // after that.
        if (pid > 0 && exit == -1)
            kill(pid, number);
    }
    std::string Out() const { return Slurp(base + ".out"); }
    std::string Err() const { return Slurp(base + ".err"); }

  private:
    std::string base;
    pid_t pid = -1;
    // Stays -1 until the child has been collected; Ended, Wait and Signal all test for it.
    int exit = -1;
};

// Runs twdl to its end. The text holds standard output first and the error output after it, so a
// test can look for a message without knowing which stream carried it.
int Twdl(std::vector<std::string> args, std::string* out = nullptr) {
    Child child(std::move(args));
    const int exit = child.Wait();
    if (out)
        *out = child.Out() + child.Err();
    return exit;
}

class TwdlShared : public testing::Test {
  protected:
    void SetUp() override {
        data = tw::test::MakeTempDir("shared-data");
        downloads = tw::test::MakeTempDir("shared-dl");
        // The settings are given twice: in the registry for the twdl processes, and in TheOptions
        // for managers inside this process. Both must name the same folders, or the two sides
        // would not work on the same files.
        CLibRegistry main;
        ASSERT_TRUE(main.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main",
                              true, false));
        main.WriteText("DM data directory", data);
        main.WriteText("DM download directory", downloads);
        // Without retries or recovery time a failing download ends at once, and the tests do not
        // wait for another try.
        main.WriteNumber("DM retry count", 0);
        main.WriteNumber("DM recovery time", 0);
        // Puts back the defaults first, so that options changed earlier in this process do not
        // carry over.
        TheOptions().AssignFrom(COptions());
        TheOptions().dmDataDirectory = data;
        TheOptions().dmDownloadDirectory = downloads;
        TheOptions().dmRetryCount = 0;
        TheOptions().dmRecoveryTime = 0;
    }

    /// The stored records: number -> local file name.
    std::map<int32_t, std::string> Records() {
        // A manager made just for this call reads the store afresh, so it sees what the children
        // have written. The map is ordered by number and would merge two records of the same
        // number, so its size also tells whether the numbers are distinct.
        CDownloadMgr manager;
        EXPECT_TRUE(manager.Init(0, kManagerKey));
        std::map<int32_t, std::string> records;
        for (int i = 0; i < manager.Count(); ++i)
            records[manager.GetTask(i)->GetId()] = manager.GetTask(i)->GetLocalFile();
        return records;
    }

    std::string data, downloads;
};

// Text and length both depend on i, so a body stored under the wrong name or cut short is noticed:
// Body(3) is "file number 3" and 103 x's, 116 characters.
std::string Body(int i) {
    return "file number " + std::to_string(i) + std::string(static_cast<size_t>(100 + i), 'x');
}

// The search goes on one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(TwdlShared, AddsAtTheSameTimeTakeDistinctNumbersAndNames) {
    // The user's own file of that name is never taken.
    std::ofstream(downloads + "/f.bin") << "mine";
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        // Both children are started before either is waited for, so they compete for the next
        // number and for a name. The URLs differ in folder and query but both end in f.bin, which
        // makes the names clash in every round.
        Child a({"add", "http://127.0.0.1:9/a/f.bin?" + std::to_string(i)});
        Child b({"add", "http://127.0.0.1:9/b/f.bin?" + std::to_string(i)});
        ASSERT_EQ(a.Wait(), 0) << a.Err();
        ASSERT_EQ(b.Wait(), 0) << b.Err();
    }
    const auto records = Records();
    // Twenty rounds of two adds must leave 40 records; two adds that took the same number would
    // leave fewer.
    ASSERT_EQ(records.size(), 2u * kRounds);
    std::set<std::string> names;
    for (const auto& [id, name] : records)
        names.insert(name);
    EXPECT_EQ(names.size(), 2u * kRounds);
    // The user's file was there first, so the downloads start at f_1.bin.
    EXPECT_EQ(names.count("f.bin"), 0u);
    EXPECT_EQ(names.count("f_1.bin"), 1u);
    EXPECT_EQ(Slurp(downloads + "/f.bin"), "mine");
}

TEST_F(TwdlShared, TwoRunsAtOnceFetchEveryFileOnce) {
    const std::string scripts = tw::test::MakeTempDir("shared-scripts");
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        const std::string body = Body(i);
        // A little wait before each body, so that both runs are busy at once.
        tw::test::FixtureServer::WriteScript(
            scripts, "f" + std::to_string(i),
            "DELAY_BODY 50\nREPLY\nHTTP/1.1 200 OK\nContent-Length: " +
                std::to_string(body.size()) + "\n\n" + body);
    }
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(Twdl({"add", server.BaseUrl() + "/f" + std::to_string(i)}), 0);
    // The tasks were all added before, so the two runs find the same list and have to divide it
    // between them.
    Child first({"run", "-j", "3"});
    Child second({"run", "-j", "3"});
    EXPECT_EQ(first.Wait(), 0) << first.Out() << first.Err();
    EXPECT_EQ(second.Wait(), 0) << second.Out() << second.Err();
    const std::string log = server.RequestLog();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        // The server's log is the proof that no file was fetched twice; equal files on disk would
        // not show it. The space after the name ends the path, so a longer name with the same
        // beginning would not be counted.
        EXPECT_EQ(Count(log, "GET /" + name + " "), 1) << name;
        EXPECT_EQ(Slurp(downloads + "/" + name), Body(i)) << name;
    }
}

TEST_F(TwdlShared, TheProgramAndTwdlRunShareTheWorkAndFetchEachFileOnce) {
    const std::string scripts = tw::test::MakeTempDir("shared-share");
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        const std::string body = Body(i);
        tw::test::FixtureServer::WriteScript(
            scripts, "g" + std::to_string(i),
            "DELAY_BODY 50\nREPLY\nHTTP/1.1 200 OK\nContent-Length: " +
                std::to_string(body.size()) + "\n\n" + body);
    }
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    // The manager is opened before any task exists, so it can learn of the ten tasks only from the
    // store while it runs.
    CDownloadMgr program;
    ASSERT_TRUE(program.Init(0, kManagerKey));
    // twdl adds while the program runs; the program takes the tasks in on its timer.
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(Twdl({"add", server.BaseUrl() + "/g" + std::to_string(i)}), 0);
    Child run({"run"});
    // This loop stands in for the program's timer. It polls with Ended because a blocking Wait
    // would stop the program's own downloads, and it goes on after twdl has ended until the
    // program's share is finished as well.
    while (!run.Ended() || program.HasPendingWork()) {
        program.Schedule();
        std::this_thread::yield();
    }
    EXPECT_EQ(run.Wait(), 0) << run.Out() << run.Err();
    program.Shutdown();
    // The program must know all ten tasks, including those that twdl fetched.
    ASSERT_EQ(program.Count(), kFiles);
    const std::string log = server.RequestLog();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "g" + std::to_string(i);
        EXPECT_EQ(Count(log, "GET /" + name + " "), 1) << name;
        EXPECT_EQ(Slurp(downloads + "/" + name), Body(i)) << name;
        // Holds for a file whichever side fetched it, so the program has also taken in the results
        // of twdl's share.
        EXPECT_EQ(program.GetTask(i)->GetStatus(), dm::kCompleted) << name;
    }
}

TEST_F(TwdlShared, TheProgramSeesAddsChangesAndRemovalsOfTwdl) {
    CDownloadMgr program;
    ASSERT_TRUE(program.Init(0, kManagerKey));
    ASSERT_EQ(Twdl({"add", "http://127.0.0.1:9/one.bin"}), 0);
    // The add happened in another process, so the manager's list is brought up to date before it
    // is looked at.
    program.SyncWithStore(true);
    ASSERT_EQ(program.Count(), 1);
    // The pointer is kept over the next sync. The status checked through it afterwards shows that
    // the sync changes the task already held, and does not only put a new one in the list.
    auto task = program.GetTask(0);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting);
    ASSERT_EQ(Twdl({"stop", std::to_string(task->GetId())}), 0);
    program.SyncWithStore(true);
    EXPECT_EQ(task->GetStatus(), dm::kStopped);
    // The program's next task takes the next number, not twdl's.
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = "http://127.0.0.1:9/two.bin";
    const int32_t mine = program.AddTask(info);
    EXPECT_GT(mine, task->GetId());
    std::string out;
    ASSERT_EQ(Twdl({"remove", std::to_string(task->GetId())}, &out), 0) << out;
    program.SyncWithStore(true);
    // One task was removed by twdl and one added here, so a count of 1 alone could mean either;
    // the number checked next tells which one stayed.
    EXPECT_EQ(program.Count(), 1);
    EXPECT_EQ(program.GetTask(0)->GetId(), mine);
    // Now the other direction: a new twdl process must see the task that the program added, and no
    // longer the one removed.
    ASSERT_EQ(Twdl({"list"}, &out), 0);
    EXPECT_NE(out.find("two.bin"), std::string::npos) << out;
    EXPECT_EQ(out.find("one.bin"), std::string::npos) << out;
}

TEST_F(TwdlShared, ATaskRunningElsewhereIsLeftToItsOwnerAndStoppedThroughIt) {
    const std::string scripts = tw::test::MakeTempDir("shared-slow");
    // The long delay before the body keeps the download unfinished, so the task is still running
    // when the stop arrives.
    tw::test::FixtureServer::WriteScript(scripts, "slow",
                                         "DELAY_BODY 60000\nREPLY\nHTTP/1.1 200 OK\n"
                                         "Content-Length: 10\n\n0123456789");
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    CDownloadMgr program;
    ASSERT_TRUE(program.Init(0, kManagerKey));
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = server.BaseUrl() + "/slow";
    const int32_t id = program.AddTask(info);
    program.Schedule();
    auto task = program.FindTask(id);
    // Both must hold before twdl is started, otherwise the stop would meet a waiting task and
    // could be done without the owner.
    ASSERT_EQ(task->GetStatus(), dm::kRunning);
    ASSERT_TRUE(CDmClaim::IsTaken(id));

    // twdl neither runs nor resumes it, and its stop reaches the program.
    Child stop({"stop", std::to_string(id)});
    // A plain Wait here could block for good, since the program could not answer while this thread
    // stands still.
    while (!stop.Ended()) {
        program.Schedule(); // the program serves the request as it would on its timer
        std::this_thread::yield();
    }
    EXPECT_EQ(stop.Wait(), 0) << stop.Out() << stop.Err();
    program.Shutdown();
    EXPECT_EQ(task->GetStatus(), dm::kStopped);
    // A second request would mean that somebody started the task again.
    EXPECT_EQ(Count(server.RequestLog(), "GET /slow"), 1);
    // The claim must be gone along with the run, or the task would look taken to other processes.
    EXPECT_FALSE(CDmClaim::IsTaken(id));
}

TEST_F(TwdlShared, ListShowsTheBytesOfARunInAnotherProcess) {
    const std::string scripts = tw::test::MakeTempDir("shared-trickle");
    // The body comes in small pieces, which leaves time to start another twdl while the download
    // is still under way.
    tw::test::FixtureServer::WriteScript(scripts, "trickle",
                                         "TRICKLE 1024 50\nBODY_SIZE 1000000\nREPLY\n"
                                         "HTTP/1.1 200 OK\n\n");
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    CDownloadMgr program;
    ASSERT_TRUE(program.Init(0, kManagerKey));
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = server.BaseUrl() + "/trickle";
    const int32_t id = program.AddTask(info);
    program.Schedule();
    auto task = program.FindTask(id);
    ASSERT_EQ(task->GetStatus(), dm::kRunning);
    uint64_t held = 0;
    // Waits until at least 4096 bytes are in the data file, so that the list has a size to show.
    // The status check ends the loop if the download stops early; the test then fails below and
    // does not hang.
    while (held < 4096 && task->GetStatus() == dm::kRunning) {
        // The data file may not exist yet; its size then counts as 0.
        if (!platform::GetFileSize(task->GetDataPath("dat"), held))
            held = 0;
        std::this_thread::yield();
    }
    std::string out;
    ASSERT_EQ(Twdl({"list"}, &out), 0) << out;
    program.Shutdown();
    // "    1  Running               4.0 KB ...": bytes, not the "-" of a size not known.
    const size_t line = out.find("Running");
    // Has to stop the test here, because substr throws when its start lies beyond the end of the
    // text.
    ASSERT_NE(line, std::string::npos) << out;
    // The size column begins 22 characters after the R of "Running"; in the sample line above that
    // is the 4 of "4.0 KB".
    EXPECT_NE(out.substr(line + 22, 1), "-") << out;
}

TEST_F(TwdlShared, AnInterruptedRunEndsWith130AndItsTaskWaitsWithoutAReason) {
    const std::string scripts = tw::test::MakeTempDir("shared-interrupt");
    tw::test::FixtureServer::WriteScript(scripts, "slow",
                                         "DELAY_BODY 60000\nREPLY\nHTTP/1.1 200 OK\n"
                                         "Content-Length: 10\n\n0123456789");
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts));
    ASSERT_EQ(Twdl({"add", server.BaseUrl() + "/slow"}), 0);
    Child run({"run"});
    // The signal must arrive while twdl is working on the task, and the claim on number 1, the
    // first number given out, shows that it has begun. If the run ends too early the loop ends
    // too, and the exit code tells.
    while (!CDmClaim::IsTaken(1) && !run.Ended())
        std::this_thread::yield();
    run.Signal(SIGINT);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it. twdl has to exit with it by
    // itself: a process killed by the signal would give 255 here.
    EXPECT_EQ(run.Wait(), 130) << run.Out() << run.Err();
    // The newline right after the status shows that no reason follows it; the next check rules out
    // empty brackets.
    EXPECT_NE(run.Out().find("Task 1: Waiting\n"), std::string::npos) << run.Out();
    EXPECT_EQ(run.Out().find("()"), std::string::npos) << run.Out();
}

TEST_F(TwdlShared, ATaskOfAProcessThatDiedWaitsAgain) {
    CDownloadMgr program;
    ASSERT_TRUE(program.Init(0, kManagerKey));
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = "http://127.0.0.1:9/x.bin";
    const int32_t id = program.AddTask(info);
    // Another process (a manager of its own) takes the task and stores it as running...
    CDownloadMgr other;
    ASSERT_TRUE(other.Init(0, kManagerKey));
    auto copy = other.FindTask(id);
    // The claim comes before the running status is stored. A record that says running without a
    // claim behind it would look like one left by a dead process.
    ASSERT_TRUE(copy->Claim());
    copy->SetStatus(dm::kRunning);
    ASSERT_TRUE(copy->Save());
    program.SyncWithStore(true);
    auto task = program.FindTask(id);
    EXPECT_EQ(task->GetStatus(), dm::kRunning);
    // The claim belongs to the other manager, so this call must not start a worker here, as the
    // next check shows.
    program.RunTask(id, true);
    EXPECT_FALSE(task->IsWorkerRunning());
    // A copy older than the claim cannot overwrite the record either.
    EXPECT_FALSE(task->Save());
    // ...and dies: its claim goes with it.
    copy->ReleaseClaim();
    // The test stores no new status after the release. The missing claim alone must make the sync
    // turn the running task back into a waiting one.
    program.SyncWithStore(true);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting);
}

TEST_F(TwdlShared, LongValuesReadBackAndAResultThatCannotBePutInPlaceFails) {
    tw::test::FixtureServer server;
    const std::string files = tw::test::MakeTempDir("shared-files");
    std::ofstream(files + "/a.bin") << "payload";
    // The folder of scripts is empty, so a.bin is served from the second folder.
    ASSERT_TRUE(server.StartHttp(tw::test::MakeTempDir("shared-none"), files));
    // A URL of 300 characters (a long query) into a folder of more than 330.
    const std::string url = server.BaseUrl() + "/a.bin?" + std::string(300, 'q');
    std::string deep = tw::test::MakeTempDir("shared-deep");
    // Each round adds 41 characters and the loop stops at 340 or more, so the path ends up between
    // 340 and 380 long. Only the first part exists as a folder; the rest has to be created for the
    // download.
    while (deep.size() < 340)
        deep += "/" + std::string(40, 'd');
    std::string out;
    ASSERT_EQ(Twdl({"add", url, deep}, &out), 0) << out;
    ASSERT_EQ(Twdl({"add", "-o", "blocked.bin", server.BaseUrl() + "/a.bin"}, &out), 0) << out;
    // Something the download cannot replace stands where the second result goes.
    ASSERT_EQ(mkdir((downloads + "/blocked.bin").c_str(), 0700), 0);
    // The file inside keeps the directory from being empty, so it can neither be removed by a
    // plain rmdir nor replaced by a rename.
    std::ofstream(downloads + "/blocked.bin/inside") << "x";
    // One failed task is enough for exit code 1, although the other download succeeds, as the next
    // line checks.
    EXPECT_EQ(Twdl({"run"}, &out), 1) << out;
    EXPECT_EQ(Slurp(deep + "/a.bin"), "payload");
    EXPECT_NE(out.find("Task 3: Error"), std::string::npos) << out;
    ASSERT_EQ(Twdl({"list"}, &out), 0);
    EXPECT_NE(out.find(url), std::string::npos) << out;
    EXPECT_NE(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("Is a directory"), std::string::npos) << out;
    // The log reads as text: the time first, the failure marked, no type letter in front.
    ASSERT_EQ(Twdl({"log", "3"}, &out), 0) << out;
    EXPECT_NE(out.find("  error: "), std::string::npos) << out;
    // This finds the letter at the start of a later line; the first line has no newline before it
    // and is checked by its own first character.
    EXPECT_EQ(out.find("\nI"), std::string::npos) << out;
    EXPECT_NE(out[0], 'I') << out;
}

TEST_F(TwdlShared, BadInputAndHelpHaveTheirExitCodes) {
    // Exit code 0 is for the help, 2 for input that twdl refuses. Some inputs are well formed but
    // impossible: port 99999 is above 65535, and February has no 31st. The text may come from
    // either output stream, since Twdl joins them.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, "zip-get N MEMBER"},
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"add"}, 2, "usage: twdl add"},
        {{"add", "http://127.0.0.1:99999/"}, 2, "bad host or port"},
        {{"add", "gopher://x/y"}, 2, "not an HTTP, HTTPS or FTP URL"},
        {{"add", "--retries", "many", "http://h/x"}, 2, "not a retry count"},
        {{"add", "--at", "2030-02-31 10:00", "http://h/x"}, 2, "not a local time"},
        {{"add", "-o", "../x", "http://h/x"}, 2, "without a directory"},
        {{"stop", "77"}, 2, "no task 77"},
        {{"log", "x"}, 2, "not a task number"},
        {{"run", "-j", "0"}, 2, "not a number of tasks"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Twdl(c.args, &out), c.exit) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    std::string out;
    ASSERT_EQ(Twdl({"add", "--at", "2030-01-02 03:04", "http://127.0.0.1:9/later.bin"}, &out), 0);
    // The start time must come back just as it was given, so it is read and shown in the same
    // local time.
    ASSERT_EQ(Twdl({"list"}, &out), 0);
    EXPECT_NE(out.find("starts 2030-01-02 03:04"), std::string::npos) << out;
    // The task has never run, yet asking for its log is no error.
    ASSERT_EQ(Twdl({"log", "1"}, &out), 0);
}

TEST_F(TwdlShared, AListOfUrlsIsAddedInOneRun) {
    const std::string list = tw::test::Home() + "/urls.txt";
    // The comment line and the blank line must be skipped, and the spaces around the second URL
    // must not become part of it.
    std::ofstream(list) << "# mirrors of the night\nhttp://127.0.0.1:9/a.bin\n\n"
                           "  http://127.0.0.1:9/b.bin  \nhttp://127.0.0.1:9/a.bin\n";
    std::string out;
    // The repeated URL is refused (exit 1); the others are added.
    EXPECT_EQ(Twdl({"add", "-i", list}, &out), 1) << out;
    EXPECT_NE(out.find("already queued: http://127.0.0.1:9/a.bin"), std::string::npos) << out;
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The lowest number comes first in the map, so these two lines also check that the tasks are
    // numbered in the order of the list.
    EXPECT_EQ(records.begin()->second, "a.bin");
    EXPECT_EQ(records.rbegin()->second, "b.bin");
    // A single output name cannot serve a whole list, so the two options together are refused as
    // wrong usage, with 2 and not 1.
    EXPECT_EQ(Twdl({"add", "-i", list, "-o", "x"}, &out), 2) << out;
}

TEST_F(TwdlShared, MoreThanAHundredUrlsOfOneNameEachGetANameOfTheirOwn) {
    constexpr int kUrls = 150;
    const std::string list = tw::test::Home() + "/same-name.txt";
    {
        // The block closes the file, so that all lines are on disk before twdl reads them.
        std::ofstream file(list);
        for (int i = 0; i < kUrls; ++i)
            file << "http://127.0.0.1:9/get.php?id=" << i << "\n";
    }
    std::string out;
    // The differing queries make these 150 different URLs, so none is refused as already queued,
    // though all lead to the name get.php.
    ASSERT_EQ(Twdl({"add", "-i", list}, &out), 0) << out;
    std::set<std::string> names;
    for (const auto& [id, name] : Records())
        names.insert(name);
    EXPECT_EQ(names.size(), static_cast<size_t>(kUrls));
    EXPECT_EQ(names.count("get.php"), 1u);
    // The first URL keeps the plain name and the other 149 get the suffixes 1 to 149, so no suffix
    // was left out.
    EXPECT_EQ(names.count("get_149.php"), 1u);
}

TEST_F(TwdlShared, ZipMembersAreListedAndFetchedAlone) {
    const std::string files = tw::test::MakeTempDir("shared-zip");
    const std::string members = tw::test::MakeTempDir("shared-members");
    // The wanted member lies between two large ones, so neither the start nor the end of the
    // archive is the right part to fetch.
    std::ofstream(members + "/a.txt") << std::string(30000, 'a');
    std::ofstream(members + "/b.txt") << "just the second member";
    std::ofstream(members + "/c.txt") << std::string(30000, 'c');
    // With -0 the members are stored without compression, so the large ones keep their 30000 bytes
    // in the archive.
    const std::string zip = "cd '" + members + "' && zip -q -0 '" + files + "/arc.zip' a.txt b.txt c.txt";
    if (std::system(zip.c_str()) != 0)
        GTEST_SKIP() << "zip is not installed";
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(tw::test::MakeTempDir("shared-zip-scripts"), files));
    std::string out;
    ASSERT_EQ(Twdl({"add", "--zip", server.BaseUrl() + "/arc.zip"}, &out), 0) << out;
    // The add only queues the task; the archive's directory is not there until a run has loaded
    // it, so listing is refused before that.
    EXPECT_EQ(Twdl({"zip-list", "1"}, &out), 2) << "no directory yet: " << out;
    ASSERT_EQ(Twdl({"run"}, &out), 0) << out;
    EXPECT_NE(out.find("Task 1: ZIP header loaded"), std::string::npos) << out;
    ASSERT_EQ(Twdl({"zip-list", "1"}, &out), 0) << out;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_NE(out.find(name), std::string::npos) << out;
    // Must be refused as an unknown member and leave the task usable, since the next command
    // chooses a member of it.
    EXPECT_EQ(Twdl({"zip-get", "1", "nope.txt"}, &out), 2) << out;
    // The archive holds b.txt, so names are matched without regard to case.
    ASSERT_EQ(Twdl({"zip-get", "1", "B.TXT"}, &out), 0) << out;
    // The first run loaded only the directory; this second one fetches the chosen member and
    // completes the task.
    ASSERT_EQ(Twdl({"run"}, &out), 0) << out;
    EXPECT_NE(out.find("Task 1: Completed"), std::string::npos) << out;
    // Lets the unzip program read the result, which shows that the file written is an archive
    // other programs can open and not just the bare member. The -p option sends the member to
    // standard output.
    const std::string unzip = "unzip -p '" + downloads + "/arc.zip' b.txt > '" + members + "/out'";
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    EXPECT_EQ(Slurp(members + "/out"), "just the second member");
    ASSERT_EQ(Twdl({"zip-list", "1"}, &out), 0);
    EXPECT_NE(out.find("* "), std::string::npos) << "the chosen member is marked: " << out;
}
