// The messages the main dialog receives on its platform window, and where they go.
#include "ui/main_dialog/tarnwick_dlg.h"
#include "ui/main_dialog/tw_tab_ctrl.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "download/task/dm_task.h"
#include "download/download_mgr.h"
#include "platform/desktop/desktop.h"
#include "pagekit/base_page.h"
#include "pagekit/messages.h"
#include "ui/tray/tray_menu.h"

#include <QCursor>

namespace {

constexpr platform::WPARAM kConnectionEventDown = 61;
constexpr platform::WPARAM kConnectionEventUp = 62;

// Both ends count: UserNavigated and 1024 themselves are bookmark codes, 1025 is not.
bool IsBookmarkCode(platform::WPARAM code) {
    return code >= ui_code::UserNavigated && code <= 1024;
}

} // namespace

platform::LRESULT CTarnwickDlg::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam) {
    switch (message) {
    // Other timer ids end here too: they get 0 and never reach the base class.
    case platform::WM_TIMER:
        if (wParam == kTimerId)
            OnTimerMessage();
        return 0;
    case WM_TW_UI_NOTIFY:
        OnUiNotify(wParam, lParam);
        return 0;
    case WM_TW_SHOW_MAIN:
        OnShowMessage(wParam);
        return 0;
    case WM_TW_TRAY:
        OnTrayMessage(wParam, lParam);
        return 0;
    case WM_TW_CONNECTION:
        OnConnection(wParam, lParam);
        return 0;
    case WM_TW_DROPPED_LINK:
        OnDroppedLink(wParam, lParam);
        return 0;
    case WM_TW_DOWNLOAD:
        // Without a download page to take it, a task snapshot is freed here.
        if (!ForwardToPage(PageKind::Download, message, wParam, lParam) &&
            wParam == dm_notify::kSnapshot)
            delete reinterpret_cast<DmTaskInfo*>(lParam);
        return 0;
    case WM_TW_ZIP_MEMBERS:
        ForwardToPage(PageKind::Download, message, wParam, lParam);
        return 0;
    case kReleaseUiMsg:
        delete reinterpret_cast<CUiMsg*>(lParam);
        return 0;
    case WM_COMMAND:
        OnCommand(static_cast<platform::UINT>(wParam));
        return 0;
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// A message that arrives while passes are disabled is dropped and posts no successor. In
// posted-message mode the clock then stands still, so whoever enables it again must post a new
// WM_TIMER, as ShowTrayMenu does.
void CTarnwickDlg::OnTimerMessage() {
    if (!timerPass_.IsEnabled() || timerPass_.IsBusy())
        return;
    // Without a timer the passes go on through posted messages, one pass per message.
    if (!timerSet_)
        platform::PostMessage(Handle(), platform::WM_TIMER, kTimerId, 0);
    timerPass_.Run();
}

void CTarnwickDlg::BringPageForward(PageKind kind) {
    if (PageOf(kind) == nullptr)
        return;
    for (size_t i = 0; i < pageEntries_.size(); ++i) {
        if (pageEntries_[i].kind == kind && tabs_ != nullptr)
            tabs_->setCurrentIndex(static_cast<int>(i));
    }
    ShowMain(true);
}

// True means that the message was queued, not that the page has handled it. OnUiNotify and the
// snapshot case of WindowProc decide by this result who deletes the record in lParam.
bool CTarnwickDlg::ForwardToPage(PageKind kind, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    CBasePage* page = PageOf(kind);
    return page != nullptr && page->MessageWindow() != 0 &&
           platform::PostMessage(page->MessageWindow(), message, wParam, lParam);
}

void CTarnwickDlg::OnUiNotify(platform::WPARAM code, platform::LPARAM record) {
    auto* msg = reinterpret_cast<CUiMsg*>(record);
    if (msg == nullptr)
        return;
    // The bookmark page is served first, so its message is posted before the one to the prefetch
    // page, whose handler deletes the record. The other way round it could be handed a deleted
    // record.
    const bool toBookmarks = IsBookmarkCode(msg->code) &&
                             ForwardToPage(PageKind::Bookmark, WM_TW_UI_NOTIFY, code, record);
    // The prefetch page handles the record last and deletes it. Without it the record is
    // deleted here, after the bookmark page had its turn.
    if (ForwardToPage(PageKind::Prefetch, WM_TW_UI_NOTIFY, code, record))
        return;
    // If the bookmark page did not get the record, nobody else holds the pointer and it is deleted
    // at once. Otherwise the deletion is posted too, behind the bookmark page's message.
    if (!toBookmarks || !platform::PostMessage(Handle(), kReleaseUiMsg, 0, record))
        delete msg;
}

void CTarnwickDlg::OnShowMessage(platform::WPARAM wParam) {
    if (wParam == 0)
        ShowMain(true);
    else if (wParam == 1)
        HideToTray();
}

void CTarnwickDlg::OnTrayMessage(platform::WPARAM id, platform::LPARAM mouse) {
    if (IsModalOpen() || (id != kTrayLook && id != kPausedLook))
        return;
    switch (mouse) {
    case platform::WM_LBUTTONDBLCLK:
        ShowMain(true);
        break;
    // Posted instead of called, so this handler returns before the menu command runs.
    case platform::WM_RBUTTONDOWN:
        platform::PostMessage(Handle(), WM_COMMAND, cmd::TrayMenu, 0);
        break;
    default:
        break; // moves and single clicks are consumed
    }
}

// The event code only decides whether the message counts; `up` alone tells the direction.
void CTarnwickDlg::OnConnection(platform::WPARAM event, platform::LPARAM up) {
    if (!TheOptions().modemCheckingEnabled ||
        (event != kConnectionEventDown && event != kConnectionEventUp))
        return;
    if (up == 0) {
        // The state before the loss decides what happens on reconnect: a program that was running
        // resumes, one that was already paused stays paused. The download manager is enabled again
        // in both cases.
        pausedBeforeDisconnect_ = paused_;
        SetPaused(true);
        if (downloadMgr_)
            downloadMgr_->Disable();
    } else {
        if (!pausedBeforeDisconnect_)
            SetPaused(false);
        if (downloadMgr_)
            downloadMgr_->Enable();
    }
}

// This method owns the record until a page's window has accepted the posted message. An unknown
// code, a missing page or a failed post therefore deletes it here.
void CTarnwickDlg::OnDroppedLink(platform::WPARAM code, platform::LPARAM record) {
    auto* link = reinterpret_cast<CDroppedLink*>(record);
    if (link == nullptr)
        return;
    PageKind kind = PageKind::Prefetch;
    if (code == kDropDownload || code == kDropViewZip) {
        kind = PageKind::Download;
        BringPageForward(kind); // the new task shows in its list
    } else if (code != kDropAccelerate) {
        delete link;
        return;
    }
    CBasePage* page = PageOf(kind);
    if (page == nullptr || page->MessageWindow() == 0 ||
        !platform::PostMessage(page->MessageWindow(), WM_TW_DROPPED_LINK, code, record))
        delete link;
}

void CTarnwickDlg::ShowTrayMenu() {
    if (IsModalOpen() || !trayMenu_)
        return;
    if (!hidden_ && isVisible())
        raise();
    // Timer messages can still arrive while the menu is open, so passes are switched off for that
    // time. The old state is put back instead of plain true, so a clock that was already off stays
    // off.
    const bool wasEnabled = timerPass_.IsEnabled();
    timerPass_.SetEnabled(false);
    UpdateTrayTexts();
    trayMenu_->exec(QCursor::pos());
    timerPass_.SetEnabled(wasEnabled);
    if (wasEnabled && !timerSet_)
        platform::PostMessage(Handle(), platform::WM_TIMER, kTimerId, 0);
}
