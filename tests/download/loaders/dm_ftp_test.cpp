/*
 * Checks the FTP side of the download manager against two kinds of server. Real servers show that
 * whole and resumed transfers work in passive and active mode, while a scripted server gives
 * chosen replies, including refusals and broken ones. An FtpScript is written out as JSON, the
 * scripted server is started with it, a task is run to its end, and the test then compares the
 * task's status, its log, the result file and the commands the server received. DmRunTest allows
 * one retry, so a run that fails once leaves its task at kWaiting instead of kError.
 */
#include "tests/download/dm_test_support.h"

#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"

#include <map>

using namespace dm_test;
using tw::test::FixtureServer;
using tw::test::RealServer;

namespace {

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    // The loop variable must be unsigned: as a negative char, a high byte would count as a control
    // character and print with more than four hex digits.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7f) {
            // An escape takes six characters and the terminating zero, seven in all.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

/// A script for ftp_script_server.py: a well-behaved server unless a test changes it.
struct FtpScript {
    std::vector<std::string> greeting{"220 Scripted server ready.\r\n"};
    // The key is an FTP verb, or a verb with its argument to answer that one command differently.
    // The text in braces stands for port numbers that are not known when the script is written.
    // The STAT reply names 3000 bytes, the size of data below, so the two must be changed
    // together.
    std::map<std::string, std::string> replies{
        {"USER", "331 Password please.\r\n"},
        {"PASS", "230 Logged in.\r\n"},
        {"TYPE", "200 Binary.\r\n"},
        {"STAT", "213-Status:\r\n-rw-r--r-- 1 ftp ftp 3000 Mar 15 10:42 f.bin\r\n213 End.\r\n"},
        {"EPSV", "229 Entering Extended Passive Mode (|||{port}|)\r\n"},
        {"PASV", "227 Entering Passive Mode (127,0,0,1,{p1},{p2}).\r\n"},
        {"RETR", "150 Opening data connection.\r\n"},
    };
    std::string data = Pattern(3000, 9);
    std::string extra; ///< further JSON members, each followed by a comma

    // Writes the script as script.json in dir and returns its path. The extra members come first,
    // directly after the opening brace, which is why each of them has to bring its own comma. They
    // are copied as they are, without passing through JsonText.
    std::string Write(const std::string& dir) const {
        std::string json = "{" + extra + "\"greeting\": [";
        for (size_t i = 0; i < greeting.size(); ++i)
            json += (i ? ", " : "") + JsonText(greeting[i]);
        json += "], \"replies\": {";
        bool first = true;
        for (const auto& [verb, reply] : replies) {
            json += (first ? "" : ", ") + JsonText(verb) + ": " + JsonText(reply);
            first = false;
        }
        json += "}, \"data\": " + JsonText(data) + "}";
        const std::string path = dir + "/script.json";
        WriteFile(path, json);
        return path;
    }
};

class DmFtp : public DmRunTest {
  protected:
    void SetUp() override {
        DmRunTest::SetUp();
        files = tw::test::MakeTempDir("ftp-files");
    }

    // Starts the scripted server and runs a new task to its end, with `partial` already in its
    // data file. The start is checked with EXPECT_TRUE because the ASSERT macros need a function
    // that returns void. A test that calls this repeatedly stops the server between the calls.
    std::shared_ptr<CDmTask> RunScript(const FtpScript& script, const std::string& partial = {}) {
        EXPECT_TRUE(scripted.StartFtpScript(script.Write(tw::test::MakeTempDir("ftp-script"))));
        auto task = AddWithPartial(scripted.BaseUrl() + "/f.bin", partial);
        RunAgain(manager, *task);
        return task;
    }
    /// Downloads a file from a real server whole, then again from a partial data file.
    void CheckRealServer(const std::string& baseUrl) {
        const std::string body = Pattern(700000, 11);
        WriteFile(files + "/real.bin", body);
        auto task = RunOnce(manager, baseUrl + "/real.bin");
        // A failed assertion leaves just this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
        EXPECT_TRUE(ReadFile(task->GetResultPath()) == body);
        EXPECT_EQ(task->GetRemoteSize(), 700000);
        // The task is added under a URL of its own and gets the real one afterwards, and its own
        // file name keeps it off the first result. With 250000 bytes already there, REST 250000 in
        // the log proves that the transfer continued from that point.
        auto resumed = AddWithPartial(baseUrl + "/real.bin?again", body.substr(0, 250000));
        resumed->SetUrl(baseUrl + "/real.bin");
        resumed->SetLocalFile("again.bin");
        RunAgain(manager, *resumed);
        ASSERT_EQ(resumed->GetStatus(), dm::kCompleted) << Log(*resumed);
        // A correct result alone would not show a resume, because a download from the start gives
        // the same bytes.
        EXPECT_TRUE(LogHas(*resumed, "REST 250000"));
        EXPECT_TRUE(ReadFile(resumed->GetResultPath()) == body);
    }

