#include "platform/inet/http/transfer_pool.h"

#include <algorithm>

namespace platform {

std::unique_ptr<TransferSlot> TransferPool::Take(const std::string& origin) {
    std::unique_ptr<TransferSlot> slot;
    {
        std::lock_guard guard(lock_);
        auto same = std::find_if(idle_.rbegin(), idle_.rend(),
                                 [&](const auto& idle) { return idle->origin == origin; });
        if (same == idle_.rend() && !idle_.empty())
            same = idle_.rbegin();
        if (same != idle_.rend()) {
            slot = std::move(*same);
            idle_.erase(std::prev(same.base()));
        }
    }
    if (!slot)
        slot = std::make_unique<TransferSlot>();
    slot->origin = origin;
    return slot;
}

void TransferPool::Give(std::unique_ptr<TransferSlot> slot) {
    if (!slot || !slot->transfer.Valid() || !slot->transfer.Reusable())
        return; // a transfer cut off mid-way leaves nothing worth keeping
    slot->transfer.Reset();
    slot->body.clear();
    std::unique_ptr<TransferSlot> dropped;
    std::lock_guard guard(lock_);
    idle_.push_back(std::move(slot));
    if (idle_.size() > kMaxIdle) {
        dropped = std::move(idle_.front());
        idle_.erase(idle_.begin());
    }
}

} // namespace platform
