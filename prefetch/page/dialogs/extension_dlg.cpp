/*
 * Supplies only the caption and label for the CEntryDlg prompt.
 */
#include "prefetch/page/dialogs/extension_dlg.h"

CExtensionDlg::CExtensionDlg(QWidget* parent)
    : CEntryDlg(tr("Add extension"), tr("Enter file extension to prefetch:"), parent) {}
