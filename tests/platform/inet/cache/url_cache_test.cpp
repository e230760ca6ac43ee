/*
 * Drives the URL cache on real directories through storing, finding, replacing, trimming and
 * removing, and through damaged files and several processes at once. Tests of the cache itself
 * give it a temporary directory of their own, and those that change its contents in less simple
 * ways compare the recorded total with the files afterwards. Where the order of use matters, a
 * manual clock is moved on between steps so that no two times are equal. Forked children play the
 * other processes and report only through their exit status. The last tests load pages through the
 * transfer service and then look in the home's cache for what it kept.
 */
#include "platform/inet/cache/url_cache.h"

#include "platform/base/clock.h"
#include "platform/base/home.h"
#include "platform/inet/cache/cache_writer.h"
#include "tests/platform/inet/cache/cache_test_util.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/test_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

TEST(UrlCache, StoresLooksUpEnumeratesAndRemoves) {
    ScopedManualClock clock(1000, 1700000000);
    UrlCache cache(tw::test::MakeTempDir("cache"), 1 << 20);
    ASSERT_TRUE(cache.Store("http://a.test/", "HTTP/1.1 200 OK\r\n\r\n", "alpha"));
    // The clock counts in milliseconds here while entries record seconds: 5000 added to a start of
    // 1700000000 gives the second entry the stored time 1700000005 checked below.
    clock->Advance(5000);
    ASSERT_TRUE(cache.Store("http://b.test/x?q=1", "HTTP/1.0 200 OK\r\nX: y\r\n\r\n",
                            std::string("bin\0ary", 7)));

    UrlCacheEntry entry;
    ASSERT_TRUE(cache.Lookup("http://b.test/x?q=1", entry));
    // The length is given because a string built from the literal alone would end at the zero
    // byte, as "bin"; the body has to come back with all 7 bytes.
    EXPECT_EQ(entry.body, std::string("bin\0ary", 7));
    EXPECT_EQ(entry.headers, "HTTP/1.0 200 OK\r\nX: y\r\n\r\n");
    EXPECT_EQ(entry.stored, 1700000005);
    // The query is part of an entry's identity. Upper case in the host, the default port 80 and
    // the fragment are not, so the next look-up finds the entry.
    EXPECT_FALSE(cache.Lookup("http://b.test/x", entry));
    EXPECT_TRUE(cache.Lookup("http://B.TEST:80/x?q=1#frag", entry));

    auto all = cache.Enumerate();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].url, "http://b.test/x?q=1"); // most recently used first
    EXPECT_EQ(all[0].bodySize, 7u);
    // A listing gives the size of each body but leaves the body itself empty; only a look-up fills
    // it.
    EXPECT_TRUE(all[0].body.empty());

    ASSERT_TRUE(cache.Remove("http://a.test/"));
    EXPECT_FALSE(cache.Lookup("http://a.test/", entry));
    EXPECT_EQ(cache.Enumerate().size(), 1u);
}

