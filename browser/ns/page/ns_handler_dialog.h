#pragma once

#include <QDialog>

class QCheckBox;

/// The warning that another program took Netscape's http handler: Yes takes the entry back,
/// No leaves it; the box stops further prompts.
class CNsHandlerDialog : public QDialog {
    Q_OBJECT

  public:
    explicit CNsHandlerDialog(QWidget* parent = nullptr);
    bool DoNotPrompt() const;

  private:
    QCheckBox* doNotPrompt_;
};

/// Makes the engine show this dialog (modally, through the main dialog) when it asks.
void InstallNsHandlerDialog();
