#include "monitor/page/modem_chart.h"

#include "monitor/modem_monitor.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kLeftMargin = 38; // room for the percentages
constexpr int kRightMargin = 8;
constexpr int kBottomMargin = 18; // room for the time labels
constexpr int kMinArea = 20;
constexpr int kPrefetchBusy = 40;
constexpr int kDownloadBusy = 80;

// Maps 0 to the bottom row and 100 to the top row; the height less one keeps both inside the area.
// With bottom 110 and height 101, 40 percent gives 110 - 40 * 100 / 100 = 70.
int YOf(const QRect& area, int percent) {
    return area.bottom() - percent * (area.height() - 1) / 100;
}

// Both limits are inclusive, so a band drawn at exactly 40 or 80 gets the colour the curve takes
// on from that load.
QColor LoadColor(int percent) {
    if (percent >= kDownloadBusy)
        return QColor(200, 60, 50);
    if (percent >= kPrefetchBusy)
        return QColor(220, 150, 40);
    return QColor(60, 150, 80);
}

} // namespace

CModemChart::CModemChart(const CModemMonitor& monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor) {
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect CModemChart::Area() const {
    // Half a line above the top: the "100%" label is centred on the top edge.
    const int top = fontMetrics().height() / 2 + 2;
    // The right and bottom margins are negative because adjusted() adds to the edges. A widget 360
    // wide leaves 360 - 38 - 8 = 314 columns.
    return rect().adjusted(kLeftMargin, top, -kRightMargin, -kBottomMargin);
}

void CModemChart::Advance() {
    update();
}

void CModemChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Must come before the size check: a widget too small for a chart still has to be cleared.
    painter.fillRect(rect(), palette().window());
    const QRect area = Area();
    // Margins can make the area negative in a tiny widget; stopping here also keeps DrawCurve from
    // dividing by a zero width.
    if (area.width() < kMinArea || area.height() < kMinArea)
        return;
    painter.fillRect(area, palette().base());
    const bool empty = monitor_.SampleCount() == 0;
    DrawGrid(painter, area, empty);
    if (empty)
        DrawEmpty(painter, area);
    else
        DrawCurve(painter, area);
}

void CModemChart::DrawGrid(QPainter& painter, const QRect& area, bool empty) const {
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // In a short chart a label that would overlap the one below it is left out; the lines
    // of 0 % and 100 % are the axis ends, so those labels go first.
    QVector<QRect> labels;
    for (int percent : {0, 100, kPrefetchBusy, kDownloadBusy}) {
        const int y = YOf(area, percent);
        const QRect box(0, y - metrics.height() / 2, kLeftMargin - 4, metrics.height());
        if (std::none_of(labels.begin(), labels.end(),
                         [&](const QRect& other) { return other.intersects(box); })) {
            labels.push_back(box);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(percent) + "%");
        }
        if (percent == 0 || percent == 100 || empty)
            continue;
        QColor band = LoadColor(percent);
        band.setAlpha(110);
        painter.setPen(QPen(band, 1, Qt::DashLine));
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(palette().color(QPalette::WindowText));
    }
    // The axes, with small arrow heads: time to the right, load upwards.
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawLine(area.right() - 4, area.bottom() - 3, area.right(), area.bottom());
    painter.drawLine(area.right() - 4, area.bottom() + 3, area.right(), area.bottom());
    painter.drawLine(area.left() - 3, area.top() + 4, area.left(), area.top());
    painter.drawLine(area.left() + 3, area.top() + 4, area.left(), area.top());
    const int labelTop = area.bottom() + 3;
    painter.drawText(QRect(area.left(), labelTop, area.width(), kBottomMargin - 3),
                     Qt::AlignRight | Qt::AlignTop, tr("now"));
    painter.drawText(QRect(area.left() + 2, labelTop, area.width(), kBottomMargin - 3),
                     Qt::AlignLeft | Qt::AlignTop, tr("1 hour ago"));
    if (area.width() >= 200)
        painter.drawText(QRect(area.left(), labelTop, area.width(), kBottomMargin - 3),
                         Qt::AlignHCenter | Qt::AlignTop, tr("30 min"));
}

void CModemChart::DrawEmpty(QPainter& painter, const QRect& area) const {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect box = area.adjusted(8, 4, -8, -4);
    QString text = tr("No line is up. The chart fills while a monitored connection carries "
                      "traffic (Options, Application: Monitored connection).");
    // A chart too short for the whole hint keeps its first sentence.
    if (painter.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text).height() >
        box.height())
        text = tr("No line is up.");
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
}

void CModemChart::DrawCurve(QPainter& painter, const QRect& area) {
    const int width = area.width();
    const int position = monitor_.HistoryPosition();
    // The minimum is taken in 64 bits before the cast, since the sample count goes on growing
    // after the ring is full.
    const int kept =
        static_cast<int>(std::min<uint64_t>(monitor_.SampleCount(), CModemMonitor::kHistorySize));
    if (kept == 0)
        return;
    // The hour spans the width; each column shows the mean of its seconds.
    QPainterPath curve;
    QPainterPath fill;
    bool started = false;
    int lastX = area.right();
    for (int column = 0; column < width; ++column) {
        // Ages count seconds back from the newest sample, and a column covers newest up to but not
        // including oldest. At width 360 the last column takes ages 0 to 9 and the first 3590 to
        // 3599. Neighbours share a boundary, so no sample is counted twice.
        const int oldest = (width - column) * CModemMonitor::kHistorySize / width;
        const int newest = (width - 1 - column) * CModemMonitor::kHistorySize / width;
        int sum = 0, count = 0;
        // The test against kept leaves out slots that have not been written yet.
        for (int age = newest; age < oldest && age < kept; ++age) {
            const int index =
                (position - 1 - age + CModemMonitor::kHistorySize) % CModemMonitor::kHistorySize;
            sum += monitor_.HistoryAt(index);
            ++count;
        }
        // With 600 samples at width 360 only the last 60 columns have data, so the curve starts at
        // column 300.
        if (count == 0)
            continue;
        const QPointF point(area.left() + column, YOf(area, sum / count));
        if (!started) {
            // The fill starts on the baseline below the first point; the curve has no such edge,
            // so its outline stays open.
            fill.moveTo(point.x(), area.bottom());
            curve.moveTo(point);
            started = true;
        } else {
            curve.lineTo(point);
        }
        fill.lineTo(point);
        lastX = area.left() + column;
    }
    if (!started)
        return;
    // Drops back to the baseline under the last point so that closing the path runs along the
    // bottom.
    fill.lineTo(lastX, area.bottom());
    fill.closeSubpath();
    // One colour for the whole curve, chosen by the recent load and not by the heights drawn.
    const QColor color = LoadColor(monitor_.RecentLoad());
    QColor shade = color;
    shade.setAlpha(90);
    painter.fillPath(fill, shade);
    painter.setPen(QPen(color, 1));
    painter.drawPath(curve);
}
