/*
 * Wraps a recursive mutex, so the thread holding it may enter again, and must call Leave once for
 * each successful Enter or TryEnter.
 */
#include "platform/kernel/thread.h"

#include <mutex>

namespace platform {

struct CriticalSection::State {
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : state_(std::make_unique<State>()) {}
CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() {
    state_->mutex.lock();
}
void CriticalSection::Leave() {
    state_->mutex.unlock();
}
bool CriticalSection::TryEnter() {
    return state_->mutex.try_lock();
}

} // namespace platform
