/*
 * Passes the caller's caption and label to CEntryDlg, replacing each empty one with a default.
 */
#include "prefetch/page/dont_prefetch_dlg.h"

CDontPrefetchDlg::CDontPrefetchDlg(QWidget* parent, const QString& caption, const QString& label)
    : CEntryDlg(caption.isEmpty() ? tr("Add server to exclude") : caption,
                label.isEmpty() ? tr("&URL or web-server name:") : label, parent) {}