// A URL's whole and partial entries take one file: one look-up finds either, and each
// replaces the other, leaving one file and a right total.
TEST(UrlCache, AWholeAndAPartialEntryOfAUrlReplaceEachOther) {
    UrlCache cache(tw::test::MakeTempDir("cache"), 1 << 20);
    const std::string url = "http://t/page";
    const std::string head = "HTTP/1.1 200 OK\r\nETag: \"1\"\r\n\r\n";
    // The first step stores into an empty cache. After it a whole entry replaces a partial one, a
    // partial one replaces a whole one, and a partial one replaces another partial one.
    struct Step {
        bool partial;
        const char* body;
    } steps[] = {{true, "firs"}, {false, "first"}, {true, "sec"}, {true, "seco"}};
    for (const Step& step : steps) {
        ASSERT_TRUE(cache.Store(step.partial ? UrlCache::PartialKey(url) : url, head, step.body));
        UrlCacheEntry entry;
        // Starts as the wrong answer, so a look-up that forgot to set it would fail the check.
        bool partial = !step.partial;
        ASSERT_TRUE(cache.LookupWholeOrPartial(url, entry, partial)) << step.body;
        EXPECT_EQ(partial, step.partial) << step.body;
        EXPECT_EQ(entry.body, step.body);
        // Under the exact keys just one of the two look-ups may succeed, although both kinds share
        // a file.
        EXPECT_EQ(cache.Lookup(url, entry), !step.partial) << step.body;
        EXPECT_EQ(cache.Lookup(UrlCache::PartialKey(url), entry), step.partial) << step.body;
        // Neither is removed under the other's key.
        EXPECT_FALSE(cache.Remove(step.partial ? url : UrlCache::PartialKey(url)));
        EXPECT_EQ(cache.Enumerate().size(), 1u);
        tw::test::ExpectTotalsRight(cache);
    }
    UrlCacheEntry entry;
    bool partial = false;
    EXPECT_FALSE(cache.LookupWholeOrPartial("http://t/other", entry, partial));
    // The last step left a partial entry, so only the partial key can remove it.
    ASSERT_TRUE(cache.Remove(UrlCache::PartialKey(url)));
    EXPECT_FALSE(cache.LookupWholeOrPartial(url, entry, partial));
    tw::test::ExpectTotalsRight(cache);
}

TEST(UrlCache, LeastRecentlyUsedLeavesFirstAndTooLargeIsRefused) {
    ScopedManualClock clock(1000, 1700000000);
    // Body and headers alone take 399 bytes an entry. Four make 1596, and the URLs and other head
    // lines stored with them push that past 1600, so the fourth store has to drop one entry, while
    // three fit.
    UrlCache cache(tw::test::MakeTempDir("cache"), 1600);
    const std::string body(380, 'x');
    for (const char* url : {"http://t/a", "http://t/b", "http://t/c"}) {
        ASSERT_TRUE(cache.Store(url, "HTTP/1.1 200 OK\r\n\r\n", body));
        // Without a step of the clock the entries would have equal times, and which one is least
        // recently used would be undecided.
        clock->Advance(1000);
    }
    UrlCacheEntry entry;
    ASSERT_TRUE(cache.Lookup("http://t/a", entry)); // a is now newer than b
    clock->Advance(1000);
    ASSERT_TRUE(cache.Store("http://t/d", "HTTP/1.1 200 OK\r\n\r\n", body));

    // Stored second but used longest ago: the look-up of a moved it behind a, c and d. One removal
    // is enough, so the other three must still be there.
    EXPECT_FALSE(cache.Lookup("http://t/b", entry));
    for (const char* url : {"http://t/a", "http://t/c", "http://t/d"})
        EXPECT_TRUE(cache.Lookup(url, entry)) << url;
    EXPECT_LE(cache.TotalSize(), cache.Limit());

    // The limit is 1600, and 401 bytes is just over a quarter of it. The store is refused although
    // trimming could make room.
    EXPECT_FALSE(cache.Store("http://t/huge", "", std::string(401, 'h')));
    EXPECT_FALSE(cache.Lookup("http://t/huge", entry));
}

TEST(UrlCache, RunningTotalFollowsStoresReplacementsTrimsAndRemoves) {
    ScopedManualClock clock(1000, 1700000000);
    UrlCache cache(tw::test::MakeTempDir("cache"), 20000);
    for (int i = 0; i < 40; ++i) {
        // 15 URLs: later stores replace earlier ones, and the limit makes trims happen.
        ASSERT_TRUE(cache.Store("http://t/" + std::to_string(i % 15), "HTTP/1.1 200 OK\r\n\r\n",
                                std::string(400 + 53 * i, 'x')));
        clock->Advance(1000);
        tw::test::ExpectTotalsRight(cache);
    }
    EXPECT_LE(cache.TotalSize(), cache.Limit());
    // The last store of each URL is one of i = 25 to 39, with bodies of 1725 to 2467 bytes.
    // Together they come to 31440, so 15 entries cannot fit in 20000.
    EXPECT_LT(cache.Enumerate().size(), 15u);
    // The loop runs over a list taken once, so removing entries inside it does not disturb it. The
    // last character is a digit whose code is even exactly when the digit is, '0' being 48, so the
    // even-numbered URLs go.
    for (const UrlCacheEntry& entry : cache.Enumerate()) {
        if (entry.url.back() % 2 == 0) {
            ASSERT_TRUE(cache.Remove(entry.url));
        }
        tw::test::ExpectTotalsRight(cache);
    }
    // The total is already within the limit, and a trim with nothing to do must leave the record
    // right too.
    cache.Trim();
    tw::test::ExpectTotalsRight(cache);
}

