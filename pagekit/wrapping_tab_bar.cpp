/*
 * Breaks a tab bar that is too wide for its owner into several full-width rows. RowsFor picks the
 * row count from the tabs' natural sizes, LayOutRows turns it into rectangles in rects_, and
 * painting and left clicks work from those instead of the base class's one-line layout. rects_ is
 * rebuilt before each use, as it depends on the width and the selected tab. When nothing wraps,
 * the base class does the work.
 */
#include "pagekit/wrapping_tab_bar.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

CWrappingTabBar::CWrappingTabBar(QWidget* parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setExpanding(false);
    // Selecting a tab can reorder whole rows, so the entire bar is repainted.
    connect(this, &QTabBar::currentChanged, this, [this] { update(); });
}

int CWrappingTabBar::AvailableWidth() const {
    // The bar is as wide as its tab widget lets it be; before it is shown, its own width.
    const QWidget* owner = parentWidget();
    return owner != nullptr ? owner->width() : width();
}

int CWrappingTabBar::OneLineWidth() const {
    int total = 0;
    for (int i = 0; i < count(); ++i)
        total += tabSizeHint(i).width();
    return total;
}

// The tallest tab sets the height of every row.
int CWrappingTabBar::RowHeight() const {
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height = std::max(height, tabSizeHint(i).height());
    return height;
}

// Eight tabs of 100 in a width of 350: two rows need 400 for four tabs, three rows hold 3, 3 and
// 2, so the result is 3. With no fit at all each tab gets its own row.
int CWrappingTabBar::RowsFor(int width) const {
    const int tabs = count();
    if (tabs == 0 || OneLineWidth() <= width)
        return 1;
    // The fewest rows in which tabs spread evenly fit: each row holds ceil(tabs / rows).
    for (int rows = 2; rows < tabs; ++rows) {
        const int perRow = (tabs + rows - 1) / rows;
        bool fits = true;
        for (int first = 0; first < tabs && fits; first += perRow) {
            int row = 0;
            for (int i = first; i < std::min(tabs, first + perRow); ++i)
                row += tabSizeHint(i).width();
            fits = row <= width;
        }
        if (fits)
            return rows;
    }
    return tabs;
}

// Needs at least one tab, because perRow is a divisor; callers ask Wrapped() first.
void CWrappingTabBar::LayOutRows(int rows, int width) const {
    const int tabs = count();
    const int perRow = (tabs + rows - 1) / rows;
    const int height = RowHeight();
    const int selectedRow = std::max(0, currentIndex()) / perRow;
    rects_.resize(tabs);
    for (int row = 0; row < rows; ++row) {
        const int first = row * perRow;
        const int last = std::min(tabs, first + perRow);
        int natural = 0;
        for (int i = first; i < last; ++i)
            natural += tabSizeHint(i).width();
        // The selected tab's row is drawn last, next to the page; the others keep their order.
        const int line = row == selectedRow ? rows - 1 : (row < selectedRow ? row : row - 1);
        const int spare = std::max(0, width - natural);
        int x = 0;
        for (int i = first; i < last; ++i) {
            // Spare width is shared in whole pixels and the last tab takes the rest: three tabs of
            // 25 in 100 become 33, 33 and 34.
            int w = tabSizeHint(i).width() + spare / (last - first);
            if (i == last - 1)
                w = width - x;
            rects_[i] = QRect(x, line * height, w, height);
            x += w;
        }
    }
}

QRect CWrappingTabBar::DrawnTabRect(int index) const {
    if (!Wrapped())
        return tabRect(index);
    LayOutRows(RowsFor(AvailableWidth()), width());
    return index >= 0 && index < rects_.size() ? rects_[index] : QRect();
}

QSize CWrappingTabBar::sizeHint() const {
    const QSize line = QTabBar::sizeHint();
    const int rows = RowsFor(AvailableWidth());
    if (rows == 1)
        return line;
    return QSize(AvailableWidth(), rows * RowHeight());
}

QSize CWrappingTabBar::minimumSizeHint() const {
    // Any width will do: the tabs wrap into more rows.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, tabSizeHint(i).width());
    return QSize(widest, Wrapped() ? sizeHint().height() : QTabBar::minimumSizeHint().height());
}

void CWrappingTabBar::paintEvent(QPaintEvent* event) {
    if (!Wrapped()) {
        QTabBar::paintEvent(event);
        return;
    }
    LayOutRows(RowsFor(AvailableWidth()), width());
    QStylePainter painter(this);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    auto draw = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.rect = rects_[i];
        option.text = tabText(i); // the bar's own layout would have shortened it
        // The base class judges hover by its one-line rectangles, so it is set again from rects_.
        option.state.setFlag(QStyle::State_MouseOver,
                             underMouse() && rects_[i].contains(mouse));
        // Row ends, not the first and last index, decide the shape: each row starts at 0 and its
        // last tab ends at width() - 1.
        const bool first = rects_[i].left() == 0;
        const bool last = rects_[i].right() >= width() - 1;
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        painter.drawControl(QStyle::CE_TabBarTab, option);
    };
    // The selected tab comes last so that no neighbour paints over its edges.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            draw(i);
    if (currentIndex() >= 0)
        draw(currentIndex());
}

void CWrappingTabBar::mousePressEvent(QMouseEvent* event) {
    // The base class would look up a left click in its one-line layout.
    if (!Wrapped() || event->button() != Qt::LeftButton) {
        QTabBar::mousePressEvent(event);
        return;
    }
    LayOutRows(RowsFor(AvailableWidth()), width());
    for (int i = 0; i < rects_.size(); ++i) {
        if (rects_[i].contains(event->position().toPoint()) && isTabEnabled(i)) {
            setCurrentIndex(i);
            break;
        }
    }
    event->accept();
}

void CWrappingTabBar::mouseMoveEvent(QMouseEvent* event) {
    if (Wrapped()) {
        update();
        event->accept();
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void CWrappingTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // Left presses never reached the base class, so it has no click to finish.
    if (Wrapped()) {
        event->accept();
        return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void CWrappingTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    update();
}

void CWrappingTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    // Changed tabs may need another number of rows, so the layout must ask sizeHint again.
    updateGeometry();
}
