#pragma once

#include "platform/desktop/countdown_box.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace platform {

/// The dialog that shows a countdown box: its icon, text, the seconds left, the check box
/// when it has one, and Yes and No or OK. A 1-second timer drives the box; a box that must
/// be answered (Yes and No) ignores Escape and the close button.
class QtCountdownDialog : public QDialog {
    Q_OBJECT

  public:
    QtCountdownDialog(CountdownBox& box, QWidget* parent = nullptr);

    /// One second passed: what the timer does (tests call it directly).
    void Tick();
    /// A button pressed: what a click does.
    void Command(int id);
    QString SecondsText() const;

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowSeconds();
    void EndIfOver(bool ended);

    CountdownBox& box_;
    QLabel* seconds_ = nullptr;
    QCheckBox* check_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace platform
