/*
 * Puts a dialog around one diagnosis: showing it creates a message window and a worker, the
 * worker's messages come back through that window to OnStep and OnFinished, and done() stops the
 * worker and drops the window before the dialog closes. Stop, a failed start and a finished
 * verdict end in the same done(). A caller tells them apart by Result(), which stays empty until
 * OnFinished has run.
 */
#include "diagnose/page/diagnose_dlg.h"

#include "app/errors/error_reporting.h"
#include "diagnose/diag_url.h"
#include "platform/desktop/desktop.h"
#include "platform/window/window.h"
#include "resources/string_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kProgressEnd = 60;
constexpr int kActivityMs = 1000;

} // namespace

/// Takes the worker's messages (3034) on the user-interface thread.
class CDiagnoseDlg::CMessageWindow : public platform::Window {
  public:
    explicit CMessageWindow(CDiagnoseDlg& dialog) : dialog_(dialog) {
        Create("TW diagnosis dialog");
    }
    // Destroyed here rather than in the base destructor, where this class's WindowProc would no
    // longer be the one called.
    ~CMessageWindow() override { Destroy(); }
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message != CDiagUrl::kMessage)
            return platform::Window::WindowProc(message, wParam, lParam);
        if (wParam == CDiagUrl::kStepBegun)
            dialog_.OnStep(static_cast<unsigned>(lParam));
        else if (wParam == CDiagUrl::kFinished)
            dialog_.OnFinished();
        // After kFinished this object is gone: OnFinished ends in done(), which resets the window.
        // No member may be used from here on.
        return 0;
    }

  private:
    CDiagnoseDlg& dialog_;
};

CDiagnoseDlg::CDiagnoseDlg(const std::string& url, QWidget* parent, bool start)
    : QDialog(parent), urlText_(url), start_(start) {
    setWindowTitle(tr("Diagnosing URL"));
    url_ = new QLineEdit(QString::fromStdString(url), this);
    url_->setReadOnly(true);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressEnd);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(tr("&Stop"), this);
    stop_->setDefault(true);
    connect(stop_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(url_);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(stop_, 0, Qt::AlignRight);
    layout->addStretch(1);
    resize(420, 150);

    activity_.setInterval(kActivityMs);
    // Counts seconds, not progress: the bar climbs by 1 a tick to 60, and the tick after that sets
    // it back to 0.
    connect(&activity_, &QTimer::timeout, this, [this] {
        progress_->setValue(progress_->value() >= kProgressEnd ? 0 : progress_->value() + 1);
    });
}

CDiagnoseDlg::~CDiagnoseDlg() {
    // Covers a dialog destroyed without done().
    StopWorker();
}

void CDiagnoseDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; started_ keeps that from starting a
    // second worker.
    if (start_ && !started_)
        StartWorker();
}

void CDiagnoseDlg::StartWorker() {
    started_ = true;
    status_->clear();
    // The window comes first because Start needs its handle.
    window_ = std::make_unique<CMessageWindow>(*this);
    worker_ = std::make_unique<CDiagUrl>();
    if (!worker_->Start(urlText_, window_->Handle(), CDiagUrl::kMessage)) {
        done(QDialog::Rejected);
        return;
    }
    activity_.start();
}

void CDiagnoseDlg::StopWorker() {
    activity_.stop();
    if (worker_)
        worker_->Stop();
}

void CDiagnoseDlg::OnStep(unsigned textId) {
    const std::string text = resources::LoadString(textId);
    // An id without text leaves the last step's text standing.
    if (!text.empty())
        status_->setText(QString::fromStdString(text));
}

void CDiagnoseDlg::OnFinished() {
    activity_.stop();
    const int status = worker_ ? worker_->GetStatus() : CDiagUrl::kInternalError;
    const unsigned advice = CDiagUrl::AdviceId(status);
    char text[1024];
    // Without advice the text is the verdict and a bare line break; text beyond 1023 bytes is cut.
    std::snprintf(text, sizeof text, "%s\r\n%s",
                  resources::LoadString(CDiagUrl::VerdictId(status)).c_str(),
                  advice ? resources::LoadString(advice).c_str() : "");
    result_ = text;
    // What the diagnosis saw besides the verdict (pings that went unanswered ...).
    if (const unsigned note = worker_ ? worker_->GetNote() : 0)
        result_ += "\r\n" + resources::LoadString(note);
    ShowMessage(result_, platform::MB_OK | platform::MB_ICONINFORMATION);
    done(QDialog::Accepted);
}

void CDiagnoseDlg::done(int result) {
    // Closing the dialog or pressing Escape gets here too, through QDialog::reject().
    StopWorker();
    window_.reset(); // a late message of the worker finds no window
    QDialog::done(result);
}
