/*
 * Plays one scripted visit on a message loop: a first navigation, timer rounds in which the
 * prefetcher works, then a click on a linked page once things have gone quiet. Run posts the
 * navigation and blocks in the loop. From there WindowProc hands timer ticks to OnTimer, which
 * moves the phase forward, and notifications to OnNotify, which prints them and marks rounds in
 * which a loader started. Finish sets the final phase and asks the loop to quit, and Run then
 * judges success by that phase.
 */
#include "tools/demo/demo_session.h"

#include "app/ui_msg.h"
#include "browser/prefetcher_ie.h"
#include "platform/base/clock.h"
#include "prefetch/base_loader.h"
#include "prefetch/browser_event.h"
#include "prefetch/prefetch_url.h"

#include <cstdio>
#include <memory>

CDemoSession::CDemoSession(CPrefetcherIe& prefetcher, std::string homeUrl, uint32_t timeLimitMs)
    : prefetcher(prefetcher), homeUrl(std::move(homeUrl)), timeLimitMs(timeLimitMs) {}

// The pump has to run in this destructor: once the base destructor is running, virtual calls no
// longer reach this class's WindowProc, which takes over the records.
CDemoSession::~CDemoSession() {
    // Notifications still queued carry records that are ours to delete.
    platform::PumpMessages();
}

bool CDemoSession::Run() {
    if (!Create("TW demo session")) {
        error = "cannot create the session window";
        return false;
    }
    if (!prefetcher.Start(Handle())) {
        error = "cannot start the Internet Explorer prefetcher: " + prefetcher.GetError();
        return false;
    }
    // The time limit counts from here, so it covers the click phase as well as the prefetching.
    startTick = platform::TickCount();
    lastSecondTick = startTick;
    std::printf("The user opens %s\n", homeUrl.c_str());
    if (!Navigate(homeUrl))
        return false;
    if (!platform::SetTimer(Handle(), kTimerId, kTickMs)) {
        error = "cannot set the timer";
        return false;
    }
    platform::RunMessageLoop();
    platform::KillTimer(Handle(), kTimerId);
    return phase == Phase::Done;
}

platform::LRESULT CDemoSession::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam) {
    if (message == platform::WM_TIMER && wParam == kTimerId) {
        OnTimer();
        return 0;
    }
    if (message == WM_TW_UI_NOTIFY) {
        // The message arrives as a heap record owned by the receiver. It is freed on return, so
        // OnNotify must not keep a reference to it.
        std::unique_ptr<CUiMsg> msg(reinterpret_cast<CUiMsg*>(lParam));
        if (msg)
            OnNotify(*msg);
        return 0;
    }
    return platform::Window::WindowProc(message, wParam, lParam);
}

void CDemoSession::OnTimer() {
    // The timer is killed only after the loop has ended, so a tick that still arrives after Finish
    // is ignored here.
    if (phase == Phase::Done || phase == Phase::Failed)
        return;
    const uint32_t now = platform::TickCount();
    prefetcher.OnTick();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512. With rounds 300 ms apart the limit is first met at about 1200 ms.
    if (now - lastSecondTick >= 1000) {
        lastSecondTick = now;
        prefetcher.OnSecondTick();
    }
    if (now - startTick >= timeLimitMs) {
        Finish(Phase::Failed, "the time limit of " + std::to_string(timeLimitMs / 1000) +
                                  " s passed before the site was prefetched");
        return;
    }
    // A round that started a load, or still has one running, is not quiet.
    quietRounds = IsQuiet() && !startedThisRound ? quietRounds + 1 : 0;
    startedThisRound = false;
    // Rounds must be quiet in a row: quiet, quiet, loader started counts 1, 2, 0, and three more
    // quiet rounds are then needed.
    if (quietRounds < kQuietRounds)
        return;
    // Starting again from zero makes the clicked page wait for three quiet rounds of its own
    // before the session ends as Done.
    quietRounds = 0;
    if (phase == Phase::Clicked) {
        Finish(Phase::Done);
        return;
    }
    clickedUrl = PickPrefetchedLink();
    if (clickedUrl.empty()) {
        Finish(Phase::Failed, "no page linked from the home page was prefetched");
        return;
    }
    std::printf("The site is prefetched to \"Max level deep\". The user clicks %s\n",
                clickedUrl.c_str());
    phase = Phase::Clicked;
    if (!Navigate(clickedUrl))
        Finish(Phase::Failed, error);
}

