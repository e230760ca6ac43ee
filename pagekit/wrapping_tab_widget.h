#pragma once

#include <QTabWidget>

/// A tab widget whose tabs wrap into rows when the window is too narrow for them all, so
/// that every tab's name stays readable (see CWrappingTabBar).
class CWrappingTabWidget : public QTabWidget {
    Q_OBJECT

  public:
    explicit CWrappingTabWidget(QWidget* parent = nullptr);
};
