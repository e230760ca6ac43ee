/*
 * Joins the Netscape tracker to the general prefetcher. The tracker posts its records to this
 * object's hidden window, OnBrowserEvent acts on the Netscape kinds after the base class has seen
 * them, and the second and minute ticks drive the tracker's presence and image checks.
 */
#include "browser/ns/prefetcher_ns.h"

#include "app/ui_msg.h"
#include "browser/ns/netscape_handler_dlg.h"
#include "prefetch/browser_event.h"
#include "prefetch/loaders/ns_loader.h"

using namespace platform;

CPrefetcherNs::CPrefetcherNs() {
    windowTitle = kWindowTitle;
}

CPrefetcherNs::~CPrefetcherNs() = default;

bool CPrefetcherNs::Start(HWND notify) {
    // The base class starts first because the tracker needs Handle() as the target of its posts.
    if (!CPrefetcher::Start(notify))
        return false;
    // Without DDE the tracker has said so once; the prefetcher still follows the image
    // setting and takes the pages the user names.
    tracker.Start(Handle());
    return true;
}

void CPrefetcherNs::OnTick() {
    CPrefetcher::OnTick();
}

void CPrefetcherNs::OnSecondTick() {
    CPrefetcher::OnSecondTick();
    tracker.PresenceCheck();
}

void CPrefetcherNs::OnMinuteTick() {
    tracker.ImageCheck();
}

void CPrefetcherNs::OnBrowserEvent(const CBrowserEvent& record) {
    CPrefetcher::OnBrowserEvent(record);
    switch (record.kind) {
    case CBrowserEvent::NsImagesChanged:
        prefetchImages = record.value ? 1 : 0;
        break;
    case CBrowserEvent::NsOtherHttpHandler: {
        ++handlerDialogs;
        CNetscapeHandlerDlg dialog;
        dialog.DoModal();
        break;
    }
    case CBrowserEvent::NsGone:
        if (record.value == 0)
            SendUi(ui_code::NsGone, this);
        break;
    default:
        break;
    }
}

std::unique_ptr<CBaseLoader> CPrefetcherNs::CreateLoader() {
    auto loader = std::make_unique<CNsLoader>();
    // A loader whose worker is not ready is destroyed here, and the caller gets null.
    if (!loader->IsWorkerReady())
        return nullptr;
    return loader;
}

bool CPrefetcherNs::IsBrowserBusy() {
    // The tracker keeps no loading state, so the two wait flags decide.
    return waitAfterBegin || waitAfterComplete;
}
