/*
 * Lets the style draw an empty push button, then paints the label and a filled triangle over it by
 * hand, side by side.
 */
#include "pagekit/button_ex.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kArrowWidth = 6;
constexpr int kArrowHeight = 3;
constexpr int kMargin = 4;
} // namespace

CButtonEx::CButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QSize CButtonEx::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    return {size.width() + height(), size.height()};
}

void CButtonEx::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this the style would draw the label too, centred under the one drawn below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int square = inner.height();
    QRect textRect = inner.adjusted(2, 0, -square, 0);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawItemText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                         palette(), isEnabled(), text());

    // In a 100 x 30 button inner spans x 4 to 95 and is 22 high, so the arrow takes x 74 to 95 and
    // the label x 6 to 73.
    const QRect arrowArea(inner.right() - square + 1, inner.top(), square, square);
    const QPoint centre = arrowArea.center();
    QPolygon arrow;
    // Integer halves put the base 1 above the centre, from 3 left to 3 right, and the tip 2 below.
    arrow << QPoint(centre.x() - kArrowWidth / 2, centre.y() - kArrowHeight / 2)
          << QPoint(centre.x() + kArrowWidth / 2, centre.y() - kArrowHeight / 2)
          << QPoint(centre.x(), centre.y() + kArrowHeight / 2 + 1);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(palette().color(QPalette::ButtonText));
    painter.drawPolygon(arrow);
}
