/*
 * Builds and lays out the Prefetch tab and keeps its running state and splitter position. Buttons
 * and menu items end in OnCommand(), while messages reach OnMessage() through the page's own
 * window. The constructor makes the widgets first, then the window and the splitter that reports
 * to it, and only then shows the existing roots, loads the settings and sets the prefetchers
 * running. UpdateLayout() places everything by hand from the page's size and splitterPos_, and
 * runs after a resize, a loaded position, a finished drag or the legend's creation.
 */
#include "prefetch/page/page_prefetch.h"

#include "app/options.h"
#include "prefetch/page/legend_tree.h"
#include "prefetch/page/live_prefetchers.h"
#include "prefetch/page/loaded_list.h"
#include "prefetch/page/page_window.h"
#include "prefetch/page/queue_tree.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"
#include "pagekit/main_dialog_api.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"
#include "pagekit/splitter_position.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr unsigned kPauseText = 107;  // "&Pause"
constexpr unsigned kResumeText = 108; // "&Resume"
constexpr int kBarHeight = 8;
constexpr int kMinTreeHeight = 34;
constexpr int kMinBelowSplitter = 50;

} // namespace

QString CPagePrefetch::Title() {
    return tr("Prefetch");
}

CPagePrefetch::CPagePrefetch(QWidget* parent) : CBasePage(Title(), parent) {
    buttons_ = BuildButtons();
    queueLabel_ = new QLabel(tr("&Queue"), this);
    legendBox_ = new QCheckBox(tr("&Show legend"), this);
    queue_ = new CQueueTree(this);
    queueLabel_->setBuddy(queue_);
    loadingLabel_ = new QLabel(tr("&Loading"), this);
    loaded_ = new CLoadedList(this);
    loadingLabel_->setBuddy(loaded_);
    BuildContextMenu();

    connect(legendBox_, &QCheckBox::toggled, this, &CPagePrefetch::ShowLegend);
    connect(queue_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the row under the pointer first, because the menu's commands work
        // on the selected node; a click on empty space opens nothing.
        const QModelIndex index = queue_->indexAt(pos);
        if (!index.isValid())
            return;
        queue_->setCurrentIndex(index);
        ShowContextMenu(queue_->viewport()->mapToGlobal(pos));
    });
    connect(queue_, &CQueueTree::ContextMenuKey, this,
            [this] { OnCommand(prefetch_cmd::ContextMenu); });

    window_ = std::make_unique<CPageWindow>(
        "TW 3.0 prefetch page",
        [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return OnMessage(message, wParam, lParam);
        });
    // The splitter is the last widget made: until splitter_ is set, UpdateLayout() returns at
    // once, so a resize during construction cannot reach widgets that do not exist yet. It needs
    // the window's handle, and so the window comes before it.
    splitter_ = new CSplitter(this);
    splitter_->Create(window_->Handle(), WM_TW_SPLITTER_H, QRect(0, 0, 100, kBarHeight));

    ShowExistingRoots();
    LoadSettings();
    SetRunning(true);
    queue_->setFocus();
}

CPagePrefetch::~CPagePrefetch() {
    window_.reset(); // no message reaches a page that is going away
}

QWidget* CPagePrefetch::BuildButtons() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    const struct {
        QString text;
        platform::UINT id;
    } buttons[] = {
        {tr("&Accelerate Now"), prefetch_cmd::AccelerateNow},
        {QString::fromStdString(resources::LoadString(kPauseText)), prefetch_cmd::Pause},
        {tr("P&urge All"), prefetch_cmd::PurgeAll},
        {tr("&Options"), prefetch_cmd::Options},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, bar);
        button->setAutoDefault(false);
        const platform::UINT id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        layout->addWidget(button);
        if (id == prefetch_cmd::Pause)
            pause_ = button;
    }
    layout->addStretch(1);
    return bar;
}

