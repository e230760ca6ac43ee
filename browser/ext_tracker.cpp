#include "browser/ext_tracker.h"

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
    RegisterPointerMessage(WM_TW_EXT_PAGE, [](LPARAM record) {
        delete reinterpret_cast<CExtPage*>(record);
    });
    RegisterPointerMessage(WM_TW_EXT_RESULT, [](LPARAM record) {
        delete reinterpret_cast<CExtResult*>(record);
    });
    if (!server.Start(kBridgeEndpoint, [this](const std::string& frame) { return OnFrame(frame); })) {
        error = "Cannot listen for the browser extension: " + ErrorText(GetLastError());
        return false;
    }
    started = true;
    return true;
}

void CExtTracker::Stop() {
    if (started)
        server.Stop();
    started = false;
}

bool CExtTracker::Queue(std::string command) {
    std::lock_guard<std::mutex> hold(queueLock);
    if (queued.size() >= kMaxQueuedCommands)
        return false;
    queued.push_back(std::move(command));
    return true;
}

void CExtTracker::DropQueued() {
    std::lock_guard<std::mutex> hold(queueLock);
    queued.clear();
}

std::string CExtTracker::TakeQueued() {
    std::deque<std::string> taken;
    {
        std::lock_guard<std::mutex> hold(queueLock);
        taken.swap(queued);
    }
    std::string reply = "[";
    for (const std::string& command : taken) {
        if (reply.size() > 1)
            reply += ',';
        reply += command;
    }
    return reply + "]";
}

bool CExtTracker::IsConnected() const {
    return everContacted && TickCount() - lastContact < kContactTimeoutMs;
}

bool CExtTracker::IsBusy() const {
    return busy && IsConnected();
}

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
    lastContact = TickCount();
    everContacted = true;
    CBridgeMessage message;
    if (!message.Parse(frame)) {
        ++droppedFrames;
        return TakeQueued();
    }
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
        Post(WM_TW_BROWSER_EVENT, static_cast<WPARAM>(kind), record);
        break;
    }
    case CBridgeMessage::Kind::Busy:
        busy = message.busy;
        break;
    case CBridgeMessage::Kind::Page:
        if (IsWebUrl(message.url))
            Post(WM_TW_EXT_PAGE, 0, new CExtPage{message.tab, message.url, std::move(message.html)});
        break;
    case CBridgeMessage::Kind::Result: {
        auto* result = new CExtResult{message.id,
                                      message.ok,
                                      static_cast<uint32_t>(message.status),
                                      static_cast<uint32_t>(std::min<int64_t>(message.bytes, UINT32_MAX)),
                                      std::move(message.html),
                                      message.errorText};
        Post(WM_TW_EXT_RESULT, 0, result);
        break;
    }
    case CBridgeMessage::Kind::Hello:
        busy = false;
        break;
    default:
        break;
    }
    return TakeQueued();
}
