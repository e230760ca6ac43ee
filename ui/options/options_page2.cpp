#include "ui/options/options_page2.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "prefetch/page/dialogs/action_word_dlg.h"
#include "prefetch/page/dialogs/dont_prefetch_dlg.h"
#include "prefetch/page/dialogs/extension_dlg.h"
#include "prefetch/page/run_modal.h"
#include "prefetch/page/spin_edit.h"
#include "resources/string_table.h"
#include "pagekit/browser_presence.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

/// Answers of CExtensionList::Add and the texts that explain a refusal.
constexpr int kAddRefused = 1;
constexpr unsigned kInvalidValue = 223;
constexpr unsigned kValueExists = 224;
constexpr unsigned kCouldNotAddExtension = 212;
constexpr unsigned kCouldNotAddServer = 222;
constexpr unsigned kCouldNotAddWord = 384;

/// Fills a list control with the entries of a settings list, in order.
void ShowEntries(const CExtensionList& entries, QListWidget& list) {
    list.clear();
    for (int i = 0; i < entries.Count(); ++i)
        list.addItem(QString::fromStdString(entries.Get(i)));
}

} // namespace

COptionsPage2::COptionsPage2(QWidget* parent)
    : CBaseOptionsPage(tr("Prefetch"), parent), iePresent_(IsIePresent()),
      nsPresent_(IsNsPresent()), webBrowsers_(platform::CBrowserFinder().Find()) {
    auto* numbers = new QGridLayout;
    const struct {
        QString label;
        int low, high;
        int32_t COptions::*setting;
    } rows[] = {
        {tr("Max levels deep"), 1, 5, &COptions::maxLevelDeep},
        {tr("Max concurrent tasks"), 1, 32, &COptions::maxConcurrentThreads},
        {tr("Max file size (KB)"), 1, 999, &COptions::maxFileSizeKb},
        {tr("Wait for browser (seconds)"), 1, 60, &COptions::waitForBrowser},
        {tr("Task timeout (minutes)"), 1, 60, &COptions::prefetchTaskTimeout},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.label, this);
        CSpinEdit* spin = AddSpin(r.low, r.high, r.setting, r.label);
        label->setBuddy(spin);
        numbers->addWidget(label, row, 0);
        numbers->addWidget(spin, row, 1);
        ++row;
    }
    numbers->setRowStretch(row, 1);

    auto* checks = new QVBoxLayout;
    checks->addWidget(AddCheck(tr("Only &current server URLs"), &COptions::sameServerOnly));
    checks->addWidget(AddCheck(tr("Use &robots.txt"), &COptions::useRobotsTxt));
    checks->addWidget(
        AddCheck(tr("&Text first, then images"), &COptions::prefetchHtmlBeforeImages));
    checks->addWidget(BuildBrowserGroup());
    checks->addStretch(1);

    QBoxLayout* top = AddFlowingRow();
    top->addLayout(numbers);
    top->addSpacing(12);
    top->addLayout(checks, 1);

    QBoxLayout* lists = AddFlowingRow();
    lists->addWidget(BuildListColumn(tr("Extensions to prefetch"), extensions_,
                                     &COptionsPage2::AddExtension,
                                     &COptionsPage2::DeleteExtensions));
    lists->addWidget(BuildListColumn(tr("Don't prefetch from here"), servers_,
                                     &COptionsPage2::AddServer, &COptionsPage2::DeleteServers));
    lists->addWidget(BuildListColumn(tr("Never prefetch links naming"), words_,
                                     &COptionsPage2::AddWord, &COptionsPage2::DeleteWords));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    ShowBrowsers();
}

