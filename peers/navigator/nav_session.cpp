#include "peers/navigator/nav_session.h"

#include "peers/navigator/nav_prefs.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/com/apartment.h"
#include "platform/dde/dde_args.h"
#include "platform/kernel/thread.h"

using namespace platform;

namespace {

constexpr size_t kMaxImages = 64;
constexpr size_t kMaxTitle = 200;
constexpr const char* kImagesPref = "general.always_load_images";

// The DDE callback is a plain function, so it finds the session here. The constructor sets the
// pointer and the destructor clears it, which allows one session at a time; without one, callbacks
// answer 0.
CNavSession* current = nullptr;

HDDEDATA Callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t,
                  uintptr_t) {
    return current ? current->OnDde(type, format, hsz1, hsz2, data) : 0;
}

/// The topics the stand-in answers.
bool KnownTopic(const std::string& topic) {
    static const char* const kTopics[] = {
        "WWW_Version",          "WWW_RegisterURLEcho",    "WWW_UnregisterURLEcho",
        "WWW_RegisterProtocol", "WWW_UnregisterProtocol", "WWW_OpenURL",
        "WWW_Activate",         "WWW_ListWindows"};
    for (const char* known : kTopics) {
        if (topic == known)
            return true;
    }
    return false;
}

// Tags are searched in a lower-cased copy of the first 64 KB, but the text is cut from the
// original at the same offsets, which keeps its case. For "<TITLE> Home </TITLE>", open is 0 and
// close 13, so 6 characters from offset 7 are trimmed to "Home". A missing, unclosed or blank
// title gives the URL instead.
std::string PageTitle(const std::string& html, const std::string& url) {
    std::string lower = ToLowerAscii(html.substr(0, 64 * 1024));
    size_t open = lower.find("<title>");
    size_t close = open == std::string::npos ? open : lower.find("</title>", open);
    if (close == std::string::npos)
        return url.substr(0, kMaxTitle);
    std::string title(TrimSpaces(std::string_view(html).substr(open + 7, close - open - 7)));
    return title.empty() ? url.substr(0, kMaxTitle) : title.substr(0, kMaxTitle);
}

std::string MimeType(const std::string& contentType, const std::string& fallback) {
    std::string type(TrimSpaces(contentType.substr(0, contentType.find(';'))));
    return type.empty() ? fallback : ToLowerAscii(type);
}

} // namespace

// The parameter hides the member and has been moved from by the time fetcher is built, hence
// this->profile. It also needs profile declared before fetcher in the class.
CNavSession::CNavSession(CNavProfile profile, std::FILE* report)
    : CScriptSession("navigator", report), profile(std::move(profile)),
      fetcher(this->profile.Cache()) {
    current = this;
}

// The service is shut down while current is still set, so a callback made during DdeUninitialize
// reaches this object. After a Start that failed halfway, the two checks release only what was set
// up.
CNavSession::~CNavSession() {
    CloseAll();
    if (factory)
        factory->Withdraw();
    if (dde)
        DdeUninitialize(dde);
    current = nullptr;
}

bool CNavSession::Start() {
    if (DdeInitialize(&dde, Callback, 0, 0) != DMLERR_NO_ERROR)
        return false;
    service = DdeCreateStringHandle(dde, "NETSCAPE", CP_WINANSI);
    if (!DdeNameService(dde, service, 0, DNS_REGISTER))
        return false;
    factory = ComPtr<CNavNetworkFactory>(new CNavNetworkFactory(fetcher));
    return factory->Publish();
}

std::string CNavSession::ProtocolServer(const std::string& protocol) const {
    auto found = protocols.find(ToLowerAscii(protocol));
    return found == protocols.end() ? std::string() : found->second;
}

HDDEDATA CNavSession::Reply(const std::string& bytes, HSZ item) {
    return DdeCreateDataHandle(dde, bytes.data(), static_cast<DWORD>(bytes.size()), 0, item,
                               CF_TEXT, 0);
}

