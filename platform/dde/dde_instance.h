#pragma once

#include "platform/dde/dde_wire.h"
#include "platform/dde/ddeml.h"
#include "platform/window/window.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

namespace platform {
class IpcClient;
class IpcServer;
} // namespace platform

namespace platform::dde {

/// One instance: its service names (each an IPC server whose thread hands the calls to the
/// instance's thread through a queue and a posted message), the conversations it serves and
/// the conversations it opened.
class CDdeInstance : public Window {
  public:
    static constexpr UINT kWakeMessage = WM_USER + 1;
    static constexpr UINT kSweepTimer = 1;
    static constexpr UINT kSweepMs = 1000;

    CDdeInstance(DWORD id, PFNCALLBACK callback);
    ~CDdeInstance() override;

    bool Init();
    /// Withdraws the names, ends the conversations and lets every waiting call go.
    void Shutdown();

    DWORD Id() const { return id; }
    std::thread::id Thread() const { return thread; }
    UINT LastError() const { return lastError; }
    void SetLastError(UINT error) { lastError = error; }

    bool RegisterName(HSZ service);
    bool UnregisterName(HSZ service);
    HCONV Connect(HSZ service, HSZ topic);
    bool Disconnect(HCONV conv);
    bool OwnsConversation(HCONV conv) const;
    HDDEDATA Transact(const void* data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type,
                      DWORD timeoutMs, DWORD* result);
    /// Runs the calls waiting for this instance; how many ran.
    int RunIncoming();
    /// Ends the conversations served for processes that are gone.
    void SweepDeadClients();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    struct Job {
        CallFrame call;
        ReplyFrame reply;
        bool done = false;
    };
    using ClientKey = std::tuple<uint32_t, uint64_t, uint32_t>; // pid, start, client's number
    struct ServedConv {
        ClientKey client;
        HSZ service = 0;
        HSZ topic = 0;
    };
    struct OpenedConv {
        std::unique_ptr<IpcClient> link;
        uint32_t number = 0;
        uint32_t lateReplies = 0; ///< answers to timed-out calls still to be skipped
    };

    /// On a server's thread: queues the call, wakes the instance's thread and waits for it.
    std::string HandleFrame(const std::string& service, const std::string& frame);
    void RunJob(Job& job);
    void RunConnect(Job& job);
    void RunTransaction(Job& job, HCONV conv, const ServedConv& served);
    void EndServed(HCONV conv);
    HCONV FindServed(const CallFrame& call) const;
    HDDEDATA SafeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data);
    /// Sends a call and waits for its answer, running incoming calls meanwhile.
    enum class Wait { Answered, TimedOut, Gone };
    Wait Exchange(OpenedConv& conv, const CallFrame& call, DWORD timeoutMs, ReplyFrame& reply);

    DWORD id;
    PFNCALLBACK callback;
    std::thread::id thread;
    UINT lastError = DMLERR_NO_ERROR;

    std::mutex lock; // guards jobs and closing, shared with the servers' threads
    std::condition_variable answered;
    std::deque<std::shared_ptr<Job>> jobs;
    bool closing = false;

    std::map<HSZ, std::unique_ptr<IpcServer>> servers;
    std::map<HCONV, ServedConv> served;
    std::map<ClientKey, HCONV> servedByClient;
    std::map<HCONV, OpenedConv> opened;
};

/// The instance of an id, or of the conversation handle; null when none.
CDdeInstance* FindInstance(DWORD id);
CDdeInstance* InstanceOfConversation(HCONV conv);
HCONV NewConversationHandle(CDdeInstance* owner);
void ForgetConversationHandle(HCONV conv);

} // namespace platform::dde
