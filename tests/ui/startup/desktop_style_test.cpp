// The program's style keeps the desktop's and only takes the icons off the standard buttons.
#include "ui/startup/desktop_style.h"

#include "tests/prefetch/page/qt_test_support.h"
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(DesktopStyleTest, StandardButtonsHaveNoIconsAndTheBaseStyleStays) {
    tw::test::ReleaseApplication(); // the style goes with an application of this test's own
    tw::test::CTestApp app;
    const QString base = QApplication::style()->name();
    auto* style = new CDesktopStyle(base);
    EXPECT_EQ(style->baseStyle()->name(), base);
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick),
              style->baseStyle()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick));
    QApplication::setStyle(style); // the application owns it from here
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_TRUE(box.button(QDialogButtonBox::Ok)->icon().isNull());
}

} // namespace
