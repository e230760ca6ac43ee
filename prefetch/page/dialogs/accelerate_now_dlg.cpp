/*
 * Builds the dialog, fills it from the options and the browsers usable now, and hands back the
 * user's choices. The constructor copies the options into the value fields, corrects the browser
 * choice for what is usable and then sets the controls from them. After that the controls hold the
 * user's edits, and the fields change only when accept() finds the depth valid. The getters
 * therefore give the starting values until OK succeeds, and SetUrl() changes the edit but not what
 * Url() returns.
 */
#include "prefetch/page/dialogs/accelerate_now_dlg.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "prefetch/page/live_prefetchers.h"
#include "prefetch/page/spin_edit.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"
#include "pagekit/browser_presence.h"
#include "pagekit/drop_target.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned kCaption = 263; // "Accelerate Now"
constexpr int kMaxUrlLength = 2048;

} // namespace

CAccelerateNowDlg::CAccelerateNowDlg(QWidget* parent)
    : QDialog(parent), urlEdit_(new QLineEdit(this)),
      ieRadio_(new QRadioButton(tr("&Internet Explorer"))),
      nsRadio_(new QRadioButton(tr("&Netscape"))),
      webRadio_(new QRadioButton(tr("&Chromium or Firefox"))),
      sameServer_(new QCheckBox(tr("&Only current server URLs"), this)),
      depthEdit_(new CSpinEdit(1, 5, this)) {
    setWindowTitle(QString::fromStdString(resources::LoadString(kCaption)));
    urlEdit_->setMaxLength(kMaxUrlLength);
    urlEdit_->setMinimumWidth(280);
    auto* drop = new CDropTargetEx(this);
    drop->Register(urlEdit_, kDropText);
    auto* urlLabel = new QLabel(tr("&URL:"), this);
    urlLabel->setBuddy(urlEdit_);

    auto* browsers = new QGroupBox(tr("Browser"), this);
    auto* browserLayout = new QVBoxLayout(browsers);
    browserLayout->addWidget(ieRadio_);
    browserLayout->addWidget(nsRadio_);
    browserLayout->addWidget(webRadio_);

    auto* depthLabel = new QLabel(tr("Max &levels deep (1..5)"), this);
    depthLabel->setBuddy(depthEdit_);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(depthLabel);
    depthRow->addWidget(depthEdit_);
    depthRow->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK runs this class's accept(), which can refuse and leave the dialog open; Cancel goes
    // straight to reject() and leaves the fields untouched.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAccelerateNowDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(urlLabel);
    layout->addWidget(urlEdit_);
    layout->addWidget(browsers);
    layout->addWidget(sameServer_);
    layout->addLayout(depthRow);
    layout->addStretch(1);
    layout->addWidget(buttons);

    const COptions& options = TheOptions();
    useIe_ = options.defaultBrowserIe != 0;
    sameServerOnly_ = options.sameServerOnly != 0;
    depth_ = options.maxLevelDeep;
    // A browser counts when it is installed (Chromium and Firefox: when one of them is in
    // touch through the extension) and its prefetching is not disabled.
    const bool ie = IsIePresent() && !options.disableIePrefetching;
    const bool ns = IsNsPresent() && !options.disableNsPrefetching;
    const CPrefetcher* web = ThePrefetchers()[2];
    const bool webUsable = web && web->IsBrowserInTouch() && !options.disableWebPrefetching;
    if (!ie) {
        useIe_ = false;
        ieRadio_->setEnabled(false);
    }
    // With Netscape as the default but only Internet Explorer usable, useIe_ starts false and
    // turns true here, so the Internet Explorer button is checked.
    if (!ns) {
        useIe_ = true;
        nsRadio_->setEnabled(false);
    }
    webRadio_->setEnabled(webUsable);
    // Chromium and Firefox are preselected only when neither other browser is usable; otherwise
    // their button can still be picked by hand.
    useWeb_ = webUsable && !ie && !ns;
    (useWeb_ ? webRadio_ : useIe_ ? ieRadio_ : nsRadio_)->setChecked(true);
    sameServer_->setChecked(sameServerOnly_);
    depthEdit_->SetPos(depth_);
    urlEdit_->setFocus();
}

void CAccelerateNowDlg::SetUrl(const std::string& url) {
    urlEdit_->setText(QString::fromStdString(url));
}

void CAccelerateNowDlg::accept() {
    int depth = 0;
    // The depth is checked before any field is written, so a refused OK leaves the earlier values
    // whole and the dialog open with the bad entry selected.
    if (!depthEdit_->GetPos(depth)) {
        ShowMessage(InvalidNumberText(tr("Max levels deep"), *depthEdit_),
                    platform::MB_OK | platform::MB_ICONERROR);
        depthEdit_->setFocus();
        depthEdit_->selectAll();
        return;
    }
    // White space around a pasted URL is cut off; an empty edit is accepted and gives an empty
    // url_.
    url_ = urlEdit_->text().trimmed().toStdString();
    useIe_ = ieRadio_->isChecked();
    useWeb_ = webRadio_->isChecked();
    sameServerOnly_ = sameServer_->isChecked();
    depth_ = depth;
    QDialog::accept();
}
