/*
 * Hands out numbers as handles for shared objects and keeps, for each, the handle it was opened
 * through, so that entries form trees. Add, Find and Close work on one map under one lock. Find
 * gives its caller a reference of its own, which is why Close can drop an entry while a call still
 * works on the object.
 */
#include "platform/inet/handle_table.h"

#include "platform/base/error.h"
#include "platform/inet/inet_error.h"

#include <vector>

namespace platform {
namespace {

uintptr_t Id(HINTERNET handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

} // namespace

HandleTable& HandleTable::Instance() {
    static HandleTable* table = new HandleTable; // outlives every thread that uses it
    return *table;
}

HINTERNET HandleTable::Add(std::shared_ptr<InternetObject> object, HINTERNET parent,
                           bool closesParent) {
    std::lock_guard guard(lock_);
    // Ids start at 1 and only count up, so a closed handle does not come back for another object.
    uintptr_t id = next_++;
    entries_[id] = Entry{std::move(object), Id(parent), closesParent};
    return reinterpret_cast<HINTERNET>(id);
}

std::shared_ptr<InternetObject> HandleTable::Find(HINTERNET handle,
                                                  InternetObject::Kind kind) const {
    std::lock_guard guard(lock_);
    auto it = entries_.find(Id(handle));
    if (it == entries_.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second.object->GetKind() != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return it->second.object;
}

bool HandleTable::Close(HINTERNET handle) {
    std::vector<std::shared_ptr<InternetObject>> closed;
    {
        std::lock_guard guard(lock_);
        if (!entries_.count(Id(handle))) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Climbs to the parent as long as the handle closes its parent. If 3 closes 2 and 2 does
        // not close 1, top ends at 2.
        uintptr_t top = Id(handle);
        while (entries_.count(top) && entries_[top].closesParent &&
               entries_.count(entries_[top].parent))
            top = entries_[top].parent;
        std::vector<uintptr_t> pending{top};
        while (!pending.empty()) {
            uintptr_t id = pending.back();
            pending.pop_back();
            auto it = entries_.find(id);
            if (it == entries_.end())
                continue;
            closed.push_back(std::move(it->second.object));
            entries_.erase(it);
            // pending holds ids, not iterators, so erasing entries does not upset it.
            for (const auto& [child, entry] : entries_) {
                if (entry.parent == id)
                    pending.push_back(child);
            }
        }
    }
    // Aborting and releasing happen outside the lock: a blocked call wakes up, and the last
    // reference (ours or the call's) frees the object.
    for (auto& object : closed)
        object->Abort();
    return true;
}

} // namespace platform
