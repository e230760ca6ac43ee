#pragma once

#include "ui/options/base_options_page.h"

class CSpinEdit;
class QCheckBox;
class QComboBox;
class QLabel;

/// The "Application" page: start-up, window, modem, optimizers and the disconnect stopper.
class COptionsPage1 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage1(QWidget* parent = nullptr);

    void ToControls() override;
    void FromControls() override;
    void CopyEdited(const COptions& from, COptions& to) const override;

    QCheckBox* StopperBox() const { return stopper_; }
    CSpinEdit* IntervalEdit() const { return interval_; }

  private:
    /// The interval is edited only while the stopper is on.
    void UpdateStopperControls();

    QCheckBox* stopper_;
    CSpinEdit* interval_;
    QLabel* intervalLabel_;
    QComboBox* line_; ///< "Monitored connection"
};
