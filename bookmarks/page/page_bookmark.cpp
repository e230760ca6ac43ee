// The Favorites tab: construction, layout, settings, data and the messages it receives.
#include "bookmarks/page/page_bookmark.h"

#include "app/errors/error_reporting.h"
#include "app/lib_registry.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "bookmarks/bookmark_keeper.h"
#include "bookmarks/page/bookmark_history.h"
#include "bookmarks/page/bookmark_list.h"
#include "bookmarks/page/bookmark_tree.h"
#include "platform/window/window.h"
#ifdef TW_HAVE_MODEM_MONITOR
#include "monitor/modem_monitor.h"
#endif
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"
#include "pagekit/empty_hint.h"
#include "pagekit/main_dialog_api.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Thickness of both splitter bars in pixels. UpdateLayout() also has it folded into a literal: the
// list starts at x + 9, which is the bar's left edge x + 1 plus 8.
constexpr int kBar = 8;
// Code of the notification that PostHits() sends to the main window and that OnUiNotify() hands to
// the keeper when it comes back.
constexpr uint32_t kHitsChanged = 1024;

/// The page's hidden window: the main dialog routes 3025 here, the splitters post to it.
class PageWindow : public platform::Window {
  public:
    /// True when it handled the message.
    using Handler = std::function<bool(platform::UINT, platform::WPARAM, platform::LPARAM)>;
    explicit PageWindow(Handler handler) : handler(std::move(handler)) {
        Create("TW 3.0 bookmark page");
    }
    // Destroyed here, while the handler and this class's WindowProc still exist, and not later
    // from the base class.
    ~PageWindow() override { Destroy(); }
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        // The handler goes first; only what it declines gets the default treatment.
        if (handler(message, wParam, lParam))
            return 0;
        return Window::WindowProc(message, wParam, lParam);
    }

  private:
    Handler handler;
};

/// The default browser's prefetcher, as the refresh uses it.
class PrefetcherRefresher : public IBookmarkRefresher {
  public:
    bool IsIdle() const override {
        const CPrefetcher* prefetcher = Prefetcher();
        // Without a main dialog or a prefetcher this reads as not idle, and Accelerate() as not
        // accepted, so callers need no null test of their own.
        return prefetcher != nullptr && prefetcher->IsIdle();
    }
    bool Accelerate(const std::string& url) override {
        CPrefetcher* prefetcher = Prefetcher();
        return prefetcher != nullptr && prefetcher->AccelerateNow(url, 0, true);
    }

  private:
    static CPrefetcher* Prefetcher() {
        CMainDialogApi* main = MainDialog();
        if (main == nullptr)
            return nullptr;
        // Chosen at each call, so a change of the default browser takes effect the next time
        // without any reset here.
        return TheOptions().defaultBrowserIe ? main->PrefetcherIe() : main->PrefetcherNs();
    }
};

} // namespace

QString CPageBookmark::Title() {
    return tr("Favorites");
}

