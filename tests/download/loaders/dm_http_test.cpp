/*
 * Checks the HTTP side of the download manager: fresh and resumed transfers, changed remote files,
 * broken replies, full disks, text conversion and TLS. A fixture server plays scripted replies or
 * serves files, and nginx stands in where real behaviour, such as file times, matters. Tests run a
 * task to its end, often with a data file prepared in advance, then compare the result with the
 * expected bytes and use the log or the server's request log to prove which way the result came
 * about.
 */
#include "tests/download/dm_test_support.h"

#include "download/task/dm_local_file.h"

#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utime.h>

using namespace dm_test;
using tw::test::FixtureServer;
using tw::test::RealServer;

namespace {

class DmHttp : public DmRunTest {
  protected:
    void SetUp() override {
        DmRunTest::SetUp();
        files = tw::test::MakeTempDir("files");
        scripts = tw::test::MakeTempDir("scripts");
    }

    /// Starts a task and waits until its data file holds `bytes` (or the run ends).
    std::shared_ptr<CDmTask> StartUntil(const std::string& url, int64_t bytes) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = url;
        const int32_t id = manager.AddTask(info);
        auto task = manager.FindTask(id);
        manager.RunTask(id, true);
        while (task->GetLocalSize() < bytes && task->GetStatus() == dm::kRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return task;
    }

    std::string files, scripts;
};

} // namespace

