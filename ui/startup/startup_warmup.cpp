#include "ui/startup/startup_warmup.h"

#include "platform/window/window.h"

#ifdef TW_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <system_error>

namespace {

void WarmSystem() {
#ifdef TW_HAVE_FONTCONFIG
    // Loads the configuration and the font caches once for the process; the toolkit's own
    // call later finds them loaded.
    FcInit();
#endif
    // A failure here is met again, and reported, when the main window is created.
    (void)platform::Window::Prepare();
}

/// Runs `work` on a new thread, or here when no thread can be had.
template <typename Work> std::thread Launch(Work work) {
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        work();
        return {};
    }
}

} // namespace

void CStartupWarmup::Start(std::function<void()> work) {
    Wait();
    system_ = Launch(WarmSystem);
    work_ = Launch([this, work = std::move(work)] {
        if (work)
            work();
        connection_ = platform::RegTakeThreadConnection();
    });
}

void CStartupWarmup::Wait() {
    if (system_.joinable())
        system_.join();
    if (!work_.joinable())
        return;
    work_.join();
    platform::RegAdoptThreadConnection(std::move(connection_));
}
