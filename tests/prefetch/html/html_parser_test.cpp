#include "prefetch/html/html_parser.h"
#include "tests/prefetch/html/page_end_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

struct Result {
    std::string title;
    List links;
    List images;
    List frames;
};

Result Extract(const std::string& page, const std::string& base = "http://h/a/b/page.htm") {
    CHtmlParser parser;
    Result result;
    result.title = "stale";
    EXPECT_TRUE(parser.ParseText(page.c_str(), base, result.title, result.links, result.images,
                                 result.frames));
    return result;
}

TEST(HtmlParser, ResolvesValuesAgainstTheBase) {
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"page2.htm", "http://h/a/b/page2.htm"},
        {"../img/x.gif", "http://h/a/img/x.gif"},
        {"/top.htm", "http://h/top.htm"},
        {"?q=1", "http://h/a/b/?q=1"},
        {"./c/./d/../e.htm", "http://h/a/b/c/e.htm"},
        {"../../../../up.htm", "http://h/up.htm"},
        {"/../x.htm", "http://h/x.htm"},
        {"/d/../x.htm?p=/y/z", "http://h/x.htm?p=/y/z"},
        {"x.htm#a/b", "http://h/a/b/x.htm#a/b"},
        {"..", "http://h/a/"},
        {"sub/", "http://h/a/b/sub/"},
        {"a//b.htm", "http://h/a/b/a//b.htm"},
        {"//other.org/x.htm", "http://other.org/x.htm"},
        {"mailto:me@h", "mailto:me@h"},
        {"javascript:go('a/b')", "javascript:go('a/b')"},
        {"ftp://f/pub/", "ftp://f/pub/"},
        {"HTTP://Other/X.htm", "HTTP://Other/X.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Result r = Extract(std::string("<a href=\"") + c.value + "\">");
        EXPECT_EQ(r.links, List{c.expected});
    }
}

