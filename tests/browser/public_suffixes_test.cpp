// What the public suffix rules make of a host, and the copy built into the program.
#include "browser/public_suffixes.h"

#include "browser/prefetcher_ext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The cases the extension's own test reads too: both sides must agree.
TEST(PublicSuffixes, TheRegistrableDomainOfAHost) {
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/tests/fixtures/sites/site_cases.txt");
    ASSERT_TRUE(in);
    std::unique_ptr<CPublicSuffixes> list;
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string host, site;
        if (line.empty() || line[0] == '#' || !(words >> host >> site))
            continue;
        if (host == "rules") {
            list = std::make_unique<CPublicSuffixes>(site);
            continue;
        }
        ASSERT_TRUE(list) << "no rules before " << line;
        EXPECT_EQ(list->SiteHost(host == "-" ? "" : host), site == "-" ? "" : site) << host;
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

// The copy the program is built with is the extension's, and SiteOf goes by it.
TEST(PublicSuffixes, TheBuiltInListDecidesTheSiteOfAUrl) {
    EXPECT_EQ(CPublicSuffixes::Builtin().SiteHost("www.bbc.co.uk"), "bbc.co.uk");
    EXPECT_EQ(SiteOf("http://www.bbc.co.uk/news"), "http://bbc.co.uk");
    EXPECT_NE(SiteOf("http://a.co.uk/"), SiteOf("http://b.co.uk/"));
    EXPECT_EQ(SiteOf("https://docs.python.org/3/"), "https://python.org");
    EXPECT_EQ(SiteOf("http://127.0.0.1:8080/x"), "http://127.0.0.1");
    EXPECT_EQ(SiteOf("http://[::1]:8080/x"), "http://[::1]");
}

} // namespace
