/*
 * Keeps one IpcOutbox per endpoint in a locked map and runs one writer thread over them all. Post
 * finds or makes the outbox and sends on the caller's own thread; only when bytes begin to wait
 * does it wake the writer, which polls the connections and writes the rest. Both sides forget
 * outboxes without a connection, so a caller may hold one that was just retired and must look it
 * up again. Where both locks are held, the map's is taken first, then the outbox's.
 */
#include "platform/ipc/ipc_poster.h"

#include "platform/base/error.h"
#include "platform/ipc/ipc.h"
#include "platform/ipc/ipc_outbox.h"
#include "platform/ipc/wake_event.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

const char* PosterErrorText(DWORD code) {
    switch (code) {
    case ERROR_PIPE_NOT_CONNECTED:
        return "No process is on the other end of the connection.";
    case ERROR_NOT_ENOUGH_QUOTA:
        return "The receiving process is not taking its messages and its queue is full.";
    default:
        return nullptr;
    }
}

void RegisterPosterErrorTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterErrorTexts(ERROR_PIPE_NOT_CONNECTED, ERROR_PIPE_NOT_CONNECTED, PosterErrorText);
        RegisterErrorTexts(ERROR_NOT_ENOUGH_QUOTA, ERROR_NOT_ENOUGH_QUOTA, PosterErrorText);
    });
}

} // namespace

struct IpcPoster::State {
    explicit State(size_t maxQueued) : maxQueued(maxQueued) {}

    const size_t maxQueued;
    mutable std::mutex lock; // guards the map only; never held for a socket call
    std::map<std::string, std::shared_ptr<IpcOutbox>> outboxes;
    WakeEvent wake;
    std::atomic<bool> stopping{false};
    std::thread writer;

    std::shared_ptr<IpcOutbox> Find(const std::string& endpoint);
    void RetireUnconnected();
    void Run();
};

std::shared_ptr<IpcOutbox> IpcPoster::State::Find(const std::string& endpoint) {
    std::lock_guard guard(lock);
    // A new endpoint gets a null entry here, filled below under the same lock, so that two callers
    // at once share one outbox and its order of frames. The returned pointer keeps the outbox
    // alive even if the map forgets it.
    std::shared_ptr<IpcOutbox>& outbox = outboxes[endpoint];
    if (!outbox)
        outbox = std::make_shared<IpcOutbox>(endpoint, maxQueued);
    return outbox;
}

// Forgets the outboxes that have no connection (their receiver went away, or was never
// reached), so that the map does not grow with every receiver ever posted to.
void IpcPoster::State::RetireUnconnected() {
    // Retire marks the outbox before it leaves the map. A Post that already holds the pointer then
    // gets Retired, instead of connecting an outbox the writer no longer polls.
    std::lock_guard guard(lock);
    for (auto it = outboxes.begin(); it != outboxes.end();)
        it = it->second->Retire() ? outboxes.erase(it) : std::next(it);
}

// The writer: waits until a connection with queued bytes can take more, or hangs up.
void IpcPoster::State::Run() {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::shared_ptr<IpcOutbox>, uint64_t>> polled;
    while (!stopping.load()) {
        fds.assign(1, {wake.Fd(), POLLIN, 0});
        polled.clear();
        {
            std::lock_guard guard(lock);
            for (auto& [endpoint, outbox] : outboxes) {
                uint64_t generation = 0;
                pollfd entry = outbox->PollEntry(generation);
                // Skipped in both lists, so that polled[i] stays matched with fds[i + 1]. With
                // three outboxes and the second unconnected, fds holds the wake event and two
                // sockets, and polled[1] belongs to fds[2].
                if (entry.fd < 0)
                    continue;
                fds.push_back(entry);
                polled.emplace_back(outbox, generation);
            }
        }
        // After EINTR the entries still have revents 0, so OnReady ignores them and the next round
        // polls again.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        // Drained before the queues are looked at again: a wake that comes later ends the next
        // poll at once, so no newly queued bytes are overlooked.
        if (fds[0].revents != 0)
            wake.Drain();
        for (size_t i = 0; i < polled.size(); ++i)
            polled[i].first->OnReady(fds[i + 1].revents, polled[i].second);
        RetireUnconnected();
    }
}

IpcPoster::IpcPoster(size_t maxQueuedBytes) : state_(std::make_unique<State>(maxQueuedBytes)) {
    RegisterPosterErrorTexts();
    state_->writer = std::thread([state = state_.get()] { state->Run(); });
}

IpcPoster::~IpcPoster() {
    state_->stopping = true;
    // Must follow the store to stopping; a writer woken earlier could read false and go back to an
    // endless poll.
    state_->wake.Wake();
    state_->writer.join();
}

bool IpcPoster::Post(const std::string& endpoint, const std::string& payload) {
    if (payload.size() > kIpcMaxFrame) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!IsValidEndpointName(endpoint)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    for (;;) {
        std::shared_ptr<IpcOutbox> outbox = state_->Find(endpoint);
        bool wakeWriter = false;
        switch (outbox->Post(payload, wakeWriter)) {
        case IpcOutbox::Result::Posted:
            if (wakeWriter)
                state_->wake.Wake();
            return true;
        case IpcOutbox::Result::Failed: {
            // Kept over the clean-up, so that the caller sees why its own post failed.
            DWORD error = GetLastError();
            state_->RetireUnconnected();
            SetLastError(error);
            return false;
        }
        case IpcOutbox::Result::Retired:
            break; // replaced meanwhile: post through its successor
        }
    }
}

size_t IpcPoster::QueuedBytes(const std::string& endpoint) const {
    std::shared_ptr<IpcOutbox> outbox;
    {
        std::lock_guard guard(state_->lock);
        auto it = state_->outboxes.find(endpoint);
        if (it == state_->outboxes.end())
            return 0;
        outbox = it->second;
    }
    return outbox->QueuedBytes();
}

} // namespace platform
