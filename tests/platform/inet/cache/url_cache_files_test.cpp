// The cache's files: who may read them, what planted files do to it, entries of any size.
#include "platform/inet/cache/url_cache.h"

#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"
#include "tests/platform/inet/cache/cache_test_util.h"
#include "tests/support/test_home.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const std::string kHeaders = "HTTP/1.1 200 OK\r\n\r\n";

// Reads the mode with lstat, so a link would show its own bits and not its target's. The struct
// starts zeroed: a missing path gives 0, which matches none of the modes expected below. The mask
// keeps the set-id and sticky bits, so a stray one fails the comparison too.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty, so a deleted victim fails the comparison just as an
// overwritten one does.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UrlCacheFiles, TheCacheIsPrivateToItsUserWhateverTheUmask) {
    // With a mask of 0 nothing is stripped from the modes asked for, so the private modes checked
    // below must come from the cache itself. The mask belongs to the whole process, hence it is
    // put back once the stores are done.
    mode_t oldMask = umask(0);
    // A cache made by hand with a looser mode, and the one of the home.
    const std::string dir = tw::test::MakeTempDir("loose") + "/cache";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::filesystem::remove_all(tw::test::Home() + "/cache"); // an earlier test's cache
    ASSERT_EQ(mkdir((tw::test::Home() + "/cache").c_str(), 0777), 0);
    UrlCache cache(dir, 1 << 20);
    ASSERT_TRUE(cache.Store("http://t/a", kHeaders, "secret"));
    UrlCache home;
    ASSERT_TRUE(home.Store("http://t/b", kHeaders, "secret"));
    umask(oldMask);

    // Both directories were made looser, 0755 and 0777, so 0700 here means the cache tightened a
    // directory it found.
    for (const UrlCache* each : {&cache, &home}) {
        EXPECT_EQ(ModeOf(each->Directory()), 0700u) << each->Directory();
        EXPECT_EQ(ModeOf(each->Directory() + "/.index"), 0600u) << each->Directory();
    }
    EXPECT_EQ(ModeOf(cache.PathFor("http://t/a")), 0600u);
    EXPECT_EQ(ModeOf(home.PathFor("http://t/b")), 0600u);
}

TEST(UrlCacheFiles, NothingPlantedUnderAnEntrysNameIsFollowedOrWaitedOn) {
    const std::string dir = tw::test::MakeTempDir("planted");
    const std::string outside = tw::test::MakeTempDir("outside");
    const std::string victim = outside + "/victim";
    std::ofstream(victim) << "precious";
    // A whole entry outside the cache, for a link to lead to.
    UrlCache elsewhere(outside + "/cache", 1 << 20);
    ASSERT_TRUE(elsewhere.Store("http://t/linked", kHeaders, "from outside"));
    const std::string foreignEntry = elsewhere.PathFor("http://t/linked");
    // Noted so that the end of the test can tell whether anything changed this entry through the
    // link.
    struct stat before {};
    ASSERT_EQ(stat(foreignEntry.c_str(), &before), 0);

    UrlCache cache(dir, 1 << 20);
    ASSERT_TRUE(cache.Store("http://t/ok", kHeaders, "fine"));
    struct Case {
        const char* url;
        const char* kind;
        bool storable; // a store may take the place of what was planted
    };
    const Case cases[] = {{"http://t/victim", "link to a file", true},
                          {"http://t/linked", "link to an entry", true},
                          {"http://t/fifo", "fifo", true},
                          {"http://t/dir", "directory", false}};
    for (const Case& c : cases) {
        std::string path = cache.PathFor(c.url);
        std::string kind = c.kind;
        if (kind == "link to a file")
            ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        else if (kind == "link to an entry")
            ASSERT_EQ(symlink(foreignEntry.c_str(), path.c_str()), 0);
        else if (kind == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    ASSERT_EQ(cache.Enumerate().size(), 1u);
    tw::test::ExpectTotalsRight(cache);
    for (const Case& c : cases) {
        UrlCacheEntry entry;
        // The look-up and the removal come before the store, while the planted object is still in
        // place; afterwards a look-up must succeed exactly where the store did.
        EXPECT_FALSE(cache.Lookup(c.url, entry)) << c.kind;
        EXPECT_FALSE(cache.Remove(c.url)) << c.kind;
        EXPECT_EQ(cache.Store(c.url, kHeaders, "new"), c.storable) << c.kind;
        EXPECT_EQ(cache.Lookup(c.url, entry), c.storable) << c.kind;
        tw::test::ExpectTotalsRight(cache);
    }
    EXPECT_EQ(Contents(victim), "precious");
    struct stat after {};
    ASSERT_EQ(stat(foreignEntry.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(cache.Enumerate().size(), 4u);
}

TEST(UrlCacheFiles, LinksAtTemporaryNamesAreNeverWrittenThrough) {
    const std::string dir = tw::test::MakeTempDir("temps");
    const std::string victim = tw::test::MakeTempDir("victim") + "/file";
    std::ofstream(victim) << "precious";
    // The names an earlier version wrote its temporary files under: process, counter, hash.
    const std::string url = "http://t/page";
    // Sixteen hex digits for 64 bits, and the terminating zero.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a64(UrlCache::CacheKey(url))));
    // Numbers 0 to 49 are taken although only five stores follow, so a counter that does not start
    // at 0 can still run into the links.
    for (int n = 0; n < 50; ++n) {
        std::string name =
            dir + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(n) + "-" + hash;
        ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    }
    UrlCache cache(dir, 1 << 20);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(cache.Store(url, kHeaders, "written " + std::to_string(i)));
    EXPECT_EQ(Contents(victim), "precious");
    UrlCacheEntry entry;
    ASSERT_TRUE(cache.Lookup(url, entry));
    EXPECT_EQ(entry.body, "written 4");
}

TEST(UrlCacheFiles, EntriesWithVeryLongUrlsAreFoundListedAndRemoved) {
    UrlCache cache(tw::test::MakeTempDir("long"), 4 << 20); // entries up to 1 MB
    const std::string url = "http://t/" + std::string(200 * 1024, 'a');
    ASSERT_TRUE(cache.Store(url, kHeaders, "body"));
    ASSERT_TRUE(cache.Store("http://t/short", kHeaders, "body"));
    UrlCacheEntry entry;
    // The URL is part of the entry's head, which is therefore over 200 KB: reading only a small
    // fixed piece of the file would not reach the body.
    ASSERT_TRUE(cache.Lookup(url, entry));
    EXPECT_EQ(entry.body, "body");
    auto all = cache.Enumerate();
    ASSERT_EQ(all.size(), 2u);
    // No manual clock runs here, so the order of use of the two entries is not pinned down and
    // either place is accepted.
    EXPECT_TRUE(all[0].url == UrlCache::CacheKey(url) || all[1].url == UrlCache::CacheKey(url));
    ASSERT_TRUE(cache.Remove(url));
    EXPECT_EQ(cache.Enumerate().size(), 1u);
    tw::test::ExpectTotalsRight(cache);

    // A head larger than the largest entry is refused, with the error saying so.
    EXPECT_FALSE(cache.Store("http://t/" + std::string(2 << 20, 'b'), kHeaders, "x"));
    // Asked for straight after the refused store, before another call can set a different error.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
    EXPECT_EQ(cache.Enumerate().size(), 1u);
}

} // namespace
} // namespace platform
