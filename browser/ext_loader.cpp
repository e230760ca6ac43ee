#include "browser/ext_loader.h"

#include "bridge/bridge_message.h"
#include "bridge/json_value.h"
#include "browser/ext_tracker.h"
#include "prefetch/html/html_parser.h"

namespace {
// Shared by all loaders, so no two jobs have the same id. It starts at 1 because 0 means no job.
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
        .Set("maxBytes", CJsonValue::Number(maxBytes > 0 ? maxBytes : 0))
        .Set("mode", CJsonValue::String(route.mode == CExtLoadRoute::Mode::Tab ? "tab" : "fetch"))
        .Set("tab", CJsonValue::Number(static_cast<double>(route.tab)))
        .Set("referrer", CJsonValue::String(route.referrer));
    if (!tracker.Queue(route.browser, command.Serialize(), jobId))
        Fail(loader_error::NoConnection);
}

bool CExtLoader::Complete(const CExtResult& result) {
    if (jobId == 0 || result.id != jobId)
        return false;
    jobId = 0;
    if (state == LoaderState::Stopping) {
        Finish(); // the stopped load has ended in the browser: the loader is free
        return true;
    }
    if (state != LoaderState::Loading)
        return true;
    if (result.aborted || result.noTab) {
        // Stopped by the browser itself (the user's navigation), or the tab it was meant
        // for has gone elsewhere: loaded again later, not failed.
        CBaseLoader::Abort(false);
        Finish();
        return true;
    }
    success = result.ok ? 1 : 0;
    statusCode = result.status;
    bytes = result.bytes;
    if (result.tooLarge) {
        errorKind = loader_error::TooLarge;
    } else if (!result.ok) {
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
    CancelInBrowser(); // a load already asked for is not needed any more
    jobId = 0;
    body = html;
    success = 1;
    if (bytes == 0)
        bytes = static_cast<uint32_t>(html.size());
    CHtmlParser parser;
    if (!parser.ParseText(body.c_str(), urlText, title, links, images, frames)) {
        success = 0;
        errorKind = loader_error::Parse;
    }
    nextPages = parser.GetNextPages();
    Finish();
}

void CExtLoader::Fail(uint32_t kind) {
    if (kind != loader_error::NoConnection)
        CancelInBrowser();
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
    if (state != LoaderState::Stopping)
        return; // nothing was running
    if (CancelInBrowser())
        EndStop();
}

bool CExtLoader::CancelInBrowser() {
    if (jobId == 0 || tracker.Unqueue(browser, jobId))
        return true;
    CJsonValue command = CJsonValue::Object();
    command.Set("type", CJsonValue::String("cancel"))
        .Set("id", CJsonValue::Number(static_cast<double>(jobId)));
    // With no room for the request the load is left to end by itself.
    return !tracker.IsConnected(browser) || !tracker.Queue(browser, command.Serialize());
}

void CExtLoader::EndStop() {
    jobId = 0;
    if (state == LoaderState::Stopping)
        Finish();
}

void CExtLoader::Kill() {
    jobId = 0;
    state = LoaderState::Exited;
}

// The time is ignored: there is no thread to wait for, and a stopping loader exits at once.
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
