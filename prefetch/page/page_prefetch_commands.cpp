// What the Prefetch tab does: its commands, the notifications of the prefetchers and the
// messages the main dialog routes to it.
#include "prefetch/page/page_prefetch.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "app/url_helpers.h"
#include "prefetch/page/clipboard.h"
#include "prefetch/page/live_prefetchers.h"
#include "prefetch/page/loaded_list.h"
#include "prefetch/page/queue_tree.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"
#include "pagekit/main_dialog_api.h"
#include "pagekit/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include <memory>

namespace {

constexpr unsigned kErrorAccelerating = 220;
constexpr unsigned kCouldNotExecute = 226;
constexpr unsigned kNoBrowsers = 352;

// Codes of the browser trackers: their browser went away with all its windows.
constexpr uint32_t kIeGone = 1014;
constexpr uint32_t kNsGone = 1015;

void ShowError(unsigned id, const std::string& reason) {
    ShowMessage(resources::LoadString(id) + ": " + reason,
                platform::MB_OK | platform::MB_ICONERROR);
}

} // namespace

// Receives what is sent to the page's window and returns 0 in each case. The two messages that
// carry a pointer hand over ownership: a unique_ptr takes the record in lParam before anything
// else, so it is deleted even when nothing is done with it.
platform::LRESULT CPagePrefetch::OnMessage(platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam) {
    switch (message) {
    case WM_TW_UI_NOTIFY: {
        // The page is the last to handle the record: it deletes it in every case.
        std::unique_ptr<CUiMsg> msg(reinterpret_cast<CUiMsg*>(lParam));
        if (msg != nullptr)
            OnUiNotify(*msg);
        return 0;
    }
    case WM_TW_DROPPED_LINK: {
        std::unique_ptr<CDroppedLink> link(reinterpret_cast<CDroppedLink*>(lParam));
        if (link != nullptr && wParam == kDropAccelerate)
            AccelerateDropped(link->url);
        return 0;
    }
    case WM_COMMAND:
        OnCommand(static_cast<platform::UINT>(wParam));
        return 0;
    case WM_TW_SPLITTER_H:
        OnSplitter(wParam);
        return 0;
    default:
        return 0;
    }
}

void CPagePrefetch::OnUiNotify(const CUiMsg& msg) {
    // The object may already be deleted when the message arrives, so its address is passed on
    // untyped, as a key for the tree to look up and not as something to read here.
    const auto* object = reinterpret_cast<const void*>(msg.object);
    switch (msg.code) {
    // A moved root takes the same path as a new one, so AddRoot() must cope with an address the
    // tree already shows.
    case ui_code::RootAdded:
    case ui_code::RootMoved:
        queue_->AddRoot(object);
        return;
    case ui_code::RootRemoving:
        queue_->RemoveRoot(object);
        return;
    case ui_code::UrlLoaded:
        queue_->OnUrlLoaded(object);
        return;
    case ui_code::UrlFailed:
    case ui_code::UrlLoadStarted:
        queue_->UpdateUrl(object);
        return;
    case ui_code::QueuePurged:
        queue_->CollapseRoots();
        return;
    // The Loading list is matched by text, one entry for each start and end: a URL being loaded
    // twice at once needs two end messages before it is gone from the list.
    case ui_code::LoaderStarted:
        loaded_->Append(msg.text);
        return;
    case ui_code::LoaderEnded:
        loaded_->RemoveFirst(msg.text);
        return;
    case ui_code::LoadersStopped:
        loaded_->clear();
        return;
    // The three codes for a browser that went away pick their prefetcher by its fixed index;
    // ClearQueueOf() ignores a null one.
    case kIeGone:
        ClearQueueOf(ThePrefetchers()[0]);
        return;
    case kNsGone:
        ClearQueueOf(ThePrefetchers()[1]);
        return;
    case ui_code::ExtGone:
        ClearQueueOf(ThePrefetchers()[2]);
        return;
    default:
        return; // the history's codes: not for this page
    }
}

// Shared entry for buttons, menu items, keys and WM_COMMAND. True means that the id is known, not
// that anything was done: without a main dialog, Accelerate Now, Pause and Options do nothing and
// still return true.
bool CPagePrefetch::OnCommand(platform::UINT id) {
    CMainDialogApi* main = MainDialog();
    switch (id) {
    case prefetch_cmd::AccelerateNow:
        if (main != nullptr)
            main->OnAccelerateNow();
        return true;
    case prefetch_cmd::Pause:
    case prefetch_cmd::PauseKey:
        if (main != nullptr)
            main->PostCommand(cmd::PauseResume);
        return true;
    case prefetch_cmd::Options:
        if (main != nullptr)
            main->OnOptions();
        return true;
    case prefetch_cmd::PurgeAll:
        PurgeAll();
        return true;
    case prefetch_cmd::ShowLegend:
        ShowLegend(!legendBox_->isChecked());
        return true;
    case prefetch_cmd::ContextMenu: {
        // A key press has no pointer position, so the menu opens at the current row's lower right
        // corner. Without a current row, or with one hidden in a collapsed branch, the rectangle
        // is invalid and nothing opens.
        const QRect item = queue_->visualRect(queue_->currentIndex());
        if (item.isValid())
            ShowContextMenu(queue_->viewport()->mapToGlobal(item.bottomRight()));
        return true;
    }
    case prefetch_cmd::GoToUrl:
        GoToUrl();
        return true;
    case prefetch_cmd::Purge:
        PurgeSelected();
        return true;
    case prefetch_cmd::CopyLocation:
        CopyLocation();
        return true;
    default:
        return false;
    }
}

