#pragma once

#include "prefetch/page/dialogs/entry_dlg.h"

/// "Add word": asks for a word that marks a link as an action never to prefetch.
class CActionWordDlg : public CEntryDlg {
    Q_OBJECT

  public:
    explicit CActionWordDlg(QWidget* parent = nullptr);
};
