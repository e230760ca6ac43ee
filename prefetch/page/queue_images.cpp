/*
 * Paints the small state icons of the queue and chooses which one a URL gets. An icon is built in
 * layers on a transparent pixmap: a base shape, then an optional bolt, then an optional mark. The
 * finished set is kept in one static array whose positions are the QueueImage numbers, and
 * QueueImageOf returns such a number from a URL's state and flags.
 */
#include "prefetch/page/queue_images.h"

#include "prefetch/queue/prefetch_url.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

const QColor kGreen(0x2e, 0x9d, 0x3a);
const QColor kRed(0xd0, 0x30, 0x30);
const QColor kBlue(0x2a, 0x6f, 0xd6);
const QColor kOrange(0xf0, 0x9a, 0x10);
const QColor kGray(0x80, 0x80, 0x80);

enum class Shape { Page, Picture, Group };
enum class Mark { None, Check, Cross, Arrow };

void DrawPage(QPainter& p, const QColor& border, const QColor& fill) {
    QPainterPath page;
    page.moveTo(3.5, 0.5);
    page.lineTo(9.5, 0.5);
    page.lineTo(12.5, 3.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(border);
    p.setBrush(fill);
    p.drawPath(page);
    p.drawLine(QPointF(9.5, 0.5), QPointF(9.5, 3.5));
    p.drawLine(QPointF(9.5, 3.5), QPointF(12.5, 3.5));
    p.setPen(border.lighter(140));
    // Four text lines, at y = 6, 8, 10 and 12, in a lighter tone than the border: a gray of 128
    // becomes about 179.
    for (int y = 6; y <= 12; y += 2)
        p.drawLine(5, y, 10, y);
}

void DrawPicture(QPainter& p, const QColor& border) {
    p.setPen(border);
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawRect(QRectF(0.5, 2.5, 14, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5c, 0xa8, 0x4c));
    QPolygonF hill;
    hill << QPointF(1, 13) << QPointF(6, 7) << QPointF(9, 10) << QPointF(11, 8) << QPointF(14, 13);
    p.drawPolygon(hill);
    // The sun spans y 4 to 7 and the hilltop below it starts at y = 8, so the two do not touch.
    p.setBrush(QColor(0xf5, 0xd0, 0x30));
    p.drawEllipse(QPointF(11, 5.5), 1.5, 1.5);
}

// The rear frame is drawn first and then mostly covered by the picture, which starts at y = 2.5.
// Only the strip from y = 0.5 to 2.5 stays visible and suggests a second picture behind.
void DrawGroup(QPainter& p) {
    p.setPen(kGray);
    p.setBrush(QColor(0xe8, 0xe8, 0xe8));
    p.drawRect(QRectF(3.5, 0.5, 11, 9));
    DrawPicture(p, kGray);
}

// Antialiasing is switched on and not restored, so the base shape has to be drawn before this to
// keep its hard pixel edges.
void DrawMark(QPainter& p, Mark mark, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (mark) {
    case Mark::Check:
        p.drawPolyline(QPolygonF{QPointF(7, 10), QPointF(9.5, 12.5), QPointF(14.5, 6.5)});
        break;
    case Mark::Cross:
        p.drawLine(QPointF(8, 7), QPointF(14, 13));
        p.drawLine(QPointF(14, 7), QPointF(8, 13));
        break;
    case Mark::Arrow:
        p.drawLine(QPointF(11, 5), QPointF(11, 13));
        p.drawPolyline(QPolygonF{QPointF(8, 10), QPointF(11, 13), QPointF(14, 10)});
        break;
    case Mark::None:
        break;
    }
}

/// A small lightning bolt in the upper left corner: made by "Accelerate Now".
void DrawBolt(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kOrange.darker(130), 0.8));
    p.setBrush(kOrange);
    QPolygonF bolt;
    bolt << QPointF(4, 0) << QPointF(0.5, 6) << QPointF(3, 6) << QPointF(1.5, 11) << QPointF(6.5, 4)
         << QPointF(4, 4) << QPointF(6, 0);
    p.drawPolygon(bolt);
}

QPixmap Draw(Shape shape, Mark mark, const QColor& markColor, bool bolt) {
    QPixmap pixmap(kWidth, kHeight);
    // A new pixmap has undefined contents, so it must be cleared before the shapes are painted
    // over part of it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (shape) {
    case Shape::Page:
        DrawPage(p, kGray, Qt::white);
        break;
    case Shape::Picture:
        DrawPicture(p, kGray);
        break;
    case Shape::Group:
        DrawGroup(p);
        break;
    }
    if (bolt)
        DrawBolt(p);
    DrawMark(p, mark, markColor);
    return pixmap;
}

} // namespace

// The entries are positional and must stay in the order of QueueImage. For example,
// kImageFailedAccel is 7, so the eighth entry is the page with a red cross and a bolt. An
// enumerator added without an entry here would get an empty icon.
const QueueIcons& MakeQueueIcons() {
    // Drawn once: the queue tree and its legend show the same pictures.
    static const QueueIcons icons = {
        QIcon(Draw(Shape::Page, Mark::None, {}, false)),
        QIcon(Draw(Shape::Group, Mark::None, {}, false)),
        QIcon(Draw(Shape::Page, Mark::Check, kGreen, false)),
        QIcon(Draw(Shape::Page, Mark::Cross, kRed, false)),
        QIcon(Draw(Shape::Picture, Mark::Check, kGreen, false)),
        QIcon(Draw(Shape::Picture, Mark::Cross, kRed, false)),
        QIcon(Draw(Shape::Page, Mark::Check, kGreen, true)),
        QIcon(Draw(Shape::Page, Mark::Cross, kRed, true)),
        QIcon(Draw(Shape::Page, Mark::Arrow, kBlue, false)),
    };
    return icons;
}

// The state decides first, so `failed` counts only once a URL is Done, and a loading Accelerate
// Now root shows the plain arrow. After that the root flag outranks the page flag: a failed page
// gives 7 as such a root but 3 as a link elsewhere.
int QueueImageOf(const CPrefetchUrl& url, bool acceleratedRoot) {
    switch (url.state) {
    case UrlState::Loading:
        return kImageLoading;
    case UrlState::NotLoaded:
        return kImageNotLoaded;
    case UrlState::Done:
        break;
    }
    if (acceleratedRoot)
        return url.failed ? kImageFailedAccel : kImageLoadedAccel;
    if (url.isPage)
        return url.failed ? kImageFailedUrl : kImageLoadedUrl;
    return url.failed ? kImageFailedImage : kImageLoadedImage;
}
