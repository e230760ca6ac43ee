// prefs.js is read, never run: damaged, huge and hostile files give the settings that parse.
#include "peers/navigator/nav_prefs.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(NavPrefs, OnlyPlainUserPrefCallsAreRead) {
    CNavPrefs prefs;
    const std::string text = "// comment\n"
                             "user_pref(\"general.always_load_images\", false);\n"
                             "user_pref('a.string', \"x \\\"y\\\" z\"); // trailing comment\n"
                             "user_pref(\"a.number\", 42);\r\n"
                             "user_pref(\"unterminated, true);\n"
                             "user_pref(\"no.value\", );\n"
                             "user_pref(\"code\", true); alert(1);\n"
                             "eval(\"user_pref('evil', true)\");\n"
                             "if (x) { user_pref(\"inside\", true); }\n"
                             "user_pref(\"call\", f());\n"
                             "user_pref(\"last\", \"ends without a newline\")";
    // The four are the image switch, a.string, a.number and last. A line is dropped whole if
    // anything but a comment follows the call, if the call is not at its start, or if the value is
    // not a plain literal.
    EXPECT_EQ(prefs.Parse(text), 4u);
    // The default is the opposite of the stored value, so a setting that was not read would show.
    EXPECT_FALSE(prefs.GetBool("general.always_load_images", true));
    // Get returns the value as it stands in the file, with its quotes and escapes.
    EXPECT_EQ(prefs.Get("a.string"), "\"x \\\"y\\\" z\"");
    EXPECT_EQ(prefs.Get("a.number"), "42");
    EXPECT_EQ(prefs.Get("last"), "\"ends without a newline\"");
    for (const char* absent :
         {"unterminated, true);", "no.value", "code", "evil", "inside", "call"})
        EXPECT_EQ(prefs.Get(absent), "") << absent;
}

TEST(NavPrefs, VeryLongLinesAndHugeFilesAreSkippedNotRead) {
    CNavPrefs prefs;
    // The value alone fills the limit, so the whole line exceeds it. The line after it must still
    // be read.
    std::string longLine =
        "user_pref(\"long\", \"" + std::string(CNavPrefs::kMaxLine, 'x') + "\");\n";
    EXPECT_EQ(prefs.Parse(longLine + "user_pref(\"after\", 1);\n"), 1u);
    EXPECT_EQ(prefs.Get("after"), "1");
    std::string path = tw::test::MakeTempDir("profile") + "/prefs.js";
    {
        // The block closes the stream, so all bytes are in the file before Load looks at it.
        std::ofstream huge(path);
        // The content is only empty lines, so nothing but the size can be the reason for refusal.
        huge << std::string(CNavPrefs::kMaxFile + 1, '\n');
    }
    CNavPrefs fromHuge;
    EXPECT_FALSE(fromHuge.Load(path));
}

TEST(NavPrefs, SavedPrefsReadBackTheSame) {
    CNavPrefs prefs;
    prefs.Set("general.always_load_images", "false");
    // Set takes the value in its file form, so a string has to be quoted first, while false above
    // goes in bare.
    prefs.Set("text", CNavPrefs::Quote("a \"b\" \\ c"));
    std::string path = tw::test::MakeTempDir("profile") + "/prefs.js";
    ASSERT_TRUE(prefs.Save(path));
    CNavPrefs back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Values(), prefs.Values());
}

} // namespace
