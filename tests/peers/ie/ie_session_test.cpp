// The browser stand-in's own parts: the references it finds in a page and its script.
#include "peers/ie/ie_session.h"

#include "platform/com/apartment.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// References are resolved against /dir/page.html: "a.html#top" loses its fragment and "../i.html"
// climbs to the root. An anchor with only a name, the unknown tag "ahref" and the mailto link give
// nothing.
TEST(PageRefs, FindsLinksImagesAndFramesAsAbsoluteUrls) {
    CPageRefs refs = ExtractPageRefs(
        "<A HREF=\"a.html#top\">a</A> <a title='x' href='/b.html'>b</a> <a name=\"n\">"
        "<img src=img/c.gif alt=c> <frame src=\"f.html\"> <iframe src=\"../i.html\">"
        "<a href=\"http://other.test/\">o</a> <ahref=\"no.html\"> <a href=\"mailto:x@y\">",
        "http://site.test/dir/page.html");
    EXPECT_EQ(refs.links,
              (std::vector<std::string>{"http://site.test/dir/a.html", "http://site.test/b.html",
                                        "http://other.test/"}));
    EXPECT_EQ(refs.images, std::vector<std::string>{"http://site.test/dir/img/c.gif"});
    EXPECT_EQ(refs.frames,
              (std::vector<std::string>{"http://site.test/dir/f.html", "http://site.test/i.html"}));
}

TEST(IeSession, BadCommandsAreReportedAndTheSessionGoesOn) {
    ASSERT_EQ(platform::CoInitialize(), platform::S_OK);
    {
        CIeSession session(CIeSession::Mode::Ie4, stdout);
        struct Case {
            const char* line;
            bool ok;
        };
        for (Case c : {Case{"# a comment", true}, Case{"", true}, Case{"fly away", false},
                       Case{"close", false}, Case{"click 1", false},
                       Case{"click http://site.test/a.html", false}, Case{"open", true},
                       Case{"click 0", false}, Case{"click http://site.test/a.html#top", false},
                       Case{"wait 1", true}, Case{"close", true}}) {
            bool quit = false;
            std::string error;
            EXPECT_EQ(session.RunCommand(c.line, quit, error), c.ok) << c.line;
            EXPECT_EQ(error.empty(), c.ok) << c.line;
        }
        bool quit = false;
        std::string error;
        EXPECT_TRUE(session.RunCommand("quit", quit, error));
        EXPECT_TRUE(quit);
        EXPECT_EQ(session.WindowCount(), 0u);
    }
    platform::CoUninitialize();
}

} // namespace
