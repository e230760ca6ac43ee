/*
 * Stops a browser's process group and collects its leader, checking every 20 ms so that a quick
 * exit does not wait out the limit.
 */
#include "tools/browser_process.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

void StopBrowserGroup(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // 0 means still running; both the pid and an error end the wait.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(20000);
    }
    pid = -1;
}
