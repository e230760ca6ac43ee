#pragma once

#include <QWidget>

class CModemMonitor;

/// The utilization of the last hour as a filled curve across the whole width (each column
/// the mean of its seconds), newest at the right. Bands mark the loads at which prefetching (40 %)
/// and downloads (80 %) hold back, so a glance tells how busy the line is and whether work is
/// waiting for it.
class CModemChart : public QWidget {
    Q_OBJECT

  public:
    explicit CModemChart(const CModemMonitor& monitor, QWidget* parent = nullptr);

    /// A timer refresh: the newest second is drawn.
    void Advance();

    QSize sizeHint() const override { return {360, 160}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect Area() const;
    /// The axes and percentages; the bands too unless the chart is empty.
    void DrawGrid(class QPainter& painter, const QRect& area, bool empty) const;
    void DrawCurve(QPainter& painter, const QRect& area);
    void DrawEmpty(QPainter& painter, const QRect& area) const;

    const CModemMonitor& monitor_;
};
