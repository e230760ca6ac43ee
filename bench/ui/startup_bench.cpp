// Start-up time and idle memory of a desktop program under X: the time from starting the
// process to the mapping of its main window (a top-level window with the given title and at
// least the given width), the time until its UI thread (the process's first thread) has
// gone quiet after that, and its resident memory after it idled for a while.
//
//   tw_bench_ui_startup [--runs N] [--idle S] TITLE MIN_WIDTH PROGRAM [ARGS...]
//
// Prints the median, the best and the worst start time, the same for the time until the UI
// thread is idle, and the idle RSS of the last run. The UI thread counts as idle from the
// first moment after which it used less than kQuietCpuMs of processor time in kQuietMs.
// Every wait has a time-out: a server that stops answering ends the run with an error instead
// of hanging it. The waits libxcb makes on its own (reading the connection set-up, flushing
// requests), which have none, are bounded by a watchdog timer around each step.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts a program several times and takes the X server's map events as the sign that its window
// is up. The root window's events are selected once, before the first start; each run then spawns
// the program, waits for a matching window and stops the process before the next run begins. Only
// the last run is left idle to have its memory read. A failed start or a time-out ends the whole
// measurement without a result.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitLimitMs = 30000;
constexpr int kReplyLimitMs = 5000;
constexpr int kStopLimitMs = 10000;
constexpr int kQuietMs = 300;
constexpr double kQuietCpuMs = 3;

/// The program started for the current run (the leader of a process group of its own), and
/// the message the watchdog prints when the current step outlives its bound.
volatile sig_atomic_t g_child = 0;
char g_overdue[256] = "";

extern "C" void OnOverdue(int) {
    (void)!write(STDERR_FILENO, g_overdue, std::strlen(g_overdue));
    if (g_child > 0)
        kill(-g_child, SIGKILL);
    _exit(1);
}

/// Interrupted, the benchmark takes the program it started along: that program leads a
/// process group of its own, which the terminal's signals do not reach.
extern "C" void OnInterrupted(int signal) {
    if (g_child > 0)
        kill(-g_child, SIGKILL);
    _exit(128 + signal);
}

/// Bounds the step that follows: when it has not ended within `ms`, the watchdog prints what
/// was under way, kills the program started and ends the benchmark.
void Bound(const char* step, int ms) {
    std::snprintf(g_overdue, sizeof g_overdue, "tw_bench_ui_startup: %s did not end within %d ms\n",
                  step, ms);
    itimerval timer{};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

/// Discards the events queued for this client, so that the server never holds a backlog for it
/// while it waits for something else.
void DrainEvents(xcb_connection_t* x) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        free(event);
}

/// The reply to a request, or null when the server sends none within kReplyLimitMs.
template <typename Reply> Reply* WaitForReply(xcb_connection_t* x, unsigned int sequence) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kReplyLimitMs);
    xcb_flush(x);
    while (!xcb_connection_has_error(x) && Clock::now() < until) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(x, sequence, &reply, &error)) {
            free(error);
            return static_cast<Reply*>(reply);
        }
        pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&wait, 1, 10);
    }
    std::fprintf(stderr, "tw_bench_ui_startup: the display server did not answer within %d ms\n",
                 kReplyLimitMs);
    return nullptr;
}

std::string WindowTitle(xcb_connection_t* x, xcb_window_t window) {
    for (xcb_atom_t atom : {xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        auto cookie = xcb_get_property(x, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        auto* reply = WaitForReply<xcb_get_property_reply_t>(x, cookie.sequence);
        if (reply == nullptr)
            continue;
        std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
        free(reply);
        if (!title.empty())
            return title;
    }
    return {};
}

int WindowWidth(xcb_connection_t* x, xcb_window_t window) {
    auto* reply = WaitForReply<xcb_get_geometry_reply_t>(x, xcb_get_geometry(x, window).sequence);
    const int width = reply != nullptr ? reply->width : 0;
    free(reply);
    return width;
}

/// Waits for the main window to be mapped; its time in ms from `start`, -1 on time-out.
double WaitForWindow(xcb_connection_t* x, const std::string& title, int minWidth,
                     Clock::time_point start) {
    const int fd = xcb_get_file_descriptor(x);
    while (Clock::now() - start < std::chrono::milliseconds(kWaitLimitMs)) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 50);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const Clock::time_point mapped = Clock::now();
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            if (WindowTitle(x, window) == title && WindowWidth(x, window) >= minWidth) {
                free(event);
                return std::chrono::duration<double, std::milli>(mapped - start).count();
            }
        }
        free(event);
    }
    return -1;
}

