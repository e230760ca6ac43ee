#pragma once

#include "platform/window/window.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw::test {

/// A window that remembers every message it handles and on which thread.
class RecordingWindow : public platform::Window {
  public:
    struct Entry {
        platform::UINT message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        std::thread::id thread;
    };
    using Reaction = std::function<platform::LRESULT(const Entry&)>;

    ~RecordingWindow() override { Destroy(); }

    /// Called for each message after it is recorded; its result is the window's answer.
    void React(Reaction reaction) { reaction_ = std::move(reaction); }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    std::vector<Entry> Entries() const;
    /// How many messages with this number were handled.
    size_t Count(platform::UINT message) const;

  private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    Reaction reaction_;
};

} // namespace tw::test