TEST_F(DmHttp, DownloadsFromNginxWithTimeAndEveryStepLogged) {
    // A file created with the usual 0666 under this mask gets 0666 & ~027 = 0640, the mode checked
    // below.
    umask(027);
    const std::string body = Pattern(300000);
    WriteFile(files + "/big.bin", body);
    struct utimbuf stamp {
        1600000000, 1600000000
    };
    // The time is set after the file is written, since writing would replace it with the current
    // time. The server then reports it and the result has to carry it.
    utime((files + "/big.bin").c_str(), &stamp);
    RealServer nginx;
    ASSERT_TRUE(nginx.StartNginx(files)) << nginx.ErrorLog();
    auto task = RunOnce(manager, nginx.BaseUrl() + "/big.bin");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(ReadFile(downloadDir + "/big.bin"), body);
    struct stat info {};
    ASSERT_EQ(stat((downloadDir + "/big.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1600000000);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the user's umask, not the data file's 0600";
    for (const char* step :
         {"Opening session", "Session has been opened ok", "Opening connection",
          "Connection has been opened ok", "Opening local file", "Reading remote file",
          "Received: HTTP/1.1 200 OK", "Task complete", "Copying downloaded file"})
        EXPECT_TRUE(LogHas(*task, step)) << step;
}

TEST_F(DmHttp, ResumesWithARangeFromWhereTheDataFileEnds) {
    const std::string body = Pattern(200000, 2);
    WriteFile(files + "/f.bin", body);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    // With 120000 of 200000 bytes in place, the next byte needed has offset 120000, which is the
    // start of the range that has to be sent.
    auto task = AddWithPartial(server.BaseUrl() + "/f.bin", body.substr(0, 120000));
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(ReadFile(task->GetResultPath()), body);
    const std::string sent = server.RequestLog();
    EXPECT_NE(sent.find("GET /f.bin HTTP/1.1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Range: bytes=120000-"), std::string::npos) << sent;
    EXPECT_TRUE(LogHas(*task, "Local file exists. Start from:120000"));
}

TEST_F(DmHttp, FreshDownloadAsksWithoutRange) {
    WriteFile(files + "/f.bin", Pattern(1000));
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = RunOnce(manager, server.BaseUrl() + "/f.bin");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted);
    const std::string sent = server.RequestLog();
    // A download from the start is requested with HTTP/1.0, while one with a range uses HTTP/1.1,
    // as the resume test expects.
    EXPECT_NE(sent.find("GET /f.bin HTTP/1.0"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Range:"), std::string::npos);
    EXPECT_NE(sent.find("Tarnwick/3.0"), std::string::npos);
}

// The server sends the whole file whatever the range: the data here is kept as far as it
// agrees with what comes, and cut where it differs or where the file ends.
TEST_F(DmHttp, ServerIgnoringTheRangeKeepsWhatAgreesAndRewritesTheRest) {
    FixtureServer::WriteScript(scripts, "whole", "REPLY\nHTTP/1.1 200 OK\n\nthe whole file");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    // The remote text has 14 bytes. "stale!" differs at the first byte, so nothing of it stays;
    // "the whole" agrees for all 9 and is continued; "the whole fi!" agrees for 12 and is cut
    // there; the last one agrees for all 14 and loses its tail.
    for (const char* partial : {"stale!", "the whole", "the whole fi!", "the whole file and more"}) {
        SCOPED_TRACE(partial);
        auto task = AddWithPartial(server.BaseUrl() + "/whole", partial);
        RunAgain(manager, *task);
        ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
        EXPECT_EQ(ReadFile(task->GetResultPath()), "the whole file");
        EXPECT_TRUE(LogHas(*task, "Seek is not supported by remote server"));
    }
}

TEST_F(DmHttp, RangeNotSatisfiableMeansCompleteOrChanged) {
    const std::string body = Pattern(5000, 3);
    WriteFile(files + "/f.bin", body);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    // The data file is the whole file already (a run killed before it ended).
    auto whole = AddWithPartial(server.BaseUrl() + "/f.bin", body);
    RunAgain(manager, *whole);
    ASSERT_EQ(whole->GetStatus(), dm::kCompleted) << Log(*whole);
    EXPECT_EQ(ReadFile(whole->GetResultPath()), body);
    // The data file is longer than the remote file: the remote file changed.
    auto longer = AddWithPartial(server.BaseUrl() + "/f.bin?2", body + "tail of an old file");
    RunAgain(manager, *longer);
    ASSERT_EQ(longer->GetStatus(), dm::kCompleted) << Log(*longer);
    EXPECT_EQ(ReadFile(longer->GetResultPath()), body);
}

TEST_F(DmHttp, ErrorsEndTheRunWithTheirTextAndKeepThePartialFile) {
    const std::string dropped(200, 'd');
    struct Case {
        const char* path;
        std::string script;
        std::string logged;
        std::string body; ///< what the server means to send; the data file keeps a prefix
        bool permanent = false; ///< no retry can help: the task fails for good at once
    };
    // "short" announces 100 bytes and sends 20, "dropped" breaks off after 100 of 200, and "range"
    // answers 416 although a new task has no data to continue from. Of these cases, just the 404
    // is final.
    const Case cases[] = {
        {"short", "REPLY\nHTTP/1.1 200 OK\nContent-Length: 100\n\ntwenty bytes of body",
         "Reading remote file - ", "twenty bytes of body"},
        {"dropped", "DROP_AFTER 100\nREPLY\nHTTP/1.1 200 OK\nContent-Length: 200\n\n" + dropped,
         "Reading remote file - ", dropped},
        {"garbage", "RAW\nREPLY\nthis is not HTTP at all\r\n\r\n", "Reading remote file - ", ""},
        {"missing", "REPLY\nHTTP/1.1 404 Not Found\n\n",
         "Reading remote file - The server has not found anything matching the requested URI.", "",
         true},
        {"range", "REPLY\nHTTP/1.1 416 Nope\n\n", "Reading remote file - Unknown error", ""},
    };
    for (const Case& c : cases)
        FixtureServer::WriteScript(scripts, c.path, c.script);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto task = RunOnce(manager, server.BaseUrl() + "/" + c.path);
        EXPECT_EQ(task->GetStatus(), c.permanent ? dm::kError : dm::kWaiting); // one retry left
        // A permanent failure goes straight to kError without being counted as an attempt.
        EXPECT_EQ(task->GetAttempt(), c.permanent ? 0 : 1);
        EXPECT_TRUE(LogHas(*task, c.logged)) << Log(*task);
        // The search is case-sensitive, so "Error occured" does not match inside "Critical error
        // occured", and the two kinds of failure stay apart.
        EXPECT_TRUE(LogHas(*task, c.permanent ? "Critical error occured" : "Error occured"));
        const std::string kept = ReadFile(task->GetDataPath("dat"));
        // An empty data file passes too, since it is a prefix of any body; what matters is that no
        // foreign bytes are in it.
        EXPECT_EQ(c.body.substr(0, kept.size()), kept);
        EXPECT_EQ(task->GetLocalSize(), static_cast<int64_t>(kept.size()));
    }
}

TEST_F(DmHttp, BytesBeyondTheAnnouncedLengthAreNotStored) {
    // The reply announces 10 bytes and sends more on the same connection. Storing what arrives
    // without regard to the length would add "EXTRA BYTES" to the file.
    FixtureServer::WriteScript(scripts, "more",
                               "RAW\nREPLY\nHTTP/1.1 200 OK\r\nContent-Length: 10\r\n"
                               "Connection: close\r\n\r\n0123456789EXTRA BYTES");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = RunOnce(manager, server.BaseUrl() + "/more");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(ReadFile(task->GetResultPath()), "0123456789");
}

TEST_F(DmHttp, ChangedRemoteFileIsFetchedAgainFromTheStart) {
    const std::string first = Pattern(400000, 4);
    WriteFile(files + "/v.bin", first);
    RealServer nginx;
    ASSERT_TRUE(nginx.StartNginx(files, 100000)) << nginx.ErrorLog();
    auto task = StartUntil(nginx.BaseUrl() + "/v.bin", 50000);
    manager.StopTask(task->GetId());
    ASSERT_TRUE(WaitForRun(*task));
    ASSERT_EQ(task->GetStatus(), dm::kStopped);
    // Both bounds are needed: with no data there would be nothing to compare, and with all 400000
    // bytes nothing left to resume.
    ASSERT_GT(task->GetLocalSize(), 0);
    ASSERT_LT(task->GetLocalSize(), 400000);

    // Same size, other content and time: only the time tells.
    const std::string second = Pattern(400000, 5);
    WriteFile(files + "/v.bin", second);
    // This time lies before that of the first version, so the check has to look for a different
    // time and not merely for a newer one.
    struct utimbuf stamp {
        1500000000, 1500000000
    };
    utime((files + "/v.bin").c_str(), &stamp);
    nginx.Stop();
    ASSERT_TRUE(nginx.StartNginx(files)) << nginx.ErrorLog();
    // The restarted server may listen on another port, so the task gets the new address while
    // keeping its data file.
    task->SetUrl(nginx.BaseUrl() + "/v.bin");
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Remote file has changed since the last run"));
    // The restart must come from the changed time, not from a server that ignores ranges.
    EXPECT_FALSE(LogHas(*task, "Seek is not supported")) << "the server can seek";
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == second);
}

TEST_F(DmHttp, ResumesAfterTheServerRestarts) {
    const std::string body = Pattern(600000, 6);
    WriteFile(files + "/r.bin", body);
    RealServer nginx;
    ASSERT_TRUE(nginx.StartNginx(files, 200000)) << nginx.ErrorLog();
    // The port is kept for the second start so that the task's stored URL stays valid.
    const int port = nginx.Port();
    auto task = StartUntil(nginx.BaseUrl() + "/r.bin", 100000);
    nginx.Stop();
    ASSERT_TRUE(WaitForRun(*task));
    EXPECT_EQ(task->GetStatus(), dm::kWaiting) << Log(*task);
    // The size is read after the run has ended, because it grows while a worker is writing. The
    // resumed run has to start at exactly this offset.
    const int64_t partial = task->GetLocalSize();
    ASSERT_GT(partial, 0);
    ASSERT_TRUE(nginx.StartNginx(files, 0, port)) << nginx.ErrorLog();
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Local file exists. Start from:" + std::to_string(partial)));
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == body);
}

// A small file system of the test's own, unmounted at the end; empty when none can be made.
struct SmallDisk {
    explicit SmallDisk(const std::string& size) : path(tw::test::MakeTempDir("small-disk")) {
        // Mounting needs rights that the test process may lack. An empty path marks the failure,
        // and it also keeps the destructor from unmounting anything.
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            path.clear();
    }
    ~SmallDisk() {
        // MNT_DETACH lets the unmount succeed even while a file on the disk is open; the fixture's
        // manager outlives a disk declared in a test.
        if (!path.empty())
            umount2(path.c_str(), MNT_DETACH);
    }
    uint64_t Free() const {
        struct statvfs disk {};
        statvfs(path.c_str(), &disk);
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast makes
        // the product 64 bits wide.
        return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    }
    // The reserve follows from the total size of the disk, not from its free part, so it stays the
    // same while the disk fills.
    uint64_t Reserve() const {
        struct statvfs disk {};
        statvfs(path.c_str(), &disk);
        return CDmLocalFile::FreeSpaceReserve(static_cast<uint64_t>(disk.f_blocks) *
                                              disk.f_frsize);
    }
    std::string path;
};

TEST_F(DmHttp, FullDiskStopsAtTheReserveAndResumesWhenThereIsRoom) {
    SmallDisk disk("512k");
    if (disk.path.empty())
        GTEST_SKIP() << "cannot mount a small file system here";
    // The disk has 524288 bytes and the filler takes 307200, which leaves at most 217088 for a
    // body of 400000. Once the filler is gone, the whole body fits beside the reserve.
    WriteFile(disk.path + "/filler", std::string(300 * 1024, 'f'));
    // The data directory has to be changed before the task is added, so that its data file lands
    // on the small disk. The finished result still goes to the normal download directory.
    TheOptions().dmDataDirectory = disk.path;
    const std::string body = Pattern(400000, 7);
    WriteFile(files + "/d.bin", body);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = RunOnce(manager, server.BaseUrl() + "/d.bin");
    // Not tried again by itself: the disk would be as full.
    ASSERT_EQ(task->GetStatus(), dm::kError) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Writing local file - The disk of '" + disk.path + "' has "))
        << Log(*task);
    EXPECT_TRUE(LogHas(*task, "start the task again")) << Log(*task);
    EXPECT_GE(disk.Free(), disk.Reserve());
    const std::string kept = ReadFile(task->GetDataPath("dat"));
    ASSERT_GT(kept.size(), 0u);
    EXPECT_TRUE(body.substr(0, kept.size()) == kept);

    std::remove((disk.path + "/filler").c_str());
    // A task at kError is passed over by automatic retries, but an explicit run starts it again
    // and continues from the kept bytes.
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Local file exists. Start from:" + std::to_string(kept.size())));
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == body);
}

