/*
 * Edits when a task runs: at once, or at a date and time of day. SetSchedule splits a time stamp
 * over the two pickers and TimeToRun joins them again, both in local time. EnablePickers keeps the
 * pickers in step with the chosen button.
 */
#include "download/page/dialogs/dm_schedule_group.h"

#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

CDmScheduleGroup::CDmScheduleGroup(QWidget* parent) : QGroupBox(tr("When to run"), parent) {
    immediate_ = new QRadioButton(tr("&Immediate"));
    scheduled_ = new QRadioButton(tr("&Scheduled"));
    date_ = new QDateEdit;
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit;
    // Seconds are shown so that the whole time stamp can be seen and edited.
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* dateLabel = new QLabel(tr("Da&te:"));
    auto* timeLabel = new QLabel(tr("Ti&me:"));
    dateLabel->setBuddy(date_);
    timeLabel->setBuddy(time_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(immediate_, 0, 0);
    grid->addWidget(scheduled_, 0, 1);
    grid->addWidget(dateLabel, 1, 0);
    grid->addWidget(date_, 1, 1);
    grid->addWidget(timeLabel, 2, 0);
    grid->addWidget(time_, 2, 1);
    grid->setColumnStretch(1, 1);
    immediate_->setChecked(true);
    connect(scheduled_, &QRadioButton::toggled, this, [this] { EnablePickers(); });
    // Needed once by hand: Scheduled has not toggled yet, so its signal has not set the pickers'
    // state.
    EnablePickers();
}

// Any mode other than 0 is shown as Scheduled and comes back from RunMode as 1. For Immediate,
// `timeToRun` is ignored, so TimeToRun later gives `now` and not the task's old time.
void CDmScheduleGroup::SetSchedule(int32_t runMode, std::time_t timeToRun, std::time_t now) {
    const bool scheduled = runMode != 0;
    (scheduled ? scheduled_ : immediate_)->setChecked(true);
    const QDateTime shown = QDateTime::fromSecsSinceEpoch(scheduled ? timeToRun : now);
    date_->setDate(shown.date());
    time_->setTime(shown.time());
    EnablePickers();
}

int32_t CDmScheduleGroup::RunMode() const {
    return scheduled_->isChecked() ? 1 : 0;
}

std::time_t CDmScheduleGroup::TimeToRun() const {
    return QDateTime(date_->date(), time_->time()).toSecsSinceEpoch();
}

void CDmScheduleGroup::EnablePickers() {
    date_->setEnabled(scheduled_->isChecked());
    time_->setEnabled(scheduled_->isChecked());
}
