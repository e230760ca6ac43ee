#include "app/lib_registry.h"
#include "app/options.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"
#include "tools/twdl_progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs twdl in this test's home; standard output and error go to files read back.
Outcome Twdl(std::vector<std::string> args) {
    static int runs = 0;
    const std::string base = tw::test::Home() + "/twdl-run-" + std::to_string(runs++);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (base + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (base + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), TWDL_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    Outcome result;
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, TWDL_PATH, &files, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exit = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&files);
    result.out = Slurp(base + ".out");
    result.err = Slurp(base + ".err");
    return result;
}

/// Settings of the home: where data and downloads go, no pause between retries.
void StoreSettings(const std::string& data, const std::string& downloads) {
    CLibRegistry main;
    ASSERT_TRUE(
        main.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main", true, false));
    main.WriteText("DM data directory", data);
    main.WriteText("DM download directory", downloads);
    main.WriteNumber("DM retry count", 0);
    main.WriteNumber("DM recovery time", 0);
}

} // namespace

TEST(TwdlProgress, LineShowsBarBytesSpeedAndTimeLeft) {
    EXPECT_EQ(twdl::ProgressLine("a.bin", 5 * 1048576, 10 * 1048576, 2621440, 10),
              "[#####-----]  50%  5.0 MB / 10.0 MB  2.5 MB/s  0:02 left  a.bin");
    EXPECT_EQ(twdl::ProgressLine("b", 1536, 0, 0, 4), "[????]  1.5 KB  0 B/s  b");
    EXPECT_EQ(twdl::ProgressLine("c", 10, 100, 0, 4),
              "[----]  10%  10 B / 100 B  0 B/s  --:-- left  c");
    EXPECT_EQ(twdl::FormatDuration(3723), "1:02:03");
    EXPECT_EQ(twdl::FormatBytes(3ull << 30), "3.00 GB");
    twdl::CSpeedMeter meter;
    meter.Add(1000, 0);
    meter.Add(2000, 500000);
    meter.Add(3000, 1000000);
    EXPECT_EQ(meter.BytesPerSecond(), 500000u);
}

TEST(Twdl, AddRunAndListAgainstTheSameRegistryAsTheProgram) {
    const std::string data = tw::test::MakeTempDir("twdl-data");
    const std::string downloads = tw::test::MakeTempDir("twdl-downloads");
    const std::string other = tw::test::MakeTempDir("twdl-other");
    const std::string files = tw::test::MakeTempDir("twdl-files");
    StoreSettings(data, downloads);
    std::string body(300000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(files + "/one.bin", std::ios::binary) << body;
    std::ofstream(files + "/two.bin", std::ios::binary) << "second file";
    tw::test::FixtureServer server;
    ASSERT_TRUE(server.StartHttp(tw::test::MakeTempDir("twdl-scripts"), files));

    Outcome added = Twdl({"add", server.BaseUrl() + "/one.bin"});
    ASSERT_EQ(added.exit, 0) << added.err;
    EXPECT_NE(added.out.find("Task 1 added"), std::string::npos) << added.out;
    ASSERT_EQ(Twdl({"add", server.BaseUrl() + "/two.bin", other}).exit, 0);
    EXPECT_EQ(Twdl({"add", server.BaseUrl() + "/one.bin"}).exit, 1);
    EXPECT_EQ(Twdl({"add", "gopher://x/y"}).exit, 2);
    EXPECT_EQ(Twdl({"frobnicate"}).exit, 2);

    // The program's own manager sees the tasks twdl added.
    TheOptions().dmDataDirectory = data;
    {
        CDownloadMgr manager;
        ASSERT_TRUE(manager.Init(0, std::string(kSettingsRoot) + "Download Manager"));
        EXPECT_EQ(manager.Count(), 2);
    }

    Outcome run = Twdl({"run"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Completed -> " + downloads + "/one.bin"), std::string::npos) << run.out;
    EXPECT_EQ(Slurp(downloads + "/one.bin"), body);
    EXPECT_EQ(Slurp(other + "/two.bin"), "second file");

    Outcome list = Twdl({"list"});
    ASSERT_EQ(list.exit, 0);
    EXPECT_NE(list.out.find("    1  Completed             293.0 KB    293.0 KB    " + downloads +
                            "/one.bin"),
              std::string::npos)
        << list.out;
}

TEST(Twdl, DamagedRecordIsReportedAndTheOthersListed) {
    StoreSettings(tw::test::MakeTempDir("twdl-data2"), tw::test::MakeTempDir("twdl-dl2"));
    ASSERT_EQ(Twdl({"add", "http://127.0.0.1:9/a.bin"}).exit, 0);
    ASSERT_EQ(Twdl({"add", "http://127.0.0.1:9/b.bin"}).exit, 0);
    CLibRegistry key;
    ASSERT_TRUE(key.Open(platform::HKEY_CURRENT_USER,
                         std::string(kSettingsRoot) + "Download Manager\\Tasks\\00000001", false,
                         false));
    ASSERT_TRUE(key.DeleteValue("URL"));
    // A login given in the URL is not kept in the clear.
    ASSERT_EQ(Twdl({"add", "ftp://alice:s3cret@127.0.0.1:9/c.bin"}).exit, 0);
    CLibRegistry third;
    ASSERT_TRUE(third.OpenRead(platform::HKEY_CURRENT_USER,
                               std::string(kSettingsRoot) + "Download Manager\\Tasks\\00000005"));
    std::string stored;
    ASSERT_TRUE(third.ReadText("URL", stored));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << stored;
    ASSERT_TRUE(third.ReadText("User", stored));
    EXPECT_EQ(stored, "alice");
    ASSERT_TRUE(third.ReadText("Password", stored));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    Outcome list = Twdl({"list"});
    EXPECT_EQ(list.exit, 0);
    EXPECT_NE(list.err.find("skipped a damaged task record: Task 00000001"), std::string::npos)
        << list.err;
    EXPECT_NE(list.out.find("/b.bin"), std::string::npos);
    EXPECT_EQ(list.out.find("/a.bin"), std::string::npos);
}
