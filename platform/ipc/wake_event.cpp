#include "platform/ipc/wake_event.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (fd_ >= 0)
        close(fd_);
}

void WakeEvent::Wake() const {
    uint64_t one = 1;
    if (write(fd_, &one, sizeof one) < 0) {
        // Only a full counter refuses, and then a wake is pending anyway.
    }
}

void WakeEvent::Drain() const {
    uint64_t count = 0;
    while (read(fd_, &count, sizeof count) > 0) {
    }
}

} // namespace platform
