#pragma once

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPoint>

#include <functional>

class QMimeData;

/// What a view of the tab asks its page while something is dragged over it or started
/// from it: whether a drop at a point is allowed, the drop itself, and the start of a drag.
struct CDropHooks {
    std::function<bool(const QMimeData*, QPoint)> canDrop;
    std::function<void(const QMimeData*, QPoint)> drop;
    std::function<void()> startDrag;
};

/// The shared drag handling of the tab's three views.
template <typename View, typename Base> class CDropView : public Base {
  public:
    using Base::Base;
    CDropHooks hooks;

  protected:
    void startDrag(Qt::DropActions) override {
        if (hooks.startDrag)
            hooks.startDrag();
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        Base::dragMoveEvent(event); // scrolls near the edges and highlights the row
        const bool ok =
            hooks.canDrop && hooks.canDrop(event->mimeData(), event->position().toPoint());
        if (ok) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const QPoint point = event->position().toPoint();
        if (!hooks.canDrop || !hooks.canDrop(event->mimeData(), point)) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (hooks.drop)
            hooks.drop(event->mimeData(), point);
    }
};