void CDemoSession::OnNotify(const CUiMsg& msg) {
    switch (msg.code) {
    // A load that starts and ends between two ticks is invisible to IsQuiet, so it is remembered
    // here.
    case ui_code::LoaderStarted:
        startedThisRound = true;
        break;
    case ui_code::UserNavigated:
        std::printf("  navigated  %s\n", msg.text.c_str());
        break;
    case ui_code::UrlLoaded: {
        const std::string url = UrlTextOf(msg.object);
        auto title = titles.find(url);
        std::printf("  loaded     %s%s\n", url.c_str(),
                    title == titles.end() ? "" : ("  \"" + title->second + "\"").c_str());
        break;
    }
    case ui_code::UrlFailed:
        std::printf("  failed     %s\n", UrlTextOf(msg.object).c_str());
        break;
    case ui_code::PageTitleFound:
        // Comes just before the page's "loaded": shown with it.
        titles[msg.text] = msg.text2;
        break;
    default:
        break;
    }
    std::fflush(stdout);
}

bool CDemoSession::Navigate(const std::string& url) {
    for (int kind : {CBrowserEvent::NavigateBegin, CBrowserEvent::NavigateComplete}) {
        // The record stays owned here until its post succeeds, so a failed post frees it. If the
        // second post fails, the first event is already queued.
        auto record = std::make_unique<CBrowserEvent>(kind, url);
        if (!platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0,
                                   reinterpret_cast<platform::LPARAM>(record.get()))) {
            error = "cannot post the browser event to the prefetcher's window";
            return false;
        }
        record.release(); // the prefetcher's window deletes it
    }
    return true;
}

bool CDemoSession::IsQuiet() const {
    const CBaseLoaderArray& loaders = prefetcher.GetLoaders();
    for (int i = 0; i < loaders.GetSize(); ++i) {
        LoaderState state = loaders[i]->GetState();
        if (state == LoaderState::Loading || state == LoaderState::Stopping ||
            state == LoaderState::Finished)
            return false;
    }
    // Idle loaders are not enough: a waiting batch or a pending robots URL also keeps the session
    // from counting as quiet.
    return prefetcher.GetBatch().IsEmpty() && prefetcher.GetRobotsUrl().empty();
}

std::string CDemoSession::PickPrefetchedLink() const {
    const CPrefetchUrl* home = prefetcher.GetUrlMap().Lookup(homeUrl);
    if (!home)
        return {};
    for (const CPrefetchUrl* link : home->pageLinks) {
        // The first match in link order wins. Done is tested together with the failed flag, and
        // targets that are not pages are passed over.
        if (link->state == UrlState::Done && !link->failed && link->isPage)
            return link->url;
    }
    return {};
}

// The address is only compared with the entries the prefetcher holds now and is not followed, so a
// late notification about a removed entry gives the placeholder text.
std::string CDemoSession::UrlTextOf(uintptr_t object) const {
    for (const CPrefetchUrl* url : prefetcher.GetUrls()) {
        if (reinterpret_cast<uintptr_t>(url) == object)
            return url->url;
    }
    return "(a URL no longer in the queue)";
}

void CDemoSession::Finish(Phase end, const std::string& reason) {
    phase = end;
    if (!reason.empty())
        error = reason;
    platform::PostQuitMessage(end == Phase::Done ? 0 : 1);
}
