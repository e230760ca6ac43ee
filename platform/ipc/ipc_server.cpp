#include "platform/ipc/ipc.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/ipc/ipc_connection.h"
#include "platform/ipc/socket_address.h"
#include "platform/ipc/socket_util.h"
#include "platform/ipc/wake_event.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace ipc_detail;

struct IpcServer::State {
    explicit State(const IpcServerLimits& limits) : limits(limits) {}

    IpcServerLimits limits;
    int listenFd = -1;
    // Wakes the wait at stop, and when a manual clock moves on (so that a pause in
    // accepting ends in tests without real time passing). Shared with the clock's
    // listener, which may still run once after the server has unsubscribed.
    std::shared_ptr<WakeEvent> waker;
    int clockListener = -1;
    ino_t socketInode = 0;
    std::string path;
    Handler handler;
    uid_t allowedUid = getuid();
    std::atomic<bool> stopping{false};
    IpcDropCounters dropped;
    std::atomic<uint64_t> acceptPauses{0};
    std::atomic<uint64_t> wakeups{0};
    std::atomic<size_t> connectionCount{0};
    std::atomic<size_t> heldBytes{0};
    bool acceptPaused = false;
    uint32_t acceptResumesAt = 0;
    std::list<IpcConnection> connections;
    std::thread thread;

    bool Listen(const std::string& endpoint);
    void Run();
    bool AcceptingNow();
    int WaitLimit() const;
    void Accept();
    bool MakeRoom();
    bool OnAcceptError(int err);
    void ExpireUnfinished();
    bool NextDeadline(uint32_t& at) const;
    void ServeAll(const std::vector<pollfd>& fds);
    size_t HeldTotal() const;
    void Serve(IpcConnection& connection, short events);
    size_t DropUntilWithinTotal();
    void CloseAll();
};

