#pragma once

#include "platform/base/types.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class CDiagUrl;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

/// "Diagnosing URL": runs the diagnosis of one URL on its worker, shows the step it is at
/// and an activity bar, and ends with the verdict and the advice in a message box. Stop
/// (or closing the dialog) ends the worker without a verdict.
class CDiagnoseDlg : public QDialog {
    Q_OBJECT

  public:
    /// The worker starts when the dialog is shown (unless `start` is false: screenshots).
    explicit CDiagnoseDlg(const std::string& url, QWidget* parent = nullptr, bool start = true);
    ~CDiagnoseDlg() override;

    /// A step of the worker began: its text becomes the status.
    void OnStep(unsigned textId);
    /// The worker ended: the verdict is shown and the dialog closes.
    void OnFinished();
    /// The verdict and advice of the last diagnosis ("" while none ended).
    const std::string& Result() const { return result_; }

    QLineEdit* UrlBox() const { return url_; }
    QLabel* StatusText() const { return status_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* StopButton() const { return stop_; }
    CDiagUrl* Worker() const { return worker_.get(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    class CMessageWindow;
    void StartWorker();
    void StopWorker();

    std::string urlText_;
    bool start_;
    bool started_ = false;
    std::string result_;
    QLineEdit* url_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer activity_;
    std::unique_ptr<CMessageWindow> window_;
    std::unique_ptr<CDiagUrl> worker_;
};