HDDEDATA CNavSession::OnDde(UINT type, UINT format, HSZ topic, HSZ item, HDDEDATA data) {
    std::string topicName = DdeQueryString(dde, topic);
    if (type == XTYP_CONNECT)
        return DdeCmpStringHandles(item, service) == 0 && KnownTopic(topicName) ? 1 : 0;
    if (type != XTYP_POKE && type != XTYP_REQUEST)
        return 0;
    if (stall) { // a browser that hangs in the middle of a conversation
        std::fprintf(report, "stalled\n");
        std::fflush(report);
    }
    while (stall)
        Sleep(50);
    // Arguments travel in the item; data, when sent, must be text.
    if (data && format != CF_TEXT)
        return 0;
    std::string itemText = DdeQueryString(dde, item);
    if (type == XTYP_POKE)
        return OnPoke(topicName, itemText);
    return OnRequest(topicName, itemText, item);
}

HDDEDATA CNavSession::OnPoke(const std::string& topic, const std::string& item) {
    std::string server = dde_args::CArgs("QCS", item).Text(0);
    if (server.empty())
        return 0;
    if (topic == "WWW_RegisterURLEcho") {
        // The limit holds for new names only: with 16 registered, a seventeenth gets DDE_FBUSY,
        // while a name already in the set is acknowledged again.
        if (echoServers.size() >= kMaxEchoServers && !echoServers.count(server))
            return DDE_FBUSY;
        echoServers.insert(server);
        return DDE_FACK;
    }
    if (topic == "WWW_UnregisterURLEcho") {
        echoServers.erase(server);
        return DDE_FACK;
    }
    return 0;
}

HDDEDATA CNavSession::OnRequest(const std::string& topic, const std::string& item, HSZ itemHandle) {
    if (topic == "WWW_RegisterProtocol" || topic == "WWW_UnregisterProtocol") {
        dde_args::CArgs args("QCS,QCS", item);
        std::string protocol = ToLowerAscii(args.Text(0));
        std::string server = args.Text(1);
        if (protocol.empty() || server.empty())
            return 0;
        // Registering replaces an earlier server, but removal must name the server now registered.
        // An unknown protocol yields an empty string, which cannot equal the non-empty server, so
        // the answer is then false.
        bool done = true;
        if (topic == "WWW_RegisterProtocol")
            protocols[protocol] = server;
        else if ((done = ProtocolServer(protocol) == server))
            protocols.erase(protocol);
        return Reply(dde_args::EncodeReply("BL", {done}), itemHandle);
    }
    if (topic == "WWW_Version")
        return Reply(dde_args::EncodeReply("DW", {0x00040007u}), itemHandle);
    if (topic == "WWW_ListWindows") {
        uint32_t first = windows.empty() ? 0 : windows.front().id;
        return Reply(dde_args::EncodeReply("DW", {first}), itemHandle);
    }
    if (topic == "WWW_OpenURL") {
        std::string url = dde_args::CArgs("QCS", item).Text(0);
        // The whole page load runs inside this request, so the caller waits for it. Window numbers
        // start at 1, which leaves 0 free to mean failure.
        if (url.empty() || !Navigate(url))
            return Reply(dde_args::EncodeReply("DW", {0u}), itemHandle);
        return Reply(dde_args::EncodeReply("DW", {windows.back().id}), itemHandle);
    }
    return 0;
}

