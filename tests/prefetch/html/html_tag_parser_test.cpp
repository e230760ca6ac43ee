#include "prefetch/html/html_tag_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Tags = std::vector<std::string>;

/// "/NAME K=[v] L=[]|text" for each tag.
Tags ReadAll(const std::string& page) {
    CHtmlTagParser parser;
    parser.OpenText(page);
    Tags tags;
    while (const CHtmlTag* tag = parser.NextTag()) {
        std::string text = (tag->IsClosing() ? "/" : "") + tag->GetName();
        for (const auto& [name, value] : tag->GetAttributes())
            text += " " + name + "=[" + value + "]";
        tags.push_back(text + "|" + tag->GetText());
    }
    EXPECT_EQ(parser.NextTag(), nullptr);
    return tags;
}

TEST(HtmlTagParser, ReadsTagsAttributesAndText) {
    const struct {
        const char* page;
        Tags expected;
    } cases[] = {
        {"lead <A HREF=\"x.htm\" target=_top>Link</a>end",
         {"A HREF=[x.htm] TARGET=[_top]|Link", "/A|end"}},
        {"<!DOCTYPE html><html>", {"! DOCTYPE=[]|", "HTML|"}},
        {"<input type=radio checked>", {"INPUT TYPE=[radio]|"}},
        {"<input checked type=radio>", {"INPUT CHECKED=[] TYPE=[radio]|"}},
        {"<td width= 10 align=\"left\">", {"TD ALIGN=[left] WIDTH=[ 10]|"}},
        {"<a href=\"a\" href=\"b\">", {"A HREF=[b]|"}},
        {"<a href=>x", {"A|x"}},
        {"<a href=\"\">", {"A HREF=[]|"}},
        {"<a href=\"x.htm>t", {"A HREF=[x.htm]|t"}},
        {"<a href=x.htm\nclass=c>", {"A CLASS=[c] HREF=[x.htm]|"}},
        {"<img ismap/>", {"IMG ISMAP=[]|"}},
        {"<p><br></p>", {"P|", "BR|", "/P|"}},
        // A tag left open ends where the next one begins.
        {"<a href=x.htm <b>bold", {"A HREF=[x.htm]|", "B|bold"}},
        // A "<" that opens no tag is text.
        {"1 < 2 <3 <p>t", {"P|t"}},
        {"<<p>x", {"P|x"}},
        {"", {}},
        {"no tags", {}},
        {"<", {}},
        {"<p", {}},
        {"<p a=", {}},
        {"<p a=\"unterminated", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ReadAll(c.page), c.expected);
    }
}

TEST(HtmlTagParser, GivesTheTagIndexAndUpperCaseLookUps) {
    CHtmlTagParser parser;
    parser.OpenText("<FrAmE src=f.htm><iframe SRC=i.htm><x-custom>");
    const CHtmlTag* tag = parser.NextTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetIndex(), CHtmlTag::TAG_FRAME);
    EXPECT_EQ(tag->GetAttribute("src"), "f.htm");
    tag = parser.NextTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetIndex(), CHtmlTag::TAG_IFRAME);
    tag = parser.NextTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetName(), "X");
    EXPECT_EQ(tag->GetIndex(), -1);
}

TEST(HtmlTagParser, KeepsTheLastTagOfTheText) {
    EXPECT_EQ(ReadAll("<DL><p>\n"), (Tags{"DL|", "P|\n"}));
}

TEST(HtmlTagParser, ReadsFilesAndReportsUnreadableOnes) {
    const std::string path = std::string(std::getenv("TARNWICK_HOME")) + "/bookmarks.htm";
    std::ofstream(path) << "<DT><A HREF=\"http://h/\" ADD_DATE=\"1\">Home</A>\n";
    CHtmlTagParser parser;
    ASSERT_TRUE(parser.Open(path));
    const CHtmlTag* tag = parser.NextTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetName(), "DT");
    tag = parser.NextTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetAttribute("HREF"), "http://h/");
    EXPECT_EQ(tag->GetText(), "Home");

    EXPECT_FALSE(parser.Open(path + ".missing"));
    EXPECT_FALSE(parser.GetError().empty());
    EXPECT_EQ(parser.NextTag(), nullptr);
}

} // namespace
