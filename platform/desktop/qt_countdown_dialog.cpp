/*
 * Shows a CountdownBox in a Qt dialog and feeds it ticks and commands. The timer leads to Tick;
 * buttons, Escape and the close button lead to Command. Both hand the box's answer to EndIfOver,
 * so the box decides when the dialog finishes.
 */
#include "platform/desktop/qt_countdown_dialog.h"

#include "platform/desktop/desktop.h"
#include "platform/desktop/qt_icons.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace platform {

// The box is only referenced and must outlive the dialog. Its caption, text, flags and check box
// are read once here; only the seconds are refreshed later. The timer starts here too, so the
// countdown does not wait for the dialog to be shown.
QtCountdownDialog::QtCountdownDialog(CountdownBox& box, QWidget* parent)
    : QDialog(parent), box_(box) {
    setWindowTitle(QString::fromStdString(box.Caption()));
    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a message box keeps its size
    auto* icon = new QLabel(this);
    icon->setPixmap(MessageIcon(box.Flags()).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, 0, 2, 1);
    auto* text = new QLabel(QString::fromStdString(box.Text()), this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(280);
    layout->addWidget(text, 0, 1);
    seconds_ = new QLabel(this);
    seconds_->setObjectName("seconds");
    layout->addWidget(seconds_, 1, 1);
    // The buttons take row 2, or row 3 when a check box comes first.
    int row = 2;
    if (box.HasCheckBox()) {
        check_ = new QCheckBox(QString::fromStdString(box.CheckBoxLabel()), this);
        check_->setChecked(box.IsChecked());
        layout->addWidget(check_, row++, 1);
    }
    auto* buttons = new QDialogButtonBox(this);
    // Any set other than MB_YESNO gets a single OK button.
    const bool yesNo = (box.Flags() & MB_TYPEMASK) == MB_YESNO;
    if (yesNo) {
        QPushButton* yes = buttons->addButton(QDialogButtonBox::Yes);
        connect(buttons->addButton(QDialogButtonBox::No), &QPushButton::clicked, this,
                [this] { Command(IDNO); });
        connect(yes, &QPushButton::clicked, this, [this] { Command(IDYES); });
        yes->setDefault(true);
        yes->setFocus();
    } else {
        QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
        connect(ok, &QPushButton::clicked, this, [this] { Command(IDOK); });
        ok->setDefault(true);
        ok->setFocus();
    }
    layout->addWidget(buttons, row, 0, 1, 2);
    ShowSeconds();
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &QtCountdownDialog::Tick);
    timer_->start();
}

QString QtCountdownDialog::SecondsText() const {
    return seconds_->text();
}

void QtCountdownDialog::ShowSeconds() {
    // A negative count is shown as 0.
    const int left = std::max(0, box_.SecondsLeft());
    seconds_->setText(tr("Closes by itself in %1 s").arg(left));
}

void QtCountdownDialog::EndIfOver(bool ended) {
    if (!ended)
        return;
    // Stopped first so that no further tick reaches a box that has ended.
    timer_->stop();
    done(box_.Result());
}

void QtCountdownDialog::Tick() {
    const bool ended = box_.OnTimer();
    // Runs after OnTimer so that the label shows the new count.
    ShowSeconds();
    EndIfOver(ended);
}

void QtCountdownDialog::Command(int id) {
    // Without a check box the box is told false.
    EndIfOver(box_.OnCommand(id, check_ != nullptr && check_->isChecked()));
}

void QtCountdownDialog::reject() {
    Command(IDCANCEL); // Escape: a box that must be answered stays
}

void QtCountdownDialog::closeEvent(QCloseEvent* event) {
    // Once the box has ended the close must go through, or a dialog set to delete itself on close
    // would stay. Before that the event is refused and the box is asked; if IDCLOSE ends it,
    // EndIfOver finishes the dialog.
    if (box_.IsEnded()) {
        event->accept();
        return;
    }
    event->ignore();
    Command(IDCLOSE);
}

} // namespace platform
