#include "browser/ext_tracker.h"

#include "bridge/bridge_host.h"
#include "bridge/bridge_message.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/window/window.h"
#include "prefetch/browser_event.h"

using namespace platform;

CExtTracker::~CExtTracker() {
    Stop();
}

bool CExtTracker::Start(HWND target, std::string& error) {
    if (started)
        return true;
    window = target;
    // Each pointer message is registered with the function that deletes its kind of record, since
    // the message itself carries a bare address.
    RegisterPointerMessage(WM_TW_EXT_PAGE,
                           [](LPARAM record) { delete reinterpret_cast<CExtPage*>(record); });
    RegisterPointerMessage(WM_TW_EXT_RESULT,
                           [](LPARAM record) { delete reinterpret_cast<CExtResult*>(record); });
    if (!server.Start(kBridgeEndpoint,
                      [this](const std::string& frame) { return OnFrame(frame); })) {
        error = "Cannot listen for the browser extension: " + ErrorText(GetLastError());
        return false;
    }
    // Set only after the server is listening, so a failed Start can be tried again and Stop does
    // not touch a server that never ran.
    started = true;
    return true;
}

void CExtTracker::Stop() {
    if (started)
        server.Stop();
    started = false;
}

int CExtTracker::BrowserOf(const std::string& from) {
    // Any sender other than the Gecko id counts as Chromium, so the result is always a valid index
    // for the arrays.
    return from == bridge_origin::kGeckoId ? kFirefox : kChromium;
}

bool CExtTracker::Queue(int browser, std::string command, int64_t loadId) {
    if (browser < 0 || browser >= kBrowsers)
        return false;
    std::lock_guard<std::mutex> hold(queueLock);
    if (queued[browser].size() >= kMaxQueuedCommands)
        return false;
    queued[browser].push_back({loadId, std::move(command)});
    return true;
}

bool CExtTracker::Unqueue(int browser, int64_t id) {
    if (browser < 0 || browser >= kBrowsers || id == 0)
        return false;
    std::lock_guard<std::mutex> hold(queueLock);
    return std::erase_if(queued[browser],
                         [id](const Command& command) { return command.id == id; }) > 0;
}

void CExtTracker::DropQueuedOfGone() {
    std::lock_guard<std::mutex> hold(queueLock);
    for (int browser = 0; browser < kBrowsers; ++browser) {
        // Commands for a browser that went quiet are discarded, so they do not run if it comes
        // back later.
        if (!IsConnected(browser))
            queued[browser].clear();
    }
}

std::string CExtTracker::TakeQueued(int browser) {
    std::deque<Command> taken;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        taken.swap(queued[browser]);
    }
    std::string reply = "[";
    for (const Command& command : taken) {
        if (reply.size() > 1)
            reply += ',';
        reply += command.text;
    }
    return reply + "]";
}

bool CExtTracker::IsConnected(int browser) const {
    for (int i = 0; i < kBrowsers; ++i) {
        // A negative number asks for any browser. The contact time means something only after a
        // first contact, hence the separate flag.
        if ((browser < 0 || browser == i) && everContacted[i] &&
            TickCount() - lastContact[i] < kContactTimeoutMs)
            return true;
    }
    return false;
}

bool CExtTracker::IsBusy() const {
    for (int i = 0; i < kBrowsers; ++i) {
        // The flag counts only while the browser is in touch; one that vanished while busy would
        // otherwise seem busy for good.
        if (busy[i] && IsConnected(i))
            return true;
    }
    return false;
}

// Takes over the record: a posted one belongs to the receiver, a failed one is deleted here. The
// pointer has no type, so a new message kind needs its own branch below.
void CExtTracker::Post(UINT message, WPARAM wParam, void* record) {
    if (!PostMessage(window, message, wParam, reinterpret_cast<LPARAM>(record))) {
        // Nobody will take it: the record is freed here, by its kind.
        if (message == WM_TW_BROWSER_EVENT)
            delete static_cast<CBrowserEvent*>(record);
        else if (message == WM_TW_EXT_PAGE)
            delete static_cast<CExtPage*>(record);
        else if (message == WM_TW_EXT_RESULT)
            delete static_cast<CExtResult*>(record);
    }
}

std::string CExtTracker::OnFrame(const std::string& frame) {
    CBridgeMessage message;
    if (!message.Parse(frame)) {
        ++droppedFrames;
        return "[]";
    }
    const int browser = BrowserOf(message.from);
    lastContact[browser] = TickCount();
    everContacted[browser] = true;
    switch (message.kind) {
    case CBridgeMessage::Kind::Nav: {
        if (message.phase == CBridgeMessage::Phase::Committed || !IsWebUrl(message.url))
            break;
        const int32_t kind = message.phase == CBridgeMessage::Phase::Begin
                                 ? CBrowserEvent::NavigateBegin
                                 : CBrowserEvent::NavigateComplete;
        auto* record = new CBrowserEvent(kind, message.url);
        record->browser = kBrowserNumber;
        record->windowId = static_cast<int32_t>(message.tab);
        record->extra = browser;
        Post(WM_TW_BROWSER_EVENT, static_cast<WPARAM>(kind), record);
        break;
    }
    case CBridgeMessage::Kind::Busy:
        busy[browser] = message.busy;
        break;
    case CBridgeMessage::Kind::Page:
        if (IsWebUrl(message.url))
            Post(WM_TW_EXT_PAGE, 0,
                 new CExtPage{browser, message.tab, message.url, std::move(message.html)});
        break;
    case CBridgeMessage::Kind::Result: {
        auto* result =
            new CExtResult{message.id,
                           message.ok,
                           message.aborted,
                           message.tooLarge,
                           message.noTab,
                           static_cast<uint32_t>(message.status),
                           static_cast<uint32_t>(std::min<int64_t>(message.bytes, UINT32_MAX)),
                           std::move(message.html),
                           message.errorText};
        Post(WM_TW_EXT_RESULT, 0, result);
        break;
    }
    case CBridgeMessage::Kind::Hello:
        busy[browser] = false;
        break;
    default:
        break;
    }
    return TakeQueued(browser);
}
