// The memory of a process whose IPC server has 200 peers that each send all but the last
// byte of a frame of the largest size (the case that once took a server from 20 MB to over
// 500 MB). Reports the growth of resident memory while the peers hold on, its peak, and
// what the server says it holds and dropped.
#include "platform/ipc/ipc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

constexpr int kPeers = 200;

// A line of /proc/self/status, in megabytes ("VmRSS", "VmHWM").
double StatusMegabytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    }
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int Connect(const std::string& endpoint) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    IpcEndpointPath(endpoint).copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The header of a frame of the largest size and all of it but the last byte; stops early
// when the server drops the connection.
void SendAllButTheLastByte(int fd, const std::string& payload) {
    uint32_t length = kIpcMaxFrame;
    unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    if (send(fd, header, sizeof header, MSG_NOSIGNAL) != sizeof header)
        return;
    size_t sent = 0;
    while (sent < payload.size()) {
        ssize_t n = send(fd, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void ManyPeersSendingAlmostAFrame(benchmark::State& state) {
    std::string payload(kIpcMaxFrame - 1, 'p');
    int round = 0;
    for (auto _ : state) {
        std::string endpoint = "bench-memory-" + std::to_string(round++);
        IpcServer server;
        server.Start(endpoint, [](const std::string&) { return std::string("ok"); });
        ResetPeak();
        double before = StatusMegabytes("VmRSS");
        std::vector<int> peers;
        for (int i = 0; i < kPeers; ++i) {
            int fd = Connect(endpoint);
            if (fd < 0)
                break;
            peers.push_back(fd);
            SendAllButTheLastByte(fd, payload);
        }
        // Answered only after the server has read what the peers sent before.
        IpcClient probe;
        std::string reply;
        bool answered = probe.Connect(endpoint) && probe.Send("?") && probe.Receive(reply, 60000);
        IpcServerStats stats = server.Stats();
        state.counters["rss_growth_mb"] = StatusMegabytes("VmRSS") - before;
        state.counters["rss_peak_growth_mb"] = StatusMegabytes("VmHWM") - before;
        state.counters["server_held_mb"] = static_cast<double>(stats.heldBytes) / (1 << 20);
        state.counters["dropped"] = static_cast<double>(stats.droppedConnections);
        state.counters["answered"] = answered ? 1 : 0;
        for (int fd : peers)
            close(fd);
    }
}
BENCHMARK(ManyPeersSendingAlmostAFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::string home = (std::filesystem::temp_directory_path() / "tw-bench-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("TARNWICK_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
