#include "prefetch/page/dialogs/dont_prefetch_dlg.h"

#include "pagekit/drop_target.h"

#include <QLineEdit>

CDontPrefetchDlg::CDontPrefetchDlg(QWidget* parent, const QString& caption, const QString& label)
    : CEntryDlg(caption.isEmpty() ? tr("Add server to exclude") : caption,
                label.isEmpty() ? tr("&URL or web-server name:") : label, parent) {
    // A link dragged from a browser lands in the edit.
    auto* drop = new CDropTargetEx(this);
    drop->Register(Edit(), kDropText);
}
