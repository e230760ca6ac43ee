#include "platform/window/remote_messenger.h"

#include "platform/base/error.h"
#include "platform/ipc/ipc.h"
#include "platform/ipc/ipc_poster.h"
#include "platform/window/pointer_messages.h"
#include "platform/window/window_table.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kFrameSize = 24;

std::string EndpointOf(int pid) {
    return "wnd-" + std::to_string(pid);
}

void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLittleEndian(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

std::atomic<uint64_t> refused{0};

std::string Receive(const std::string& frame) {
    MSG msg;
    // A record pointer means nothing in this process: such messages only travel within one.
    if (!RemoteMessenger::Decode(frame, msg) || IsPointerMessage(msg.message) ||
        !WindowTable::Instance().Post(msg))
        ++refused;
    return {};
}

struct Listener {
    std::mutex lock;
    std::unique_ptr<IpcServer> server;
    int pid = 0; // the process that started it: a forked child must start its own
};

Listener& TheListener() {
    static Listener* listener = new Listener; // keeps serving until the process ends
    return *listener;
}

// Removes this process's socket file at a normal exit; a forked child that never listened
// leaves its parent's alone.
void StopAtExit() {
    Listener& listener = TheListener();
    std::lock_guard guard(listener.lock);
    if (listener.pid == getpid() && listener.server)
        listener.server->Stop();
}

struct Sender {
    std::mutex lock; // held only to find or make the poster, never while posting
    std::unique_ptr<IpcPoster> poster;
    int owner = 0; // the process that made it: a forked child must make its own
};

IpcPoster& ThePoster() {
    static Sender* sender = new Sender; // keeps sending until the process ends
    std::lock_guard guard(sender->lock);
    if (sender->owner != getpid()) {
        // A forked child has the parent's poster without its writer thread; it is left
        // alone (its sockets close at exec or exit) and a new one made.
        (void)sender->poster.release();
        sender->poster =
            std::make_unique<IpcPoster>(RemoteMessenger::kMaxQueued * (kFrameSize + 4));
        sender->owner = getpid();
    }
    return *sender->poster;
}

} // namespace

bool RemoteMessenger::EnsureListening() {
    Listener& listener = TheListener();
    std::lock_guard guard(listener.lock);
    if (listener.pid == getpid())
        return true;
    // In a forked child the parent's server object has no thread behind it and cannot be
    // stopped; it is left alone and a new one made.
    (void)listener.server.release();
    auto server = std::make_unique<IpcServer>();
    if (!server->Start(EndpointOf(getpid()), Receive))
        return false;
    listener.server = std::move(server);
    if (listener.pid == 0)
        std::atexit(StopAtExit);
    listener.pid = getpid();
    return true;
}

bool RemoteMessenger::Post(int pid, const MSG& msg) {
    return ThePoster().Post(EndpointOf(pid), Encode(msg));
}

std::string RemoteMessenger::Encode(const MSG& msg) {
    std::string frame;
    frame.reserve(kFrameSize);
    PutLittleEndian(frame, msg.hwnd, 4);
    PutLittleEndian(frame, msg.message, 4);
    PutLittleEndian(frame, static_cast<uint64_t>(msg.wParam), 8);
    PutLittleEndian(frame, static_cast<uint64_t>(msg.lParam), 8);
    return frame;
}

bool RemoteMessenger::Decode(const std::string& frame, MSG& msg) {
    if (frame.size() != kFrameSize)
        return false;
    msg.hwnd = static_cast<HWND>(GetLittleEndian(frame, 0, 4));
    msg.message = static_cast<UINT>(GetLittleEndian(frame, 4, 4));
    msg.wParam = static_cast<WPARAM>(GetLittleEndian(frame, 8, 8));
    msg.lParam = static_cast<LPARAM>(GetLittleEndian(frame, 16, 8));
    return msg.hwnd != 0;
}

uint64_t RemoteMessenger::RefusedFrames() {
    return refused.load();
}

} // namespace platform
