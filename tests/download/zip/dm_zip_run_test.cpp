#include "tests/download/zip/zip_test_support.h"

#include "download/zip/zip_file.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"
#include "tests/support/netns_lab.h"

#include <fstream>

using namespace dm_test;
using namespace zip_test;
using tw::test::FixtureServer;
using tw::test::RealServer;

namespace {

class DmZip : public DmRunTest {
  protected:
    void SetUp() override {
        DmRunTest::SetUp();
        files = tw::test::MakeTempDir("files");
        members = tw::test::MakeTempDir("members");
        scripts = tw::test::MakeTempDir("scripts");
        WriteMembers(members);
        std::string output;
        ASSERT_EQ(Shell(ArchiveCommand("zip", members, files + "/whole.zip"), &output), 0)
            << output;
    }

    /// A task with the "Load ZIP header" goal, run once.
    std::shared_ptr<CDmTask> LoadHeader(const std::string& url) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = url;
        info.Goal = dm::kLoadZipHeader;
        info.LocalFile = "part.zip";
        const int32_t id = manager.AddTask(info);
        auto task = manager.FindTask(id);
        manager.RunTask(id, true);
        WaitForRun(*task);
        return task;
    }

    void Choose(CDmTask& task, const std::vector<std::string>& names) {
        CZipFileInfoArray list;
        task.GetZipMembers(list);
        list.ChooseNames(names);
        task.SetZipMembers(list);
    }

    /// The result passes unzip -t and holds exactly `names`, each as the original file.
    void ExpectResult(CDmTask& task, const std::vector<std::string>& names) {
        const std::string result = task.GetResultPath();
        std::string output;
        ASSERT_EQ(Shell("unzip -t '" + result + "'", &output), 0) << output;
        ASSERT_EQ(Shell("unzip -Z1 '" + result + "'", &output), 0) << output;
        std::string listed;
        for (const std::string& name : names)
            listed += name + "\n";
        EXPECT_EQ(output, listed);
        for (const std::string& name : names)
            EXPECT_EQ(Shell("unzip -p '" + result + "' '" + name + "' | cmp - '" + members +
                            "/" + name + "'"),
                      0)
                << name;
    }

    std::string files, members, scripts;
};

} // namespace

TEST_F(DmZip, HeaderThenChosenMembersWithAGapOverHttp) {
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = LoadHeader(server.BaseUrl() + "/whole.zip");
    ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Reading ZIP header: 4096 bytes"));
    EXPECT_TRUE(LogHas(*task, "ZIP header has been loaded"));
    CZipFileInfoArray list;
    task->GetZipMembers(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.ChosenCount(), 0u);

    Choose(*task, {"a.txt", "c.bin"});
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    ExpectResult(*task, {"a.txt", "c.bin"});
    // Only the tail and the two members' ranges were asked for, each with its end.
    const std::string sent = server.RequestLog();
    EXPECT_EQ(sent.find("Range: bytes=0-\r"), std::string::npos) << sent;
    EXPECT_NE(sent.find("HEAD /whole.zip"), std::string::npos) << sent;
    CZipFile zip;
    ASSERT_EQ(zip.LoadFromFile(task->GetDataPath("zh")), CZipFile::kComplete);
    const CZipEntry& c = zip.Entry(2);
    EXPECT_NE(sent.find("Range: bytes=" + std::to_string(c.localOffset) + "-" +
                        std::to_string(c.localOffset + c.span - 1)),
              std::string::npos)
        << sent;
}

// The same against real servers: nginx for HTTP, pyftpdlib for FTP.
TEST_F(DmZip, RealServersServeHeaderAndMembers) {
    RealServer nginx;
    ASSERT_TRUE(nginx.StartNginx(files)) << nginx.ErrorLog();
    RealServer pyftpdlib;
    ASSERT_TRUE(pyftpdlib.StartPyftpdlib(files)) << pyftpdlib.ErrorLog();
    for (const std::string& base : {nginx.BaseUrl(), pyftpdlib.BaseUrl()}) {
        auto task = LoadHeader(base + "/whole.zip");
        ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << base << "\n" << Log(*task);
        Choose(*task, {"b.bin", "sub/d.txt"});
        for (int run = 0; run < 3 && task->GetStatus() != dm::kCompleted; ++run)
            RunAgain(manager, *task);
        ASSERT_EQ(task->GetStatus(), dm::kCompleted) << base << "\n" << Log(*task);
        ExpectResult(*task, {"b.bin", "sub/d.txt"});
        task->Delete();
        std::remove(task->GetResultPath().c_str());
    }
}

TEST_F(DmZip, ChosenMembersAreReloadedFromTheHeaderWithTheTask) {
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = LoadHeader(server.BaseUrl() + "/whole.zip");
    ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << Log(*task);
    Choose(*task, {"B.BIN"});
    ASSERT_TRUE(task->Save());
    CDmTask copy;
    copy.Init(0, 0, kTasksKey);
    char key[16];
    std::snprintf(key, sizeof key, "%08d", task->GetId());
    ASSERT_TRUE(copy.Load(key)) << copy.GetLastErrorText();
    CZipFileInfoArray list;
    copy.GetZipMembers(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.ChosenNames(), std::vector<std::string>{"b.bin"});
    // Data fetched for one choice is not taken for the start of another.
    WriteFile(task->GetDataPath("dat"), "members of the earlier choice");
    Choose(*task, {"b.bin"});
    EXPECT_EQ(ReadFile(task->GetDataPath("dat")).size(), 29u);
    Choose(*task, {"a.txt"});
    EXPECT_EQ(ReadFile(task->GetDataPath("dat")), "");
}