// A server that sends without end and without a length: the run stops with the disk's
// reserve kept, and the next run asks for the rest with a range. This server sends from the
// start again whatever was asked; the bytes agree with those kept, so none is thrown away.
TEST_F(DmHttp, EndlessBodyStopsAtTheReserveAndTheNextRunKeepsWhatCame) {
    SmallDisk disk("50m");
    if (disk.path.empty())
        GTEST_SKIP() << "cannot mount a small file system here";
    TheOptions().dmDataDirectory = disk.path;
    FixtureServer::WriteScript(scripts, "endless", "ENDLESS 65536\nREPLY\nHTTP/1.1 200 OK\n\n");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = RunOnce(manager, server.BaseUrl() + "/endless");
    ASSERT_EQ(task->GetStatus(), dm::kError) << Log(*task);
    // For this disk of 50 MB the reserve is 2.5 MB, one twentieth of its size.
    EXPECT_TRUE(LogHas(*task, "downloads leave 2.5 MB of it free")) << Log(*task);
    EXPECT_GE(disk.Free(), disk.Reserve());
    const std::string kept = ReadFile(task->GetDataPath("dat"));
    // 40u << 20 is 40 MB, so most of the disk must have been used before the run stopped.
    ASSERT_GT(kept.size(), 40u << 20);
    EXPECT_EQ(task->GetLocalSize(), static_cast<int64_t>(kept.size()));

    RunAgain(manager, *task);
    EXPECT_EQ(task->GetStatus(), dm::kError) << Log(*task);
    EXPECT_NE(server.RequestLog().find("Range: bytes=" + std::to_string(kept.size()) + "-"),
              std::string::npos)
        << server.RequestLog();
    const std::string after = ReadFile(task->GetDataPath("dat"));
    // The disk is still full in the second run, so little or nothing can be added; the data must
    // not shrink, though, and its beginning must be unchanged.
    ASSERT_GE(after.size(), kept.size());
    EXPECT_TRUE(after.compare(0, kept.size(), kept) == 0) << "received bytes were thrown away";
    EXPECT_GE(disk.Free(), disk.Reserve());
}

