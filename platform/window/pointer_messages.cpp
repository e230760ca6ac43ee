#include "platform/window/pointer_messages.h"

#include "platform/window/window.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace platform {
namespace {

struct Registered {
    std::shared_mutex lock;
    std::unordered_set<UINT> messages;
};

Registered& TheRegistered() {
    static Registered* registered = new Registered;
    return *registered;
}

} // namespace

void RegisterPointerMessage(UINT message) {
    Registered& registered = TheRegistered();
    std::unique_lock guard(registered.lock);
    registered.messages.insert(message);
}

bool IsPointerMessage(UINT message) {
    Registered& registered = TheRegistered();
    std::shared_lock guard(registered.lock);
    return registered.messages.count(message) != 0;
}

} // namespace platform
