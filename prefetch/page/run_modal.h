#pragma once

class QDialog;

/// Runs a dialog modally through the main dialog (toolbar disabled, tray menu held back
/// meanwhile); without a main dialog it simply runs it. The dialog's result.
int RunModalDialog(QDialog& dialog);
