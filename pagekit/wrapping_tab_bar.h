#pragma once

#include <QRect>
#include <QTabBar>
#include <QVector>

/// A tab bar that keeps every tab's full text readable: while all tabs fit side by side it is
/// a plain tab bar; in a window too narrow for that it lays them out in as many rows as needed
/// (tabs spread evenly over the rows and stretched to fill them), with the row of the selected
/// tab next to the page, so the selected tab stays joined to what it shows.
class CWrappingTabBar : public QTabBar {
    Q_OBJECT

  public:
    explicit CWrappingTabBar(QWidget* parent = nullptr);

    /// Rows for a bar `width` pixels wide: 1 while every tab fits side by side.
    int RowsFor(int width) const;
    /// The rectangle of tab `index` as drawn and clicked (in rows or in one line).
    QRect DrawnTabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabLayoutChange() override;

  private:
    int AvailableWidth() const;
    int OneLineWidth() const;
    int RowHeight() const;
    /// Lays the tabs out in `rows` rows `width` pixels wide into rects_.
    void LayOutRows(int rows, int width) const;
    bool Wrapped() const { return RowsFor(AvailableWidth()) > 1; }

    mutable QVector<QRect> rects_;
};
