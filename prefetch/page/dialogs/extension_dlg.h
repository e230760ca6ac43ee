#pragma once

#include "prefetch/page/dialogs/entry_dlg.h"

/// "Add extension": asks for a file extension to prefetch.
class CExtensionDlg : public CEntryDlg {
    Q_OBJECT

  public:
    explicit CExtensionDlg(QWidget* parent = nullptr);
};
