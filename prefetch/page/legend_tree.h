#pragma once

#include "prefetch/page/queue_images.h"

#include <QTreeWidget>

/// What the pictures of the queue tree mean: a small fixed tree, built once.
class CLegendTree : public QTreeWidget {
    Q_OBJECT

  public:
    explicit CLegendTree(QWidget* parent = nullptr);

  private:
    QueueIcons icons_;
};
