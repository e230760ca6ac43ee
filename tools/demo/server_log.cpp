/*
 * Follows the server's growing access log and keeps one entry per request id. Each read takes only
 * what was appended since the last one and parses whole lines: one line opens a request, a later
 * one with the same id closes it with its size. Queries by time see only what has been read so
 * far, so a read has to come first.
 */
#include "tools/demo/server_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

double CServerLog::NowMs() {
    // The server stamps its log with Python's time.monotonic(), which reads this clock.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void CServerLog::Read() {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << in.rdbuf();
    const std::string got = text.str();
    offset += got.size();
    // A line the server has only half written stays here until a later read brings its newline.
    pending += got;
    for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
        ReadLine(pending.substr(0, newline));
        pending.erase(0, newline + 1);
    }
}

void CServerLog::ReadLine(const std::string& line) {
    std::istringstream fields(line);
    std::string mark;
    uint64_t id = 0;
    fields >> mark >> id;
    if (mark == ">") {
        double seconds = 0;
        std::string method, target;
        fields >> seconds >> method >> target;
        CServerRequest& request = requests[id];
        request.atMs = seconds * 1000.0;
        request.path = target.substr(0, target.find('?'));
        // An absolute target (a proxy's request) names its path after the host.
        if (size_t scheme = request.path.find("://"); scheme != std::string::npos) {
            size_t slash = request.path.find('/', scheme + 3);
            request.path = slash == std::string::npos ? "/" : request.path.substr(slash);
        }
    } else if (mark == "<") {
        CServerRequest& request = requests[id];
        fields >> request.bytes;
        request.done = true;
    }
}

// Selects by arrival, both ends included, whether or not the reply has ended; the pointers lead
// into the log's own entries.
std::vector<const CServerRequest*> CServerLog::Between(double fromMs, double toMs) const {
    std::vector<const CServerRequest*> found;
    for (const auto& [id, request] : requests) {
        if (request.atMs >= fromMs && request.atMs <= toMs)
            found.push_back(&request);
    }
    return found;
}

bool CServerLog::Settle(double toMs, uint32_t limitMs) {
    const double deadline = NowMs() + limitMs;
    for (;;) {
        Read();
        bool running = false;
        // Requests that arrived after toMs are not waited for.
        for (const auto& [id, request] : requests)
            running = running || (!request.done && request.atMs <= toMs);
        if (!running)
            return true;
        if (NowMs() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
