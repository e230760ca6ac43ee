// How long an Internet Explorer event takes from the browser to the program: a browser
// process (a browser window with tw3ie4 loaded, as iexplore has it) fires BeforeNavigate2;
// this process, the program, times the moment its prefetcher's OnNavigateBegin runs. Each
// event carries the time it was fired (CLOCK_MONOTONIC, shared by the processes) in its URL.
// Prints p50 and p99 over 1000 events, paced 2 ms apart so that each is timed alone. Both
// processes run at real-time priority where that is allowed, so that other work on a shared
// machine does not decide the tail (--normal-priority keeps the normal one); the output says
// which it was.
#include "browser/helper_install.h"
#include "browser/prefetcher_ie.h"
#include "peers/ie/browser_object.h"
#include "peers/ie/ie_install.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/window/window.h"
#include "prefetch/browser_event.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kEvents = 1000;
constexpr useconds_t kPaceUs = 2000;

uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

class CTimedPrefetcher : public CPrefetcherIe {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TW_IE4_EVENT)
            arrivedNs = NowNs();
        return CPrefetcherIe::WindowProc(message, wParam, lParam);
    }
    void OnNavigateBegin(const CBrowserEvent& record) override {
        uint64_t now = NowNs();
        size_t at = record.url.rfind("t=");
        if (at != std::string::npos) {
            latenciesNs.push_back(now - std::strtoull(record.url.c_str() + at + 2, nullptr, 10));
            takingNs.push_back(now - arrivedNs);
        }
        CPrefetcherIe::OnNavigateBegin(record);
    }
    std::vector<uint64_t> latenciesNs;
    std::vector<uint64_t> takingNs; ///< from the arrival of 3027 to OnNavigateBegin
    uint64_t arrivedNs = 0;
};

double Percentile(std::vector<uint64_t> values, double p) {
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(p * static_cast<double>(values.size()) + 0.999999);
    return static_cast<double>(values[std::clamp<size_t>(rank, 1, values.size()) - 1]) / 1e6;
}

/// The browser: waits for the go, then fires the events; prints how long firing took (the
/// helper's part: the event key written and 3027 posted).
int RunBrowser(int go) {
    char byte = 0;
    if (read(go, &byte, 1) != 1 || FAILED(CoInitialize()))
        return 1;
    ComPtr<CIeBrowserObject> browser(new CIeBrowserObject);
    ComPtr<IObjectWithSite> helper;
    if (!browser->Open() ||
        FAILED(CoCreateInstance(CLSID_Ie4Helper, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                helper.ReceiveVoid())) ||
        FAILED(helper->SetSite(static_cast<IDispatch*>(browser.Get()))))
        return 2;
    std::vector<uint64_t> firing;
    for (int i = 0; i < kEvents; ++i) {
        uint64_t start = NowNs();
        browser->FireBeforeNavigate(
            "http://bench.test/" + std::to_string(i) + "?t=" + std::to_string(start), true);
        firing.push_back(NowNs() - start);
        usleep(kPaceUs);
    }
    std::printf("Firing in the browser (event key written, 3027 posted):\n"
                "  p50 %.3f ms   p99 %.3f ms\n",
                Percentile(firing, 0.50), Percentile(firing, 0.99));
    std::fflush(stdout);
    helper.Reset();
    browser->Close();
    browser.Reset();
    CoUninitialize();
    return 0;
}

/// The program: sets the browser going and times the events; the exit status.
int RunProgram(pid_t child, int go) {
    RegisterStandIn("/usr/bin/iexplore", false);
    CHelperInstallResult installed = InstallIeHelpers(TW_HELPER_DIR);
    CTimedPrefetcher tracker;
    if (installed.message != 0 || !tracker.Start(0)) {
        std::fprintf(stderr, "cannot set up the helper (%u) or the tracker\n", installed.message);
        kill(child, SIGKILL);
        return 1;
    }
    (void)!write(go, "g", 1);
    PumpUntil([&] { return tracker.latenciesNs.size() >= kEvents; }, 60000);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
        PumpMessages();
    if (tracker.latenciesNs.size() < kEvents) {
        std::fprintf(stderr, "only %zu of %d events arrived\n", tracker.latenciesNs.size(),
                     kEvents);
        return 1;
    }
    std::printf("BeforeNavigate2 in the browser to OnNavigateBegin in the program, %d events:\n"
                "  p50 %.3f ms   p99 %.3f ms   max %.3f ms\n",
                kEvents, Percentile(tracker.latenciesNs, 0.50),
                Percentile(tracker.latenciesNs, 0.99), Percentile(tracker.latenciesNs, 1.0));
    std::printf("Reading the event key in the program:\n"
                "  p50 %.3f ms   p99 %.3f ms\n",
                Percentile(tracker.takingNs, 0.50), Percentile(tracker.takingNs, 0.99));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    sched_param realTime{};
    realTime.sched_priority = 50;
    bool normal = argc > 1 && std::string(argv[1]) == "--normal-priority";
    bool priority = !normal && sched_setscheduler(0, SCHED_FIFO, &realTime) == 0; // inherited
    std::printf("Priority: %s\n", priority ? "real-time (SCHED_FIFO 50)" : "normal");
    std::fflush(stdout);
    char home[] = "/tmp/tw-ie-bench-XXXXXX";
    int pipeFds[2];
    if (!mkdtemp(home) || setenv("TARNWICK_HOME", home, 1) != 0 || pipe(pipeFds) != 0)
        return 1;
    pid_t child = fork(); // before this process starts any thread of its own
    if (child == 0) {
        close(pipeFds[1]);
        _exit(RunBrowser(pipeFds[0]));
    }
    close(pipeFds[0]);
    int status = RunProgram(child, pipeFds[1]);
    std::error_code ignored; // the tracker is gone: nothing writes to the home any more
    std::filesystem::remove_all(home, ignored);
    return status;
}
