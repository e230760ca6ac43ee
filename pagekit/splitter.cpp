/*
 * Turns a left-button drag into posted messages and leaves moving the bar to the window that gets
 * them. Create comes first, since it supplies the window and message Notify uses. The bar's shape
 * decides which axis counts as movement.
 */
#include "pagekit/splitter.h"

#include "platform/window/window.h"

#include <QMouseEvent>

CSplitter::CSplitter(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
}

bool CSplitter::Create(platform::HWND notify, platform::UINT message, const QRect& rect) {
    if (notify == 0)
        return false;
    notify_ = notify;
    message_ = message;
    setGeometry(rect);
    // A hidden widget gets its resize event only when shown, so the orientation is set here at
    // once.
    UpdateOrientation();
    show();
    return true;
}

void CSplitter::UpdateOrientation() {
    // A square bar counts as horizontal.
    vertical_ = width() < height();
    setCursor(vertical_ ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void CSplitter::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    UpdateOrientation();
}

void CSplitter::Notify(platform::WPARAM what) {
    // Posted, not sent: by the time it is handled LastPosition may already hold a newer point.
    platform::PostMessage(notify_, message_, what, 0);
}

void CSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    last_ = event->position().toPoint();
    lastGlobal_ = event->globalPosition().toPoint();
    grabMouse();
    Notify(0);
}

void CSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    // Moves are told by the screen position: a page that moves the bar while it is dragged
    // would otherwise see the same position in the bar again and miss the step.
    const QPoint global = event->globalPosition().toPoint();
    // On a vertical bar, going from (100, 50) to (100, 58) posts nothing; on to (103, 58) posts 2.
    const bool moved = vertical_ ? global.x() != lastGlobal_.x() : global.y() != lastGlobal_.y();
    lastGlobal_ = global;
    last_ = event->position().toPoint();
    if (moved)
        Notify(2);
}

void CSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    last_ = event->position().toPoint();
    releaseMouse();
    Notify(1);
}
