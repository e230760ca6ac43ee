#pragma once

#include <QGroupBox>

#include <ctime>

class QDateEdit;
class QRadioButton;
class QTimeEdit;

/// The "When to run" group: "&Immediate" or "&Scheduled" at a date and time of day (local
/// time); the pickers are enabled only for Scheduled.
class CDmScheduleGroup : public QGroupBox {
    Q_OBJECT

  public:
    explicit CDmScheduleGroup(QWidget* parent = nullptr);

    /// Shows the run mode (0 Immediate, 1 Scheduled) and the time; an Immediate task shows
    /// `now` in the pickers.
    void SetSchedule(int32_t runMode, std::time_t timeToRun, std::time_t now);
    int32_t RunMode() const;
    /// The date picker's date with the time picker's time of day.
    std::time_t TimeToRun() const;

    QRadioButton* ImmediateButton() const { return immediate_; }
    QRadioButton* ScheduledButton() const { return scheduled_; }
    QDateEdit* DateEdit() const { return date_; }
    QTimeEdit* TimeEdit() const { return time_; }

  private:
    void EnablePickers();

    QRadioButton* immediate_;
    QRadioButton* scheduled_;
    QDateEdit* date_;
    QTimeEdit* time_;
};
