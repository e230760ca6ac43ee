/*
 * Shows the browsers found on the machine as check boxes and turns the ticks into an exchange
 * choice. The constructor lays the stored choice over what is present, Choice() reads the widgets
 * back, and accept() stores that result before the dialog closes. InstalledBrowsers() gathers the
 * presence data apart from the dialog, which can therefore be built from a hand-made set as well.
 */
#include "bookmarks/page/bookmark_import_dlg.h"

#include "bookmarks/browser_profiles.h"
#include "browser/browser_settings.h"
#include "platform/base/text.h"
#include "resources/string_table.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CBookmarkImportDlg::Browsers InstalledBrowsers() {
    CBookmarkImportDlg::Browsers browsers;
    browsers.ie = IsIeInstalled();
    browsers.ns3 = IsNs3Installed();
    browsers.ns4 = IsNs4OrLaterInstalled();
    if (browsers.ns4)
        GetNsUsers(browsers.profiles);
    CBrowserProfile profile;
    // The name falls back to the directory because an empty string tells the dialog that the
    // browser has no profile, which would disable its box.
    if (CBrowserProfiles::Default(CBrowserProfile::Browser::Firefox, profile))
        browsers.firefox = profile.name.empty() ? profile.directory : profile.name;
    if (CBrowserProfiles::Default(CBrowserProfile::Browser::Chromium, profile))
        browsers.chromium = profile.name;
    return browsers;
}

CBookmarkImportDlg::CBookmarkImportDlg(unsigned titleId, const Browsers& present, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(resources::LoadString(titleId)));
    CExchangeChoice choice;
    choice.Load(present.profiles);
    ie = new QCheckBox(tr("Internet Explorer"), this);
    ns3 = new QCheckBox(tr("Netscape Navigator 3.x"), this);
    ns4 = new QCheckBox(tr("Netscape Navigator 4.x"), this);
    // A stored tick counts only while the browser is present: choice.ie true with present.ie false
    // gives a cleared, disabled box, and OK then stores it as not chosen.
    ie->setChecked(choice.ie && present.ie);
    ie->setEnabled(present.ie);
    ns3->setChecked(choice.ns3 && present.ns3);
    ns3->setEnabled(present.ns3);
    ns4->setChecked(choice.ns4 && present.ns4);
    ns4->setEnabled(present.ns4);
    firefox = ProfileBox(tr("Firefox"), present.firefox, choice.firefox);
    chromium = ProfileBox(tr("Chromium"), present.chromium, choice.chromium);
    profilesLabel = new QLabel(tr("Choose profiles:"), this);
    profiles = new QListWidget(this);
    for (const std::string& name : present.profiles) {
        auto* row = new QListWidgetItem(QString::fromStdString(name), profiles);
        bool selected = false;
        // Names match without regard to case, so a stored "Work" ticks the row "work". Stored
        // names without a row here are dropped at the next OK.
        for (const std::string& chosen : choice.profiles)
            selected = selected || platform::EqualsNoCase(chosen, name);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
    // With a single profile there is nothing to choose between. The disabled list keeps its check
    // marks, and Choice() still reports a ticked row.
    const bool listUsable = present.ns4 && present.profiles.size() > 1;
    profiles->setEnabled(listUsable);
    profilesLabel->setEnabled(listUsable);
    auto* none = new QLabel(tr("No browser to exchange bookmarks with was found. For the "
                               "bookmark files of other browsers use \"Files\" on the "
                               "Favorites tab: \"Import from file…\" and \"Export to "
                               "file…\"."),
                            this);
    none->setWordWrap(true);
    none->setVisible(!present.ie && !present.ns3 && !present.ns4 && present.firefox.empty() &&
                     present.chromium.empty());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : {static_cast<QWidget*>(ie), static_cast<QWidget*>(ns3),
                            static_cast<QWidget*>(ns4), static_cast<QWidget*>(profilesLabel)})
        layout->addWidget(widget);
    layout->addWidget(profiles, 1);
    layout->addWidget(firefox);
    layout->addWidget(chromium);
    layout->addWidget(none);
    layout->addWidget(buttons);
    resize(320, 320);
}

QCheckBox* CBookmarkImportDlg::ProfileBox(const QString& browser, const std::string& profile,
                                          bool chosen) {
    // An empty profile gives the bare browser name and a box that can't be ticked; "default-esr"
    // gives: Firefox (profile "default-esr").
    auto* box = new QCheckBox(profile.empty() ? browser
                                              : tr("%1 (profile \"%2\")")
                                                    .arg(browser, QString::fromStdString(profile)),
                              this);
    box->setChecked(chosen && !profile.empty());
    box->setEnabled(!profile.empty());
    return box;
}

// Reads the widgets rather than the stored choice, so it also reflects ticks that have not been
// confirmed with OK.
CExchangeChoice CBookmarkImportDlg::Choice() const {
    CExchangeChoice choice;
    choice.ie = ie->isChecked();
    choice.ns3 = ns3->isChecked();
    choice.ns4 = ns4->isChecked();
    choice.firefox = firefox->isChecked();
    choice.chromium = chromium->isChecked();
    for (int i = 0; i < profiles->count(); ++i) {
        if (profiles->item(i)->checkState() == Qt::Checked)
            choice.profiles.push_back(profiles->item(i)->text().toStdString());
    }
    return choice;
}

void CBookmarkImportDlg::accept() {
    // Stored before the base class closes the dialog. Cancel goes through reject() and leaves the
    // stored choice as it was.
    Choice().Save();
    QDialog::accept();
}
