/*
 * Supplies only the caption and label; CEntryDlg does the rest.
 */
#include "prefetch/page/dialogs/action_word_dlg.h"

CActionWordDlg::CActionWordDlg(QWidget* parent)
    : CEntryDlg(tr("Add word"), tr("Never prefetch a link whose path names:"), parent) {}
