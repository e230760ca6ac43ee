/*
 * Runs both directions of the DDE link with Netscape: it registers the program's service names for
 * incoming conversations and sends verbs to the NETSCAPE service. The instance, the topic handles
 * and the list of living objects are shared across the process. The link must be initialised
 * before the first object is made and must outlast the last one, since constructor and destructor
 * use the instance. The DDE callback looks objects up through the static finders and adds or
 * removes their conversations, while the register and unregister verbs go through Call, which
 * opens and closes a conversation of its own.
 */
#include "browser/ns/dde_object.h"

#include "platform/dde/dde_args.h"

#include <algorithm>

using namespace platform;

platform::HDDEDATA DdeLinkCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2,
                                   HDDEDATA data, uintptr_t, uintptr_t); // dde_callback.cpp

namespace {

// Indexed by NsTopic, so the order must match the enum: OpenURL is 10, and so is "WWW_OpenURL".
// The assertion below catches a missing name, not two swapped ones.
constexpr const char* kTopicNames[] = {"WWW_Activate",
                                       "WWW_Alert",
                                       "WWW_BeginProgress",
                                       "WWW_CancelProgress",
                                       "WWW_EndProgress",
                                       "WWW_Exit",
                                       "WWW_GetFrameParent",
                                       "WWW_GetWindowInfo",
                                       "WWW_ListWindows",
                                       "WWW_MakingProgress",
                                       "WWW_OpenURL",
                                       "WWW_ParseAnchor",
                                       "WWW_QueryURLFile",
                                       "WWW_QueryViewer",
                                       "WWW_RegisterProtocol",
                                       "WWW_RegisterURLEcho",
                                       "WWW_RegisterViewer",
                                       "WWW_RegisterWindowChange",
                                       "WWW_SetProgressRange",
                                       "WWW_ShowFile",
                                       "WWW_UnregisterProtocol",
                                       "WWW_UnregisterURLEcho",
                                       "WWW_UnregisterViewer",
                                       "WWW_UnregisterWindowChange",
                                       "WWW_URLEcho",
                                       "WWW_Version",
                                       "WWW_ViewDocFile",
                                       "WWW_WindowChange"};
static_assert(std::size(kTopicNames) == static_cast<size_t>(NsTopic::Count));

DWORD instance = 0;
HSZ netscapeService = 0;
HSZ topics[static_cast<size_t>(NsTopic::Count)] = {};
// Not owned: each object adds itself on construction and removes itself on destruction.
std::vector<CDDEObject*> objects;

void MakeTopicHandles() {
    netscapeService = DdeCreateStringHandle(instance, "NETSCAPE", CP_WINANSI);
    for (size_t i = 0; i < std::size(kTopicNames); ++i)
        topics[i] = DdeCreateStringHandle(instance, kTopicNames[i], CP_WINANSI);
}

void FreeTopicHandles() {
    DdeFreeStringHandle(instance, netscapeService);
    netscapeService = 0;
    for (HSZ& topic : topics) {
        DdeFreeStringHandle(instance, topic);
        topic = 0;
    }
}

HSZ TopicHandle(NsTopic topic) {
    return topics[static_cast<size_t>(topic)];
}

} // namespace

const char* NsTopicName(NsTopic topic) {
    size_t i = static_cast<size_t>(topic);
    return i < std::size(kTopicNames) ? kTopicNames[i] : "";
}

DWORD DdeLinkInstance() {
    return instance;
}

bool InitDdeLink() {
    // Calls are not counted: a second initialisation changes nothing, and a single UninitDdeLink
    // ends the link for everyone.
    if (instance)
        return true;
    DWORD made = 0;
    if (DdeInitialize(&made, DdeLinkCallback, 0, 0) != DMLERR_NO_ERROR)
        return false;
    instance = made;
    return true;
}

void UninitDdeLink() {
    if (!instance)
        return;
    DdeUninitialize(instance);
    instance = 0;
}

CDDEObject::CDDEObject(std::string serviceName) : serviceName(std::move(serviceName)) {
    // An empty list marks the first object, which makes the handles that all later calls to
    // Netscape rely on.
    if (objects.empty())
        MakeTopicHandles();
    objects.push_back(this);
    // The parameter of the same name has been moved from, so the member must be used here.
    service = DdeCreateStringHandle(instance, this->serviceName, CP_WINANSI);
    registered = service && DdeNameService(instance, service, 0, DNS_REGISTER) != 0;
}