    std::string files;
    FixtureServer scripted;
};

} // namespace

TEST_F(DmFtp, PyftpdlibPassive) {
    RealServer server;
    ASSERT_TRUE(server.StartPyftpdlib(files));
    CheckRealServer(server.BaseUrl());
}

TEST_F(DmFtp, PyftpdlibActive) {
    TheOptions().dmPassiveFtp = 0;
    RealServer server;
    ASSERT_TRUE(server.StartPyftpdlib(files));
    CheckRealServer(server.BaseUrl());
}

TEST_F(DmFtp, VsftpdBothModes) {
    RealServer server;
    if (!server.StartVsftpd(files))
        GTEST_SKIP() << "vsftpd does not run here: " << server.ErrorLog();
    CheckRealServer(server.BaseUrl());
    TheOptions().dmPassiveFtp = 0;
    // This fetches the real.bin that CheckRealServer left in the served directory, under another
    // local name.
    auto task = RunOnce(manager, server.BaseUrl() + "/real.bin", "active.bin");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    // The PORT command lists the four address bytes and then the port in two numbers, which vary
    // from run to run, so the text ends at the comma.
    EXPECT_TRUE(LogHas(*task, "PORT 127,0,0,1,"));
}

TEST_F(DmFtp, GreetingInTwoStepsAndHiddenPassword) {
    FtpScript script;
    // A 120 reply is preliminary, so the client has to wait for another one. In the 220 reply, a
    // hyphen after the code means that more lines follow, and the line with a space after the code
    // ends it.
    script.greeting = {"120 Wait a moment.\r\n", "220-Welcome\r\n220-to the\r\n220 server.\r\n"};
    auto task = RunScript(script);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == script.data);
    const std::string sent = scripted.RequestLog();
    EXPECT_NE(sent.find("USER anonymous\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("PASS "), std::string::npos);
    // The command has to reach the server but leave no trace in the task's log.
    EXPECT_FALSE(LogHas(*task, "PASS"));
    EXPECT_TRUE(LogHas(*task, "Remote file size = 3000 bytes"));
}

// The task's own login goes to the server only when the task is set to use it.
TEST_F(DmFtp, AnAnonymousTaskNeverSendsTheLoginItStillHolds) {
    FtpScript script;
    ASSERT_TRUE(scripted.StartFtpScript(script.Write(tw::test::MakeTempDir("ftp-login"))));
    // Both runs use one server, so its log holds them in order: the anonymous login first, then
    // bob's.
    for (const bool anonymous : {true, false}) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = scripted.BaseUrl() + "/f.bin";
        info.LocalFile = anonymous ? "anon.bin" : "bob.bin";
        info.User = "bob";
        info.Password = "s3cret";
        info.Anonymous = anonymous;
        auto task = manager.FindTask(manager.AddTask(info));
        RunAgain(manager, *task);
        ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    }
    const std::string sent = scripted.RequestLog();
    const size_t second = sent.find("USER bob\r\n");
    ASSERT_NE(second, std::string::npos) << sent;
    // Searching backwards from bob's login finds the anonymous one only if it was sent earlier.
    EXPECT_NE(sent.rfind("USER anonymous\r\n", second), std::string::npos) << sent;
    // Equal first and last positions mean that the password does not occur a second time.
    EXPECT_EQ(sent.find("s3cret"), sent.rfind("s3cret")) << "the password went out once";
    EXPECT_GT(sent.find("s3cret"), second);
}

TEST_F(DmFtp, RefusedLoginIsAccessDenied) {
    FtpScript script;
    script.replies["PASS"] = "530 Login incorrect.\r\n";
    auto task = RunScript(script);
    EXPECT_EQ(task->GetStatus(), dm::kWaiting);
    EXPECT_TRUE(LogHas(*task, "Opening connection - Access is denied")) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "530 Login incorrect."));
}

TEST_F(DmFtp, PassiveReplyNamingAnotherHostConnectsToTheServer) {
    FtpScript script;
    // Refusing EPSV makes the client fall back to PASV, whose reply, unlike that of EPSV, names an
    // address. The transfer completes only if that address is set aside and just the port is used.
    script.replies["EPSV"] = "500 EPSV not understood.\r\n";
    script.replies["PASV"] = "227 Entering Passive Mode (10,9,8,7,{p1},{p2}).\r\n";
    auto task = RunScript(script);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Passive address 10.9.8.7 ignored; connecting to 127.0.0.1"));
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == script.data);
}

TEST_F(DmFtp, ActiveDataConnectionOnlyFromTheServer) {
    TheOptions().dmPassiveFtp = 0;
    FtpScript script;
    // The data port first gets a connection from 127.0.0.2. It has to be turned away without
    // ending the wait, as the real connection follows it.
    script.extra = "\"stray_first\": true, ";
    auto task = RunScript(script);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Data connection from 127.0.0.2 refused"));
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == script.data);
}

