// Stored layout: window placement on the screens there are, list column widths.
#include "tests/ui/ui_test_support.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "ui/main_dialog/column_widths.h"
#include "ui/main_dialog/placement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

namespace tw::test {
namespace {

TEST(Placement, StoredRectanglesLandOnAScreen) {
    const QRect primary(0, 0, 1024, 768);
    const QRect second(1024, 0, 800, 600);
    struct Case {
        QRect stored;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},   // as stored
        {{1100, 50, 400, 300}, {1100, 50, 400, 300}},   // on the second screen
        {{5000, 4000, 500, 400}, {924, 668, 500, 400}}, // off every screen: primary
        {{-3000, -2000, 500, 400}, {0, 0, 500, 400}},   // off to the other side
        {{-50, 10, 5000, 5000}, {0, 10, 1024, 768}},    // too big: cut to the screen
        {{10, 10, 20, 10}, {10, 10, 120, 80}},          // too small: the least size
        {{1800, 590, 300, 200}, {1724, 500, 300, 200}}, // a corner of the second screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOnScreens(c.stored, {primary, second}, primary), c.expected)
            << c.stored.x() << "," << c.stored.y();
    }
}

TEST(ColumnWidths, FormatAndParse) {
    EXPECT_EQ(FormatColumnWidths({120, 80, 300}), "120,80,300,");
    EXPECT_EQ(FormatColumnWidths({}), "");
    struct Case {
        const char* text;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"120,80,300,", {120, 80, 300}},
        {"120;80", {120, 80}},  // any one separator, the last one optional
        {"120,0,300,", {120}},  // 0 ends the list
        {"120,-5,300,", {120}}, // so does a negative width
        {"120,,300", {120}},    // and a missing one
        {"abc", {}},
        {"99999999999999,1,", {}}, // no column is that wide
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColumnWidths(c.text), c.widths) << c.text;
}

class MainDialogLayout : public MainDialogTest {};

TEST_F(MainDialogLayout, ColumnWidthsRoundTripThroughTheRegistry) {
    Start();
    QTableWidget table(2, 3);
    table.horizontalHeader()->resizeSection(0, 140);
    table.horizontalHeader()->resizeSection(1, 60);
    table.horizontalHeader()->resizeSection(2, 210);
    const std::string key = dialog->LayoutKey() + "\\Test Page\\List";
    dialog->SaveColumnWidths(key, *table.horizontalHeader());
    QTableWidget other(2, 3);
    dialog->LoadColumnWidths(key, *other.horizontalHeader());
    EXPECT_EQ(other.horizontalHeader()->sectionSize(0), 140);
    EXPECT_EQ(other.horizontalHeader()->sectionSize(2), 210);
}

TEST_F(MainDialogLayout, PlacementIsKeptPerResolutionAndBroughtBackOnScreen) {
    Start({PageKind::Prefetch}, false);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(dialog->LayoutKey(), std::string(kSettingsRoot) + std::to_string(screen.width()) +
                                       "x" + std::to_string(screen.height()));
    EXPECT_FALSE(dialog->RestoreWindowPlacement()); // first start at this resolution
    dialog->setGeometry(30, 40, 500, 360);
    dialog->SaveWindowPlacement();
    dialog->setGeometry(0, 0, 400, 320);
    calls.clear();
    EXPECT_TRUE(dialog->RestoreWindowPlacement());
    EXPECT_EQ(dialog->geometry(), QRect(30, 40, 500, 360));
    EXPECT_EQ(calls, std::vector<std::string>{"Page0.LoadSettings"});

    CLibRegistry key;
    ASSERT_TRUE(
        key.Open(platform::HKEY_CURRENT_USER, dialog->LayoutKey() + "\\Main Dialog", true, false));
    key.WriteNumber("left", int32_t{40000});
    key.WriteNumber("top", int32_t{-30000});
    EXPECT_TRUE(dialog->RestoreWindowPlacement());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.intersects(dialog->geometry()));
    EXPECT_EQ(dialog->geometry().top(), available.top());
}

} // namespace
} // namespace tw::test
