#pragma once

#include "pagekit/wrapping_tab_widget.h"

class CBasePage;

/// The main dialog's tab control. Control+Tab and Control+Page Down select the next tab,
/// Control+Shift+Tab and Control+Page Up the previous one, wrapping at both ends (the pages
/// hand these keys up to it). When it gets the focus it hands it on to the selected page,
/// unless the focus is in that page already. In a narrow window its tabs wrap into rows.
class CTwTabCtrl : public CWrappingTabWidget {
    Q_OBJECT

  public:
    explicit CTwTabCtrl(QWidget* parent = nullptr);

    void AddPage(CBasePage* page);
    CBasePage* Page(int index) const;
    CBasePage* CurrentPage() const;
    /// Moves the selection by `step` tabs with wrap-around and focuses the new page.
    void SelectRelative(int step);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void tabInserted(int index) override;
};
