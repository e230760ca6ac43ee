/*
 * Runs the Options dialog on a private copy of the options, so the caller's object is never
 * written. The pages all share that copy: AttachOptions fills their controls from it, and accept
 * writes the controls back once every page has passed its check. Leaving a tab checks the page
 * being left, with shownPage_ remembering which one that is. OpenPage changes tabs without this
 * check, for moves made by the dialog itself.
 */
#include "ui/options/options_dlg.h"

#include "pagekit/wrapping_tab_widget.h"
#include "resources/string_table.h"
#include "ui/options/options_page1.h"
#include "ui/options/options_page2.h"
#include "ui/options/options_page3.h"
#include "ui/options/options_page4.h"
#include "ui/options/options_page5.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr unsigned kCaption = 181;       // "Options"
constexpr unsigned kDefaultButton = 182; // "De&fault"

/// The scroll area of a page: it tells the page the width it has, so the page can stack
/// what does not fit side by side.
class CPageScrollArea : public QScrollArea {
  protected:
    // The page turns its rows before the base class handles the resize, so the scroll area works
    // with the new arrangement.
    void resizeEvent(QResizeEvent* event) override {
        if (auto* page = dynamic_cast<CBaseOptionsPage*>(widget()))
            page->FitWidth(viewport()->width());
        QScrollArea::resizeEvent(event);
    }
};

/// A page in a scroll area, so that it stays usable in a small window.
QScrollArea* Scrolled(CBaseOptionsPage* page) {
    auto* area = new CPageScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace

COptionsDlg::COptionsDlg(const COptions& current, int lastPage, QWidget* parent)
    : QDialog(parent), tabs_(new CWrappingTabWidget(this)) {
    setWindowTitle(QString::fromStdString(resources::LoadString(kCaption)));
    copy_.AssignFrom(current);

    pages_ = {new COptionsPage1, new COptionsPage2, new COptionsPage3, new COptionsPage4,
              new COptionsPage5};
    for (CBaseOptionsPage* page : pages_)
        tabs_->addTab(Scrolled(page), page->Title());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    defaultButton_ = buttons->addButton(
        QString::fromStdString(resources::LoadString(kDefaultButton)), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
    connect(defaultButton_, &QPushButton::clicked, this, &COptionsDlg::ResetToDefaults);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons);

    // The order matters: the first page is opened before currentChanged is connected, so no check
    // runs during construction. A lastPage of -1 or 5 falls back to page 0, as kPageCount is 5.
    FitPages();
    OpenPage(lastPage >= 0 && lastPage < kPageCount ? lastPage : 0);
    connect(tabs_, &QTabWidget::currentChanged, this, &COptionsDlg::OnPageChanged);
    for (CBaseOptionsPage* page : pages_)
        page->AttachOptions(&copy_);
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::FitPages() {
    // Opens large enough to show every page whole; smaller, the pages scroll.
    std::vector<QWidget*> areas;
    for (int i = 0; i < tabs_->count(); ++i) {
        areas.push_back(tabs_->widget(i));
        // The minimum size is lent to each area only while sizeHint is taken, which makes the
        // dialog's hint cover the largest page. It is cleared below so that the user can shrink
        // the window.
        areas.back()->setMinimumSize(pages_[i]->sizeHint());
    }
    const QSize natural = sizeHint();
    for (QWidget* area : areas)
        area->setMinimumSize(0, 0);
    resize(natural);
}

int COptionsDlg::ActivePage() const {
    return tabs_->currentIndex();
}

CBaseOptionsPage* COptionsDlg::Page(int index) const {
    return index >= 0 && index < kPageCount ? pages_[index] : nullptr;
}

void COptionsDlg::OpenPage(int index) {
    // setCurrentIndex emits currentChanged before it returns; the flag makes OnPageChanged ignore
    // that signal.
    openingPage_ = true;
    tabs_->setCurrentIndex(index);
    openingPage_ = false;
    shownPage_ = index;
}

// The tab has already changed when this runs, but shownPage_ still names the page that was left.
// Going from 1 to 3 checks page 1; if it fails, tab 1 is opened again and shownPage_ stays 1.
void COptionsDlg::OnPageChanged(int index) {
    if (openingPage_)
        return;
    // Leaving a page whose controls do not pass is refused: back to it.
    if (!pages_[shownPage_]->Validate()) {
        OpenPage(shownPage_);
        return;
    }
    shownPage_ = index;
}

// The open page is checked first, then each other page is opened before its check, so that a
// refusal shows the edit it complains about. Controls are stored only after all pages have passed,
// so a refused OK leaves the copy untouched.
void COptionsDlg::accept() {
    const int active = ActivePage();
    if (!pages_[active]->Validate())
        return;
    for (int i = 0; i < kPageCount; ++i) {
        if (i == active)
            continue;
        OpenPage(i);
        if (!pages_[i]->Validate())
            return;
    }
    // Back to the page the user had open, which ActivePage reports after the dialog closes.
    OpenPage(active);
    for (CBaseOptionsPage* page : pages_)
        page->FromControls();
    QDialog::accept();
}

// The defaults start as a duplicate of the copy, so whatever SetDefaults leaves alone keeps its
// value. CopyEdited then takes over only the settings bound to the pages, and ToControls replaces
// edits not yet stored.
void COptionsDlg::ResetToDefaults() {
    COptions defaults;
    defaults.AssignFrom(copy_);
    defaults.SetDefaults(); // keeps the directories already chosen
    for (CBaseOptionsPage* page : pages_)
        page->CopyEdited(defaults, copy_);
    for (CBaseOptionsPage* page : pages_)
        page->ToControls();
}
