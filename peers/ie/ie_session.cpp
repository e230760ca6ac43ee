/*
 * Plays the browser over a stack of windows, of which the newest takes the commands. A navigation
 * fires its events around the loading of the page, its frames and its images, and keeps the page's
 * links for the next click. Helper objects are attached when a window opens in Ie4 mode, while Ie3
 * mode shows each page in a document object instead.
 */
#include "peers/ie/ie_session.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"
#include "platform/registry/registry.h"

using namespace platform;

namespace {

// Where an installed browser looks for its helper objects.
constexpr const char* kHelperObjectsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
// Both limits apply to the top page: of 20 frames the first 16 are loaded and the rest skipped.
constexpr size_t kMaxFrames = 16;
constexpr size_t kMaxImages = 64;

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
        // Subkeys are named by class identifier; a name that does not parse is passed over. A
        // missing parent key simply means no helpers.
        if (ParseGuid(name, clsid))
            classes.push_back(clsid);
    }
    return classes;
}

} // namespace

CIeSession::CIeSession(Mode mode, std::FILE* report)
    : CScriptSession("iexplore", report), mode(mode) {}

CIeSession::~CIeSession() {
    // The windows must be closed here, because Close can no longer reach this class once the base
    // destructor runs.
    CloseAll();
}

CIeBrowserObject* CIeSession::Current() const {
    return windows.empty() ? nullptr : windows.back().browser.Get();
}

const CPageRefs& CIeSession::CurrentRefs() const {
    // An empty set that outlives the call lets a reference be returned even with no window open.
    static const CPageRefs none;
    return windows.empty() ? none : windows.back().refs;
}

const std::vector<std::string>* CIeSession::CurrentLinks() const {
    return windows.empty() ? nullptr : &windows.back().refs.links;
}

bool CIeSession::Open() {
    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    if (!browser->Open())
        return false;
    // Helpers get their site before the window can navigate, so they can be listening from its
    // first event on.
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
        // A helper that fails is reported and dropped, and the others still load. One that
        // succeeds is held until the window closes.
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
    // The document is needed only for this call; clearing the site, even after a failure, makes it
    // let go of the browser.
    if (document)
        document->SetClientSite(nullptr);
}

void CIeSession::LoadFrame(CIeBrowserObject& browser, const std::string& url) {
    // A cancelled frame is skipped without stopping the rest of the page.
    if (!browser.FireBeforeNavigate(url, false))
        return;
    CPageLoad frame = loader.Load(url);
    browser.FireNavigateComplete(url, false);
    // Only images are taken from a frame; frames nested inside it are not followed.
    for (const std::string& image : ExtractPageRefs(frame.body, url).images)
        loader.Load(image);
    browser.FireDocumentComplete(url);
}

bool CIeSession::Navigate(const std::string& url) {
    // The first navigation opens a window by itself, so a script need not start with "open".
    if (windows.empty() && !Open())
        return false;
    // This reference points into `windows`, so it holds only as long as no window is opened or
    // closed during the navigation.
    CWindowState& window = windows.back();
    CIeBrowserObject& browser = *window.browser.Get();
    uint32_t start = TickCount();
    browser.SetBusy(true);
    // A cancelled navigation counts as handled: nothing is reported, and the window keeps its old
    // page and links.
    if (!browser.FireBeforeNavigate(url, true)) {
        browser.SetBusy(false);
        return true;
    }
    // A failed load still goes through all the events below, and shows only in the report and the
    // returned value.
    CPageLoad page = loader.Load(url);
    browser.SetLocation(url);
    browser.FireNavigateComplete(url, true);
    if (mode == Mode::Ie3)
        ShowDocument(browser);
    window.url = url;
    // This destroys the old links while `url` is still needed below, so `url` must not refer to
    // one of them.
    window.refs = ExtractPageRefs(page.body, url);
    for (size_t i = 0; i < window.refs.frames.size() && i < kMaxFrames; ++i)
        LoadFrame(browser, window.refs.frames[i]);
    for (size_t i = 0; i < window.refs.images.size() && i < kMaxImages; ++i)
        loader.Load(window.refs.images[i]);
    browser.FireDocumentComplete(url);
    browser.SetBusy(false);
    // The time covers frames and images too. Unsigned subtraction stays right when the counter
    // wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    ReportPage(url, page.ok, page.fromCache, TickCount() - start);
    return page.ok;
}

bool CIeSession::Close() {
    if (windows.empty())
        return false;
    // Closing is explicit because others may still hold the browser object after its entry is
    // removed.
    windows.back().browser->Close();
    windows.pop_back();
    return true;
}
