#pragma once

#include "pagekit/base_page.h"

class CModemChart;
class CModemMonitor;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;

/// The Modem tab: whether the line is up and for how long, the bytes it carried, its
/// estimated and current speed, the utilization now and over the last hour.
class CPageModem : public CBasePage {
    Q_OBJECT

  public:
    /// `monitor` null: the program's monitor.
    /// The text of its tab.
    static QString Title();
    explicit CPageModem(QWidget* parent = nullptr, const CModemMonitor* monitor = nullptr);

    void OnSecond() override;
    QSize sizeHint() const override { return {560, 440}; }
    /// Shows the monitor's figures now.
    void Refresh();

    QGroupBox* StateBox() const { return state_; }
    QLineEdit* KilobytesEdit() const { return kilobytes_; }
    QLineEdit* MaxSpeedEdit() const { return maxSpeed_; }
    QLineEdit* CurrentSpeedEdit() const { return current_; }
    QLineEdit* AverageSpeedEdit() const { return average_; }
    QProgressBar* UtilizationBar() const { return utilization_; }
    CModemChart* Chart() const { return chart_; }

  private:
    QLineEdit* AddBox(class QGridLayout& grid, int row, const QString& label);

    const CModemMonitor& monitor_;
    QGroupBox* state_ = nullptr;
    QLineEdit* kilobytes_ = nullptr;
    QLineEdit* maxSpeed_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* average_ = nullptr;
    QProgressBar* utilization_ = nullptr;
    CModemChart* chart_ = nullptr;
    QLabel* legend_ = nullptr; ///< explains the chart as it stands
};
