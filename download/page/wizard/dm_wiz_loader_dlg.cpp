/*
 * Runs one fetch of a URL and turns its notifications into dialog state. After the first show a
 * timer calls Start(), which gives the loader the handle of the dialog's own message window. The
 * window's callback hands WM_DM_WIZ_LOADER to OnMessage(), which appends status lines, updates the
 * byte counts or ends the dialog. The result code tells the caller what to read next: TakeItems()
 * after Accepted, ErrorText() after kFailed.
 */
#include "download/page/wizard/dm_wiz_loader_dlg.h"

#include "download/wizard/dm_wiz_loader.h"
#include "platform/window/window.h"
#include "prefetch/page/page_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// With Fetch::Never the dialog counts as started from the beginning, so showEvent() launches
// nothing and loader_ stays null.
CDmWizLoaderDlg::CDmWizLoaderDlg(const std::string& url, const std::string& user,
                                 const std::string& password, QWidget* parent, Fetch fetch)
    : QDialog(parent), url_(url), user_(user), password_(password),
      started_(fetch == Fetch::Never) {
    setWindowTitle(tr("Loading URL"));
    auto* urlEdit = new QLineEdit(QString::fromStdString(url));
    urlEdit->setReadOnly(true);
    status_ = new QPlainTextEdit;
    status_->setReadOnly(true);
    status_->setMaximumBlockCount(200);
    progress_ = new QProgressBar;
    // A range of 0 to 0 makes the bar a busy indicator until ShowBytes() knows a total.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    bytes_ = new QLabel;
    stop_ = new QPushButton(tr("&Stop"));
    connect(stop_, &QPushButton::clicked, this, &CDmWizLoaderDlg::reject);
    auto* statusLabel = new QLabel(tr("Status:"));
    statusLabel->setBuddy(status_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bytes_, 1);
    bottom->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(urlEdit);
    layout->addWidget(statusLabel);
    layout->addWidget(status_, 1);
    layout->addWidget(progress_);
    layout->addLayout(bottom);
    resize(460, 300);
    ShowBytes();
    // Its status texts are records of this process: never taken from another one.
    platform::RegisterPointerMessage(WM_DM_WIZ_LOADER);
    window_ = std::make_unique<CPageWindow>(
        "TW 3.0 wizard loader",
        [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return message == WM_DM_WIZ_LOADER ? OnMessage(wParam, lParam) : 0;
        });
}

CDmWizLoaderDlg::~CDmWizLoaderDlg() {
    // The loader stops first, while the window it notifies still exists.
    if (loader_)
        loader_->Stop();
    window_.reset(); // a status text still queued is dropped with the window
}

void CDmWizLoaderDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        // Waits for the event loop, so that a done(kFailed) from Start() does not come in the
        // middle of showing the dialog. started_ keeps a later show from fetching again.
        QTimer::singleShot(0, this, [this] { Start(); });
    }
}

void CDmWizLoaderDlg::Start() {
    loader_ = std::make_unique<CDmWizLoader>();
    if (!loader_->Start(window_->Handle(), WM_DM_WIZ_LOADER, url_, user_, password_)) {
        error_ = "Could not start loading";
        done(kFailed);
    }
}

platform::LRESULT CDmWizLoaderDlg::OnMessage(platform::WPARAM what, platform::LPARAM value) {
    switch (what) {
    case wiz_notify::kDone:
        items_ = loader_->TakeItems();
        status_->appendPlainText(tr("OK"));
        accept();
        return 0;
    case wiz_notify::kFailed:
        error_ = loader_->GetError();
        done(kFailed);
        return 0;
    case wiz_notify::kStatus: {
        // The message carries a heap string that the receiver owns; the unique_ptr frees it once
        // it is shown.
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(value));
        if (text)
            status_->appendPlainText(QString::fromStdString(*text).trimmed());
        return 0;
    }
    case wiz_notify::kTotal:
        total_ = static_cast<int64_t>(value);
        ShowBytes();
        return 0;
    case wiz_notify::kProgress:
        received_ = static_cast<int64_t>(value);
        ShowBytes();
        return 0;
    default:
        return 0;
    }
}

void CDmWizLoaderDlg::ShowBytes() {
    bytes_->setText(tr("%1 of %2 Bytes").arg(received_).arg(total_));
    if (total_ > 0) {
        // The bar counts kilobytes, so that a large page fits its int range.
        progress_->setRange(0, static_cast<int>(total_ / 1024 + 1));
        progress_->setValue(static_cast<int>(std::min(received_, total_) / 1024));
    }
}

void CDmWizLoaderDlg::ShowState(int64_t received, int64_t total, const std::string& status) {
    received_ = received;
    total_ = total;
    status_->setPlainText(QString::fromStdString(status));
    ShowBytes();
}

// Stop, Esc and closing the window come here. loader_ is still null if that happens before Start()
// has run.
void CDmWizLoaderDlg::reject() {
    if (loader_)
        loader_->Stop();
    QDialog::reject();
}

// Moves the list out of the dialog, so take it once.
CDmWizItems CDmWizLoaderDlg::TakeItems() {
    return std::move(items_);
}
