/*
 * Keeps keyboard focus and tab selection together: a Control key combination goes through
 * SelectRelative, which changes the tab and focuses its page, while focus that reaches the control
 * itself is passed on by focusInEvent.
 */
#include "ui/main_dialog/tw_tab_ctrl.h"

#include "pagekit/base_page.h"

#include <QKeyEvent>

CTwTabCtrl::CTwTabCtrl(QWidget* parent) : CWrappingTabWidget(parent) {
    setObjectName("tabs");
    setFocusPolicy(Qt::TabFocus);
    setDocumentMode(false);
}

void CTwTabCtrl::tabInserted(int index) {
    CWrappingTabWidget::tabInserted(index);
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
    // The remainder of a negative number is negative in C++, hence the second step: with 4 tabs,
    // index 0 and step -1 give -1, then 3.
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
        // Qt usually reports Shift+Tab as Key_Backtab, so this case needs no Shift test.
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
            SelectRelative(-1);
            return;
        default:
            break;
        }
    }
    CWrappingTabWidget::keyPressEvent(event);
}

void CTwTabCtrl::focusInEvent(QFocusEvent* event) {
    CWrappingTabWidget::focusInEvent(event);
    QWidget* page = currentWidget();
    QWidget* focused = focusWidget();
    if (page == nullptr || focused == page ||
        (focused != nullptr && focused->parentWidget() == page))
        return;
    page->setFocus(event->reason());
}