// Go to URL and Copy Location are offered for each kind of node but Images, Purge only for a root.
// The command handlers test the same conditions again, because OnCommand() can reach them without
// the menu.
void CPagePrefetch::PrepareContextMenu() {
    const CQueueNode* node = queue_->SelectedNode();
    const bool hasUrl = node != nullptr && node->kind != CQueueNode::Kind::Images;
    MenuAction(prefetch_cmd::GoToUrl)->setEnabled(hasUrl);
    MenuAction(prefetch_cmd::CopyLocation)->setEnabled(hasUrl);
    MenuAction(prefetch_cmd::Purge)
        ->setEnabled(node != nullptr && node->kind == CQueueNode::Kind::Root);
}

void CPagePrefetch::ShowContextMenu(const QPoint& global) {
    if (queue_->SelectedNode() == nullptr)
        return;
    PrepareContextMenu();
    menu_->popup(global);
}

// Tries the default browser's prefetcher, then the other of Internet Explorer and Netscape, then
// the one for Chromium and Firefox. For the first two only a null pointer moves the choice on; the
// third must also be in touch and not disabled. With Netscape as the default and only indexes 0
// and 2 filled, index 0 is used.
void CPagePrefetch::AccelerateDropped(const std::string& url) {
    const auto prefetchers = ThePrefetchers();
    const COptions& options = TheOptions();
    CPrefetcher* prefetcher = options.defaultBrowserIe ? prefetchers[0] : prefetchers[1];
    if (prefetcher == nullptr) // the default browser has no prefetcher: the other one
        prefetcher = options.defaultBrowserIe ? prefetchers[1] : prefetchers[0];
    // Neither: Chromium or Firefox, when one is in touch.
    if (prefetcher == nullptr && prefetchers[2] != nullptr && prefetchers[2]->IsBrowserInTouch() &&
        !options.disableWebPrefetching)
        prefetcher = prefetchers[2];
    if (prefetcher == nullptr) {
        ShowMessageId(kNoBrowsers, platform::MB_OK, platform::MB_ICONERROR);
        return;
    }
    if (!prefetcher->AccelerateNow(url, options.maxLevelDeep, options.sameServerOnly != 0))
        ShowError(kErrorAccelerating, prefetcher->GetError());
}

void CPagePrefetch::ClearQueueOf(CPrefetcher* prefetcher) {
    if (prefetcher == nullptr)
        return;
    prefetcher->ClearQueue();
    queue_->RemoveRootsOf(prefetcher);
    loaded_->clear();
}

void CPagePrefetch::PurgeAll() {
    for (CPrefetcher* prefetcher : ThePrefetchers())
        if (prefetcher != nullptr)
            prefetcher->ClearQueue();
    queue_->RemoveAll();
}

void CPagePrefetch::GoToUrl() {
    const CQueueNode* node = queue_->SelectedNode();
    if (node == nullptr || node->kind == CQueueNode::Kind::Images)
        return;
    std::string error;
    // Works from the text kept in the node and not from the prefetcher's object, which may be gone
    // by now; error carries the reason into the message box.
    if (!RunProgram(node->urlText, error))
        ShowError(kCouldNotExecute, error);
}

void CPagePrefetch::PurgeSelected() {
    const CQueueNode* node = queue_->SelectedNode();
    if (node == nullptr || node->kind != CQueueNode::Kind::Root)
        return;
    // The item may go while the prefetcher tells of the removal: keep the address.
    const void* address = node->root;
    // The address is looked up before use, since the prefetcher may have dropped the root after
    // the row was made. Only a root still held is removed through its owner, but the row is taken
    // out in both cases, so a stale row can be cleared too.
    if (CPrefetchRoot* root = FindLiveRoot(address))
        root->owner->RemoveRoot(root);
    queue_->RemoveRoot(address);
}

void CPagePrefetch::CopyLocation() {
    const CQueueNode* node = queue_->SelectedNode();
    // With no selection or an Images node the clipboard stays as it was; true asks for the error
    // box on failure.
    if (node != nullptr && node->kind != CQueueNode::Kind::Images)
        CopyToClipboard(node->urlText, true);
}