// Builds the widgets first, then the hidden window, then the splitters, which need the window's
// handle to post to. UpdateLayout() returns early until both splitters exist, so nothing is placed
// before LoadSettings() runs near the end.
CPageBookmark::CPageBookmark(QWidget* parent, const std::string& dataDirectory)
    : CBasePage(Title(), parent), keeper(std::make_unique<CBookmarkKeeper>(dataDirectory)) {
    // Never null from here on: it starts at the root, and the methods that reset it fall back to
    // the root.
    current = &keeper->Root();
    buttons = BuildButtons();
    treeLabel = new QLabel(tr("&Bookmark tree"), this);
    contentsLabel = new QLabel(tr("&Contents"), this);
    historyLabel = new QLabel(tr("&Favorites"), this);
    up = new QPushButton(tr("&up"), this);
    down = new QPushButton(tr("&down"), this);
    up->setAutoDefault(false);
    down->setAutoDefault(false);
    status = new QLabel(this);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tree = new CBookmarkTree(this);
    list = new CBookmarkList(this);
    history = new CBookmarkHistory(this);
    treeLabel->setBuddy(tree);
    contentsLabel->setBuddy(list);
    historyLabel->setBuddy(history);
    listHint = AddEmptyHint(list->viewport(), tr("Empty folder: drag links here from a browser, "
                                         "press Insert, or Import your bookmarks."));
    historyHint = AddEmptyHint(history->viewport(),
                       tr("The pages you open in your browser are counted here. Drag one onto "
                          "a folder to keep it."));
    BuildMenus();
    ConnectViews();
    ConnectHistory();
    // Column widths follow the list's size until the user (or the stored layout) sets them.
    connect(history->header(), &QHeaderView::sectionResized, this, [this] {
        // Only a resize with a mouse button held counts as the user's. SetDefaultWidths() resizes
        // sections too, and without this test the first automatic layout would stop the widths
        // from following the list.
        if (history->isVisible() && QApplication::mouseButtons() != Qt::NoButton)
            historyWidthsKept = true;
    });
    connect(up, &QPushButton::clicked, this, [this] { OnCommand(Up); });
    connect(down, &QPushButton::clicked, this, [this] { OnCommand(Down); });

    window = std::make_unique<PageWindow>(
        [this](platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return OnMessage(message, wParam, lParam);
        });
    vbar = new CSplitter(this);
    vbar->Create(window->Handle(), WM_TW_SPLITTER_V, QRect(0, 0, kBar, 100));
    hbar = new CSplitter(this);
    hbar->Create(window->Handle(), WM_TW_SPLITTER_H, QRect(0, 0, 100, kBar));
    tree->Rebuild(keeper->Root());
    RebuildContents();
    LoadSettings();
    tree->setFocus();
}

CPageBookmark::~CPageBookmark() {
    window.reset(); // no message reaches a page that is going away
}

QWidget* CPageBookmark::BuildButtons() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const struct {
        QString text;
        unsigned id;
    } items[] = {
        {tr("&Import"), Import}, {tr("&Export"), Export}, {tr("&Synchronize"), Synchronize}};
    for (const auto& item : items) {
        auto* button = new QPushButton(item.text, bar);
        button->setAutoDefault(false);
        // Copied because the lambda runs long after the local table, and the item in it, are gone.
        const unsigned id = item.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        layout->addWidget(button);
    }
    auto* files = new QToolButton(bar);
    files->setText(tr("F&iles"));
    files->setToolTip(tr("Bookmark files of Firefox, Chromium and other browsers"));
    files->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(files);
    connect(menu->addAction(tr("Import from file…")), &QAction::triggered, this,
            [this] { OnCommand(ImportFile); });
    connect(menu->addAction(tr("Export to file…")), &QAction::triggered, this,
            [this] { OnCommand(ExportFile); });
    files->setMenu(menu);
    files->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(files);
    auto* options = new QPushButton(tr("&Options"), bar);
    options->setAutoDefault(false);
    connect(options, &QPushButton::clicked, this, [this] { OnCommand(Options); });
    layout->addWidget(options);
    layout->addStretch(1);
    return bar;
}

// Zero before the window is made and after the destructor has reset it.
platform::HWND CPageBookmark::MessageWindow() const {
    return window ? window->Handle() : 0;
}

// True tells the hidden window that the message is dealt with, which makes its WindowProc return
// 0; false passes it on to the default handling. The splitters send the phase of the drag in
// wParam.
bool CPageBookmark::OnMessage(platform::UINT message, platform::WPARAM wParam,
                              platform::LPARAM lParam) {
    switch (message) {
    case WM_TW_UI_NOTIFY:
        // The record belongs to the main dialog's route, which deletes it after the
        // prefetch page had it too.
        if (const auto* msg = reinterpret_cast<const CUiMsg*>(lParam))
            OnUiNotify(msg->code, msg->text, msg->text2, static_cast<uint32_t>(msg->object));
        return true;
    case WM_TW_SPLITTER_H:
        if (hbar != nullptr)
            OnSplitter(*hbar, wParam);
        return true;
    case WM_TW_SPLITTER_V:
        if (vbar != nullptr)
            OnSplitter(*vbar, wParam);
        return true;
    default:
        return false;
    }
}

