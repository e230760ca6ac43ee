/*
 * Installs the wrapping tab bar at construction, before any page can be added, as setTabBar
 * requires.
 */
#include "pagekit/wrapping_tab_widget.h"

#include "pagekit/wrapping_tab_bar.h"

CWrappingTabWidget::CWrappingTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new CWrappingTabBar(this));
}
