#include "peers/ie/ie_session.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

using namespace platform;

namespace {

// Where an installed browser looks for its helper objects.
constexpr const char* kHelperObjectsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr size_t kMaxFrames = 16;
constexpr size_t kMaxImages = 64;
constexpr size_t kMaxLine = 64 * 1024;

std::vector<CLSID> HelperClasses() {
    std::vector<CLSID> classes;
    HKEY key = 0;
    if (RegOpenKey(HKEY_LOCAL_MACHINE, kHelperObjectsKey, RegAccess::Read, &key) != ERROR_SUCCESS)
        return classes;
    std::vector<std::string> names;
    RegListKeys(key, names);
    RegCloseKey(key);
    for (const std::string& name : names) {
        CLSID clsid;
        if (ParseGuid(name, clsid))
            classes.push_back(clsid);
    }
    return classes;
}

} // namespace

CIeSession::CIeSession(Mode mode, std::FILE* report) : mode(mode), report(report) {}

CIeSession::~CIeSession() {
    CloseAll();
}

CIeBrowserObject* CIeSession::Current() const {
    return windows.empty() ? nullptr : windows.back().browser.Get();
}

const CPageRefs& CIeSession::CurrentRefs() const {
    static const CPageRefs none;
    return windows.empty() ? none : windows.back().refs;
}

bool CIeSession::Open() {
    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    if (!browser->Open())
        return false;
    if (mode == Mode::Ie4)
        LoadHelpers(*browser.Get());
    windows.push_back({browser, {}, {}});
    return true;
}

void CIeSession::LoadHelpers(CIeBrowserObject& browser) {
    for (const CLSID& clsid : HelperClasses()) {
        ComPtr<IObjectWithSite> helper;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                      helper.ReceiveVoid());
        if (SUCCEEDED(hr))
            hr = helper->SetSite(static_cast<IDispatch*>(&browser));
        if (FAILED(hr)) {
            std::fprintf(stderr, "iexplore: helper %s not loaded (0x%08x)\n",
                         FormatGuid(clsid).c_str(), static_cast<unsigned>(hr));
            continue;
        }
        browser.Hold(helper.Get());
    }
}

void CIeSession::ShowDocument(CIeBrowserObject& browser) {
    ComPtr<IOleObject> document;
    HRESULT hr = CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  document.ReceiveVoid());
    if (SUCCEEDED(hr))
        hr = document->SetClientSite(static_cast<IOleClientSite*>(&browser));
    if (FAILED(hr))
        std::fprintf(stderr, "iexplore: HTML document not shown (0x%08x)\n",
                     static_cast<unsigned>(hr));
    if (document)
        document->SetClientSite(nullptr);
}

void CIeSession::LoadFrame(CIeBrowserObject& browser, const std::string& url) {
    if (!browser.FireBeforeNavigate(url, false))
        return;
    CPageLoad frame = loader.Load(url);
    browser.FireNavigateComplete(url, false);
    for (const std::string& image : ExtractPageRefs(frame.body, url).images)
        loader.Load(image);
    browser.FireDocumentComplete(url);
}

bool CIeSession::Navigate(const std::string& url) {
    if (windows.empty() && !Open())
        return false;
    CWindowState& window = windows.back();
    CIeBrowserObject& browser = *window.browser.Get();
    uint32_t start = TickCount();
    browser.SetBusy(true);
    if (!browser.FireBeforeNavigate(url, true)) {
        browser.SetBusy(false);
        return true;
    }
    CPageLoad page = loader.Load(url);
    browser.SetLocation(url);
    browser.FireNavigateComplete(url, true);
    if (mode == Mode::Ie3)
        ShowDocument(browser);
    window.url = url;
    window.refs = ExtractPageRefs(page.body, url);
    for (size_t i = 0; i < window.refs.frames.size() && i < kMaxFrames; ++i)
        LoadFrame(browser, window.refs.frames[i]);
    for (size_t i = 0; i < window.refs.images.size() && i < kMaxImages; ++i)
        loader.Load(window.refs.images[i]);
    browser.FireDocumentComplete(url);
    browser.SetBusy(false);
    uint32_t ms = TickCount() - start;
    const char* source = !page.ok ? "failed" : page.fromCache ? "cache" : "network";
    std::fprintf(report, "page %s %s %u ms\n", url.c_str(), source, ms);
    std::fflush(report);
    return page.ok;
}

bool CIeSession::Click(int n) {
    const CPageRefs& refs = CurrentRefs();
    if (n < 1 || static_cast<size_t>(n) > refs.links.size())
        return false;
    std::string target = refs.links[static_cast<size_t>(n) - 1]; // the page's links go
    return Navigate(target);
}

void CIeSession::Wait(uint32_t ms) {
    PumpUntil([] { return false; }, ms);
}

bool CIeSession::Close() {
    if (windows.empty())
        return false;
    windows.back().browser->Close();
    windows.pop_back();
    return true;
}

void CIeSession::CloseAll() {
    while (Close()) {
    }
}

bool CIeSession::RunCommand(const std::string& text, bool& quit, std::string& error) {
    std::istringstream line(text);
    std::string command, argument;
    line >> command;
    std::getline(line >> std::ws, argument);
    if (command.empty() || command[0] == '#')
        return true;
    if (command == "open")
        return Open() || (error = "cannot open a window", false);
    if (command == "navigate" && !argument.empty()) {
        Navigate(argument); // a page that fails is reported and the session goes on
        return true;
    }
    if (command == "click") {
        int n = std::atoi(argument.c_str());
        return Click(n) || (error = "no link " + argument + " on this page", false);
    }
    if (command == "wait") {
        Wait(static_cast<uint32_t>(std::strtoul(argument.c_str(), nullptr, 10)));
        return true;
    }
    if (command == "close")
        return Close() || (error = "no window to close", false);
    if (command == "quit") {
        quit = true;
        return true;
    }
    error = "unknown command: " + text;
    return false;
}

int CIeSession::RunScript(int fd) {
    std::string pending;
    int status = 0;
    bool quit = false;
    bool atEnd = false;
    while (!quit) {
        size_t newline = pending.find('\n');
        if (newline == std::string::npos && !atEnd) {
            // Waiting for the next line, this thread still answers the calls of others.
            pollfd input{fd, POLLIN, 0};
            if (poll(&input, 1, 5) > 0) {
                char chunk[4096];
                ssize_t got = read(fd, chunk, sizeof chunk);
                if (got <= 0)
                    atEnd = true;
                else
                    pending.append(chunk, static_cast<size_t>(got));
                if (pending.size() > kMaxLine && pending.find('\n') == std::string::npos)
                    return 2;
            }
            PumpMessages();
            continue;
        }
        if (newline == std::string::npos && pending.empty())
            break;
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline == std::string::npos ? pending.size() : newline + 1);
        std::string error;
        if (!RunCommand(std::string(TrimSpaces(line)), quit, error)) {
            std::fprintf(stderr, "iexplore: %s\n", error.c_str());
            status = 2;
        }
        PumpMessages();
    }
    CloseAll();
    return status;
}
