/*
 * Builds the page for start-up, connection and stopper settings. The check boxes and the interval
 * are bound through the base class, while the connection combo box is handled by hand in
 * ToControls, FromControls and CopyEdited. The stopper box controls whether the interval can be
 * edited.
 */
#include "ui/options/options_page1.h"

#include "app/options.h"
#include "prefetch/page/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

COptionsPage1::COptionsPage1(QWidget* parent) : CBaseOptionsPage(tr("Application"), parent) {
    auto* startGroup = new QGroupBox(tr("Start and window"), this);
    auto* startLayout = new QVBoxLayout(startGroup);
    startLayout->addWidget(AddCheck(tr("Run on start&up of system"), &COptions::runOnStartup));
    startLayout->addWidget(AddCheck(tr("&Hide on startup"), &COptions::hideOnStartup));
    startLayout->addWidget(AddCheck(tr("&Always on top"), &COptions::alwaysOnTop));

    auto* connectionGroup = new QGroupBox(tr("Connection"), this);
    auto* connectionLayout = new QVBoxLayout(connectionGroup);
    connectionLayout->addWidget(
        AddCheck(tr("Check &modem status"), &COptions::modemCheckingEnabled));
    connectionLayout->addWidget(AddCheck(tr("&Optimize load"), &COptions::useLoadOptimizer));
    // The row order matters: ToControls and FromControls treat row 0 as PPP and row 1 as the
    // default route.
    line_ = new QComboBox(this);
    line_->addItem(tr("Dial-up (PPP) lines"));
    line_->addItem(tr("The default route's interface"));
    auto* lineLabel = new QLabel(tr("Monitored &connection"), this);
    lineLabel->setBuddy(line_);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(lineLabel);
    lineRow->addWidget(line_, 1);
    connectionLayout->addLayout(lineRow);
    connectionLayout->addWidget(AddCheck(tr("O&ptimize hosts file"), &COptions::useHostsOptimizer));

    stopper_ = AddCheck(tr("Enable &Stopper"), &COptions::disconnectStopperEnabled);
    // The name passed here has no "&" because it goes into the message about a bad number; the
    // visible label carries the shortcut.
    interval_ = AddSpin(1, 60, &COptions::disconnectStopperInterval, tr("Interval in minutes"));
    intervalLabel_ = new QLabel(tr("&Interval in minutes"), this);
    intervalLabel_->setBuddy(interval_);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addSpacing(20);
    intervalRow->addWidget(intervalLabel_);
    intervalRow->addWidget(interval_);
    intervalRow->addStretch(1);
    connectionLayout->addWidget(stopper_);
    connectionLayout->addLayout(intervalRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startGroup);
    layout->addWidget(connectionGroup);
    layout->addStretch(1);

    // The signal comes only on a change, so the first state has to be set by a direct call.
    connect(stopper_, &QCheckBox::toggled, this, &COptionsPage1::UpdateStopperControls);
    UpdateStopperControls();
}

void COptionsPage1::ToControls() {
    CBaseOptionsPage::ToControls();
    // The comparison serves as the row number: true selects row 1, and every other stored value
    // selects row 0.
    if (Options() != nullptr)
        line_->setCurrentIndex(Options()->monitoredConnection == COptions::kMonitorDefaultRoute);
    UpdateStopperControls();
}

void COptionsPage1::FromControls() {
    CBaseOptionsPage::FromControls();
    if (Options() != nullptr)
        Options()->monitoredConnection =
            line_->currentIndex() == 1 ? COptions::kMonitorDefaultRoute : COptions::kMonitorPpp;
}

void COptionsPage1::CopyEdited(const COptions& from, COptions& to) const {
    CBaseOptionsPage::CopyEdited(from, to);
    // The combo box is in no binding list, so without this line "De&fault" would leave its setting
    // unchanged.
    to.monitoredConnection = from.monitoredConnection;
}

// Disabling the interval also takes it out of Validate: with the stopper off, an out-of-range
// number does not hold up OK, and FromControls then keeps the old setting.
void COptionsPage1::UpdateStopperControls() {
    const bool on = stopper_->isChecked();
    interval_->setEnabled(on);
    intervalLabel_->setEnabled(on);
}