QWidget* COptionsPage2::BuildBrowserGroup() {
    auto* group = new QGroupBox(tr("Default Browser"), this);
    // Both radio buttons have the group as parent, which makes them exclude each other: checking
    // one unchecks the other, and the code below relies on that.
    ieRadio_ = new QRadioButton(tr("&Internet Explorer"), group);
    nsRadio_ = new QRadioButton(tr("&Netscape"), group);
    ieDisable_ = AddCheck(tr("Disable"), &COptions::disableIePrefetching);
    nsDisable_ = AddCheck(tr("Disable"), &COptions::disableNsPrefetching);
    auto* grid = new QGridLayout(group);
    grid->addWidget(ieRadio_, 0, 0);
    grid->addWidget(ieDisable_, 0, 1);
    grid->addWidget(nsRadio_, 1, 0);
    grid->addWidget(nsDisable_, 1, 1);
    AddWebBrowserRows(group, grid);
    grid->setColumnStretch(0, 1);
    // The clicked signal comes from the user only, not from setChecked, so filling the page in
    // ToControls does not move the default browser halfway through.
    connect(ieDisable_, &QCheckBox::clicked, this,
            [this](bool checked) { OnDisableClicked(IeSide(), NsSide(), checked); });
    // The same handler with the sides swapped: the first argument is the browser whose box was
    // clicked.
    connect(nsDisable_, &QCheckBox::clicked, this,
            [this](bool checked) { OnDisableClicked(NsSide(), IeSide(), checked); });
    return group;
}

// Chromium and Firefox are never the default browser here: they take part through the
// extension whenever they run (their own settings are on the Browsers page). Each has a row,
// named as its desktop entry names it, greyed when it is not installed; the stand-ins of the
// older browsers show only where they are registered.
void COptionsPage2::AddWebBrowserRows(QWidget* group, QGridLayout* grid) {
    for (QWidget* standIn : {static_cast<QWidget*>(ieRadio_), static_cast<QWidget*>(ieDisable_)})
        standIn->setVisible(iePresent_);
    for (QWidget* standIn : {static_cast<QWidget*>(nsRadio_), static_cast<QWidget*>(nsDisable_)})
        standIn->setVisible(nsPresent_);
    bool anyInstalled = false;
    int row = 2;
    for (const platform::InstalledBrowser& browser : webBrowsers_) {
        const QString name = QString::fromStdString(browser.name);
        auto* label =
            new QLabel(browser.Installed() ? name : tr("%1 (not installed)").arg(name), group);
        label->setEnabled(browser.Installed());
        label->setToolTip(QString::fromStdString(browser.entryPath));
        grid->addWidget(label, row++, 0);
        webLabels_.push_back(label);
        anyInstalled = anyInstalled || browser.Installed();
    }
    webDisable_ = AddCheck(tr("Disable"), &COptions::disableWebPrefetching);
    webDisable_->setEnabled(anyInstalled);
    grid->addWidget(webDisable_, 2, 1, std::max(1, row - 2), 1);
}

// Builds either list column: `list` receives the new widget, and `add` and `remove` are the page's
// methods for the two buttons.
QWidget* COptionsPage2::BuildListColumn(const QString& title, QListWidget*& list,
                                        void (COptionsPage2::*add)(),
                                        void (COptionsPage2::*remove)()) {
    auto* column = new QWidget(this);
    auto* label = new QLabel(title, column);
    list = new QListWidget(column);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumHeight(60);
    label->setBuddy(list);
    auto* addButton = new QPushButton(tr("Add"), column);
    auto* deleteButton = new QPushButton(tr("Delete"), column);
    connect(addButton, &QPushButton::clicked, this, add);
    connect(deleteButton, &QPushButton::clicked, this, remove);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    return column;
}

void COptionsPage2::ToControls() {
    CBaseOptionsPage::ToControls();
    if (Options() == nullptr)
        return;
    (Options()->defaultBrowserIe ? ieRadio_ : nsRadio_)->setChecked(true);
    ShowBrowsers();
    ShowEntries(Options()->extensions, *extensions_);
    ShowEntries(Options()->dontPrefetch, *servers_);
    ShowEntries(Options()->actionWords, *words_);
}

// The two lists need no storing here, because their Add and Delete buttons have already changed
// the copy. Cancel still drops those changes along with the dialog's copy.
void COptionsPage2::FromControls() {
    CBaseOptionsPage::FromControls();
    if (Options() != nullptr)
        Options()->defaultBrowserIe = ieRadio_->isChecked() ? 1 : 0;
}

void COptionsPage2::CopyEdited(const COptions& from, COptions& to) const {
    CBaseOptionsPage::CopyEdited(from, to);
    to.defaultBrowserIe = from.defaultBrowserIe;
    to.extensions.AssignFrom(from.extensions);
    to.dontPrefetch.AssignFrom(from.dontPrefetch);
    to.actionWords.AssignFrom(from.actionWords);
}