TEST(UrlCache, AMissingUnfinishedOrWrongRecordOfTheTotalIsCountedAgain) {
    const std::string dir = tw::test::MakeTempDir("cache");
    UrlCache cache(dir, 1 << 20);
    enum class Step { StoreNew, Replace, Remove };
    struct Case {
        const char* record; // nullptr: no record at all
        Step step;
    };
    const Case cases[] = {
        {nullptr, Step::StoreNew},
        {"TWINDEX 1 b 00000000000000000005 00000000000000000001\n", Step::StoreNew},
        {"TWINDEX 1 c 12345\n", Step::Replace},
        // A saved record that cannot have held the entry that goes.
        {"TWINDEX 1 c 00000000000000000000 00000000000000000000\n", Step::Replace},
        {"TWINDEX 1 c 00000000000000000010 00000000000000000001\n", Step::Remove},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case leaves the earlier entries in the directory, so a recount has
        // several files to add up. The other URL is stored afresh because each case may have
        // replaced or removed it.
        ASSERT_TRUE(cache.Store("http://t/kept" + std::to_string(n), "", std::string(100, 'k')));
        ASSERT_TRUE(cache.Store("http://t/old", "", std::string(300, 'o')));
        std::filesystem::remove(dir + "/.index");
        if (c.record)
            std::ofstream(dir + "/.index") << c.record;
        switch (c.step) {
        case Step::StoreNew:
            ASSERT_TRUE(cache.Store("http://t/new" + std::to_string(n), "", "new"));
            break;
        case Step::Replace:
            ASSERT_TRUE(cache.Store("http://t/old", "", "replaced"));
            break;
        case Step::Remove:
            ASSERT_TRUE(cache.Remove("http://t/old"));
            break;
        }
        // Whatever the record said before, it must now be a saved one that agrees with the files.
        tw::test::ExpectTotalsRight(cache);
        ++n;
    }
}

TEST(UrlCache, DamagedEntriesAreIgnored) {
    UrlCache cache(tw::test::MakeTempDir("cache"), 1 << 20);
    ASSERT_TRUE(cache.Store("http://t/ok", "", "fine"));
    // The head claims a URL of 999 bytes where only 13 follow. Written under the name the cache
    // itself would use, it is met by the look-up and the listing alike.
    std::ofstream(cache.PathFor("http://t/bad")) << "TWCACHE 1\nurl 999\nhttp://t/bad\n";
    UrlCacheEntry entry;
    EXPECT_FALSE(cache.Lookup("http://t/bad", entry));
    ASSERT_EQ(cache.Enumerate().size(), 1u);

    // Heads that are empty, end after the first line, have a stored time that is no number, or
    // give a length too large for 64 bits.
    for (const char* head : {"", "TWCACHE 1\n", "TWCACHE 1\nurl 3\nabc\nstored x\n",
                             "TWCACHE 1\nurl 3\nabc\nstored 1\nheaders 99999999999999999999\n"}) {
        size_t offset = 0;
        EXPECT_FALSE(UrlCache::DecodeHead(head, entry, offset)) << head;
    }
}

