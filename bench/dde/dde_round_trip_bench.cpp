// How long one DDE request takes between two processes: a server process answers every
// request on its message loop; this process connects once and times 2000 synchronous
// requests, each with a short item and a short text reply, as the program's verbs are.
// Prints p50 and p99, and the same for the whole one-call road the program takes for each
// verb (connect, one transaction, disconnect).
#include "platform/dde/ddeml.h"
#include "platform/window/window.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr int kRequests = 2000;
constexpr int kWholeCalls = 500;
// Serve needs the instance but gets no pointer to it, hence a global. It is set in the server
// process after the fork; the client's copy stays 0.
DWORD serverInstance = 0;

// Accepts a connection to whatever topic is asked for and gives each request the same reply; other
// transactions get 0.
HDDEDATA Serve(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA, uintptr_t, uintptr_t) {
    if (type == XTYP_CONNECT)
        return 1;
    if (type != XTYP_REQUEST)
        return 0;
    // The literal is three bytes long with its own terminator; the length 2 passed below sends the
    // first two.
    static const char reply[] = "\x01\x00";
    return DdeCreateDataHandle(serverInstance, reply, 2, 0, item, CF_TEXT, 0);
}

// Leaves by _Exit on each path, so the child neither runs the client code in main nor flushes
// output buffers copied by the fork.
[[noreturn]] void RunServer() {
    if (DdeInitialize(&serverInstance, Serve, 0, 0) != DMLERR_NO_ERROR)
        std::_Exit(1);
    HSZ name = DdeCreateStringHandle(serverInstance, "BENCHSVC", CP_WINANSI);
    if (!DdeNameService(serverInstance, name, 0, DNS_REGISTER))
        std::_Exit(1);
    RunMessageLoop();
    std::_Exit(0);
}

// Takes a copy because it sorts. `values` must not be empty, as the rank is clamped to 1 at the
// least and then to the size.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Adding just under 1 before truncating rounds up to the nearest rank: p99 of 2000 values is
    // 1980.999999, so rank 1980 and index 1979. A whole product with a tiny rounding error still
    // gives the right rank.
    size_t rank = static_cast<size_t>(p * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(std::max<size_t>(rank, 1), values.size()) - 1];
}

// The server process has only just been forked and may not have registered its name yet. 500 tries
// with 10 ms pauses allow it about five seconds.
HCONV ConnectWithRetry(DWORD client, HSZ service, HSZ topic) {
    for (int i = 0; i < 500; ++i) {
        if (HCONV conv = DdeConnect(client, service, topic, nullptr))
            return conv;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

double Request(HCONV conv, HSZ item) {
    auto start = std::chrono::steady_clock::now();
    HDDEDATA data =
        DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 60000, nullptr);
    // The clock is read before the reply is checked and freed, so only the transaction is timed. A
    // failure is reported as -1, which no measured time can be.
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (!data)
        return -1;
    DdeFreeDataHandle(data);
    return us;
}

} // namespace

int main() {
    // A folder set by the caller is kept. This comes before the fork so that both processes
    // inherit the same one.
    if (!std::getenv("TARNWICK_HOME")) {
        std::string home = (std::filesystem::temp_directory_path() / "twbench-XXXXXX").string();
        if (!mkdtemp(home.data()))
            return 1;
        setenv("TARNWICK_HOME", home.c_str(), 1);
    }
    pid_t server = fork();
    if (server == 0)
        RunServer();
    DWORD client = 0;
    DdeInitialize(
        &client,
        [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) -> HDDEDATA { return 0; },
        0, 0);
    HSZ service = DdeCreateStringHandle(client, "BENCHSVC", CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(client, "WWW_RegisterProtocol", CP_WINANSI);
    HSZ item = DdeCreateStringHandle(client, "\"http\",\"TWDDE1\"", CP_WINANSI);
    HCONV conv = ConnectWithRetry(client, service, topic);
    int status = 1;
    if (conv) {
        std::vector<double> request, whole;
        for (int i = 0; i < kRequests; ++i)
            request.push_back(Request(conv, item));
        // Closed before the second series, so each of its calls opens the only conversation.
        DdeDisconnect(conv);
        for (int i = 0; i < kWholeCalls; ++i) {
            auto start = std::chrono::steady_clock::now();
            HCONV once = DdeConnect(client, service, topic, nullptr);
            // Request's own time serves just as a success flag here; the time recorded runs from
            // before the connect to after the disconnect.
            double ok = once ? Request(once, item) : -1;
            if (once)
                DdeDisconnect(once);
            whole.push_back(ok < 0 ? -1
                                   : std::chrono::duration<double, std::micro>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
        }
        // Comparing with -1.0 exactly is sound, because the marker is stored and never calculated.
        bool failed = std::count(request.begin(), request.end(), -1.0) +
                          std::count(whole.begin(), whole.end(), -1.0) >
                      0;
        std::printf("DDE request round trip between processes (%d requests): p50 %.0f us, "
                    "p99 %.0f us\n",
                    kRequests, Percentile(request, 0.5), Percentile(request, 0.99));
        std::printf("connect + request + disconnect (%d calls): p50 %.0f us, p99 %.0f us\n",
                    kWholeCalls, Percentile(whole, 0.5), Percentile(whole, 0.99));
        status = failed ? 1 : 0;
        if (failed)
            std::printf("some requests failed\n");
    } else {
        std::printf("no conversation with the server\n");
    }
    DdeUninitialize(client);
    // The server sits in its message loop, so it is ended by a signal; waitpid then collects it
    // and leaves no zombie.
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return status;
}
