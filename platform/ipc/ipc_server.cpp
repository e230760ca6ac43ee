#include "platform/ipc/ipc.h"

#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/ipc/ipc_connection.h"
#include "platform/ipc/socket_address.h"
#include "platform/ipc/socket_util.h"

#include <atomic>
#include <cerrno>
#include <list>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

using namespace ipc_detail;

struct IpcServer::State {
    int listenFd = -1;
    int wakeFd = -1;
    ino_t socketInode = 0;
    std::string path;
    Handler handler;
    uid_t allowedUid = getuid();
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> dropped{0};
    std::list<IpcConnection> connections;
    std::thread thread;

    bool Listen(const std::string& endpoint);
    void Run();
    void Accept();
    void Serve(IpcConnection& connection, short events);
    void CloseAll();
};

namespace {

bool BindTo(int fd, const SocketAddress& address) {
    return bind(fd, address.Get(), address.Size()) == 0;
}

// A socket file nobody accepts on is left over from a server that died: connecting to it
// is refused, and it may be replaced.
bool IsStaleSocket(const SocketAddress& address) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    if (!bound && errno == EADDRINUSE && IsStaleSocket(address)) {
        unlink(path.c_str());
        bound = BindTo(listenFd, address);
    }
    if (!bound) {
        SetLastError(errno == EADDRINUSE ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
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
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

void IpcServer::State::Run() {
    std::vector<pollfd> fds;
    while (!stopping.load()) {
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        for (IpcConnection& connection : connections)
            fds.push_back({connection.Fd(), connection.WantedEvents(), 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (stopping.load())
            break;
        if (fds[1].revents != 0)
            Accept();
        // Connections added by Accept are at the end, beyond the polled entries.
        size_t index = 2;
        for (auto it = connections.begin(); it != connections.end() && index < fds.size();
             ++index) {
            Serve(*it, fds[index].revents);
            it = it->IsOpen() ? std::next(it) : connections.erase(it);
        }
    }
}

void IpcServer::State::Accept() {
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        uid_t peer = 0;
        if (!PeerUid(fd, peer) || peer != allowedUid) {
            ++dropped;
            close(fd);
            continue;
        }
        connections.emplace_back(fd);
    }
}

void IpcServer::State::Serve(IpcConnection& connection, short events) {
    if (events == 0)
        return;
    if (events & POLLOUT)
        connection.Flush();
    if (!(events & (POLLIN | POLLHUP | POLLERR)) || !connection.IsOpen())
        return;
    connection.ReadFrames(handler, dropped);
}

void IpcServer::State::CloseAll() {
    connections.clear();
    if (listenFd >= 0)
        close(listenFd);
    if (wakeFd >= 0)
        close(wakeFd);
    listenFd = wakeFd = -1;
    // Remove the socket file only when it is still the one this server made.
    struct stat info {};
    if (!path.empty() && socketInode != 0 && stat(path.c_str(), &info) == 0 &&
        info.st_ino == socketInode)
        unlink(path.c_str());
    socketInode = 0;
}

IpcServer::IpcServer() : state_(std::make_unique<State>()) {}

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
    uint64_t one = 1;
    if (write(state_->wakeFd, &one, sizeof one) < 0) {
        // The event counter cannot overflow here; the flag is read after every poll anyway.
    }
    state_->thread.join();
    state_->CloseAll();
}

uint64_t IpcServer::DroppedFrames() const {
    return state_->dropped.load();
}

void IpcServer::SetAllowedUid(uint32_t uid) {
    state_->allowedUid = uid;
}

} // namespace platform
