// The prefetch filter: its rules, bad servers on the manual clock, and robots.txt.
#include "prefetch/filters/filter.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "prefetch/filters/bad_servers.h"
#include "prefetch/filters/robots_txt.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using tw::test::ApplyOptions;

// Gives each test a new filter, so that reported failures and robots rules do not carry over, and
// a clock that moves only when the test advances it. The clock is declared first, so it exists
// before the filter is built and until after it is destroyed.
class FilterTest : public ::testing::Test {
  protected:
    // The options are shared between tests; without this reset a change made by one would reach
    // the next.
    void SetUp() override { TheOptions().AssignFrom(COptions()); }

    platform::ScopedManualClock clock;
    CFilter filter;
};

TEST_F(FilterTest, Rules_with_the_default_settings) {
    // isPage tells a page request from an image request. Action words must match a whole word of
    // the path, and "-", "_" or a capital can start a new one: deleteItem splits into "delete" and
    // "Item" and is blocked, while "removed" and "deletes" are other words and pass.
    struct Case {
        const char* url;
        bool isPage;
        bool blocked;
    } cases[] = {
        {"http://s/a.html", true, false},
        {"http://s/A.HTML", true, false},
        {"http://s/dir/", true, false}, // no "." in the path: empty extension
        {"http://s/", true, false},
        {"http://s/pic.gif", false, false},
        {"http://s/a.html?x=1", true, true}, // never a query
        {"http://s/cgi?", true, true},
        {"http://s/a.png", false, false}, // the images of today's web
        {"http://s/a.webp", false, false},
        {"http://s/logo.SVG", false, false},
        {"http://s/setup.exe", true, true},
        // Paths that name an action with a side effect, as a word of their own.
        {"http://s/logout", true, true},
        {"http://s/account/Log-Out.html", true, true},
        {"http://s/user/signOut/", true, true},
        {"http://s/mail/unsubscribe.html", true, true},
        {"http://s/cart/remove_all.html", true, true},
        {"http://s/deleteItem.html", true, true},
        {"http://s/logoff/", false, true}, // images too
        {"http://s/removed.html", true, false},
        {"http://s/deletes/", true, false},
        {"http://s/catalogue.html", true, false},
        {"http://logout.example/a.html", true, false}, // the host is no path
        {"http://s/files.old/", true, true},           // the extension is "old/"
        {"not a url", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.IsBlocked(c.url, c.isPage), c.blocked) << c.url;
}

TEST_F(FilterTest, Action_words_are_a_setting_the_user_can_change) {
    // The filter was built before this change, so it must use the settings in force when it is
    // asked. The added word has blanks around it and a capital, yet must match
    // /shop/checkout.html.
    ApplyOptions([](COptions& o) {
        o.actionWords.Remove("delete");
        o.actionWords.Add(" Checkout ");
    });
    EXPECT_FALSE(filter.IsBlocked("http://s/delete.html", true));
    EXPECT_TRUE(filter.IsBlocked("http://s/shop/checkout.html", true));
    EXPECT_TRUE(filter.IsBlocked("http://s/logout.html", true));
}

TEST_F(FilterTest, Dont_prefetch_list_blocks_the_whole_host) {
    // The path in the entry does not narrow the block: /x.html and the image request for / are
    // refused too. The parent domain example.com is another host and stays open.
    ApplyOptions([](COptions& o) { o.dontPrefetch.Add("ads.example.com/banners/"); });
    EXPECT_TRUE(filter.IsBlocked("http://ads.example.com/x.html", true));
    EXPECT_TRUE(filter.IsBlocked("http://ads.example.com/", false));
    EXPECT_FALSE(filter.IsBlocked("http://example.com/x.html", true));
}

TEST_F(FilterTest, One_failure_blocks_a_server_for_ten_minutes) {
    filter.ReportServer("http://down/x.html", true);
    EXPECT_TRUE(filter.IsBlocked("http://down/y.html", true));
    EXPECT_FALSE(filter.IsBlocked("http://up/y.html", true));
    // Both sides of the limit: still blocked 1 ms before the period is over, free at exactly the
    // full period.
    clock->Advance(CBadServers::kBlockPeriodMs - 1);
    EXPECT_TRUE(filter.IsBlocked("http://down/y.html", true));
    clock->Advance(1);
    EXPECT_FALSE(filter.IsBlocked("http://down/y.html", true));
}

TEST_F(FilterTest, Three_failures_block_a_server_until_it_works) {
    // Each block runs out before the next failure, so failures must be counted beyond the life of
    // a single block.
    for (int i = 0; i < 3; ++i) {
        filter.ReportServer("http://down/x.html", true);
        clock->Advance(CBadServers::kBlockPeriodMs);
    }
    // The last timed block is long over, so what still blocks is the count of three. The host also
    // matches in capitals.
    clock->Advance(3600000);
    EXPECT_TRUE(filter.IsBlocked("http://DOWN/y.html", true));
    filter.ReportServer("http://down/", false);
    EXPECT_FALSE(filter.IsBlocked("http://down/y.html", true));
}

TEST_F(FilterTest, Wrapped_tick_count_restarts_the_period) {
    // The 32-bit tick passes zero: 0xFFFFFF00 + 0x200 gives 0x100, lower than the tick at the
    // failure. The server must stay blocked then, and come free one period later.
    clock->SetTick(0xFFFFFF00u);
    filter.ReportServer("http://down/", true);
    clock->Advance(0x200); // wrapped below the stored tick
    EXPECT_TRUE(filter.IsBlocked("http://down/a.html", true));
    clock->Advance(CBadServers::kBlockPeriodMs);
    EXPECT_FALSE(filter.IsBlocked("http://down/a.html", true));
}

TEST_F(FilterTest, Robots_rules_apply_to_pages_only_when_enabled) {
    ASSERT_TRUE(filter.AddRobots("s", "User-agent: *\nDisallow: /private\n"));
    // Were this file to replace the first, /privateer.html below would be blocked as well.
    EXPECT_FALSE(filter.AddRobots("s", "User-agent: *\nDisallow: /\n")); // first one wins
    EXPECT_TRUE(filter.HasRobots("S"));
    EXPECT_FALSE(filter.IsBlocked("http://s/private.html", true)); // "Use robots.txt" is off

    // The rules were stored while the option was off and apply as soon as it is on.
    ApplyOptions([](COptions& o) { o.useRobotsTxt = 1; });
    EXPECT_TRUE(filter.IsBlocked("http://s/private.html", true));
    EXPECT_FALSE(filter.IsBlocked("http://s/private.gif", false)); // images never asked
    EXPECT_FALSE(filter.IsBlocked("http://s/privateer.html", true));
    EXPECT_FALSE(filter.IsBlocked("http://other/private.html", true));
}

struct RobotsCase {
    const char* text;
    const char* path;
    bool disallowed;
};

TEST(RobotsTxtTest, Records_and_disallow_rules) {
    const char* privateOnly = "User-agent: *\nDisallow: /private\n";
    // A rule blocks a path that begins with it if the rule ends in "/", or if the path ends there
    // or goes on with a separator. So /private covers /private/x and /private.html, but not
    // /privateer, where an "e" follows. Case counts in paths, though not in field names.
    const RobotsCase cases[] = {
        {privateOnly, "/private", true},
        {privateOnly, "/private/x", true},
        {privateOnly, "/private.html", true},
        {privateOnly, "/privateer", false},
        {privateOnly, "/Private", false},
        {privateOnly, "/", false},
        {"User-agent: *\nDisallow: /dir/\n", "/dir/x", true},
        {"User-agent: *\nDisallow: /dir/\n", "/dir", false},
        {"User-agent: *\nDisallow: /cgi-\n", "/cgi-bin", false}, // "b" is no separator
        {"User-agent: *\nDisallow:\n", "/anything", false},      // empty: blocks nothing
        {"User-agent: *\nDisallow: /\n", "/anything", true},
        // The record for all robots may come after a named one.
        {"User-agent: bot\nDisallow: /a\n\nUser-agent: *\nDisallow: /b\n", "/a", false},
        {"User-agent: bot\nDisallow: /a\n\nUser-agent: *\nDisallow: /b\n", "/b", true},
        // Lines after the next user-agent line are ignored.
        {"User-agent: *\nDisallow: /a\nUser-agent: bot\nDisallow: /b\n", "/b", false},
        {"User-agent: *\nDisallow: /a\nUser-agent: bot\nDisallow: /b\n", "/a", true},
        // Case of names, white space, comments, CR LF, no final line feed.
        {"  USER-AGENT : * # all\r\n\tdisallow:\t/x # why\r\n# Disallow: /y\r\n", "/x", true},
        {"  USER-AGENT : * # all\r\n\tdisallow:\t/x # why\r\n# Disallow: /y\r\n", "/y", false},
        {"User-agent: *\nDisallow /nocolon\nDisallow: /z", "/z", true},
        {"User-agent: *\nDisallow /nocolon\nDisallow: /z", "/nocolon", false},
        {"User-agent: *\nAllow: /a\nCrawl-delay: 5\nDisallow: /a", "/a", true},
        {"User-agent: *x\nDisallow: /a\n", "/a", false},
    };
    for (const RobotsCase& c : cases) {
        CRobotsTxt rules;
        rules.Parse(c.text);
        EXPECT_EQ(rules.IsDisallowed(c.path), c.disallowed) << c.text << " -- " << c.path;
    }
}

TEST(RobotsTxtTest, Hostile_files_parse_without_harm) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string binary(1 << 20, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    // The line feed in front ends whatever line the random bytes left open, which could otherwise
    // swallow the User-agent line.
    binary += "\nUser-agent: *\nDisallow: /after-binary\n";

    std::string longLines = "User-agent: *\nDisallow: /" + std::string(100 * 1024, 'a') + "\n";
    // A line of colons and a comment line, 102400 characters each, stand inside the record; the
    // rule after them must still count.
    longLines += std::string(100 * 1024, ':') + "\n" + std::string(100 * 1024, '#') + "\n";
    longLines += "Disallow: /short\n";

    std::string huge = "User-agent: *\n";
    for (int i = 0; i < 200000; ++i)
        huge += "Disallow: /d" + std::to_string(i) + "/\n";

    CRobotsTxt binaryRules;
    binaryRules.Parse(binary);
    EXPECT_TRUE(binaryRules.IsDisallowed("/after-binary"));

    CRobotsTxt longRules;
    longRules.Parse(longLines);
    EXPECT_TRUE(longRules.IsDisallowed("/short"));
    EXPECT_TRUE(longRules.IsDisallowed("/" + std::string(100 * 1024, 'a')));

    CRobotsTxt hugeRules;
    hugeRules.Parse(huge);
    // No limit cuts the list: the rules from /d0/ to /d199999/ are all kept, and the last one
    // still blocks.
    EXPECT_EQ(hugeRules.GetDisallows().size(), 200000u);
    EXPECT_TRUE(hugeRules.IsDisallowed("/d199999/x"));
    EXPECT_FALSE(hugeRules.IsDisallowed("/e"));

    CRobotsTxt empty;
    // A default string_view has a null data pointer and length 0, so Parse must cope without
    // reading from it.
    empty.Parse(std::string_view());
    EXPECT_FALSE(empty.IsDisallowed("/"));
}

} // namespace