// Opens a conversation for one call and frees the string handles it made. The arguments travel in
// the item, so no data is passed. The result tells only whether the server accepted the
// conversation, not how it answered.
bool CNavSession::CallServer(const std::string& server, const std::string& topic, UINT type,
                             const std::string& item) {
    HSZ s = DdeCreateStringHandle(dde, server, CP_WINANSI);
    HSZ t = DdeCreateStringHandle(dde, topic, CP_WINANSI);
    HCONV conv = s && t ? DdeConnect(dde, s, t, nullptr) : 0;
    bool ok = conv != 0;
    if (conv) {
        HSZ i = DdeCreateStringHandle(dde, item, CP_WINANSI);
        HDDEDATA reply =
            DdeClientTransaction(nullptr, 0, conv, i, CF_TEXT, type, kCallTimeoutMs, nullptr);
        if (type == XTYP_REQUEST && reply)
            DdeFreeDataHandle(reply);
        DdeFreeStringHandle(dde, i);
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(dde, s);
    DdeFreeStringHandle(dde, t);
    return ok;
}

void CNavSession::EchoToServers(const std::string& url, const std::string& mimeType,
                                uint32_t windowId, const std::string& referrer) {
    std::string item = dde_args::Encode("QCS,QCS,DW,QCS", {url, mimeType, windowId, referrer});
    std::vector<std::string> gone;
    for (const std::string& server : echoServers) {
        if (!CallServer(server, "WWW_URLEcho", XTYP_POKE, item))
            gone.push_back(server); // a program that went away without unregistering
    }
    for (const std::string& server : gone)
        echoServers.erase(server);
}

// The file is read again for each page, so a change made to prefs.js by another program counts
// from the next page on.
bool CNavSession::ImagesOn() const {
    CNavPrefs prefs;
    prefs.Load(profile.Prefs());
    return prefs.GetBool(kImagesPref, true);
}

bool CNavSession::SetImages(bool on) {
    CNavPrefs prefs;
    // The present values are read first because Save writes the whole file, not just this entry.
    prefs.Load(profile.Prefs());
    prefs.Set(kImagesPref, on ? "true" : "false");
    return prefs.Save(profile.Prefs());
}

bool CNavSession::Open() {
    CNavWindow window;
    window.frame = std::make_unique<Window>();
    if (!window.frame->Create("Netscape", 0, true))
        return false;
    window.id = nextWindowId++;
    windows.push_back(std::move(window));
    return true;
}

void CNavSession::LoadImages(CNavWindow& window) {
    if (!ImagesOn())
        return;
    for (size_t i = 0; i < window.refs.images.size() && i < kMaxImages; ++i) {
        const std::string& image = window.refs.images[i];
        CNavResponse loaded = fetcher.Fetch(image);
        std::fprintf(report, "image %s %s\n", image.c_str(),
                     SourceName(loaded.ok, loaded.fromCache));
        // Navigate has already set window.url to the new page, which makes that page the referrer
        // of its images. An image that failed is reported but not echoed.
        if (loaded.ok)
            EchoToServers(image, MimeType(loaded.contentType, "image/gif"), window.id, window.url);
    }
}

bool CNavSession::Navigate(const std::string& url) {
    if (windows.empty() && !Open())
        return false;
    CNavWindow& window = windows.back();
    // Copied before window.url is overwritten below, because the page's echo names the address the
    // window showed before.
    std::string referrer = window.url;
    uint32_t start = TickCount();
    std::string handler = ProtocolServer(url.substr(0, url.find(':')));
    if (!handler.empty()) {
        std::string item = dde_args::Encode(
            "QCS,QCS,DW,DW,QCS,QCS,CS",
            {url, std::string(), window.id, 0u, std::string(), std::string(), std::string()});
        if (!CallServer(handler, "WWW_OpenURL", XTYP_REQUEST, item))
            protocols.erase(ToLowerAscii(url.substr(0, url.find(':'))));
    }
    CNavResponse page = fetcher.Fetch(url);
    window.url = url;
    window.refs = ExtractPageRefs(page.body, url);
    SetWindowText(window.frame->Handle(), PageTitle(page.body, url) + " - Netscape");
    LoadImages(window);
    if (page.ok)
        EchoToServers(url, MimeType(page.contentType, "text/html"), window.id, referrer);
    // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
    // The time includes the images and the calls to other programs.
    ReportPage(url, page.ok, page.fromCache, TickCount() - start);
    return page.ok;
}

// The pointer leads into the newest window, so it must not be kept across Navigate, Open or Close.
const std::vector<std::string>* CNavSession::CurrentLinks() const {
    return windows.empty() ? nullptr : &windows.back().refs.links;
}

bool CNavSession::Close() {
    if (windows.empty())
        return false;
    windows.back().frame->Destroy();
    windows.pop_back();
    return true;
}

CScriptSession::Outcome CNavSession::RunOwnCommand(const std::string& command,
                                                   const std::string& argument,
                                                   std::string& error) {
    if (command == "images" && (argument == "on" || argument == "off")) {
        if (!SetImages(argument == "on")) {
            error = "cannot write prefs.js";
            return Outcome::Failed;
        }
        std::fprintf(report, "images %s\n", argument.c_str());
        std::fflush(report);
        return Outcome::Done;
    }
    if (command == "stall") {
        stall = true;
        std::fprintf(report, "stalling\n");
        std::fflush(report);
        return Outcome::Done;
    }
    return Outcome::Unknown;
}
