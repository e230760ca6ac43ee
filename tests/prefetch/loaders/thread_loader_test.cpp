// The loader thread: one thread per loader, woken once per job, stopped on request or by
// force; and the temporary file each download is written to.
#include "prefetch/loaders/thread_loader.h"

#include "platform/kernel/file.h"
#include "prefetch/loaders/base_loader_array.h"
#include "prefetch/loaders/loader_temp_file.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

/// A loader whose download is a call the test controls: it counts the jobs, notes the
/// thread they ran on, and can block like a transfer that hangs until it is cancelled.
class CGateLoader : public CThreadLoader {
  public:
    ~CGateLoader() override { StopWorker(); }

    std::atomic<int> jobs{0};
    std::atomic<bool> block{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> blocked{false};
    std::set<std::thread::id> threads; // written by the worker only, read once it is done

  protected:
    void LoadStep() override {
        ++jobs;
        threads.insert(std::this_thread::get_id());
        success = 1;
        // A hanging transfer ignores the abort flag: only a cancel gets it out.
        blocked = block.load();
        while (block && !cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        blocked = false;
    }
    void CancelTransfer() override { cancelled = true; }
};

/// Waits (real time) until the worker has moved the loader to `state`.
bool WaitForState(const CBaseLoader& loader, LoaderState state, int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (loader.GetState() != state) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ThreadLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("TMPDIR", tw::test::MakeTempDir("tmp").c_str(), 1); }

    CPrefetchUrl page{nullptr, "http://127.0.0.1/page.html", true};
};

TEST_F(ThreadLoaderTest, RunsNothingBeforeTheFirstJob_ThenOneThreadForEveryJob) {
    CGateLoader loader;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loader.jobs, 0);
    EXPECT_EQ(loader.GetState(), LoaderState::Idle);

    for (int job = 1; job <= 3; ++job) {
        ASSERT_TRUE(loader.Start(&page, true, false, 0));
        EXPECT_EQ(page.state, UrlState::Loading);
        ASSERT_TRUE(WaitForState(loader, LoaderState::Finished));
        EXPECT_EQ(loader.jobs, job);
        loader.SetIdle();
    }
    EXPECT_EQ(loader.threads.size(), 1u);
    EXPECT_NE(*loader.threads.begin(), std::this_thread::get_id());
}

TEST_F(ThreadLoaderTest, StartWithoutUrlIsRefused) {
    CGateLoader loader;
    EXPECT_FALSE(loader.Start(nullptr, true, false, 0));
    EXPECT_EQ(loader.GetState(), LoaderState::Idle);
}

// The next Start comes the moment the state says Finished, while the worker may still be on
// its way to waiting: no wake-up may be lost, or a job would hang for good.
TEST_F(ThreadLoaderTest, StartRightAfterFinishedIsNeverLost) {
    CGateLoader loader;
    for (int job = 1; job <= 2000; ++job) {
        ASSERT_TRUE(loader.Start(&page, true, false, 0));
        ASSERT_TRUE(WaitForState(loader, LoaderState::Finished, 5000)) << "job " << job;
        loader.SetIdle();
    }
    EXPECT_EQ(loader.jobs, 2000);
}

TEST_F(ThreadLoaderTest, RequestExitRightAfterFinishedEndsTheThread) {
    for (int round = 0; round < 200; ++round) {
        CGateLoader loader;
        ASSERT_TRUE(loader.Start(&page, true, false, 0));
        ASSERT_TRUE(WaitForState(loader, LoaderState::Finished));
        loader.RequestExit();
        ASSERT_TRUE(loader.WaitForExit(5000)) << "round " << round;
        EXPECT_EQ(loader.GetState(), LoaderState::Exited);
    }
}

TEST_F(ThreadLoaderTest, RequestExitBeforeAnyJobEndsTheThread) {
    CGateLoader loader;
    loader.RequestExit();
    EXPECT_TRUE(loader.WaitForExit(5000));
    EXPECT_EQ(loader.GetState(), LoaderState::Exited);
    EXPECT_EQ(loader.jobs, 0);
}

TEST_F(ThreadLoaderTest, AbortReleasesTheUrlAndTheLoaderFinishes) {
    struct Case {
        bool timeoutMark;
        uint32_t kind;
    };
    for (const Case& c : {Case{false, 0u}, Case{true, loader_error::TimedOut}}) {
        CGateLoader loader;
        loader.block = true;
        ASSERT_TRUE(loader.Start(&page, true, false, 0));
        ASSERT_TRUE(WaitFor([&] { return loader.blocked.load(); }));
        loader.Abort(c.timeoutMark);
        EXPECT_EQ(loader.GetState(), LoaderState::Stopping);
        EXPECT_EQ(loader.GetUrl(), nullptr);
        EXPECT_EQ(page.state, UrlState::NotLoaded);
        loader.block = false;
        ASSERT_TRUE(WaitForState(loader, LoaderState::Finished));
        EXPECT_EQ(loader.GetErrorKind(), c.kind);
    }
}

