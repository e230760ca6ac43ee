/*
 * Keeps one global pointer that it never deletes, so whoever installs a dialog removes it before
 * destroying it.
 */
#include "pagekit/main_dialog_api.h"

namespace {
CMainDialogApi* g_mainDialog = nullptr;
}

CMainDialogApi* MainDialog() {
    return g_mainDialog;
}

CMainDialogApi* SetMainDialog(CMainDialogApi* dialog) {
    CMainDialogApi* previous = g_mainDialog;
    g_mainDialog = dialog;
    return previous;
}