void CPageBookmark::OnUiNotify(uint32_t code, const std::string& url, const std::string& title,
                               uint32_t hits) {
    // The keeper sees every event, whichever folder is shown. The list is refilled only when the
    // keeper returns true and the root is on display.
    if (keeper->OnUiEvent(code, url, title, hits) && current == &keeper->Root())
        RebuildContents();
}

// Keeps the history rows in step with the keeper's history. Only a changed entry also posts its
// hits; entries that are loaded or get a title just have their row written, so reading a stored
// history doesn't set off the hits rule.
void CPageBookmark::ConnectHistory() {
    CNavigatedHistory::Listener listener;
    listener.changed = [this](const CTwNavigated& entry) {
        PostHits(entry);
        history->ShowEntry(entry);
        UpdateEmptyHints();
    };
    listener.titled = [this](const CTwNavigated& entry) { history->ShowEntry(entry); };
    listener.removing = [this](const CTwNavigated& entry) { history->RemoveEntry(entry); };
    listener.loaded = [this](const CTwNavigated& entry) { history->ShowEntry(entry); };
    keeper->History().SetListener(std::move(listener));
}

// Sends the hit count by way of the main window, which routes it back to this page: an entry with
// 3 hits travels as object = 3 and arrives in OnUiNotify() with hits = 3. Once posted, the record
// belongs to the receiver; if posting fails it is deleted here and the rule runs directly.
void CPageBookmark::PostHits(const CTwNavigated& entry) {
    CMainDialogApi* main = MainDialog();
    if (main != nullptr && main->MainWindowHandle() != 0) {
        auto* msg = new CUiMsg(kHitsChanged, nullptr, 0, entry.url, entry.title);
        msg->object = entry.hits;
        if (platform::PostMessage(main->MainWindowHandle(), WM_TW_UI_NOTIFY, kHitsChanged,
                                  reinterpret_cast<platform::LPARAM>(msg)))
            return;
        delete msg;
    }
    // Without the main dialog to relay it, the rule runs at once.
    OnUiNotify(kHitsChanged, entry.url, entry.title, entry.hits);
}

bool CPageBookmark::LoadData() {
    // The rows are keyed by the addresses of history entries, so they go before the load replaces
    // those entries. The listener adds the new rows while loading.
    history->ClearEntries();
    const bool ok = keeper->LoadData();
    // The folder shown before may not exist after the load, so the page returns to the root before
    // anything reads the old pointer.
    current = &keeper->Root();
    RebuildTree();
    RebuildContents();
    UpdateEmptyHints();
    // Reported last, so the views already match the keeper's data when the message appears, even
    // after a failed load.
    if (!ok)
        ShowNotification(keeper->LoadMessage(), platform::MB_ICONWARNING);
    return ok;
}

bool CPageBookmark::SaveData() {
    if (keeper->SaveData())
        return true;
    Show(keeper->SaveMessage());
    return false;
}

void CPageBookmark::OnMinute() {
    // Holds no state, so a local one for each call is enough.
    PrefetcherRefresher refresher;
#ifdef TW_HAVE_MODEM_MONITOR
    keeper->RefreshOne(&refresher, &TheModemMonitor());
#else
    keeper->RefreshOne(&refresher, nullptr);
#endif
}

// Selects the current folder again after the rebuild, or falls back to the root when it has no
// row. RowOf() reads the folder itself, so current must point to a living folder here: move it
// away before deleting that folder. The contents list is not refilled; callers do that with
// RebuildContents().
void CPageBookmark::RebuildTree() {
    tree->Rebuild(keeper->Root());
    if (current != &keeper->Root() && tree->RowOf(current) != nullptr)
        tree->SelectFolder(current);
    else
        current = &keeper->Root();
}

void CPageBookmark::RebuildContents() {
    list->Fill(current);
    UpdateButtons();
    UpdateEmptyHints();
}

void CPageBookmark::SetCurrentFolder(CBookmark* folder) {
    if (folder == nullptr || !folder->IsFolder())
        return;
    current = folder;
    // Selecting only on a difference keeps a call that follows from a tree selection from
    // selecting the same row again.
    if (tree->SelectedFolder() != folder)
        tree->SelectFolder(folder);
    RebuildContents();
}