TEST_F(DmFtp, ServerWithoutRestartStartsOverAndRetrReplyGivesTheSize) {
    FtpScript script;
    // With REST refused, the partial data cannot be continued and must not remain in the result.
    // With STAT refused as well, the size in the RETR reply is the one source for the 3000 checked
    // below.
    script.replies["REST"] = "502 REST not implemented.\r\n";
    script.replies["STAT"] = "500 STAT not understood.\r\n";
    script.replies["RETR"] = "150 Opening BINARY mode data connection (3000 bytes).\r\n";
    auto task = RunScript(script, "partial data of another run");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    EXPECT_TRUE(LogHas(*task, "Seek is not supported by remote server"));
    EXPECT_EQ(task->GetRemoteSize(), 3000);
    EXPECT_TRUE(ReadFile(task->GetResultPath()) == script.data);
}

TEST_F(DmFtp, UpperCasePathIsTriedWhenTheFileIsNotFound) {
    FtpScript script;
    // This reply applies to the lower-case name alone; STAT F.BIN still gets the default one and
    // finds the file.
    script.replies["STAT f.bin"] =
        "213-Status:\r\nstat: f.bin: No such file or directory\r\n213 End.\r\n";
    auto task = RunScript(script);
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    const std::string sent = scripted.RequestLog();
    EXPECT_NE(sent.find("STAT F.BIN"), std::string::npos) << sent;
    EXPECT_NE(sent.find("RETR F.BIN"), std::string::npos) << sent;
}

TEST_F(DmFtp, BrokenServersEndTheRunWithTheirTextAndKeepThePartialFile) {
    // Each line lacks the closing "220 " form, so the reply never ends by itself; at 100 KB the
    // client has to cut it off.
    std::string endless = "220-";
    while (endless.size() < 100 * 1024)
        endless += "an endless greeting\r\n";
    struct Case {
        const char* name;
        std::function<void(FtpScript&)> edit;
        const char* logged;
    };
    const Case cases[] = {
        {"endless greeting", [&](FtpScript& s) { s.greeting = {endless}; },
         "(reply too long, cut off)"},
        {"malformed greeting", [](FtpScript& s) { s.greeting = {"hello there\r\n"}; },
         "Opening connection - Unknown error"},
        {"refused file", [](FtpScript& s) { s.replies["RETR"] = "550 No such file.\r\n"; },
         "Reading remote file - Unknown error"},
        {"dropped transfer",
         [](FtpScript& s) {
             // This text goes into the JSON unchanged, so the doubled backslashes leave \r\n as
             // JSON escapes in the file.
             s.extra = "\"drop_after\": 1000, \"final\": \"426 Connection closed.\\r\\n\", ";
         },
         "Reading remote file - 426 Connection closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpScript script;
        c.edit(script);
        auto task = RunScript(script);
        EXPECT_EQ(task->GetStatus(), dm::kWaiting) << Log(*task);
        EXPECT_TRUE(LogHas(*task, c.logged)) << Log(*task);
        // The kept data may be any prefix of what the server holds, including an empty one when
        // the run failed before the transfer began.
        const std::string kept = ReadFile(task->GetDataPath("dat"));
        EXPECT_TRUE(script.data.substr(0, kept.size()) == kept);
        scripted.Stop();
    }
}

TEST_F(DmFtp, EscapedPathIsDecodedAndALineEndInItRefused) {
    FtpScript script;
    ASSERT_TRUE(scripted.StartFtpScript(script.Write(tw::test::MakeTempDir("ftp-escape"))));
    auto task = RunOnce(manager, scripted.BaseUrl() + "/dir/my%20file.bin");
    ASSERT_EQ(task->GetStatus(), dm::kCompleted) << Log(*task);
    // The space has to arrive decoded, and the whole path goes out in one command.
    EXPECT_NE(scripted.RequestLog().find("RETR dir/my file.bin\r\n"), std::string::npos)
        << scripted.RequestLog();
    // An FTP command ends at a line end, so a decoded one inside a path would start a second
    // command. This task is built without the manager to see the refusal directly in ParseUrl.
    auto injected = std::make_shared<CDmTask>();
    injected->Init(99, 0, kTasksKey);
    EXPECT_FALSE(injected->ParseUrl(scripted.BaseUrl() + "/a%0D%0ADELE%20b"));
    EXPECT_EQ(injected->GetLastErrorText(), "Invalid URL");
    auto run = RunOnce(manager, scripted.BaseUrl() + "/x%0ADELE%20y");
    EXPECT_EQ(run->GetStatus(), dm::kWaiting);
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = scripted.BaseUrl() + "/f.bin";
    // The same rule holds for the user name, which goes out in the USER command.
    info.User = "eve\r\nDELE z";
    info.Anonymous = false;
    auto login = manager.FindTask(manager.AddTask(info));
    RunAgain(manager, *login);
    EXPECT_EQ(login->GetStatus(), dm::kWaiting);
    // One server served all of these runs, so a single search covers the paths and the login.
    EXPECT_EQ(scripted.RequestLog().find("DELE"), std::string::npos);
}
