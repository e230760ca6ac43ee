/*
 * Keeps a copy of each handled message under a lock before the reaction answers it, so a test can
 * count or read messages while another thread is still handling them.
 */
#include "tests/platform/window/recording_window.h"

#include <algorithm>

namespace tw::test {

platform::LRESULT RecordingWindow::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                              platform::LPARAM lParam) {
    Entry entry{message, wParam, lParam, std::this_thread::get_id()};
    {
        std::lock_guard guard(lock_);
        entries_.push_back(entry);
    }
    // Runs after the lock is released, so a reaction may call Count() or send a message that comes
    // back to this window without deadlock.
    return reaction_ ? reaction_(entry) : 0;
}

std::vector<RecordingWindow::Entry> RecordingWindow::Entries() const {
    std::lock_guard guard(lock_);
    return entries_;
}

size_t RecordingWindow::Count(platform::UINT message) const {
    std::lock_guard guard(lock_);
    return std::count_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.message == message; });
}

} // namespace tw::test
