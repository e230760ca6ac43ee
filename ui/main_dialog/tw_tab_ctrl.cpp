#include "ui/main_dialog/tw_tab_ctrl.h"

#include "pagekit/base_page.h"
#include "ui/main_dialog/wrapping_tab_bar.h"

#include <QKeyEvent>

CTwTabCtrl::CTwTabCtrl(QWidget* parent) : QTabWidget(parent) {
    setObjectName("tabs");
    setFocusPolicy(Qt::TabFocus);
    setDocumentMode(false);
    // In a narrow window the tabs wrap into rows rather than scroll or shorten their texts,
    // so every page's name stays readable and one click away.
    setTabBar(new CWrappingTabBar(this));
}

void CTwTabCtrl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    setTabToolTip(index, tabText(index));
}

void CTwTabCtrl::AddPage(CBasePage* page) {
    addTab(page, page->TabText());
}

CBasePage* CTwTabCtrl::Page(int index) const {
    return qobject_cast<CBasePage*>(widget(index));
}

CBasePage* CTwTabCtrl::CurrentPage() const {
    return qobject_cast<CBasePage*>(currentWidget());
}

void CTwTabCtrl::SelectRelative(int step) {
    const int tabs = count();
    if (tabs == 0)
        return;
    const int next = ((currentIndex() + step) % tabs + tabs) % tabs;
    setCurrentIndex(next);
    if (QWidget* page = currentWidget()) {
        page->activateWindow();
        page->setFocus(Qt::TabFocusReason);
    }
}

void CTwTabCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_PageDown:
            SelectRelative(event->modifiers() & Qt::ShiftModifier ? -1 : 1);
            return;
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
            SelectRelative(-1);
            return;
        default:
            break;
        }
    }
    QTabWidget::keyPressEvent(event);
}

void CTwTabCtrl::focusInEvent(QFocusEvent* event) {
    QTabWidget::focusInEvent(event);
    QWidget* page = currentWidget();
    QWidget* focused = focusWidget();
    if (page == nullptr || focused == page ||
        (focused != nullptr && focused->parentWidget() == page))
        return;
    page->setFocus(event->reason());
}
