#pragma once

#include <QGroupBox>

class CSpinEdit;

/// The "Task Options" group: "Retry &count:" (0 to 999) and "&Recovery time:" (0 to 9999
/// seconds).
class CDmRetryGroup : public QGroupBox {
    Q_OBJECT

  public:
    explicit CDmRetryGroup(QWidget* parent = nullptr);

    void SetValues(int32_t retryCount, int32_t recoverySeconds);
    /// Both numbers; false after a message box that names the value out of range (the
    /// focus goes to it).
    bool GetValues(int32_t& retryCount, int32_t& recoverySeconds) const;

    CSpinEdit* RetryEdit() const { return retry_; }
    CSpinEdit* RecoveryEdit() const { return recovery_; }

  private:
    CSpinEdit* retry_;
    CSpinEdit* recovery_;
};
