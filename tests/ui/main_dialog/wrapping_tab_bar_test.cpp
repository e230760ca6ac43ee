// The main dialog's tabs: every tab's whole name reads in a window of any width, and a
// click on what is drawn selects that tab.
#include "tests/ui/ui_test_support.h"

#include "pagekit/wrapping_tab_bar.h"

#include <QApplication>
#include <QMouseEvent>

namespace tw::test {
namespace {

class WrappingTabs : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        tabs = std::make_unique<CTwTabCtrl>();
        for (const char* name :
             {"Prefetch", "Performance", "Favorites", "Optimize", "Diagnose", "Modem", "Download"})
            pages.push_back(new FakePage(name, tabs.get(), &calls));
        for (FakePage* page : pages)
            tabs->AddPage(page);
        tabs->show();
    }
    // The cast is unchecked: it holds only while CTwTabCtrl installs a CWrappingTabBar as its tab
    // bar.
    CWrappingTabBar* Bar() { return static_cast<CWrappingTabBar*>(tabs->tabBar()); }
    void Resize(int width) {
        tabs->resize(width, 300);
        // Lets pending resize and layout events run, so the drawn rectangles belong to the new
        // width.
        QCoreApplication::processEvents();
    }

    // Declared before `tabs` and so destroyed after it: the pages are children of `tabs` and hold
    // the address of this vector.
    std::vector<std::string> calls;
    std::vector<FakePage*> pages;
    std::unique_ptr<CTwTabCtrl> tabs;
};

TEST_F(WrappingTabs, EveryNameFitsItsTabAtEveryWidthWithTheSelectedRowNextToThePage) {
    for (int width : {900, 640, 400, 300}) {
        Resize(width);
        for (int selected : {0, 6}) {
            tabs->setCurrentIndex(selected);
            CWrappingTabBar* bar = Bar();
            const QRect bounds = bar->rect();
            // Bottom edge of the row nearest the page. Rows need not be drawn in index order, so
            // it is found by looking at each tab.
            int lowest = 0;
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = bar->DrawnTabRect(i);
                const QString name = tabs->tabText(i);
                EXPECT_GT(tab.width(), bar->fontMetrics().horizontalAdvance(name) + 8)
                    << width << " " << i;
                EXPECT_TRUE(bounds.contains(tab)) << width << " " << i;
                // Comparing with the earlier tabs only still covers each pair once.
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE(tab.intersects(bar->DrawnTabRect(j))) << width << i << j;
                lowest = std::max(lowest, tab.bottom());
            }
            EXPECT_EQ(bar->DrawnTabRect(selected).bottom(), lowest) << width;
            // The page sits right below the bar, whatever its rows.
            EXPECT_GE(pages[selected]->mapTo(tabs.get(), QPoint(0, 0)).y(),
                      bar->geometry().bottom())
                << width;
        }
        const int rows = Bar()->RowsFor(Bar()->width());
        if (width >= 640) {
            EXPECT_EQ(rows, 1) << width; // the default size keeps one line of tabs
        if (width <= 400) {
            EXPECT_GT(rows, 1) << width;
        }
        }
    }
}

TEST_F(WrappingTabs, AClickOnADrawnTabSelectsIt) {
    Resize(400);
    // With a single row the clicks would not show that wrapped rows map back to the right index.
    ASSERT_GT(Bar()->RowsFor(Bar()->width()), 1);
    for (int target : {5, 1, 6}) {
        // Read anew for each click, since selecting a tab can bring its row next to the page and
        // shift the other rectangles.
        const QPointF at = Bar()->DrawnTabRect(target).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, Bar()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        // Handled before sendEvent returns, and the press alone selects: no release follows.
        QApplication::sendEvent(Bar(), &press);
        EXPECT_EQ(tabs->currentIndex(), target);
    }
}

} // namespace
} // namespace tw::test