TEST(UrlCache, ProcessesStoringAtOnceLeaveWholeEntriesAndARightTotalWithinTheLimit) {
    const std::string dir = tw::test::MakeTempDir("cache");
    const uint64_t limit = 20000;
    std::vector<pid_t> children;
    for (int process = 0; process < 3; ++process) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UrlCache cache(dir, limit);
            bool ok = true;
            // Each process stores 20 URLs three times over, with bodies of 1000 to 1059 bytes. The
            // 60 URLs of all three need over 60000 bytes against a limit of 20000, so the
            // processes keep trimming one another's entries.
            for (int i = 0; i < 60; ++i) {
                std::string url =
                    "http://t/" + std::to_string(process) + "/" + std::to_string(i % 20);
                ok = cache.Store(url, "HTTP/1.1 200 OK\r\n\r\n",
                                 std::string(1000 + i, 'a' + process)) &&
                     ok;
            }
            // Leaves at once, so the child neither goes on to the remaining tests nor runs the
            // exit handlers it inherited from the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A cache object opened after the children have ended, so what it reports comes from the
    // directory they shared.
    UrlCache cache(dir, limit);
    EXPECT_LE(cache.TotalSize(), limit);
    tw::test::ExpectTotalsRight(cache);
    auto entries = cache.Enumerate();
    EXPECT_FALSE(entries.empty());
    for (const UrlCacheEntry& listed : entries) {
        UrlCacheEntry entry;
        ASSERT_TRUE(cache.Lookup(listed.url, entry)) << listed.url;
        EXPECT_EQ(entry.body.size(), entry.bodySize);
        // Each process fills its bodies with one letter of its own, so a second letter in a body
        // would mean that two writers' bytes were mixed.
        EXPECT_EQ(entry.body.find_first_not_of(entry.body[0]), std::string::npos) << listed.url;
    }
    for (const auto& file : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(file.path().filename().string().rfind(".tmp-", 0), std::string::npos)
            << file.path();
}

using UrlCacheThroughService = test::HttpFixture;

// Files in the cache directory other than its record of the total.
std::vector<std::string> FilesBesideTheIndex(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir))
        if (file.path().filename() != ".index")
            names.push_back(file.path().filename().string());
    // The order is whatever the directory gives, so callers compare only with an empty list or by
    // size.
    return names;
}

// A small response waits in memory and a large one in a file without a name: either way
// nothing shows in the cache before the commit, and a writer that dies leaves nothing.
TEST(UrlCache, AResponseBeingWrittenHasNoFileAndAWriterThatDiesLeavesNone) {
    const std::string dir = tw::test::MakeTempDir("writer");
    auto cache = std::make_shared<const UrlCache>(dir, 8 << 20);
    for (size_t size : {size_t{5000}, CacheWriter::kHeldInMemory + 5000}) {
        const std::string body(size, 'x');
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CacheWriter writer;
            bool begun = writer.Begin(cache, "http://t/cut", "HTTP/1.1 200 OK\r\n\r\n");
            writer.Append(body.data(), body.size());
            _exit(begun ? 0 : 1); // dies mid-response: no destructor runs
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit status 0 says that the writer did begin, so the empty directory checked next is not
        // just the result of a failed start.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(FilesBesideTheIndex(dir), std::vector<std::string>{}) << size;

        CacheWriter writer;
        ASSERT_TRUE(writer.Begin(cache, "http://t/whole", "HTTP/1.1 200 OK\r\n\r\n"));
        // Both halves may be taken from the start of the body because all its bytes are the same.
        writer.Append(body.data(), body.size() / 2);
        writer.Append(body.data(), body.size() - body.size() / 2);
        EXPECT_EQ(FilesBesideTheIndex(dir), std::vector<std::string>{}) << size;
        ASSERT_TRUE(writer.Commit());
        UrlCacheEntry entry;
        ASSERT_TRUE(cache->Lookup("http://t/whole", entry));
        EXPECT_EQ(entry.body, body);
        EXPECT_EQ(FilesBesideTheIndex(dir).size(), 1u);
        tw::test::ExpectTotalsRight(*cache);
        // Empties the directory for the next size, whose first checks expect no entry file at all.
        ASSERT_TRUE(cache->Remove("http://t/whole"));
    }
}

