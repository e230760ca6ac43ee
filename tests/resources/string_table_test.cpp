/*
 * Checks the string table by number: a sample of entries must give their exact texts, and a number
 * without an entry must be reported as absent and load as an empty string. A second test then
 * walks the whole list of numbers.
 */
#include "resources/string_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StringTableTest, KnownTextsByNumber) {
    struct Case {
        unsigned id;
        const char* text;
    } cases[] = {
        {102, "Tarnwick"},
        {186, "Error"},
        {187, "Warning"},
        {188, "Question"},
        {189, "Information"},
        {192, "Could not set \"Run On Startup\" option"},
        {221, "Could not load options"},
        {301, "TCP/IP optimization has been made successfully. \r\nPlease reboot your computer to "
              "apply changes."},
        {321, "Not enough memory"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(resources::HasString(c.id)) << c.id;
        EXPECT_EQ(resources::LoadString(c.id), c.text) << c.id;
    }
    EXPECT_FALSE(resources::HasString(101));
    EXPECT_EQ(resources::LoadString(101), "");
}

TEST(StringTableTest, NumbersAreUniqueAndSortedAndTextsNotEmpty) {
    auto ids = resources::StringIds();
    ASSERT_FALSE(ids.empty());
    // Strictly rising neighbours already rule out duplicates, and starting at 1 keeps ids[i - 1]
    // in range.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]) << "at " << ids[i];
    for (unsigned id : ids)
        EXPECT_FALSE(resources::LoadString(id).empty()) << id;
    EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()).size(), ids.size());
}

} // namespace
