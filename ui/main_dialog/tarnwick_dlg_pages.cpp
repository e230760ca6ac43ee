// The main dialog's tab pages: the first tab's page is made at start, the others right after
// the window first paints, so the window comes up without waiting for pages nobody sees yet.
#include "ui/main_dialog/tarnwick_dlg.h"

#include "app/errors/error_reporting.h"
#include "pagekit/base_page.h"
#include "pagekit/messages.h"
#include "ui/main_dialog/tw_tab_ctrl.h"

#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

CBasePage* CTarnwickDlg::MakePage(const CPageEntry& entry) {
    try {
        return entry.create(tabs_);
    } catch (...) {
        return nullptr;
    }
}

bool CTarnwickDlg::CreatePages() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    tabs_ = new CTwTabCtrl(this);
    layout->addWidget(tabs_);
    for (size_t i = 0; i < pageEntries_.size(); ++i) {
        const CPageEntry& entry = pageEntries_[i];
        if (i > 0 && !entry.title.isEmpty()) {
            tabs_->addTab(new QWidget(tabs_), entry.title); // its page comes later
            tabPages_.push_back(nullptr);
            continue;
        }
        CBasePage* page = MakePage(entry);
        if (page == nullptr)
            return false;
        tabs_->AddPage(page);
        tabPages_.push_back(page);
        pages_.push_back(page);
    }
    pagesComplete_ = pages_.size() == pageEntries_.size();
    // A stand-in chosen before its page exists gets the page at once.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { CompletePages(); });
    if (!pages_.empty()) {
        tabs_->setCurrentIndex(0);
        pages_.front()->setFocus();
    }
    return true;
}

bool CTarnwickDlg::CompletePages() {
    // Once the program closes (a page that could not be made closes it too), no more pages
    // are made, and box 225 comes only once.
    if (pagesComplete_ || completingPages_ || closing_ || shutDown_ || tabs_ == nullptr)
        return true;
    completingPages_ = true;
    bool made = true;
    for (size_t i = 0; i < tabPages_.size() && made; ++i) {
        if (tabPages_[i] == nullptr)
            made = MakeLatePage(i);
    }
    pages_.clear();
    for (CBasePage* page : tabPages_) {
        if (page != nullptr)
            pages_.push_back(page);
    }
    completingPages_ = false;
    pagesComplete_ = made;
    if (!made) {
        ShowMessageId(225, platform::MB_OK, platform::MB_ICONERROR);
        OnCommand(cmd::Close);
    }
    return made;
}

bool CTarnwickDlg::MakeLatePage(size_t index) {
    CBasePage* page = MakePage(pageEntries_[index]);
    if (page == nullptr)
        return false;
    const int tab = static_cast<int>(index);
    const int current = tabs_->currentIndex();
    QWidget* standIn = tabs_->widget(tab);
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->removeTab(tab);
        tabs_->insertTab(tab, page, page->TabText());
        tabs_->setCurrentIndex(current);
    }
    const bool hadFocus = standIn->hasFocus();
    delete standIn;
    tabPages_[index] = page;
    page->LoadData();
    if (layoutRestored_)
        page->LoadSettings();
    page->SetRunning(!paused_);
    if (hadFocus || (tab == current && isActiveWindow()))
        page->setFocus();
    return true;
}

const std::vector<CBasePage*>& CTarnwickDlg::Pages() {
    CompletePages();
    return pages_;
}

CBasePage* CTarnwickDlg::PageOf(PageKind kind) {
    for (size_t i = 0; i < pageEntries_.size() && i < tabPages_.size(); ++i) {
        if (pageEntries_[i].kind != kind)
            continue;
        if (tabPages_[i] == nullptr)
            CompletePages();
        return tabPages_[i];
    }
    return nullptr;
}

void CTarnwickDlg::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The window is on the screen now: the pages behind the other tabs follow at once.
    if (!pagesComplete_)
        QTimer::singleShot(0, this, [this] { CompletePages(); });
}
