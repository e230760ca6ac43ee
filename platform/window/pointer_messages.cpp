/*
 * Keeps a process-wide table of the messages whose lParam carries a record, with an optional
 * deleter for each. Registration takes the lock exclusively, while lookups share it.
 */
#include "platform/window/pointer_messages.h"

#include "platform/window/window.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace platform {
namespace {

struct Registered {
    std::shared_mutex lock;
    std::unordered_map<UINT, RecordDeleter> messages;
};

Registered& TheRegistered() {
    static Registered* registered = new Registered;
    return *registered;
}

} // namespace

void RegisterPointerMessage(UINT message, RecordDeleter deleter) {
    Registered& registered = TheRegistered();
    std::unique_lock guard(registered.lock);
    // The lookup inserts a null entry for a new message, so registering without a deleter still
    // marks it as a pointer message. A later null does not erase a deleter already known.
    RecordDeleter& known = registered.messages[message];
    if (deleter)
        known = deleter;
}

bool IsPointerMessage(UINT message) {
    Registered& registered = TheRegistered();
    std::shared_lock guard(registered.lock);
    return registered.messages.count(message) != 0;
}

void DeleteDroppedRecord(UINT message, LPARAM lParam) {
    // Copied out so that the deleter runs without the lock and may itself use this table.
    RecordDeleter deleter = nullptr;
    {
        Registered& registered = TheRegistered();
        std::shared_lock guard(registered.lock);
        auto found = registered.messages.find(message);
        if (found != registered.messages.end())
            deleter = found->second;
    }
    if (deleter && lParam)
        deleter(lParam);
}

} // namespace platform
