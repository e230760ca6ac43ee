#pragma once

#include "download/wizard/dm_wiz_item.h"
#include "platform/base/types.h"

#include <QDialog>

#include <memory>
#include <string>

class CDmWizLoader;
class CPageWindow;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/// "Loading URL": runs the wizard's fetch and shows its progress. Ends with Accepted when
/// the links are collected, kFailed when the fetch failed (ErrorText), Rejected on Stop.
class CDmWizLoaderDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kFailed = 3;
    /// Whether the fetch starts when the dialog is shown, or not at all (a picture of it).
    enum class Fetch { OnShow, Never };

    CDmWizLoaderDlg(const std::string& url, const std::string& user, const std::string& password,
                    QWidget* parent = nullptr, Fetch fetch = Fetch::OnShow);

    /// Shows a state of the fetch as its messages would.
    void ShowState(int64_t received, int64_t total, const std::string& status);
    ~CDmWizLoaderDlg() override;

    /// The links found (after Accepted).
    CDmWizItems TakeItems();
    const std::string& ErrorText() const { return error_; }

    QLabel* BytesLabel() const { return bytes_; }
    QPlainTextEdit* StatusEdit() const { return status_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QPushButton* StopButton() const { return stop_; }

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Start();
    platform::LRESULT OnMessage(platform::WPARAM what, platform::LPARAM value);
    void ShowBytes();

    std::string url_, user_, password_;
    std::unique_ptr<CDmWizLoader> loader_;
    std::unique_ptr<CPageWindow> window_;
    CDmWizItems items_;
    std::string error_;
    bool started_ = false;
    int64_t total_ = 0;
    int64_t received_ = 0;
    QLabel* bytes_;
    QPlainTextEdit* status_;
    QProgressBar* progress_;
    QPushButton* stop_;
};