TEST(HtmlParser, SplitsTheBaseIntoSiteAndDirectory) {
    const struct {
        const char* base;
        const char* expected;
    } cases[] = {
        {"http://h/a/b.htm", "http://h/a/x.htm"},
        {"http://h/a/b", "http://h/a/b/x.htm"},
        {"http://h/a/b/", "http://h/a/b/x.htm"},
        {"http://h", "http://h/x.htm"},
        {"HTTP://User@H:8080/a/b.htm", "HTTP://User@H:8080/a/x.htm"},
        {"http://h/a/b.php?u=/c/d#s/t", "http://h/a/x.htm"},
        {"http://h/a/b?x=1", "http://h/a/b/x.htm"},
        {"not a url", "/x.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(Extract("<a href=x.htm>", c.base).links, List{c.expected});
    }
}

TEST(HtmlParser, ReadsValuesInEveryWriting) {
    const List expected = {"http://h/a/b/page2.htm"};
    for (const char* page : {
             "<a href=page2.htm>",
             "<A HREF=\"page2.htm\">",
             "<a Href = 'page2.htm' >",
             "<a href =   page2.htm>",
             "<a\nhref=\npage2.htm\nclass=x>",
             "<a href=\"page2.htm>text</a>",
             "<a href=\"  page2.htm\">",
             "<a name=x href=page2.htm",
         }) {
        SCOPED_TRACE(page);
        EXPECT_EQ(Extract(page).links, expected);
    }
}

TEST(HtmlParser, IgnoresEmptyValuesAndFragmentsOfThePage) {
    for (const char* page : {"<a href=\"#top\">", "<a href=\"  #top\">", "<a href=#top>",
                             "<a href=\"\">", "<a href=\"   \">", "<a href=>x.htm",
                             "<a href=", "<a href>", "<a hreflang=x.htm>", "<a x=y.htm>"}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(Extract(page).links.empty());
    }
    // On an image a fragment is still a URL.
    EXPECT_EQ(Extract("<img src=#x>").images, List{"http://h/a/b/#x"});
}

TEST(HtmlParser, SortsTagsIntoLinksImagesAndFrames) {
    const Result r = Extract("<body background=bg.gif><img src=1.gif src=2.gif>"
                             "<area href=map.htm><frame src=f.htm><iframe src=i.htm>"
                             "<embed src=e.swf><link href=s.css><b background=b.gif>"
                             "<i src=i.gif><a href=x.htm href=y.htm>");
    EXPECT_EQ(r.links, (List{"http://h/a/b/map.htm", "http://h/a/b/x.htm", "http://h/a/b/y.htm"}));
    EXPECT_EQ(r.images, (List{"http://h/a/b/bg.gif", "http://h/a/b/1.gif", "http://h/a/b/2.gif",
                              "http://h/a/b/b.gif", "http://h/a/b/i.gif"}));
    EXPECT_EQ(r.frames, List{"http://h/a/b/f.htm"});
}

TEST(HtmlParser, MatchesAnyIdentifierOfATagAsAKeywordBeginning) {
    // "a" here is a value, but the scan takes it for the anchor keyword.
    EXPECT_EQ(Extract("<div class=a href=x.htm>").links, List{"http://h/a/b/x.htm"});
    EXPECT_EQ(Extract("<img s=1.gif sr=2.gif srcset=3.gif>").images,
              (List{"http://h/a/b/1.gif", "http://h/a/b/2.gif"}));
    // A closing tag is skipped as a whole.
    EXPECT_TRUE(Extract("</a href=x.htm>").links.empty());
}

// Tags are passed over whole unless an identifier in them can begin a keyword; where one does,
// however it is hidden among other tokens, the tag is read as before.
TEST(HtmlParser, FindsAKeywordIdentifierWhereverTheTokensPutIt) {
    const List link = {"http://h/a/b/x.htm"};
    const struct {
        const char* page;
        List links;
    } cases[] = {
        {"<div -2a href=x.htm>", link},   // the number "-2", then "a"
        {"<div 1ea href=x.htm>", link},   // the number "1e", then "a"
        {"<div -ea href=x.htm>", link},   // the number "-e", then "a"
        {"<div 9.a href=x.htm>", link},   // the number "9.", then "a"
        {"<div 'q'a href=x.htm>", link},  // a string, then "a"
        {"<div x-Ar href=x.htm>", link},  // "Ar" begins "AREA"
        {"< \n a href=x.htm>", link},     // blanks before the name
        {"<div xref href=x.htm>", {}},    // one identifier, no keyword
        {"<div area2 href=x.htm>", {}},   // longer than the keyword
        {"<div _a href=x.htm>", {}},      // "_a" is one identifier
        {"<div h1a href=x.htm>", {}},     // so is "h1a"
        {"<div xre-a href=x.htm>", link}, // "xre", the number "-", "a"
        {"<div \"a\" href=x.htm>", {}},   // inside a string
        {"</div a href=x.htm>", {}},      // a closing tag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(Extract(c.page).links, c.links);
    }
    // Each place of the keyword against the 16-byte blocks of the scan, with blocks of letters,
    // digits and "e" before it.
    for (size_t fill = 0; fill < 40; ++fill) {
        for (const char letter : {'x', 'e', '9', '_'}) {
            const std::string name = "d" + std::string(fill, letter);
            SCOPED_TRACE(name);
            EXPECT_EQ(Extract("<" + name + " a href=x.htm>").links, link);
            EXPECT_TRUE(Extract("<" + name + "a href=x.htm>").links.empty());
            EXPECT_EQ(Extract("<" + name + " i src=x.gif>").images, List{"http://h/a/b/x.gif"});
        }
    }
    // Every identifier of a tag counts, the title keyword too.
    EXPECT_EQ(Extract("<span title=x>Text</span>").title, "Text");
}

// A tag, and the text after it, may end with the last byte that can be read.
TEST(HtmlParser, NeverReadsPastThePageThatEndsTheText) {
    CPageEndText memory;
    ASSERT_TRUE(memory.Ready());
    for (size_t fill = 0; fill < 70; ++fill) {
        const std::string pad(fill, 'x');
        const struct {
            std::string page;
            List links;
        } cases[] = {
            {"<div class=" + pad, {}},
            {"<div " + pad + " a href=x.htm", {"http://h/a/b/x.htm"}},
            {"<a href=x.htm " + pad, {"http://h/a/b/x.htm"}},
            {"<a href=x" + pad, {"http://h/a/b/x" + pad}},
            {"<a href=\"" + pad, fill ? List{"http://h/a/b/" + pad} : List{}},
            {"</a>" + pad, {}},
            {pad + "<", {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.page);
            CHtmlParser parser;
            std::string title;
            List links, images, frames;
            ASSERT_TRUE(parser.ParseText(memory.Place(c.page), "http://h/a/b/page.htm", title,
                                         links, images, frames));
            EXPECT_EQ(links, c.links);
        }
    }
}

TEST(HtmlParser, TakesTheTitleText) {
    const struct {
        const char* page;
        const char* title;
    } cases[] = {
        {"<title> Welcome </title>", "Welcome "},
        {"<TITLE>\r\n  A &amp; B\r\n</TITLE>", "A &amp; B\r\n"},
        {"<title>   </title>", "stale"},
        {"<title>", "stale"},
        {"<title>no end", "stale"},
        {"<title>One</title><title>Two</title>", "Two"},
        {"<title lang=en>Hi</title><a href=x.htm>", "Hi"},
        {"no tags at all", "stale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        CHtmlParser parser;
        std::string title = "stale";
        List links, images, frames;
        ASSERT_TRUE(parser.ParseText(c.page, "http://h/", title, links, images, frames));
        // The title is emptied first, so a page without one leaves it empty.
        EXPECT_EQ(title, std::string(c.title) == "stale" ? "" : c.title);
    }
}

TEST(HtmlParser, CutsLongTitlesAndSkipsOverlongValues) {
    const std::string longText(10000, 'x');
    const Result r =
        Extract("<title>" + longText + "</title><a href=" + longText + "><a href=ok.htm>");
    EXPECT_EQ(r.title.size(), CHtmlParser::kMaxValue);
    EXPECT_EQ(r.links, List{"http://h/a/b/ok.htm"});

    // A cut never splits a multi-byte character.
    const std::string accents(5000, 'a');
    const Result utf8 = Extract("<title>" + accents.substr(0, 4094) + "\xC3\xA9 tail</title>");
    EXPECT_EQ(utf8.title.size(), 4094u);
}

TEST(HtmlParser, AppendsToTheListsItIsGiven) {
    CHtmlParser parser;
    std::string title;
    List links = {"kept"}, images, frames;
    ASSERT_TRUE(parser.ParseText("<a href=x.htm>", "http://h/", title, links, images, frames));
    EXPECT_EQ(links, (List{"kept", "http://h/x.htm"}));
}

TEST(HtmlParser, SurvivesMalformedPages) {
    for (const char* page : {"<", "<<<<", "<a", "<a href", "<a href=\"", "<a href='x", "<title",
                             "<title>", "</", "<!-- <a href=c.htm> -->", "<a =x>",
                             "<img src=\"a\"\"b\">", ">>>", "<a href=x.htm<img src=y.gif>"}) {
        SCOPED_TRACE(page);
        Extract(page);
    }
    // Links inside comments and scripts are found like any other.
    EXPECT_EQ(Extract("<!-- <a href=c.htm> -->").links, List{"http://h/a/b/c.htm"});
    // A quote left open ends at ">", and so does the tag.
    EXPECT_EQ(Extract("<a href=\"x.htm>href=y.htm").links, List{"http://h/a/b/x.htm"});
    // A tag left open ends where the next begins.
    const Result r = Extract("<a href=\"x.htm<img src=y.gif>");
    EXPECT_EQ(r.links, List{"http://h/a/b/x.htm"});
    EXPECT_EQ(r.images, List{"http://h/a/b/y.gif"});
}

TEST(HtmlParser, ScansABigPageWithoutTags) {
    std::string page(8 * 1024 * 1024, 'x');
    for (size_t i = 0; i < page.size(); i += 81)
        page[i] = '\n';
    page += "<a href=end.htm>";
    const Result r = Extract(page);
    EXPECT_TRUE(r.title.empty());
    EXPECT_EQ(r.links, List{"http://h/a/b/end.htm"});
    EXPECT_TRUE(r.images.empty());
}

TEST(HtmlParser, ReadsFilesAndReportsUnreadableOnes) {
    const std::string path = std::string(std::getenv("TARNWICK_HOME")) + "/page.htm";
    std::ofstream(path) << "<title>T</title><a href=x.htm><frame src=f.htm>";
    CHtmlParser parser;
    std::string title;
    List links, images, frames;
    ASSERT_TRUE(parser.Parse(path, "http://h/d/", title, links, images, frames));
    EXPECT_EQ(title, "T");
    EXPECT_EQ(links, List{"http://h/d/x.htm"});
    EXPECT_EQ(frames, List{"http://h/d/f.htm"});

    EXPECT_FALSE(parser.Parse(path + ".missing", "http://h/", title, links, images, frames));
    EXPECT_EQ(parser.GetError().rfind("Error: '", 0), 0u) << parser.GetError();
    EXPECT_NE(parser.GetError().find("'\nFunction: 'OpenFile()'"), std::string::npos);
}

} // namespace

namespace {

List NextPages(const std::string& page, Result* result = nullptr) {
    CHtmlParser parser;
    Result local;
    Result& out = result ? *result : local;
    EXPECT_TRUE(parser.ParseText(page.c_str(), "http://h/a/b/page.htm", out.title, out.links,
                                 out.images, out.frames));
    return parser.GetNextPages();
}

} // namespace

TEST(HtmlParser, ReportsTheLinkTagsThatNameTheNextPage) {
    const struct {
        const char* page;
        List expected;
    } cases[] = {
        {R"(<link rel="next" title="1. Whetting" href="appetite.html" />)",
         {"http://h/a/b/appetite.html"}},
        {"<LINK REL=Next HREF=/n.htm>", {"http://h/n.htm"}},
        {"<link href='p.htm' rel='prefetch'>", {"http://h/a/b/p.htm"}},
        {R"(<link rel="stylesheet next" href="n.htm">)", {"http://h/a/b/n.htm"}},
        {R"(<link rel="prev" href="p.htm"><link rel="next" href="n.htm">)",
         {"http://h/a/b/n.htm"}},
        {R"(<link rel="nextpage" href="x.htm"><link rel="stylesheet" href="s.css">)", {}},
        {R"(<link rel="next"><link rel="next" href=""><link rel="next" href="#top">)", {}},
        {R"(<linked rel="next" href="x.htm"><a rel="next" href="y.htm">)", {}},
        {R"(<link rel="next" href="n.htm)", {"http://h/a/b/n.htm"}}, // the page ends in the tag
        {"<link", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextPages(c.page), c.expected) << c.page;
}

TEST(HtmlParser, LinkTagsLeaveTheOtherListsAsTheyWere) {
    // A "title" attribute in a <link> has always led the title reader to the text after the
    // tag; the next-page list must change nothing of that, nor of the links after it.
    const std::string page = R"(<head><link rel="next" title="T" href="n.htm">Shown<title>)"
                             R"(Page</title></head><body><a href="a.htm">a</a></body>)";
    Result result;
    EXPECT_EQ(NextPages(page, &result), List{"http://h/a/b/n.htm"});
    EXPECT_EQ(result.title, "Page");
    EXPECT_EQ(result.links, List{"http://h/a/b/a.htm"});
    // Each parse reports its own page's.
    CHtmlParser parser;
    ASSERT_TRUE(parser.ParseText(page.c_str(), "http://h/", result.title, result.links,
                                 result.images, result.frames));
    ASSERT_TRUE(parser.ParseText("<p>", "http://h/", result.title, result.links, result.images,
                                 result.frames));
    EXPECT_TRUE(parser.GetNextPages().empty());
}