// Both radio buttons are enabled first and then restricted, so the result does not depend on what
// an earlier call left disabled.
void COptionsPage2::ShowBrowsers() {
    ieDisable_->setEnabled(iePresent_);
    nsDisable_->setEnabled(nsPresent_);
    ieRadio_->setEnabled(true);
    nsRadio_->setEnabled(true);
    // Internet Explorer first: when neither browser can prefetch, it stays the default.
    if (!iePresent_ || ieDisable_->isChecked()) {
        nsRadio_->setChecked(true);
        ieRadio_->setEnabled(false);
    }
    // The order of the two tests decides the tie: with neither browser usable, Netscape is checked
    // above, then Internet Explorer here, and both buttons end up disabled.
    if (!nsPresent_ || nsDisable_->isChecked()) {
        ieRadio_->setChecked(true);
        nsRadio_->setEnabled(false);
    }
}

void COptionsPage2::OnDisableClicked(const BrowserSide& self, const BrowserSide& other,
                                     bool checked) {
    if (checked) {
        // This browser's prefetching goes off: the other one becomes the default if it can.
        if (self.radio->isChecked() && !other.disable->isChecked() && other.present)
            other.radio->setChecked(true);
        // The button is disabled even if it stays checked, which happens when the other browser
        // cannot take over.
        self.radio->setEnabled(false);
        return;
    }
    self.radio->setEnabled(self.present);
    // The default moves back only from a browser whose own prefetching is disabled; a usable
    // default is left as the user chose it. With both disabled and Netscape the default, enabling
    // Internet Explorer makes it the default.
    if (other.radio->isChecked() && other.disable->isChecked() && self.present)
        self.radio->setChecked(true);
}

void COptionsPage2::AddExtension() {
    if (Options() == nullptr)
        return;
    CExtensionDlg dialog(this);
    AddToList(dialog, Options()->extensions, *extensions_, kCouldNotAddExtension);
}

void COptionsPage2::AddServer() {
    if (Options() == nullptr)
        return;
    CDontPrefetchDlg dialog(this);
    AddToList(dialog, Options()->dontPrefetch, *servers_, kCouldNotAddServer);
}

void COptionsPage2::AddWord() {
    if (Options() == nullptr)
        return;
    CActionWordDlg dialog(this);
    AddToList(dialog, Options()->actionWords, *words_, kCouldNotAddWord);
}

void COptionsPage2::DeleteExtensions() {
    if (Options() != nullptr)
        DeleteFromList(Options()->extensions, *extensions_);
}

void COptionsPage2::DeleteServers() {
    if (Options() != nullptr)
        DeleteFromList(Options()->dontPrefetch, *servers_);
}

void COptionsPage2::DeleteWords() {
    if (Options() != nullptr)
        DeleteFromList(Options()->actionWords, *words_);
}

// Cancelling the dialog changes nothing. An answer of 0 means the entry was added; 1 is reported
// as an invalid value and any other answer as an existing one, and in both cases the widget stays
// as it was.
void COptionsPage2::AddToList(CEntryDlg& dialog, CExtensionList& entries, QListWidget& list,
                              unsigned failId) {
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    const int answer = entries.Add(dialog.Text());
    if (answer != 0) {
        const unsigned reason = answer == kAddRefused ? kInvalidValue : kValueExists;
        ShowMessage(resources::LoadString(failId) + ": " + resources::LoadString(reason),
                    platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The row shows the entry as the list keeps it (without dots, a server's host name).
    list.insertItem(0, QString::fromStdString(entries.Get(entries.Count() - 1)));
    // Selecting the new top row brings it into view in a long list.
    list.setCurrentRow(0);
}

// Entries are removed by their text, not by row number: AddToList shows the last entry in row 0,
// so rows and list positions can differ. This depends on rows showing the text exactly as the list
// keeps it.
void COptionsPage2::DeleteFromList(CExtensionList& entries, QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    for (QListWidgetItem* item : selected) {
        // The text must be read before the item is deleted. Deleting an item also takes its row
        // out of the widget; the loop runs over a separate list of pointers, so it is not
        // disturbed.
        entries.Remove(item->text().toStdString());
        delete item;
    }
}
