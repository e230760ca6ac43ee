// The demo's path files, and the check of a path against the pages of a site.
#include "tools/demo/browsing_path.h"
#include "tools/demo/site_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(BrowsingPath, ReadsStepsAndSaysWhereAFileIsWrong) {
    CBrowsingPath path;
    // The text mixes a comment, a blank line, a CRLF ending, extra spaces and a last line without
    // a newline; three steps must remain.
    ASSERT_TRUE(
        path.Parse("# a comment\n\nopen index.html\r\n  click  a/b.html#part \nclick c.html", "p"));
    ASSERT_EQ(path.Steps().size(), 3u);
    EXPECT_FALSE(path.Steps()[0].click);
    EXPECT_EQ(path.Steps()[0].path, "index.html");
    EXPECT_TRUE(path.Steps()[1].click);
    EXPECT_EQ(path.Steps()[1].path, "a/b.html#part");
    EXPECT_EQ(path.Steps()[2].Text(), "click c.html");

    struct Case {
        const char* text;
        const char* error;
    };
    for (Case c :
         {Case{"", "p: the path has no steps"},
          Case{"# only a comment\n", "p: the path has no steps"},
          Case{"\nclick a.html\n", "p:2: a path starts with \"open PATH\""},
          Case{"open a.html\nfollow b.html", "p:2: expected \"open PATH\" or \"click PATH\""},
          Case{"open a.html\nclick", "p:2: click needs a path"},
          Case{"open /a.html", "p:1: a path is one word, relative to the site's root"},
          Case{"open http://x/a.html", "p:1: a path is one word, relative to the site's root"},
          Case{"open a.html b.html", "p:1: a path is one word, relative to the site's root"}}) {
        EXPECT_FALSE(path.Parse(c.text, "p")) << c.text;
        EXPECT_EQ(path.GetError(), c.error) << c.text;
        // The same object held three steps from the good parse above, so this also shows that a
        // failed Parse leaves no old steps behind.
        EXPECT_TRUE(path.Steps().empty()) << c.text;
    }
    EXPECT_FALSE(path.Load("/nonexistent/path/file"));
}

TEST(SitePages, AClickNeedsItsLinkOnThePageShown) {
    // The pages come from the source folder; the URL only says where the site would be served.
    const CSitePages site(TW_SOURCE_DIR "/tools/demo/site", "http://127.0.0.1:1");
    CBrowsingPath path;
    ASSERT_TRUE(path.Load(TW_SOURCE_DIR "/tools/demo/demo.path")) << path.GetError();
    std::string error;
    EXPECT_TRUE(site.Check(path.Steps(), error)) << error;

    struct Case {
        const char* text;
        const char* error;
    };
    for (Case c :
         {// a link of an earlier page is no link of the page shown
          Case{"open index.html\nclick news/index.html\nclick about.html",
               "\"click about.html\": the page news/index.html has no link to about.html"},
          Case{"open nowhere.html", "\"open nowhere.html\": the site has no page nowhere.html"},
          // the page's link to a place in a document leads to that document
          Case{"open news/market.html\nclick news/index.html#top", nullptr},
          Case{"open news/market.html\nclick news/index.html", nullptr}}) {
        // These texts are well formed, so a failure can only come from Check, which knows the
        // pages.
        ASSERT_TRUE(path.Parse(c.text, "p")) << c.text;
        // Check's message is compared with "" when the path is good, so text from the case before
        // must not remain.
        error.clear();
        EXPECT_EQ(site.Check(path.Steps(), error), c.error == nullptr) << c.text;
        EXPECT_EQ(error, c.error ? c.error : "") << c.text;
    }
}

TEST(SitePages, APageFetchesItselfItsFramesAndTheirImages) {
    const CSitePages site(TW_SOURCE_DIR "/tools/demo/site", "http://127.0.0.1:1");
    EXPECT_EQ(site.Resources("news/flood.html"),
              (std::set<std::string>{"/news/flood.html", "/images/river.gif"}));
    // The part after # is dropped, and the result holds the frame page, both framed pages and the
    // image they need, as paths from the site's root.
    EXPECT_EQ(site.Resources("tour.html#start"),
              (std::set<std::string>{"/tour.html", "/tour_menu.html", "/tour_main.html",
                                     "/images/boat.gif"}));
}

// The benchmark's path through the Python documentation keeps to the links its pages have.
TEST(SitePages, TheBenchmarkPathFollowsThePythonDocumentation) {
    const std::string docs = "/usr/share/doc/python3-doc/html";
    if (!std::filesystem::exists(docs + "/index.html"))
        GTEST_SKIP() << "python3-doc is not installed";
    CBrowsingPath path;
    ASSERT_TRUE(path.Load(TW_SOURCE_DIR "/bench/browsing/python-doc.path")) << path.GetError();
    int clicks = 0;
    // The flag counts as 0 or 1, so the sum is the number of clicks.
    for (const CPathStep& step : path.Steps())
        clicks += step.click;
    // A lower limit, so that the path file may grow but not shrink to a trivial walk.
    EXPECT_GE(clicks, 25);
    std::string error;
    EXPECT_TRUE(CSitePages(docs, "http://127.0.0.1:1").Check(path.Steps(), error)) << error;
}

} // namespace