/// Processor time the process's first thread has used so far, in ms; -1 once it is gone.
double UiThreadCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/schedstat");
    double runNs = -1;
    if (!(stat >> runNs))
        return -1;
    return runNs / 1e6;
}

/// Waits until the UI thread has been quiet for kQuietMs; the time in ms from `start` at
/// which that quiet stretch began, -1 when it does not come within kWaitLimitMs.
double WaitForIdle(xcb_connection_t* x, pid_t pid, Clock::time_point start) {
    struct Sample {
        Clock::time_point at;
        double cpuMs;
    };
    std::vector<Sample> samples;
    while (Clock::now() - start < std::chrono::milliseconds(kWaitLimitMs)) {
        const Sample now{Clock::now(), UiThreadCpuMs(pid)};
        if (now.cpuMs < 0)
            return -1;
        samples.push_back(now);
        // The quiet stretch is measured from the last sample at least kQuietMs old.
        for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
            if (now.at - it->at < std::chrono::milliseconds(kQuietMs))
                continue;
            if (now.cpuMs - it->cpuMs < kQuietCpuMs)
                return std::chrono::duration<double, std::milli>(it->at - start).count();
            break;
        }
        DrainEvents(x);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The resident size in kB, as /proc gives it, or -1 if there is no such line; atol skips the
// padding and stops at the unit.
long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

/// Idles for `seconds`, reading what the server sends meanwhile.
void Idle(xcb_connection_t* x, int seconds) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        DrainEvents(x);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

/// Ends the program and whatever it started (its process group).
void Stop(pid_t pid) {
    Bound("stopping the program", kStopLimitMs);
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    int idleSeconds = 10;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--runs") == 0)
            runs = std::atoi(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--idle") == 0)
            idleSeconds = std::atoi(argv[arg + 1]);
    }
    if (argc - arg < 3) {
        std::fprintf(
            stderr,
            "usage: tw_bench_ui_startup [--runs N] [--idle S] TITLE MIN_WIDTH PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[arg];
    const int minWidth = std::atoi(argv[arg + 1]);
    char** program = argv + arg + 2;

    std::signal(SIGALRM, OnOverdue);
    std::signal(SIGINT, OnInterrupted);
    std::signal(SIGTERM, OnInterrupted);
    std::signal(SIGHUP, OnInterrupted);
    Bound("connecting to the display server", kReplyLimitMs);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "tw_bench_ui_startup: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    // Each run's program leads a process group of its own, so that Stop reaches all it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<double> times;
    std::vector<double> idleTimes;
    long rss = -1;
    for (int run = 0; run < runs; ++run) {
        Bound("starting the program", kReplyLimitMs);
        const Clock::time_point start = Clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, program[0], nullptr, &attributes, program, environ) != 0) {
            std::fprintf(stderr, "tw_bench_ui_startup: cannot start %s\n", program[0]);
            return 1;
        }
        g_child = pid;
        // WaitForWindow looks at the clock between events; each look at a window may take
        // two replies' time on top.
        Bound("waiting for the window", kWaitLimitMs + 3 * kReplyLimitMs);
        const double ms = WaitForWindow(x, title, minWidth, start);
        if (ms < 0) {
            std::fprintf(stderr, "tw_bench_ui_startup: no window \"%s\" within %d ms\n",
                         title.c_str(), kWaitLimitMs);
            Stop(pid);
            return 1;
        }
        times.push_back(ms);
        Bound("waiting for the UI thread to go idle", kWaitLimitMs + kReplyLimitMs);
        const double idleMs = WaitForIdle(x, pid, start);
        if (idleMs < 0) {
            std::fprintf(stderr,
                         "tw_bench_ui_startup: the UI thread of %s was not idle within %d ms\n",
                         program[0], kWaitLimitMs);
            Stop(pid);
            return 1;
        }
        idleTimes.push_back(std::max(idleMs, ms));
        if (run == runs - 1) {
            Bound("idling before the memory is read", idleSeconds * 1000 + kReplyLimitMs);
            Idle(x, idleSeconds);
            rss = RssKb(pid);
        }
        Stop(pid);
        g_child = 0;
    }
    Bound("closing the display connection", kReplyLimitMs);
    std::sort(times.begin(), times.end());
    std::sort(idleTimes.begin(), idleTimes.end());
    std::printf("%s: start median %.0f ms (best %.0f, worst %.0f, %d runs); UI idle median %.0f ms "
                "(best %.0f, worst %.0f); idle RSS after %d s: %.1f MB\n",
                program[0], times[times.size() / 2], times.front(), times.back(), runs,
                idleTimes[idleTimes.size() / 2], idleTimes.front(), idleTimes.back(), idleSeconds,
                rss / 1024.0);
    xcb_disconnect(x);
    Bound("", 0);
    return 0;
}
