// The caching rules on response heads alone: what may be kept, how long it stays fresh,
// what a revalidation and a resume send, and how a 304 updates the stored head.
#include "platform/inet/cache/cache_policy.h"

#include "platform/inet/http/http_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kDate = 784111777;

// Each field passed in brings its own line end; the one added here is the empty line that closes
// the head. EXPECT is used because ASSERT cannot stand in a function that returns a value.
HttpResponseHeaders Head(const std::string& fields, int code = 200) {
    HttpResponseHeaders head;
    EXPECT_TRUE(head.Parse("HTTP/1.1 " + std::to_string(code) + " X\r\n" + fields + "\r\n"))
        << fields;
    return head;
}

TEST(CachePolicy, FreshnessFromTheHead) {
    // A lifetime of 0 means the response is stale from the start. Expires counts from Date:
    // 09:49:37 less 08:49:37 gives 3600. Last-Modified an hour before Date gives a tenth of 3600,
    // 360, but not for a 204. The 1970 date would give 78411177 seconds, so the cap applies.
    struct Case {
        const char* fields;
        int code;
        int64_t lifetime; ///< stored at kDate
    } cases[] = {
        {"Cache-Control: max-age=60\r\n", 200, 60},
        {"Cache-Control: public, MAX-AGE=\"90\"\r\n", 200, 90},
        {"Cache-Control: max-age=60, no-cache\r\n", 200, 0},
        {"Cache-Control: private\r\nCache-Control: max-age=30\r\n", 200, 30},
        {"Cache-Control: max-age=junk\r\n", 200, 0},
        // max-age wins over Expires.
        {"Cache-Control: max-age=5\r\nExpires: Sun, 06 Nov 1994 09:49:37 GMT\r\n", 200, 5},
        {"Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nExpires: Sun, 06 Nov 1994 09:49:37 GMT\r\n", 200,
         3600},
        {"Expires: 0\r\n", 200, 0},
        {"Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nExpires: Sun, 06 Nov 1994 07:49:37 GMT\r\n", 200,
         0},
        // A tenth of the age it had when it came, from Last-Modified.
        {"Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nLast-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n",
         200, 360},
        {"Last-Modified: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200,
         CachePolicy::kMaxHeuristicSeconds},
        {"Last-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n", 204, 0},
        {"Pragma: no-cache\r\nLast-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n", 200, 0},
        {"Vary: Cookie\r\nCache-Control: max-age=60\r\n", 200, 0},
        {"Vary: Accept-Encoding\r\nCache-Control: max-age=60\r\n", 200, 60},
        {"Content-Type: text/html\r\n", 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CachePolicy::FreshnessLifetime(Head(c.fields, c.code), kDate), c.lifetime)
            << c.fields;
}

TEST(CachePolicy, AgeCountsTheAgeHeaderTheWayAndTheTimeStored) {
    const HttpResponseHeaders head =
        Head("Date: Sun, 06 Nov 1994 08:49:27 GMT\r\nAge: 5\r\nCache-Control: max-age=30\r\n");
    // Stored 10 s after its Date: the 10 s on the way count, not less than its Age.
    EXPECT_EQ(CachePolicy::CurrentAge(head, kDate, kDate), 10);
    // The age was 10 when stored, so 19 seconds later it is 29, below the lifetime of 30. One
    // second more makes it 30, and an age equal to the lifetime is no longer fresh.
    EXPECT_TRUE(CachePolicy::IsFresh(head, kDate, kDate + 19));
    EXPECT_FALSE(CachePolicy::IsFresh(head, kDate, kDate + 20));
    // With the clock set back 5 seconds, the time since storing counts as zero rather than
    // lowering the age to 45.
    EXPECT_EQ(CachePolicy::CurrentAge(Head("Age: 50\r\n"), kDate, kDate - 5), 50); // clock back
}

TEST(CachePolicy, WhatMayBeKept) {
    // no-cache does not forbid keeping a response. It gives a lifetime of 0, as in the table
    // above, so the copy has to be revalidated before use.
    EXPECT_TRUE(CachePolicy::MayStore(Head("Cache-Control: no-cache\r\n")));
    // Directive names are matched without regard to case, and no-store wins over a max-age beside
    // it.
    EXPECT_FALSE(CachePolicy::MayStore(Head("Cache-Control: max-age=9, No-Store\r\n")));
    EXPECT_FALSE(CachePolicy::MayStore(Head("Vary: *\r\n")));
}

TEST(CachePolicy, ValidatorsForRevalidationAndResume) {
    const HttpResponseHeaders both = Head("ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 "
                                          "07:49:37 GMT\r\nAccept-Ranges: bytes\r\n");
    // A revalidation sends both validators, whereas a resume has room for one and takes the ETag.
    EXPECT_EQ(CachePolicy::ConditionalHeaders(both),
              "If-None-Match: \"v1\"\r\nIf-Modified-Since: Sun, 06 Nov 1994 07:49:37 GMT\r\n");
    // A head without validators gives an empty string, leaving nothing to make a request
    // conditional.
    EXPECT_EQ(CachePolicy::ConditionalHeaders(Head("X: y\r\n")), "");
    EXPECT_EQ(CachePolicy::RangeValidator(both), "\"v1\"");
    EXPECT_TRUE(CachePolicy::IsResumable(both));

    // A resume joins new bytes to old ones, so it needs a validator that changes with any byte. A
    // weak ETag does not promise that and is passed over for Last-Modified; a date that cannot be
    // read gives none.
    struct Case {
        const char* fields;
        const char* validator;
    } cases[] = {
        {"ETag: W/\"weak\"\r\n", ""},
        {"ETag: W/\"weak\"\r\nLast-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n",
         "Sun, 06 Nov 1994 07:49:37 GMT"},
        // Changed within the second the server answered: no strong validator.
        {"Date: Sun, 06 Nov 1994 07:49:37 GMT\r\nLast-Modified: Sun, 06 Nov 1994 07:49:37 GMT\r\n",
         ""},
        {"Last-Modified: yesterday\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CachePolicy::RangeValidator(Head(c.fields)), c.validator) << c.fields;
    EXPECT_FALSE(CachePolicy::IsResumable(Head("ETag: \"v1\"\r\n"))); // no ranges
    EXPECT_FALSE(CachePolicy::IsResumable(Head("ETag: \"v1\"\r\nAccept-Ranges: none\r\n")));
    // The same fields with a 200 would do; the code 203 is what rules this one out.
    EXPECT_FALSE(CachePolicy::IsResumable(Head("ETag: \"v1\"\r\nAccept-Ranges: bytes\r\n", 203)));
}

TEST(CachePolicy, A304UpdatesTheStoredHeadButNotWhatDescribesTheBody) {
    const HttpResponseHeaders stored = Head("Content-Length: 10\r\nContent-Type: text/html\r\n"
                                            "ETag: \"v1\"\r\nCache-Control: max-age=5\r\n");
    const HttpResponseHeaders answer =
        Head("Cache-Control: max-age=60\r\nContent-Length: 0\r\nDate: x\r\n", 304);
    // The status line stays that of the stored 200, and Content-Length stays 10 because the stored
    // body is unchanged, though the 304 says 0. Cache-Control is replaced, not doubled, and the
    // new Date is added. Fields taken from the answer follow the kept ones, and the closing empty
    // line makes the result a complete head.
    EXPECT_EQ(CachePolicy::MergeNotModified(stored, answer),
              "HTTP/1.1 200 X\r\nContent-Length: 10\r\nContent-Type: text/html\r\nETag: "
              "\"v1\"\r\nCache-Control: max-age=60\r\nDate: x\r\n\r\n");
}

TEST(CachePolicy, ContentRange) {
    uint64_t first = 0, last = 0;
    int64_t total = 0;
    ASSERT_TRUE(CachePolicy::ParseContentRange("bytes 100-199/200", first, last, total));
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(last, 199u);
    EXPECT_EQ(total, 200);
    ASSERT_TRUE(CachePolicy::ParseContentRange(" bytes 0-9/*", first, last, total));
    // A total given as * is unknown and comes back as -1, which is why total is signed. The
    // leading space before the unit is skipped.
    EXPECT_EQ(total, -1);
    // Refused in turn: a last byte before the first; a last byte 9 in a total of 9, where 8 is the
    // highest position; a range without positions; a unit other than bytes; and a range without
    // its last byte.
    for (const char* bad :
         {"bytes 9-1/20", "bytes 0-9/9", "bytes */20", "items 0-1/2", "bytes 1/2"})
        EXPECT_FALSE(CachePolicy::ParseContentRange(bad, first, last, total)) << bad;
}

} // namespace
} // namespace platform
