/*
 * Goes through MainDialog() when it returns non-null, otherwise straight to Qt.
 */
#include "prefetch/page/run_modal.h"

#include "pagekit/main_dialog_api.h"

#include <QDialog>

int RunModalDialog(QDialog& dialog) {
    if (CMainDialogApi* main = MainDialog())
        return main->RunModal(dialog);
    return dialog.exec();
}