void CPageBookmark::UpdateEmptyHints() {
    listHint->setVisible(list->topLevelItemCount() == 0);
    historyHint->setVisible(history->topLevelItemCount() == 0);
}

void CPageBookmark::resizeEvent(QResizeEvent* event) {
    CBasePage::resizeEvent(event);
    UpdateLayout();
}

// Places all widgets by hand from the page size and the two split positions: buttons on top, tree
// and list side by side, then the status line, the horizontal bar and the history. Sizes are held
// at zero or more, so a tiny page gives empty widgets and not negative ones.
void CPageBookmark::UpdateLayout() {
    if (hbar == nullptr || vbar == nullptr)
        return; // still being built
    const int W = width();
    const int H = height();
    const int L = kMargin;
    const int buttonsHeight = buttons->sizeHint().height();
    buttons->setGeometry(L, kMargin, std::max(0, W - 2 * kMargin), buttonsHeight);
    const int rowTop = kMargin + buttonsHeight + 6;
    const int rowHeight = std::max(treeLabel->sizeHint().height(), up->sizeHint().height());
    const int labelBottom = rowTop + rowHeight;

    // Zero means no stored position, and the split then goes near the middle: H = 480 gives (480 -
    // 36) / 2 = 222. The upper limit H - 60 is applied last, so it wins when the page is too low
    // for both limits. Across, W = 640 gives 302, kept between 40 and 600.
    int y = splitY > 0 ? splitY : (H - 36) / 2;
    y = std::min(std::max(y, labelBottom + 42), H - 60);
    int x = splitX > 0 ? splitX : (W - 36) / 2;
    x = std::min(std::max(x, 40), W - 40);
    // The limited positions are kept apart from splitX and splitY, so a small window squeezes the
    // panes without forgetting where the user put the bars.
    shownX = x;
    shownY = y;

    const int treeTop = labelBottom + 2;
    treeLabel->setGeometry(L, rowTop, treeLabel->sizeHint().width(), rowHeight);
    tree->setGeometry(L, treeTop, std::max(0, x - L), std::max(0, y - treeTop));
    vbar->setGeometry(x + 1, treeTop, kBar, std::max(0, y - treeTop));
    const int listLeft = x + 9;
    const int listRight = W - kMargin;
    list->setGeometry(listLeft, treeTop, std::max(0, listRight - listLeft),
                      std::max(0, y - treeTop));
    contentsLabel->setGeometry(listLeft, rowTop, contentsLabel->sizeHint().width(), rowHeight);
    // Both buttons share one width of at most 64. With listRight = 600 and width 64, "down" starts
    // at 536 and "up" at 464, which leaves a gap of 8 between them.
    const int buttonWidth = std::min(down->sizeHint().width(), 64);
    down->setGeometry(listRight - buttonWidth, rowTop, buttonWidth, rowHeight);
    up->setGeometry(listRight - 2 * buttonWidth - 8, rowTop, buttonWidth, rowHeight);
    const int statusHeight = status->fontMetrics().height() + 4;
    status->setGeometry(L, y + 1, std::max(0, listRight - L), statusHeight);
    hbar->setGeometry(L, y + 1 + statusHeight + 1, std::max(0, W - kMargin - L), kBar);
    // Follows the rows above it: with y = 222 and a status height of 20, the status line starts at
    // 223, the bar at 244 and ends at 252, and the label starts at 254. A change to one of these
    // offsets has to be carried through here.
    const int labelTop = y + statusHeight + 2 + kBar + 2;
    historyLabel->setGeometry(L, labelTop, historyLabel->sizeHint().width(),
                              historyLabel->sizeHint().height());
    const int historyTop = labelTop + historyLabel->sizeHint().height() + 2;
    history->setGeometry(L, historyTop, std::max(0, W - kMargin - L),
                         std::max(0, H - kMargin - historyTop));
    if (!historyWidthsKept)
        history->SetDefaultWidths();
    UpdateEmptyHints();
}