// A job that ended just before the abort leaves nothing to wait for: the loader must not sit
// in Stopping until the prefetcher gives up on it and kills it. The abort comes the moment
// the state says Finished, while the worker may still be on its way to waiting.
TEST_F(ThreadLoaderTest, AbortOfAJobAlreadyEndedLeavesItFinished) {
    CGateLoader loader;
    for (int job = 1; job <= 2000; ++job) {
        ASSERT_TRUE(loader.Start(&page, true, false, 0));
        while (loader.GetState() == LoaderState::Loading) {
        }
        loader.Abort(job % 2 == 0);
        ASSERT_EQ(loader.GetState(), LoaderState::Finished) << "job " << job;
        EXPECT_EQ(loader.GetUrl(), nullptr);
        EXPECT_EQ(page.state, UrlState::NotLoaded);
        loader.SetIdle();
    }
    EXPECT_EQ(loader.jobs, 2000);
}

// A worker stuck in a call that ignores the abort flag is unblocked by the cancel hook; the
// loader can then be deleted at once, and the worker touches it no more.
TEST_F(ThreadLoaderTest, KillUnblocksAHangingTransferAndTheLoaderCanBeDeleted) {
    auto loader = std::make_unique<CGateLoader>();
    loader->block = true;
    ASSERT_TRUE(loader->Start(&page, true, false, 0));
    ASSERT_TRUE(WaitFor([&] { return loader->blocked.load(); }));
    loader->RequestExit();
    EXPECT_FALSE(loader->WaitForExit(50));
    loader->Kill();
    EXPECT_TRUE(loader->cancelled);
    EXPECT_EQ(loader->GetState(), LoaderState::Exited);
    EXPECT_TRUE(loader->WaitForExit(0));
    loader.reset(); // returns once the worker has left; the sanitizer sees any later touch
}

TEST_F(ThreadLoaderTest, DeletingAnUnusedOrKilledUnusedLoaderDoesNotHang) {
    { CGateLoader unused; }
    CGateLoader killed;
    killed.Kill();
    EXPECT_EQ(killed.GetState(), LoaderState::Exited);
}

TEST_F(ThreadLoaderTest, ArrayShutdownEndsIdleAndHangingLoaders) {
    auto array = std::make_unique<CBaseLoaderArray>();
    auto idle = std::make_unique<CGateLoader>();
    auto hanging = std::make_unique<CGateLoader>();
    hanging->block = true;
    ASSERT_TRUE(idle->Start(&page, true, false, 0));
    CPrefetchUrl other(nullptr, "http://127.0.0.1/other.html", true);
    ASSERT_TRUE(hanging->Start(&other, true, false, 0));
    ASSERT_TRUE(WaitForState(*idle, LoaderState::Finished));
    ASSERT_TRUE(WaitFor([&] { return hanging->blocked.load(); }));
    CGateLoader* hangingRaw = hanging.get();
    array->Add(std::move(idle));
    array->Add(std::move(hanging));

    EXPECT_TRUE(array->Remove(hangingRaw));
    EXPECT_EQ(array->GetSize(), 1);
    array.reset();
}

TEST_F(ThreadLoaderTest, TempFileIsMadeInTheTemporaryDirectoryAndRemovedWithTheLoader) {
    std::string path;
    {
        CGateLoader loader;
        path = loader.GetTempPath();
        EXPECT_EQ(path.rfind(platform::TempDirectory() + "tw30", 0), 0u) << path;
        EXPECT_TRUE(platform::FileExists(path));
    }
    EXPECT_FALSE(platform::FileExists(path));
}

TEST_F(ThreadLoaderTest, TempFileFallsBackToANumberedNameWhenNoneCanBeMade) {
    setenv("TMPDIR", (tw::test::Home() + "/missing").c_str(), 1);
    std::string name = CLoaderTempFile::PickName();
    std::string expected = tw::test::Home() + "/missing/tw30";
    ASSERT_EQ(name.rfind(expected, 0), 0u) << name;
    std::string number = name.substr(expected.size());
    EXPECT_EQ(number.size(), 12u) << name; // eight digits and ".tmp"
    EXPECT_NE(CLoaderTempFile::PickName(), name);

    // No name can be opened there: every attempt fails, and the caller is told.
    EXPECT_EQ(CLoaderTempFile::CreateForWriting(name), -1);
}

TEST_F(ThreadLoaderTest, TempFileIsEmptiedForEachDownloadAndALinkIsNeverFollowed) {
    std::string path = CLoaderTempFile::PickName();
    ASSERT_TRUE(platform::WriteWholeFile(path, "old body"));
    int fd = CLoaderTempFile::CreateForWriting(path);
    ASSERT_GE(fd, 0);
    close(fd);
    uint64_t size = 1;
    ASSERT_TRUE(platform::GetFileSize(path, size));
    EXPECT_EQ(size, 0u);

    // Someone puts a link where the loader's file was: the target stays as it is, and the
    // loader moves on to a name of its own.
    std::string target = tw::test::Home() + "/precious.txt";
    ASSERT_TRUE(platform::WriteWholeFile(target, "keep me"));
    std::string planted = path;
    ASSERT_TRUE(platform::DeleteFile(planted));
    std::filesystem::create_symlink(target, planted);
    fd = CLoaderTempFile::CreateForWriting(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_NE(path, planted);
    std::string kept;
    ASSERT_TRUE(platform::ReadWholeFile(target, kept));
    EXPECT_EQ(kept, "keep me");
    platform::DeleteFile(path);
}

} // namespace
