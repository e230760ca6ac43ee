// The program's DDE callback: Netscape's connections to the program's names and the
// notifications it sends on them, handed to the registered CDdeHandler.
#include "browser/ns/dde_handler.h"
#include "browser/ns/dde_object.h"
#include "platform/base/clock.h"
#include "platform/dde/dde_args.h"

#include <unistd.h>

#include <cstdlib>

using namespace platform;

namespace {

CDdeHandler* handler = nullptr;
CDdeHandler fallback; // acknowledges everything, does nothing

// Falls back to the do-nothing handler so that the callers below need no null check, while
// GetDdeHandler still reports null.
CDdeHandler& Handler() {
    return handler ? *handler : fallback;
}

HDDEDATA Reply(const char* format, const std::vector<dde_args::Value>& values, HSZ item) {
    std::string bytes = dde_args::EncodeReply(format, values);
    return DdeCreateDataHandle(DdeLinkInstance(), bytes.data(), static_cast<DWORD>(bytes.size()), 0,
                               item, CF_TEXT, 0);
}

/// A new empty file for Netscape to write a document into: made here (mode 0600, a name
/// nobody could plant beforehand) rather than only named.
std::string NewViewerFile() {
    const char* dir = std::getenv("TMPDIR");
    // mkstemp replaces the six X in place, so afterwards pattern holds the real name; with
    // TMPDIR=/var/tmp it starts as /var/tmp/nstestXXXXXX. An empty TMPDIR counts as unset.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/nstestXXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "/delme.nst";
    // Only the descriptor is given up: the empty file stays on disk for the peer to fill.
    close(fd);
    return pattern;
}

// The arguments travel in the item name, decoded by a format such as "DW,DW"; the poked data
// itself is not read. Topics outside the list give 0, which DDE takes as not processed.
HDDEDATA OnPoke(NsTopic topic, const std::string& item) {
    using dde_args::CArgs;
    switch (topic) {
    case NsTopic::URLEcho: {
        CArgs a("QCS,QCS,DW,QCS", item);
        // Arguments are numbered by their place in the item, texts and numbers alike: 0 URL, 1
        // MIME type, 2 window, 3 referrer. The handler takes the window last, hence the changed
        // order.
        Handler().UrlEcho(a.Text(0), a.Text(1), a.Text(3), a.Number(2));
        return DDE_FACK;
    }
    case NsTopic::EndProgress:
        Handler().EndProgress(CArgs("DW", item).Number(0));
        return DDE_FACK;
    case NsTopic::SetProgressRange: {
        CArgs a("DW,DW", item);
        Handler().SetProgressRange(a.Number(0), a.Number(1));
        return DDE_FACK;
    }
    case NsTopic::ViewDocFile:
    case NsTopic::WindowChange:
        return DDE_FACK;
    default:
        return 0;
    }
}

HDDEDATA OnRequest(NsTopic topic, const std::string& item, HSZ itemHandle) {
    using dde_args::CArgs;
    switch (topic) {
    case NsTopic::OpenURL: {
        CArgs a("QCS,QCS,DW,DW,QCS,QCS,CS", item);
        Handler().OpenUrl(a.Text(0), a.Text(1), a.Text(4), a.Text(5), a.Text(6), a.Number(2),
                          a.Number(3));
        return Reply("DW", {0xFFFFFFFFu}, itemHandle);
    }
    case NsTopic::BeginProgress: {
        CArgs a("DW,QCS", item);
        // The clock reading, cut to 32 bits, serves as the transaction number. The handler and
        // Netscape get the same value, so later progress calls can be matched to this one.
        uint32_t transaction = static_cast<uint32_t>(Now());
        Handler().BeginProgress(a.Text(1), a.Number(0), transaction);
        return Reply("DW", {transaction}, itemHandle);
    }
    case NsTopic::MakingProgress: {
        CArgs a("DW,QCS,DW", item);
        Handler().MakingProgress(a.Text(1), a.Number(0), a.Number(2));
        return Reply("BL", {false}, itemHandle);
    }
    case NsTopic::Alert:
        return Reply("DW", {0u}, itemHandle);
    case NsTopic::QueryViewer:
        return Reply("QCS", {NewViewerFile()}, itemHandle);
    default:
        return 0;
    }
}

// The meaning of the string handles depends on the type: for connections hsz1 is the topic and
// hsz2 the service, for pokes and requests hsz2 is the item. A connection is thus accepted by
// service name alone, whatever its topic.
HDDEDATA Dispatch(UINT type, HCONV conv, HSZ hsz1, HSZ hsz2) {
    DWORD instance = DdeLinkInstance();
    switch (type) {
    case XTYP_CONNECT:
        return CDDEObject::FindByName(DdeQueryString(instance, hsz2)) ? 1 : 0;
    case XTYP_CONNECT_CONFIRM:
        if (CDDEObject* object = CDDEObject::FindByName(DdeQueryString(instance, hsz2)))
            object->AddConversation(conv);
        return 0;
    case XTYP_DISCONNECT:
        if (CDDEObject* object = CDDEObject::FindByConversation(conv))
            object->RemoveConversation(conv);
        return 0;
    case XTYP_POKE:
        return OnPoke(CDDEObject::TopicOf(hsz1), DdeQueryString(instance, hsz2));
    case XTYP_REQUEST:
        return OnRequest(CDDEObject::TopicOf(hsz1), DdeQueryString(instance, hsz2), hsz2);
    default:
        return 0;
    }
}

} // namespace

CDdeHandler* GetDdeHandler() {
    return handler;
}

// The pointer is not owned: a handler must be deregistered before it is destroyed, as CNsTracker's
// destructor does.
void SetDdeHandler(CDdeHandler* h) {
    handler = h;
}

HDDEDATA DdeLinkCallback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA, uintptr_t,
                         uintptr_t) {
    try {
        return Dispatch(type, conv, hsz1, hsz2);
    } catch (...) {
        return 0; // nothing raised here reaches the peer
    }
}