TEST_F(DmZip, FtpFetchesOneRangeARun) {
    FixtureServer server;
    ASSERT_TRUE(server.StartFtp(files));
    auto task = LoadHeader(server.BaseUrl() + "/whole.zip");
    ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << Log(*task);
    Choose(*task, {"a.txt", "c.bin", "sub/d.txt"});
    RunAgain(manager, *task);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Task will be continued"));
    RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    ExpectResult(*task, {"a.txt", "c.bin", "empty.txt", "sub/d.txt"});
    EXPECT_TRUE(LogHas(*task, "Automatically added files:1"));
}

namespace {

/// Bytes that crossed the loopback of the calling process's network namespace.
long long LoopbackBytes() {
    std::ifstream in("/proc/self/net/dev");
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("lo:");
        if (at != std::string::npos)
            return std::atoll(line.c_str() + at + 3);
    }
    return -1;
}

} // namespace

// FTP has no range end: whatever the window lets the server send past a member crosses the
// line for nothing. The test counts the bytes on a loopback of its own, with an Ethernet
// MTU, while one member of 100 000 bytes comes in; the rest of the archive is 32 MB.
TEST_F(DmZip, AnFtpMemberRangeCostsTheLineLittleMoreThanTheMember) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(netlab::Run({"ip", "link", "set", "lo", "mtu", "1500"}));
    const std::string dir = tw::test::MakeTempDir("ftp-range");
    WriteFile(dir + "/first.bin", Pattern(100000, 3));
    WriteFile(dir + "/rest.bin", std::string(32 << 20, '\0'));
    std::string output;
    ASSERT_EQ(Shell("cd '" + dir + "' && zip -q -0 big.zip first.bin rest.bin", &output), 0)
        << output;
    RealServer server;
    if (!server.StartVsftpd(dir))
        GTEST_SKIP() << "vsftpd does not run here: " << server.ErrorLog();
    for (const int passive : {1, 0}) {
        TheOptions().dmPassiveFtp = passive;
        auto task = LoadHeader(server.BaseUrl() + "/big.zip");
        ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << Log(*task);
        Choose(*task, {"first.bin"});
        const long long before = LoopbackBytes();
        RunAgain(manager, *task);
        const long long crossed = LoopbackBytes() - before;
        ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
        EXPECT_EQ(Shell("unzip -p '" + task->GetResultPath() + "' first.bin | cmp - '" + dir +
                        "/first.bin'"),
                  0);
        // The member, the commands and their replies, and at most the window's worth more.
        EXPECT_GT(crossed, 100000);
        EXPECT_LT(crossed, 100000 + 64 * 1024) << (passive ? "passive" : "active");
        task->Delete();
        std::remove(task->GetResultPath().c_str());
    }
}

TEST_F(DmZip, RangeCutShortIsResumedByTheNextRun) {
    // The first run's transfer breaks off; the next run goes on from the data file's end.
    FixtureServer::WriteScript(scripts, "whole.zip", "FILE\nDROP_AFTER 20000\nREPLY\n");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp(scripts, files));
    auto task = LoadHeader(server.BaseUrl() + "/whole.zip");
    ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded) << Log(*task);
    Choose(*task, {"b.bin", "c.bin"});
    RunAgain(manager, *task);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting) << Log(*task);
    EXPECT_GT(task->GetLocalSize(), 0);
    for (int run = 0; run < 6 && task->GetStatus() == dm::kWaiting; ++run)
        RunAgain(manager, *task);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    ExpectResult(*task, {"b.bin", "c.bin"});
}

// Archives and servers the goals cannot use: the log says why, and the run is not retried
// where a retry cannot help.
TEST_F(DmZip, HeaderFailuresAreExplained) {
    struct Case {
        const char* what;
        std::string archive;
        bool ranges;
        int32_t status;
        const char* logged;
    };
    std::string extra;
    Put16(extra, 1);
    Put16(extra, 8);
    Put32(extra, 0x40000000);
    Put32(extra, 1);
    std::string huge = MakeStored({{"huge.bin", std::string(5000, 'a'), extra}});
    Patch32(huge, huge.find("PK\x01\x02") + 24, 0xFFFFFFFF); // 5 GB unpacked
    const std::vector<Case> cases = {
        {"unsafe-name", MakeStored({{"../../etc/evil", std::string(5000, 'e')}}), true,
         dm::kWaiting, "File is not ZIP archive - The member name \"../../etc/evil\""},
        {"huge", huge, true, dm::kError, "is larger than 4 GB; load the whole file instead"},
        {"no-seek", ReadFile(files + "/whole.zip"), false, dm::kError,
         "remote server doesnt support \"seek\" operation"},
        {"not-an-archive", Pattern(9000), true, dm::kWaiting, "File is not ZIP archive"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("/") + c.what;
        if (c.ranges)
            WriteFile(files + name, c.archive);
        else
            // A server that ignores ranges, but answers HEAD as HTTP says: without a body
            // (one sent anyway would be read as the start of the next reply).
            FixtureServer::WriteScript(scripts, name.substr(1),
                                       "REPLY\nHTTP/1.1 200 OK\n\n" + c.archive);
        FixtureServer server;
        ASSERT_TRUE(server.StartHttp(scripts, files));
        auto task = LoadHeader(server.BaseUrl() + name);
        EXPECT_EQ(task->GetStatus(), c.status) << c.what << "\n" << Log(*task);
        EXPECT_TRUE(LogHas(*task, c.logged)) << c.what << "\n" << Log(*task);
        CZipFileInfoArray list;
        task->GetZipMembers(list);
        EXPECT_TRUE(list.empty()) << c.what;
        EXPECT_EQ(Shell("ls '" + downloadDir + "' | wc -l | grep -qx 0"), 0)
            << "nothing is written to the download directory";
    }
}
