#include "prefetch/html/html_tag.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTag, FindsEveryNameOfTheTableAtItsPosition) {
    for (int i = 0; i < CHtmlTag::kTagCount; ++i)
        EXPECT_EQ(CHtmlTag::FindTagIndex(CHtmlTag::TagName(i)), i) << CHtmlTag::TagName(i);
    EXPECT_EQ(CHtmlTag::FindTagIndex("A"), CHtmlTag::TAG_A);
    EXPECT_EQ(CHtmlTag::FindTagIndex("area"), 5);
    EXPECT_EQ(CHtmlTag::FindTagIndex("Body"), 14);
    EXPECT_EQ(CHtmlTag::FindTagIndex("FRAME"), 35);
    EXPECT_EQ(CHtmlTag::FindTagIndex("IMG"), 49);
    EXPECT_EQ(CHtmlTag::FindTagIndex("TITLE"), 100);
    EXPECT_EQ(CHtmlTag::FindTagIndex("XMP"), 107);
    for (const char* name : {"", "!", "AA", "IMAGE", "Z", "\xFF", "TITLE "})
        EXPECT_EQ(CHtmlTag::FindTagIndex(name), -1) << name;
    EXPECT_EQ(CHtmlTag::TagName(108), "");
    EXPECT_EQ(CHtmlTag::TagName(-1), "");
}

TEST(HtmlTag, KeepsNameAttributesAndText) {
    CHtmlTag tag;
    tag.SetName("img", false);
    EXPECT_EQ(tag.GetName(), "IMG");
    EXPECT_EQ(tag.GetIndex(), CHtmlTag::TAG_IMG);
    tag.SetAttribute("src", "a.gif");
    tag.SetAttribute("SRC", "b.gif");
    tag.SetAttribute("Alt", "");
    tag.SetText(" after");
    EXPECT_EQ(tag.GetAttribute("Src"), "b.gif");
    EXPECT_TRUE(tag.HasAttribute("alt"));
    EXPECT_EQ(tag.GetAttribute("width"), "");
    EXPECT_EQ(tag.GetAttributes().size(), 2u);
    EXPECT_EQ(tag.GetText(), " after");

    tag.Reset();
    EXPECT_EQ(tag.GetName(), "");
    EXPECT_EQ(tag.GetIndex(), -1);
    EXPECT_TRUE(tag.GetAttributes().empty());
    EXPECT_EQ(tag.GetText(), "");
    tag.SetName("blink", true);
    EXPECT_TRUE(tag.IsClosing());
}

} // namespace