// Runs in the child process started by the next test: the cache of the shared home holds
// the page.
TEST(UrlCacheChild, FindsThePageStoredByTheParent) {
    const char* url = std::getenv("TW_CACHE_URL");
    // In an ordinary run neither variable is set and the test skips itself; the parent sets both
    // just before it starts this program again.
    if (!std::getenv("TW_TEST_CHILD") || !url)
        GTEST_SKIP() << "runs only as the child of CompleteResponsesAreStoredForOtherProcesses";
    UrlCacheEntry entry;
    ASSERT_TRUE(UrlCache().Lookup(url, entry));
    EXPECT_NE(entry.body.find("Fixture page"), std::string::npos);
    EXPECT_NE(entry.headers.find("X-Fixture: page"), std::string::npos);
}

TEST_F(UrlCacheThroughService, CompleteResponsesAreStoredForOtherProcesses) {
    HINTERNET request = Get("/page.html");
    ASSERT_NE(request, nullptr);
    std::string body;
    ASSERT_TRUE(ReadAll(request, body));
    UrlCacheEntry entry;
    ASSERT_TRUE(UrlCache().Lookup(Url("/page.html"), entry));
    EXPECT_EQ(entry.body, body);
    // An upper-case scheme and a fragment lead to the same entry, which reports the URL in its
    // normal form.
    std::string spelledOtherwise =
        "HTTP://127.0.0.1:" + std::to_string(server_.Port()) + "/page.html#top";
    ASSERT_TRUE(UrlCache().Lookup(spelledOtherwise, entry));
    EXPECT_EQ(entry.url, Url("/page.html"));
    EXPECT_EQ(entry.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so the variables reach only the child and the program it turns into.
        setenv("TW_TEST_CHILD", "1", 1);
        setenv("TW_CACHE_URL", Url("/page.html").c_str(), 1);
        std::string self = tw::test::SelfPath();
        execl(self.c_str(), self.c_str(), "--gtest_filter=UrlCacheChild.*", nullptr);
        // Reached only if the program could not be started; the parent sees 127 as a failure.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(UrlCacheThroughService, IncompleteFailedOrUnwantedResponsesAreNotStored) {
    std::string body;
    HINTERNET missing = Get("/not_found");
    ASSERT_TRUE(ReadAll(missing, body));
    HINTERNET broken = Get("/lying_length");
    EXPECT_FALSE(ReadAll(broken, body));
    HINTERNET unread = Get("/chunked");
    DWORD read = 0;
    char buffer[4];
    // Reads at most 4 bytes and then closes, so the caller never sees the end of this response.
    ASSERT_TRUE(InternetReadFile(unread, buffer, sizeof buffer, read));
    InternetCloseHandle(unread);
    HINTERNET unwanted = HttpOpenRequest(connection_, "", "/page.html", "HTTP/1.0", "", {},
                                         INTERNET_FLAG_NO_CACHE_WRITE);
    ASSERT_TRUE(HttpSendRequest(unwanted));
    ASSERT_TRUE(ReadAll(unwanted, body));

    UrlCache cache;
    UrlCacheEntry entry;
    for (const char* path : {"/not_found", "/lying_length", "/chunked", "/page.html"})
        EXPECT_FALSE(cache.Lookup(Url(path), entry)) << path;
    // Goes through the whole list to catch an entry kept under a URL not asked for above.
    // Searching backwards from position 0 can match only at the start, so 0 would mean an entry
    // from this server.
    for (const UrlCacheEntry& stored : cache.Enumerate())
        EXPECT_NE(stored.url.rfind(server_.BaseUrl(), 0), 0u) << stored.url;
}

} // namespace
} // namespace platform