CDDEObject::~CDDEObject() {
    while (!conversations.empty()) {
        // The handle is copied out first, because pop_back destroys the conversation object that
        // holds it.
        HCONV conv = conversations.back()->Handle();
        conversations.pop_back();
        DdeDisconnect(conv);
    }
    if (registered)
        DdeNameService(instance, service, 0, DNS_UNREGISTER);
    DdeFreeStringHandle(instance, service);
    // Must come before the empty test, or the last object would still find itself in the list and
    // leave the topic handles unfreed.
    std::erase(objects, this);
    if (objects.empty())
        FreeTopicHandles();
}

CDDEObject* CDDEObject::FindByName(const std::string& name) {
    for (CDDEObject* object : objects) {
        if (object->serviceName == name)
            return object;
    }
    return nullptr;
}

CDDEObject* CDDEObject::FindByConversation(HCONV conv) {
    for (CDDEObject* object : objects) {
        for (const auto& c : object->conversations) {
            if (c->Handle() == conv)
                return object;
        }
    }
    return nullptr;
}

NsTopic CDDEObject::TopicOf(HSZ topic) {
    for (size_t i = 0; i < std::size(topics); ++i) {
        // While no object exists the slots hold 0; without the first test a null handle would
        // match slot 0 and pass for Activate.
        if (topic && topics[i] == topic)
            return static_cast<NsTopic>(i);
    }
    return NsTopic::Count;
}

void CDDEObject::AddConversation(HCONV conv) {
    conversations.push_back(std::make_unique<CDDEConversation>(conv));
}

void CDDEObject::RemoveConversation(HCONV conv) {
    std::erase_if(conversations, [conv](const auto& c) { return c->Handle() == conv; });
}

// Opens a conversation on the topic, runs one synchronous transaction of at most 60 seconds and
// closes it again. True means only that the conversation came about; a failed transaction shows in
// lastTransactionError and, for a request, as an empty reply.
bool CDDEObject::Call(NsTopic topic, UINT type, const std::string& item, std::string* reply) {
    HCONV conv = DdeConnect(instance, netscapeService, TopicHandle(topic), nullptr);
    if (!conv) {
        lastTransactionError = DdeGetLastError(instance);
        return false;
    }
    HSZ itemHandle = item.empty() ? 0 : DdeCreateStringHandle(instance, item, CP_WINANSI);
    HDDEDATA data =
        DdeClientTransaction(nullptr, 0, conv, itemHandle, CF_TEXT, type, kTimeoutMs, nullptr);
    // Read at once, before the next DDE calls can replace the error.
    lastTransactionError = data ? DMLERR_NO_ERROR : DdeGetLastError(instance);
    if (itemHandle)
        DdeFreeStringHandle(instance, itemHandle);
    if (reply)
        *reply = type == XTYP_REQUEST && data ? DdeDataBytes(data) : std::string();
    // A poke yields a mere success value; only a request returns a data handle that has to be
    // freed.
    if (type == XTYP_REQUEST && data)
        DdeFreeDataHandle(data);
    DdeDisconnect(conv);
    return true;
}

bool CDDEObject::IsNetscapeAnswering() {
    HCONV conv = DdeConnect(instance, netscapeService, TopicHandle(NsTopic::Version), nullptr);
    if (!conv)
        return false;
    DdeDisconnect(conv);
    return true;
}

// The poke's own outcome is not looked at: kDdeOk says that a conversation came about, not that
// Netscape accepted the registration.
uint32_t CDDEObject::RegisterUrlEcho() {
    std::string item = dde_args::Encode("QCS", {serviceName});
    return Call(NsTopic::RegisterURLEcho, XTYP_POKE, item, nullptr) ? kDdeOk : kDdeNoConversation;
}

uint32_t CDDEObject::UnregisterUrlEcho() {
    std::string item = dde_args::Encode("QCS", {serviceName});
    return Call(NsTopic::UnregisterURLEcho, XTYP_POKE, item, nullptr) ? kDdeOk : kDdeNoConversation;
}

uint32_t CDDEObject::RegisterProtocol(const std::string& protocol) {
    std::string reply;
    std::string item = dde_args::Encode("QCS,QCS", {protocol, serviceName});
    // An empty reply counts as no conversation here, whereas UnregisterProtocol reports it as
    // refused.
    if (!Call(NsTopic::RegisterProtocol, XTYP_REQUEST, item, &reply) || reply.empty())
        return kDdeNoConversation;
    return dde_args::DecodeReply("BL", reply).Flag(0) ? kDdeOk : kDdeRefused;
}

uint32_t CDDEObject::UnregisterProtocol(const std::string& protocol) {
    std::string reply;
    std::string item = dde_args::Encode("QCS,QCS", {protocol, serviceName});
    if (!Call(NsTopic::UnregisterProtocol, XTYP_REQUEST, item, &reply))
        return kDdeNoConversation;
    return !reply.empty() && dde_args::DecodeReply("BL", reply).Flag(0) ? kDdeOk : kDdeRefused;
}
