#pragma once

#include "ui/options/base_options_page.h"

#include <string>

class CSpinEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

/// The "Application" page: start-up, window, modem, optimizers and the disconnect stopper.
class COptionsPage1 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage1(QWidget* parent = nullptr);

    void ToControls() override;
    void FromControls() override;
    void CopyEdited(const COptions& from, COptions& to) const override;
    bool Validate() override;

    QCheckBox* StopperBox() const { return stopper_; }
    CSpinEdit* IntervalEdit() const { return interval_; }
    QLineEdit* HostsFileEdit() const { return hostsFile_; }

  private:
    /// The interval is edited only while the stopper is on, the hosts file only while the
    /// hosts optimizer is.
    void UpdateStopperControls();
    std::string HostsFileText() const;

    QCheckBox* stopper_;
    CSpinEdit* interval_;
    QLabel* intervalLabel_;
    QComboBox* line_; ///< "Monitored connection"
    QCheckBox* hostsOptimizer_;
    QLineEdit* hostsFile_;
    QLabel* hostsFileLabel_;
};
