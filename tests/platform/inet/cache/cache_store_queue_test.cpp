// Responses handed to the cache's store thread: found at once by this process, in place for
// others when the thread is done, written at exit, lost alone in a crash, and a child made by
// fork stores through a thread of its own.
#include "platform/inet/cache/cache_store_queue.h"

#include "platform/inet/cache/cache_writer.h"
#include "platform/inet/cache/url_cache.h"
#include "tests/platform/inet/cache/cache_test_util.h"
#include "tests/support/test_home.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

const std::string kHead = "HTTP/1.1 200 OK\r\n\r\n";
const std::string kLast(3000, 'l');

// Holds the lock of a cache's running total, as another process storing would: the store
// thread waits for it before it can put an entry in place.
class TotalLock {
  public:
    explicit TotalLock(const std::string& dir)
        : fd_(open((dir + "/.index").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
    }
    ~TotalLock() { Release(); }
    bool Locked() const { return locked_; }
    void Release() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool locked_ = false;
};

bool Commit(std::shared_ptr<const UrlCache> cache, const std::string& url,
            const std::string& body) {
    CacheWriter writer;
    if (!writer.Begin(std::move(cache), url, kHead))
        return false;
    writer.Append(body.data(), body.size());
    return writer.Commit();
}

bool HasEntryFile(const UrlCache& cache, const std::string& url) {
    return access(cache.PathFor(url).c_str(), F_OK) == 0;
}

TEST(CacheStoreQueue, AnEntryOnItsWayIsWaitedForByThisProcessAndThenInPlaceForAll) {
    const std::string dir = tw::test::MakeTempDir("queue");
    auto cache = std::make_shared<const UrlCache>(dir, 1 << 20);
    TotalLock other(dir);
    ASSERT_TRUE(other.Locked());
    // The reader of the response does not wait for the cache's files.
    ASSERT_TRUE(Commit(cache, "http://t/a", "alpha"));
    EXPECT_FALSE(HasEntryFile(*cache, "http://t/a"));
    other.Release();

    // Another cache object of this process waits for it.
    UrlCache same(dir, 1 << 20);
    UrlCacheEntry entry;
    ASSERT_TRUE(same.Lookup("http://t/a", entry));
    EXPECT_EQ(entry.body, "alpha");
    EXPECT_TRUE(HasEntryFile(*cache, "http://t/a"));

    // Later stores of the same URL come after it, whatever way they take.
    ASSERT_TRUE(Commit(cache, "http://t/a", "beta"));
    ASSERT_TRUE(same.Store(UrlCache::PartialKey("http://t/a"), kHead, "gam"));
    bool partial = false;
    ASSERT_TRUE(same.LookupWholeOrPartial("http://t/a", entry, partial));
    EXPECT_TRUE(partial);
    EXPECT_EQ(entry.body, "gam");
    tw::test::ExpectTotalsRight(same);
}

// Runs in the process the next test starts for an exit: hands an entry over, tells the
// parent, and ends as a program does, returning from main.
TEST(CacheStoreQueueChild, HandsAnEntryOverAndEnds) {
    const char* dir = std::getenv("TW_CACHE_DIR");
    const char* told = std::getenv("TW_TOLD_FD");
    if (!std::getenv("TW_TEST_CHILD") || !dir || !told)
        GTEST_SKIP() << "runs only as the child of AtExitTheEntryOnItsWayIsWritten...";
    ASSERT_TRUE(Commit(std::make_shared<const UrlCache>(dir, 1 << 20), "http://t/last", kLast));
    ASSERT_EQ(write(std::atoi(told), "x", 1), 1);
}

// The child commits while the parent holds the total's lock, so its entry cannot be put in
// place yet. A crash then loses that entry alone: the parent lets the lock go only when the
// child is gone. An exit writes it first: the parent lets the lock go once the child has
// handed it over, and the child ends only when the entry is in place.
TEST(CacheStoreQueue, AtExitTheEntryOnItsWayIsWrittenAndACrashLosesOnlyIt) {
    for (bool crash : {false, true}) {
        const std::string dir = tw::test::MakeTempDir(crash ? "crash" : "exit");
        auto cache = std::make_shared<const UrlCache>(dir, 1 << 20);
        ASSERT_TRUE(cache->Store("http://t/before", kHead, "kept"));
        TotalLock other(dir); // closed in the child on exec
        ASSERT_TRUE(other.Locked());
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0 && crash) {
            other.Release(); // the child's copy of it: the lock stays the parent's
            _exit(Commit(cache, "http://t/last", kLast) ? 0 : 1);
        }
        if (child == 0) {
            setenv("TW_TEST_CHILD", "1", 1);
            setenv("TW_CACHE_DIR", dir.c_str(), 1);
            setenv("TW_TOLD_FD", std::to_string(told[1]).c_str(), 1);
            std::string self = tw::test::SelfPath();
            execl(self.c_str(), self.c_str(), "--gtest_filter=CacheStoreQueueChild.*", nullptr);
            _exit(127);
        }
        close(told[1]);
        int status = 0;
        if (crash) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
            other.Release();
        } else {
            char byte = 0;
            ASSERT_EQ(read(told[0], &byte, 1), 1);
            other.Release();
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        close(told[0]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        UrlCacheEntry entry;
        EXPECT_EQ(cache->Lookup("http://t/last", entry), !crash) << crash;
        EXPECT_EQ(entry.body, crash ? "" : kLast);
        EXPECT_TRUE(cache->Lookup("http://t/before", entry));
        EXPECT_EQ(cache->Enumerate().size(), crash ? 1u : 2u);
        tw::test::ExpectTotalsRight(*cache);
    }
}

// The writer thread of the parent is not in the child: the child's stores need a thread of
// their own (without one, its look-up would wait for ever).
TEST(CacheStoreQueue, AChildMadeByForkStoresThroughAThreadOfItsOwn) {
    const std::string dir = tw::test::MakeTempDir("fork");
    auto cache = std::make_shared<const UrlCache>(dir, 1 << 20);
    ASSERT_TRUE(Commit(cache, "http://t/parent", "p"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UrlCacheEntry entry;
        bool ok = Commit(cache, "http://t/child", "c") && cache->Lookup("http://t/child", entry) &&
                  entry.body == "c" && cache->Lookup("http://t/parent", entry);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(Commit(cache, "http://t/after", "a"));
    EXPECT_EQ(cache->Enumerate().size(), 3u);
    tw::test::ExpectTotalsRight(*cache);
}

} // namespace
} // namespace platform