void CPagePrefetch::BuildContextMenu() {
    menu_ = new QMenu(this);
    const struct {
        QString text;
        platform::UINT id;
    } items[] = {
        {tr("&Go to URL"), prefetch_cmd::GoToUrl},
        {tr("&Purge"), prefetch_cmd::Purge},
        {tr("&Copy Location"), prefetch_cmd::CopyLocation},
    };
    for (const auto& item : items) {
        QAction* action = menu_->addAction(item.text);
        const platform::UINT id = item.id;
        action->setData(static_cast<uint>(id));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
}

// Compares the id that BuildContextMenu() stored in each action. An id not in the menu gives null,
// so PrepareContextMenu(), which uses the result unchecked, may ask only for ids added there.
QAction* CPagePrefetch::MenuAction(platform::UINT id) const {
    for (QAction* action : menu_->actions())
        if (action->data().toUInt() == id)
            return action;
    return nullptr;
}

platform::HWND CPagePrefetch::MessageWindow() const {
    return window_ ? window_->Handle() : 0;
}

// Hands the state to the base page, renames the button and passes the state to the prefetchers.
// Pausing reaches each one that exists, while resuming skips those disabled in the options: with
// Netscape disabled, SetRunning(true) resumes indexes 0 and 2 and does not touch 1. Returns what
// the base page gave as the previous state.
bool CPagePrefetch::SetRunning(bool running) {
    const bool previous = CBasePage::SetRunning(running);
    pause_->setText(
        QString::fromStdString(resources::LoadString(running ? kPauseText : kResumeText)));
    const auto prefetchers = ThePrefetchers();
    const bool disabled[] = {TheOptions().disableIePrefetching != 0,
                             TheOptions().disableNsPrefetching != 0,
                             TheOptions().disableWebPrefetching != 0};
    for (size_t i = 0; i < prefetchers.size(); ++i) {
        CPrefetcher* prefetcher = prefetchers[i];
        if (prefetcher == nullptr)
            continue;
        if (!running)
            prefetcher->Pause();
        else if (!disabled[i])
            prefetcher->Resume();
    }
    return previous;
}

void CPagePrefetch::ShowExistingRoots() {
    for (CPrefetcher* prefetcher : ThePrefetchers()) {
        if (prefetcher == nullptr)
            continue;
        // Added back to front: each new item goes before the navigated roots shown so far.
        std::vector<const CPrefetchRoot*> roots;
        for (const auto& root : prefetcher->GetRoots())
            roots.push_back(root.get());
        // For navigated roots A, B, C the calls are made for C, B, A, which leaves them shown as
        // A, B, C.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            queue_->AddRoot(*it);
    }
}

void CPagePrefetch::resizeEvent(QResizeEvent* event) {
    CBasePage::resizeEvent(event);
    UpdateLayout();
}

void CPagePrefetch::UpdateLayout() {
    if (splitter_ == nullptr)
        return; // still being built
    const int width = std::max(0, this->width() - 2 * kMargin);
    const int height = this->height();
    int y = kMargin;
    const int buttonsHeight = buttons_->sizeHint().height();
    buttons_->setGeometry(kMargin, y, width, buttonsHeight);
    y += buttonsHeight + 4;
    const int rowHeight =
        std::max(queueLabel_->sizeHint().height(), legendBox_->sizeHint().height());
    queueLabel_->setGeometry(kMargin, y, queueLabel_->sizeHint().width(), rowHeight);
    const int boxWidth = legendBox_->sizeHint().width();
    legendBox_->setGeometry(kMargin + width - boxWidth, y, boxWidth, rowHeight);
    const int treeTop = y + rowHeight + 2;

    // Until the user moves it, the bar sits two thirds down the page.
    int position = splitterPos_ >= 0 ? splitterPos_ : (2 * height - 40) / 3;
    // The tree's minimum is applied last and wins on a page too low for both limits. At height 400
    // the default is (800 - 40) / 3 = 253, below the upper limit of 350, and it stays there as
    // long as treeTop is at most 219.
    position = std::min(position, height - kMinBelowSplitter);
    position = std::max(position, treeTop + kMinTreeHeight);
    // Only the shown place is clamped; splitterPos_ keeps the user's choice, so the bar returns to
    // it when a shrunken page grows again.
    shownSplitterPos_ = position;

    const QRect tree(kMargin, treeTop, width, position - treeTop);
    queue_->setGeometry(tree);
    if (legend_ != nullptr)
        legend_->setGeometry(tree);
    splitter_->setGeometry(kMargin, position, width, kBarHeight);
    const int labelTop = position + kBarHeight + 2;
    const int labelHeight = loadingLabel_->sizeHint().height();
    loadingLabel_->setGeometry(kMargin, labelTop, loadingLabel_->sizeHint().width(), labelHeight);
    const int listTop = labelTop + labelHeight + 2;
    loaded_->setGeometry(kMargin, listTop, width, std::max(0, height - kMargin - listTop));
}

void CPagePrefetch::OnSplitter(platform::WPARAM what) {
    // The bar stays where it is while it is dragged (its mouse positions are its own
    // coordinates); the page is laid out anew when the drag ends.
    switch (what) {
    case 0: // drag starts
        dragStart_ = shownSplitterPos_;
        dragOffset_ = splitter_->LastPosition().y();
        return;
    case 2: { // moved
        // With the bar at 200, taken at y 3 and the mouse now at 43 in the bar's coordinates, y is
        // 200 + 43 - 3 = 240.
        const int y = dragStart_ + splitter_->LastPosition().y() - dragOffset_;
        // A move out of range is ignored, not clamped, so the last valid place stays; on a page
        // 400 high, 20 to 379 pass.
        if (y > 19 && y < height() - 20)
            splitterPos_ = y;
        return;
    }
    case 1: // drag ends
        UpdateLayout();
        update();
        return;
    default:
        return;
    }
}

// The page's settings lie under the main dialog's layout key; without a main dialog the key is
// empty, and both saving and loading are skipped.
std::string CPagePrefetch::LayoutKey() const {
    CMainDialogApi* main = MainDialog();
    return main != nullptr ? main->LayoutKey() + "\\Prefetch Page" : std::string();
}

void CPagePrefetch::SaveSettings() {
    const std::string key = LayoutKey();
    if (key.empty())
        return;
    // The Loading list's one column follows the list's width: no width of it is kept.
    WriteSplitterPosition(key, splitterPos_);
}

void CPagePrefetch::LoadSettings() {
    const std::string key = LayoutKey();
    if (key.empty())
        return;
    // Only a positive value is taken; zero or less leaves splitterPos_ alone, and with it the
    // default place on a new page.
    if (const int position = ReadSplitterPosition(key); position > 0)
        splitterPos_ = position;
    UpdateLayout();
}

void CPagePrefetch::ShowLegend(bool shown) {
    // The queue tree keeps following the notifications while the legend is shown. The legend
    // is made the first time it is asked for.
    if (shown && legend_ == nullptr) {
        legend_ = new CLegendTree(this);
        UpdateLayout();
    }
    if (legend_ != nullptr)
        legend_->setVisible(shown);
    queue_->setVisible(!shown);
    // Keeps the box in step when the call came from a command. setChecked() emits toggled, which
    // calls this method again; by then the box matches, so it ends there.
    if (legendBox_->isChecked() != shown)
        legendBox_->setChecked(shown);
}
