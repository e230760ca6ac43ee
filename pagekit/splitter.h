#pragma once

#include "platform/base/types.h"

#include <QFrame>
#include <QPoint>

/// A thin bar the user drags to move the border between two parts of a page. While it is
/// dragged it posts its message (WM_TW_SPLITTER_H 3125 or WM_TW_SPLITTER_V 3126) to the
/// window to notify: wParam 0 when dragging starts, 2 on every move along the bar's moving
/// axis (x for a vertical bar, y for a horizontal one), 1 when it ends. LastPosition is the
/// last mouse position seen, in the bar's coordinates. A bar narrower than it is high is
/// vertical (moves left and right).
class CSplitter : public QFrame {
    Q_OBJECT

  public:
    explicit CSplitter(QWidget* parent = nullptr);

    /// Places the bar and remembers whom to tell; false without a window to notify.
    bool Create(platform::HWND notify, platform::UINT message, const QRect& rect);
    QPoint LastPosition() const { return last_; }
    bool IsVertical() const { return vertical_; }
    bool IsDragging() const { return dragging_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Notify(platform::WPARAM what);
    void UpdateOrientation();

    platform::HWND notify_ = 0;
    platform::UINT message_ = 0;
    bool vertical_ = false;
    bool dragging_ = false;
    QPoint last_;
    QPoint lastGlobal_;
};
