#pragma once

#include "optimize/tcpip_optimizator.h"
#include "pagekit/base_page.h"

#include <memory>

class CHostsThread;

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// The Optimize tab: the TCP/IP settings of the dial-up adapters with the two actions that
/// set and restore them, and the state of the hosts-file name cache.
class CPageOptimizer : public CBasePage {
    Q_OBJECT

  public:
    /// `optimizer` null: the one for this system. `hosts` null: the program's worker.
    /// The text of its tab.
    static QString Title();
    explicit CPageOptimizer(QWidget* parent = nullptr,
                            std::unique_ptr<CTcpipOptimizator> optimizer = nullptr,
                            CHostsThread* hosts = nullptr);
    ~CPageOptimizer() override;

    void OnSecond() override;
    void OnMinute() override;

    /// The two buttons' actions (they show their outcome in a message box).
    void OnOptimize();
    void OnRestore();
    /// Reads the settings again and shows them.
    void RefreshTcpip();
    /// Shows the hosts cache's state again.
    void RefreshHosts();

    QLineEdit* SystemEdit() const { return system_; }
    QLineEdit* LanEdit() const { return lan_; }
    QLineEdit* WindowEdit() const { return window_; }
    QLineEdit* TtlEdit() const { return ttl_; }
    QLineEdit* PmtuEdit() const { return pmtu_; }
    QLineEdit* BlackHoleEdit() const { return blackHole_; }
    QTreeWidget* AdapterList() const { return adapters_; }
    /// What Optimize would write beyond the registry, and what the system runs with now.
    QLabel* PlannedLabel() const { return planned_; }
    QLabel* HostsStateLabel() const { return hostsState_; }

  private:
    QWidget* BuildTcpip();
    QWidget* BuildHosts();
    QLineEdit* AddBox(class QGridLayout& grid, int row, const QString& label);
    void FillAdapters();
    /// The outcome of an action in a message box, then the settings as they are now.
    void ShowOutcome(bool done, unsigned doneText, unsigned failedText);

    std::unique_ptr<CTcpipOptimizator> optimizer_;
    CHostsThread* hosts_;
    QLineEdit* system_ = nullptr;
    QLineEdit* lan_ = nullptr;
    QLineEdit* window_ = nullptr;
    QLineEdit* ttl_ = nullptr;
    QLineEdit* pmtu_ = nullptr;
    QLineEdit* blackHole_ = nullptr;
    QTreeWidget* adapters_ = nullptr;
    QLabel* adaptersHint_ = nullptr; ///< says why the adapter list is empty
    QLabel* planned_ = nullptr;
    QLabel* hostsFile_ = nullptr;
    QLabel* hostsState_ = nullptr;
    QString shownHostsState_;
};

/// A setting as the tab shows it: the number, or "default" when it is not set (-1).
QString SettingText(int32_t value);