TEST_F(DmHttp, Koi8TextIsStoredAsWindows1251) {
    FixtureServer::WriteScript(scripts, "koi",
                               "RAW\nREPLY\nHTTP/1.1 200 OK\r\nContent-Type: text/html; "
                               "charset=KOI8-R\r\nContent-Length: 3\r\n\r\n\xC1\xB3z");
    // The byte 0xC1 is the small Cyrillic a in KOI8-R and 0xE0 in Windows-1251, while z is ASCII
    // and the same in both. Each character takes one byte before and after, so the announced
    // length of 3 still fits the stored text.
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = RunOnce(manager, server.BaseUrl() + "/koi");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_EQ(ReadFile(task->GetResultPath()), "\xE0\xB3z");
}

TEST_F(DmHttp, HttpsOnAnyPortSpeaksTlsAndChecksTheCertificate) {
    const std::string dir = tw::test::MakeTempDir("tls");
    // The certificate is signed with its own key, so no authority on the machine vouches for it
    // and the check has to fail. -nodes leaves the key without a passphrase, so the server can
    // load it unattended.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 "
                                "-days 2 -keyout " +
                                dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate";
    FixtureServer server;
    ASSERT_TRUE(server.StartHttps(dir + "/cert.pem", dir + "/key.pem"));
    auto task = RunOnce(manager, server.BaseUrl() + "/page.html");
    // The same certificate comes with every attempt: no retry.
    EXPECT_EQ(task->GetStatus(), dm::kError);
    EXPECT_TRUE(LogHas(*task, "certificate")) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "task will not be retried")) << Log(*task);
}
