#pragma once

#include "prefetch/page/dialogs/entry_dlg.h"

/// "Add server to exclude": asks for a URL or a server name. The caller may give its own
/// caption and label; a link dragged from a browser can be dropped on the edit.
class CDontPrefetchDlg : public CEntryDlg {
    Q_OBJECT

  public:
    explicit CDontPrefetchDlg(QWidget* parent = nullptr, const QString& caption = {},
                              const QString& label = {});
};