// Handles the phases of a drag: 0 starts it, 2 moves it and 1 ends it. Moves only record the new
// position; layout and saving wait for the end.
void CPageBookmark::OnSplitter(CSplitter& bar, platform::WPARAM what) {
    // The bar stays where it is while it is dragged (its mouse positions are its own
    // coordinates); the page is laid out anew when the drag ends.
    const bool vertical = &bar == vbar;
    const int mouse = vertical ? bar.LastPosition().x() : bar.LastPosition().y();
    switch (what) {
    case 0:
        // Keeps the offset between bar and mouse, so that dragStart + mouse is the new position: a
        // bar at 302 grabbed at 3 gives 299, and a mouse at 53 then gives 352. It starts from the
        // shown position, since splitX may be 0 or outside the limits.
        dragStart = (vertical ? shownX : shownY) - mouse;
        return;
    case 2:
        // Positions within 20 pixels of an edge are ignored and the last accepted one stands: a
        // page 640 wide takes 20 to 619.
        if (vertical && dragStart + mouse >= 20 && dragStart + mouse < width() - 20)
            splitX = dragStart + mouse;
        if (!vertical && dragStart + mouse > 19 && dragStart + mouse < height() - 20)
            splitY = dragStart + mouse;
        return;
    case 1:
        UpdateLayout();
        SaveSettings();
        update();
        return;
    default:
        return;
    }
}

// Empty without a main dialog. SaveSettings() and LoadSettings() test for that first, which is why
// they can use MainDialog() afterwards without a null test.
std::string CPageBookmark::LayoutKey() const {
    CMainDialogApi* main = MainDialog();
    return main != nullptr ? main->LayoutKey() + "\\Bookmark Page" : std::string();
}

void CPageBookmark::SaveSettings() {
    const std::string key = LayoutKey();
    if (key.empty())
        return;
    CLibRegistry registry;
    if (registry.Open(platform::HKEY_CURRENT_USER, key, true, false)) {
        // A negative position would turn into a huge number in the unsigned cast, so it is stored
        // as 0, which means not set.
        registry.WriteNumber("SplitterY", static_cast<uint32_t>(std::max(0, splitY)));
        registry.WriteNumber("SplitterX", static_cast<uint32_t>(std::max(0, splitX)));
    }
    // Widths that follow the list are not kept: stored, they would stop following it.
    if (historyWidthsKept)
        MainDialog()->SaveColumnWidths(key + "\\HistoryList", *history->header());
}

void CPageBookmark::LoadSettings() {
    const std::string key = LayoutKey();
    if (!key.empty()) {
        CLibRegistry registry;
        uint32_t y = 0, x = 0;
        // Both positions must be readable before either is used. If one is missing, the page keeps
        // its default split and the stored column widths are not loaded.
        if (registry.OpenRead(platform::HKEY_CURRENT_USER, key) &&
            registry.ReadNumber("SplitterY", y) && registry.ReadNumber("SplitterX", x)) {
            // Limited before the cast, since a stored value such as 4294967295 doesn't fit an int.
            // UpdateLayout() then narrows the position to the actual page.
            splitY = static_cast<int>(std::min<uint32_t>(y, 100000));
            splitX = static_cast<int>(std::min<uint32_t>(x, 100000));
            if (MainDialog()->LoadColumnWidths(key + "\\HistoryList", *history->header()))
                historyWidthsKept = true;
        }
    }
    // Runs without stored settings as well, because the constructor relies on this call to place
    // the widgets.
    UpdateLayout();
}

void CPageBookmark::Show(const std::string& text) {
    // A handler that has been set takes the message in place of the error box.
    if (showMessage)
        showMessage(text);
    else
        ShowMessage(text, platform::MB_ICONERROR);
}

// Tries a handler that has been set, then the main dialog's modal loop, and runs the dialog
// directly only when neither is there.
int CPageBookmark::RunDialog(QDialog& dialog) {
    if (runDialog)
        return runDialog(dialog);
    if (CMainDialogApi* main = MainDialog())
        return main->RunModal(dialog);
    return dialog.exec();
}
