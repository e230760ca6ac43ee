#include "ui/startup/startup_warmup.h"

#ifdef TW_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <system_error>

namespace {

void Warm(const std::function<void()>& work) {
#ifdef TW_HAVE_FONTCONFIG
    // Loads the configuration and the font caches once for the process; the toolkit's own
    // call later finds them loaded.
    FcInit();
#endif
    if (work)
        work();
}

} // namespace

void CStartupWarmup::Start(std::function<void()> work) {
    Wait();
    try {
        thread_ = std::thread([this, work = std::move(work)] {
            Warm(work);
            connection_ = platform::RegTakeThreadConnection();
        });
    } catch (const std::system_error&) {
        Warm(work);
    }
}

void CStartupWarmup::Wait() {
    if (!thread_.joinable())
        return;
    thread_.join();
    platform::RegAdoptThreadConnection(std::move(connection_));
}