namespace {

bool BindTo(int fd, const SocketAddress& address) {
    return bind(fd, address.Get(), address.Size()) == 0;
}

// A socket file nobody accepts on is left over from a server that died: connecting to it
// is refused, and it may be replaced.
bool IsStaleSocket(const SocketAddress& address) {
    // Non-blocking: a live server that is not accepting (stopped, its backlog full) must
    // not hold up the start of this one.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    int result = connect(probe, address.Get(), address.Size());
    int err = errno;
    close(probe);
    return result != 0 && err == ECONNREFUSED;
}

// The run directory holds every socket of the home; only its owner may enter it.
void KeepRunDirectoryPrivate() {
    std::string run = HomeSubdir("run");
    struct stat info {};
    if (stat(run.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        chmod(run.c_str(), 0700);
}

} // namespace

bool IpcServer::State::Listen(const std::string& endpoint) {
    path = IpcEndpointPath(endpoint);
    SocketAddress address(path);
    if (!address.IsValid()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    KeepRunDirectoryPrivate();
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    bool bound = BindTo(listenFd, address);
    int err = errno; // the probe below may change errno
    if (!bound && err == EADDRINUSE && IsStaleSocket(address)) {
        unlink(path.c_str());
        bound = BindTo(listenFd, address);
        err = errno;
    }
    if (!bound) {
        SetLastError(err == EADDRINUSE ? ERROR_ALREADY_EXISTS : ErrorFromErrno(err));
        return false;
    }
    chmod(path.c_str(), 0600);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        socketInode = info.st_ino;
    if (listen(listenFd, 64) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    waker = std::make_shared<WakeEvent>();
    if (waker->Fd() < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    clockListener = Clock::Subscribe([waker = waker] { waker->Wake(); });
    return true;
}

void IpcServer::State::Run() {
    std::vector<pollfd> fds;
    while (!stopping.load()) {
        fds.clear();
        fds.push_back({waker->Fd(), POLLIN, 0});
        // A negative descriptor is skipped by poll: the listening socket rests while paused.
        fds.push_back({AcceptingNow() ? listenFd : -1, POLLIN, 0});
        for (IpcConnection& connection : connections)
            fds.push_back({connection.Fd(), connection.WantedEvents(), 0});
        if (poll(fds.data(), fds.size(), WaitLimit()) < 0 && errno != EINTR)
            break;
        ++wakeups;
        if (stopping.load())
            break;
        if (fds[0].revents != 0)
            waker->Drain();
        if (fds[1].revents != 0)
            Accept();
        ServeAll(fds);
        ExpireUnfinished();
    }
}

// A peer that begins a frame and stops would hold its slot and its memory for ever.
void IpcServer::State::ExpireUnfinished() {
    const uint32_t now = TickCount();
    uint32_t since = 0;
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->PartialSince(since) && now - since >= limits.frameDeadlineMs)
            it->Expire(dropped);
        it = it->IsOpen() ? std::next(it) : connections.erase(it);
    }
    connectionCount = connections.size();
    heldBytes = HeldTotal();
}

// When the first unfinished frame runs out of time; false when none waits.
bool IpcServer::State::NextDeadline(uint32_t& at) const {
    bool any = false;
    uint32_t since = 0;
    const uint32_t now = TickCount();
    for (const IpcConnection& connection : connections) {
        if (!connection.PartialSince(since))
            continue;
        const uint32_t due = since + limits.frameDeadlineMs;
        if (!any || static_cast<int32_t>(due - now) < static_cast<int32_t>(at - now))
            at = due;
        any = true;
    }
    return any;
}

// Out of descriptors, accept fails at once for as long as the connection waits in the
// backlog; polling the listening socket then would wake the loop without end. Accepting
// rests for a while instead, measured on the platform clock.
bool IpcServer::State::AcceptingNow() {
    if (acceptPaused && static_cast<int32_t>(TickCount() - acceptResumesAt) >= 0)
        acceptPaused = false;
    return !acceptPaused;
}

// How long poll may wait: without end, except for the rest of a pause or of an unfinished
// frame's time on the real clock (a manual clock wakes the loop itself when it moves on).
int IpcServer::State::WaitLimit() const {
    if (dynamic_cast<const SystemClock*>(&Clock::Current()) == nullptr)
        return -1;
    const uint32_t now = TickCount();
    int limit = -1;
    if (acceptPaused)
        limit = std::max<int32_t>(static_cast<int32_t>(acceptResumesAt - now), 0);
    uint32_t due = 0;
    if (NextDeadline(due)) {
        const int left = std::max<int32_t>(static_cast<int32_t>(due - now), 0);
        limit = limit < 0 ? left : std::min(limit, left);
    }
    return limit;
}

void IpcServer::State::Accept() {
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (OnAcceptError(errno))
                continue;
            return;
        }
        uid_t peer = 0;
        if (!PeerUid(fd, peer) || peer != allowedUid) {
            ++dropped.frames;
            close(fd);
            continue;
        }
        const auto open = std::count_if(connections.begin(), connections.end(),
                                        [](const IpcConnection& c) { return c.IsOpen(); });
        if (static_cast<size_t>(open) >= limits.maxConnections && !MakeRoom()) {
            ++dropped.connections;
            close(fd);
            continue;
        }
        connections.emplace_back(fd, limits.maxConnectionBytes, TickCount());
    }
}

// Silent peers must not lock new ones out: the connection quiet the longest goes when it has
// been quiet for a frame's deadline. False when every connection is in use. The connection
// is closed, not taken out of the list, which this round's poll entries follow.
bool IpcServer::State::MakeRoom() {
    const uint32_t now = TickCount();
    IpcConnection* quietest = nullptr;
    for (IpcConnection& connection : connections) {
        if (connection.IsOpen() &&
            (!quietest || now - connection.LastActive() > now - quietest->LastActive()))
            quietest = &connection;
    }
    if (!quietest || now - quietest->LastActive() < limits.frameDeadlineMs)
        return false;
    quietest->Drop(dropped);
    return true;
}

// True when accepting may go on at once; otherwise, for any failure but "nothing waits",
// accepting pauses.
bool IpcServer::State::OnAcceptError(int err) {
    if (err == EINTR || err == ECONNABORTED)
        return true;
    if (err == EAGAIN || err == EWOULDBLOCK)
        return false;
    acceptPaused = true;
    acceptResumesAt = TickCount() + limits.acceptPauseMs;
    ++acceptPauses;
    return false;
}

// Serves each polled connection, keeping the memory all of them hold within the total.
void IpcServer::State::ServeAll(const std::vector<pollfd>& fds) {
    size_t held = HeldTotal();
    // Connections added by Accept are at the end, beyond the polled entries.
    size_t index = 2;
    for (auto it = connections.begin(); it != connections.end(); ++index) {
        if (index < fds.size()) {
            size_t before = it->HeldBytes();
            Serve(*it, fds[index].revents);
            held = held - before + it->HeldBytes();
            if (held > limits.maxTotalBytes)
                held = DropUntilWithinTotal();
        }
        if (it->IsOpen()) {
            ++it;
            continue;
        }
        held -= it->HeldBytes();
        it = connections.erase(it);
    }
    connectionCount = connections.size();
    heldBytes = held;
}

size_t IpcServer::State::HeldTotal() const {
    size_t held = 0;
    for (const IpcConnection& connection : connections)
        held += connection.HeldBytes();
    return held;
}

void IpcServer::State::Serve(IpcConnection& connection, short events) {
    if (events == 0)
        return;
    if (events & POLLOUT)
        connection.Flush();
    if (!(events & (POLLIN | POLLHUP | POLLERR)) || !connection.IsOpen())
        return;
    connection.ReadFrames(handler, dropped, TickCount());
}

// Drops the connections that hold the most memory until all together hold no more than
// the total; what they hold then.
size_t IpcServer::State::DropUntilWithinTotal() {
    for (;;) {
        size_t held = HeldTotal();
        IpcConnection* largest = nullptr;
        for (IpcConnection& connection : connections) {
            if (connection.IsOpen() && (!largest || connection.HeldBytes() > largest->HeldBytes()))
                largest = &connection;
        }
        if (held <= limits.maxTotalBytes || !largest)
            return held;
        largest->Drop(dropped);
    }
}

void IpcServer::State::CloseAll() {
    connections.clear();
    connectionCount = 0;
    heldBytes = 0;
    if (clockListener >= 0)
        Clock::Unsubscribe(clockListener);
    clockListener = -1;
    waker.reset();
    if (listenFd >= 0)
        close(listenFd);
    listenFd = -1;
    acceptPaused = false;
    // Remove the socket file only when it is still the one this server made.
    struct stat info {};
    if (!path.empty() && socketInode != 0 && stat(path.c_str(), &info) == 0 &&
        info.st_ino == socketInode)
        unlink(path.c_str());
    socketInode = 0;
}

IpcServer::IpcServer(IpcServerLimits limits) : state_(std::make_unique<State>(limits)) {}

IpcServer::~IpcServer() {
    Stop();
}

bool IpcServer::Start(const std::string& endpoint, Handler handler) {
    if (state_->thread.joinable() || !handler) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!IsValidEndpointName(endpoint)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    state_->handler = std::move(handler);
    if (!state_->Listen(endpoint)) {
        DWORD error = GetLastError();
        state_->CloseAll();
        SetLastError(error);
        return false;
    }
    state_->stopping = false;
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
    return true;
}

void IpcServer::Stop() {
    if (!state_->thread.joinable())
        return;
    state_->stopping = true;
    state_->waker->Wake();
    state_->thread.join();
    state_->CloseAll();
}

uint64_t IpcServer::DroppedFrames() const {
    return state_->dropped.frames.load();
}

IpcServerStats IpcServer::Stats() const {
    IpcServerStats stats;
    stats.droppedFrames = state_->dropped.frames.load();
    stats.droppedConnections = state_->dropped.connections.load();
    stats.acceptPauses = state_->acceptPauses.load();
    stats.wakeups = state_->wakeups.load();
    stats.connections = state_->connectionCount.load();
    stats.heldBytes = state_->heldBytes.load();
    return stats;
}

void IpcServer::SetAllowedUid(uint32_t uid) {
    state_->allowedUid = uid;
}

} // namespace platform
