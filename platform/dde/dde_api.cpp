/*
 * Provides the handle-based DDE functions on top of CDdeInstance objects. A process-wide registry,
 * guarded by one mutex, maps instance ids and conversation handles to those objects. Most calls
 * look up the instance, check that the calling thread owns it and forward the work to it with the
 * mutex released. A thread initialises an instance, pumps its incoming work and uninitialises it
 * on that same thread.
 */
#include "platform/dde/dde_instance.h"
#include "platform/dde/ddeml.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace dde {

namespace {

struct Registry {
    std::mutex lock;
    std::map<DWORD, std::unique_ptr<CDdeInstance>> instances;
    // These pointers do not own anything; the instances map does. An entry has to be erased with
    // ForgetConversationHandle before its instance goes away.
    std::map<HCONV, CDdeInstance*> conversations;
    DWORD nextInstance = 1;
    // Counting starts above 0, the value DdeConnect returns when there is no conversation.
    HCONV nextConversation = 0x100;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // instances may outlive static destruction
    return *registry;
}

// Starts as the user this process runs as, until DdeSetAllowedPeerUid replaces it. It is atomic
// because it is read and written outside the registry's lock.
std::atomic<uint32_t> allowedUid{static_cast<uint32_t>(getuid())};

} // namespace

uint32_t AllowedPeerUid() {
    return allowedUid;
}

CDdeInstance* FindInstance(DWORD id) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.instances.find(id);
    return found == r.instances.end() ? nullptr : found->second.get();
}

CDdeInstance* InstanceOfConversation(HCONV conv) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.conversations.find(conv);
    return found == r.conversations.end() ? nullptr : found->second;
}

HCONV NewConversationHandle(CDdeInstance* owner) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    HCONV conv = r.nextConversation++;
    r.conversations[conv] = owner;
    return conv;
}

void ForgetConversationHandle(HCONV conv) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.conversations.erase(conv);
}

} // namespace dde

using dde::CDdeInstance;

namespace {

/// The instance, when it exists and belongs to the calling thread.
CDdeInstance* OwnInstance(DWORD id) {
    CDdeInstance* instance = dde::FindInstance(id);
    if (!instance || instance->Thread() != std::this_thread::get_id())
        return nullptr;
    return instance;
}

} // namespace

UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD, DWORD) {
    if (!instance || !callback)
        return DMLERR_INVALIDPARAMETER;
    dde::Registry& r = dde::TheRegistry();
    DWORD id = 0;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // The id is reserved in a short locked step because the constructor needs it. The lock is
        // then free while the instance is set up, and a failed setup simply leaves a gap in the
        // numbering.
        id = r.nextInstance++;
    }
    auto made = std::make_unique<CDdeInstance>(id, callback);
    if (!made->Init())
        return DMLERR_SYS_ERROR;
    std::lock_guard<std::mutex> hold(r.lock);
    // Entered only after Init has succeeded, so a lookup cannot return an instance that is still
    // being set up.
    r.instances[id] = std::move(made);
    *instance = id;
    return DMLERR_NO_ERROR;
}

bool DdeUninitialize(DWORD id) {
    if (!OwnInstance(id))
        return false;
    // The instance is moved out under the lock but destroyed after it. The mutex is not recursive,
    // so a call to ForgetConversationHandle during destruction would deadlock if the lock were
    // still held.
    std::unique_ptr<CDdeInstance> instance;
    {
        dde::Registry& r = dde::TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto found = r.instances.find(id);
        instance = std::move(found->second);
        r.instances.erase(found);
    }
    instance.reset(); // ends its names and conversations on this thread
    return true;
}

UINT DdeGetLastError(DWORD id) {
    CDdeInstance* instance = dde::FindInstance(id);
    if (!instance)
        return DMLERR_DLL_NOT_INITIALIZED;
    UINT error = instance->LastError();
    // Reading the error also resets it, so a second call returns DMLERR_NO_ERROR unless something
    // failed in between.
    instance->SetLastError(DMLERR_NO_ERROR);
    return error;
}

HDDEDATA DdeNameService(DWORD id, HSZ service, HSZ, UINT command) {
    CDdeInstance* instance = OwnInstance(id);
    if (!instance)
        return 0;
    // Registration wins if both flags are set. With neither flag, the call records an invalid
    // parameter and returns 0.
    if (command & DNS_REGISTER)
        return instance->RegisterName(service) ? 1 : 0;
    if (command & DNS_UNREGISTER)
        return instance->UnregisterName(service) ? 1 : 0;
    instance->SetLastError(DMLERR_INVALIDPARAMETER);
    return 0;
}

HCONV DdeConnect(DWORD id, HSZ service, HSZ topic, const void*) {
    CDdeInstance* instance = OwnInstance(id);
    return instance ? instance->Connect(service, topic) : 0;
}

bool DdeDisconnect(HCONV conv) {
    CDdeInstance* instance = dde::InstanceOfConversation(conv);
    // A conversation can be used only on the thread of the instance that owns it; an unknown
    // handle gets the same answer as one from another thread.
    if (!instance || instance->Thread() != std::this_thread::get_id())
        return false;
    return instance->Disconnect(conv);
}

HDDEDATA DdeClientTransaction(const void* data, DWORD size, HCONV conv, HSZ item, UINT format,
                              UINT type, DWORD timeoutMs, DWORD* result) {
    CDdeInstance* instance = dde::InstanceOfConversation(conv);
    if (!instance || instance->Thread() != std::this_thread::get_id()) {
        // The output is zeroed so that the caller does not read a stale value after a refused
        // call.
        if (result)
            *result = 0;
        return 0;
    }
    return instance->Transact(data, size, conv, item, format, type, timeoutMs, result);
}

void DdeSetAllowedPeerUid(uint32_t uid) {
    dde::allowedUid = uid;
}

int DdePumpIncoming() {
    // The instances are collected under the lock and run after it is released, because handlers
    // run from RunIncoming may call functions here that take the same lock. Instances of other
    // threads are left for those threads to pump.
    std::vector<CDdeInstance*> mine;
    {
        dde::Registry& r = dde::TheRegistry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (auto& [id, instance] : r.instances) {
            if (instance->Thread() == std::this_thread::get_id())
                mine.push_back(instance.get());
        }
    }
    int ran = 0;
    for (CDdeInstance* instance : mine)
        ran += instance->RunIncoming();
    return ran;
}

} // namespace platform
