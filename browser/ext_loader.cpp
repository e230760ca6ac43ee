#include "browser/ext_loader.h"

#include "bridge/bridge_message.h"
#include "bridge/json_value.h"
#include "browser/ext_tracker.h"
#include "prefetch/html/html_parser.h"

namespace {
int64_t nextJobId = 1; // main thread only
} // namespace

CExtLoader::CExtLoader(CExtTracker& tracker, Router router, void* context)
    : tracker(tracker), router(router), context(context) {}

void CExtLoader::WakeWorker() {
    if (state != LoaderState::Loading)
        return; // an exit request: there is no worker to end
    jobId = 0;
    body.clear();
    // Only web addresses ever go to the browser.
    if (!IsWebUrl(urlText)) {
        Fail(loader_error::BadUrl);
        return;
    }
    CExtLoadRoute route = router ? router(context, urlText) : CExtLoadRoute{};
    if (isPage && route.page) {
        CompleteWithPage(*route.page);
        return;
    }
    if (route.mode == CExtLoadRoute::Mode::Refuse) {
        Fail(loader_error::BadUrl);
        return;
    }
    jobId = nextJobId++;
    browser = route.browser;
    CJsonValue command = CJsonValue::Object();
    command.Set("type", CJsonValue::String("load"))
        .Set("id", CJsonValue::Number(static_cast<double>(jobId)))
        .Set("url", CJsonValue::String(urlText))
        .Set("page", CJsonValue::Bool(isPage || isRobots))
        .Set("mode", CJsonValue::String(route.mode == CExtLoadRoute::Mode::Tab ? "tab" : "fetch"))
        .Set("tab", CJsonValue::Number(static_cast<double>(route.tab)))
        .Set("referrer", CJsonValue::String(route.referrer));
    if (!tracker.Queue(route.browser, command.Serialize()))
        Fail(loader_error::NoConnection);
}

bool CExtLoader::Complete(const CExtResult& result) {
    if (jobId == 0 || result.id != jobId)
        return false;
    jobId = 0;
    if (state != LoaderState::Loading)
        return true;
    success = result.ok ? 1 : 0;
    statusCode = result.status;
    bytes = result.bytes;
    if (!result.ok) {
        errorKind = result.status == 0 ? loader_error::NoConnection : loader_error::Transfer;
    } else if (maxBytes > 0 && bytes > static_cast<uint32_t>(maxBytes)) {
        success = 0;
        errorKind = loader_error::TooLarge;
    } else {
        body = result.html;
        if (isPage)
            CompleteWithPage(body);
    }
    Finish();
    return true;
}

void CExtLoader::CompleteWithPage(const std::string& html) {
    jobId = 0; // an answer the extension may still send is not needed any more
    body = html;
    success = 1;
    if (bytes == 0)
        bytes = static_cast<uint32_t>(html.size());
    CHtmlParser parser;
    if (!parser.ParseText(body.c_str(), urlText, title, links, images, frames)) {
        success = 0;
        errorKind = loader_error::Parse;
    }
    Finish();
}

void CExtLoader::Fail(uint32_t kind) {
    jobId = 0;
    if (state != LoaderState::Loading)
        return;
    success = 0;
    errorKind = kind;
    Finish();
}

void CExtLoader::Finish() {
    elapsedMs = GetElapsedSinceStart();
    state = LoaderState::Finished;
}

void CExtLoader::Abort(bool timeoutMark) {
    CBaseLoader::Abort(timeoutMark);
    // Nothing runs here to stop: a late answer finds no job and is dropped.
    jobId = 0;
    if (state == LoaderState::Stopping)
        state = LoaderState::Finished;
}

void CExtLoader::Kill() {
    jobId = 0;
    state = LoaderState::Exited;
}

bool CExtLoader::WaitForExit(platform::DWORD) {
    if (state == LoaderState::Stopping)
        state = LoaderState::Exited;
    return state == LoaderState::Exited;
}

bool CExtLoader::ReadFile(std::string& text) {
    if (state == LoaderState::Loading || body.empty())
        return false;
    text = body;
    return true;
}
