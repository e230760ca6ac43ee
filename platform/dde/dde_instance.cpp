/*
 * Runs both sides of DDE conversations for one instance. As a server, HandleFrame queues a job
 * from an IPC thread and posts a message; the instance's thread then takes the job in RunIncoming,
 * calls the callback and signals the waiting IPC thread. As a client, Connect and Transact go
 * through Exchange, which keeps running incoming calls while it waits. The mutex covers just the
 * job queue, its completion and the closing flag, so the conversation and server maps must stay on
 * the instance's thread.
 */
#include "platform/dde/dde_instance.h"

#include "platform/base/clock.h"
#include "platform/dde/dde_handles.h"
#include "platform/ipc/ipc.h"
#include "platform/window/process_identity.h"

#include <unistd.h>

#include <chrono>

namespace platform::dde {

uint32_t AllowedPeerUid(); // dde_api.cpp

namespace {

/// How long a server's thread waits for the instance's thread to answer a call before it
/// answers "not processed" itself (real time: the instance's thread may be stuck).
constexpr auto kServeWait = std::chrono::seconds(120);
/// The slice of a client's wait between two looks at incoming calls, in real ms.
constexpr DWORD kWaitSliceMs = 5;

// Shared by the instances of this process, so that pid, start time and number together identify
// one conversation to a server.
uint32_t NextClientNumber() {
    static std::atomic<uint32_t> next{1};
    return next++;
}

UINT TimeoutError(UINT type) {
    if (type == XTYP_POKE)
        return DMLERR_POKEACKTIMEOUT;
    if (type == XTYP_EXECUTE)
        return DMLERR_EXECACKTIMEOUT;
    return DMLERR_DATAACKTIMEOUT;
}

} // namespace

CDdeInstance::CDdeInstance(DWORD id, PFNCALLBACK callback)
    : id(id), callback(callback), thread(std::this_thread::get_id()) {}

CDdeInstance::~CDdeInstance() {
    // The servers have to stop while the window still exists, because their threads post to its
    // handle.
    Shutdown();
    Destroy();
}

bool CDdeInstance::Init() {
    // The window receives both the wake message and the sweep timer, so Init must succeed before a
    // name is registered.
    if (!Create("DDE instance"))
        return false;
    SetTimer(Handle(), kSweepTimer, kSweepMs);
    return true;
}

void CDdeInstance::Shutdown() {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the same lock HandleFrame checks, so no job can enter the queue after it has
        // been emptied here.
        closing = true;
        for (auto& job : jobs) {
            job->reply.status = Status::NotProcessed;
            job->done = true;
        }
        jobs.clear();
    }
    // Releases the IPC threads blocked in HandleFrame before their servers are stopped.
    answered.notify_all();
    for (auto& [service, server] : servers) {
        server->Stop();
        DdeFreeStringHandle(id, service);
    }
    servers.clear();
    // Both loops start again from begin() because the call erases the entry it was given.
    while (!opened.empty())
        Disconnect(opened.begin()->first);
    while (!served.empty())
        EndServed(served.begin()->first);
}

bool CDdeInstance::RegisterName(HSZ service) {
    std::string name = DdeQueryString(id, service);
    std::string endpoint = ServiceEndpoint(name);
    if (endpoint.empty() || servers.count(service)) {
        lastError = DMLERR_INVALIDPARAMETER;
        return false;
    }
    auto server = std::make_unique<IpcServer>();
    server->SetAllowedUid(AllowedPeerUid());
    bool started = server->Start(
        endpoint, [this, name](const std::string& frame) { return HandleFrame(name, frame); });
    if (!started) {
        lastError = DMLERR_SYS_ERROR;
        return false;
    }
    // The servers map holds its own reference, given back by UnregisterName or Shutdown. It also
    // keeps the handle stable, which lets RunConnect look names up by handle.
    DdeKeepStringHandle(id, service);
    servers[service] = std::move(server);
    return true;
}

bool CDdeInstance::UnregisterName(HSZ service) {
    auto found = servers.find(service);
    if (found == servers.end()) {
        lastError = DMLERR_INVALIDPARAMETER;
        return false;
    }
    {
        // Calls already waiting for this name are not answered any more.
        std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    answered.notify_all();
    found->second->Stop();
    {
        std::lock_guard<std::mutex> hold(lock);
        // The flag belongs to the whole instance, so it is cleared again for the names that remain
        // registered.
        closing = false;
    }
    servers.erase(found);
    // Handles are collected first, since EndServed erases from the map being walked.
    std::vector<HCONV> ended;
    for (const auto& [conv, conversation] : served) {
        if (conversation.service == service)
            ended.push_back(conv);
    }
    for (HCONV conv : ended)
        EndServed(conv);
    DdeFreeStringHandle(id, service);
    return true;
}

std::string CDdeInstance::HandleFrame(const std::string& service, const std::string& frame) {
    std::optional<CallFrame> call = DecodeCall(frame);
    // A frame that cannot be decoded leaves nothing to answer, so the connection itself is ended.
    if (!call)
        return IpcCloseConnection();
    // Compares endpoints instead of the raw names, so two names leading to the same endpoint count
    // as the same service.
    if (call->op == Op::Connect && ServiceEndpoint(call->service) != ServiceEndpoint(service))
        return EncodeReply({Status::Refused, 0, 0, {}});
    // Shared ownership matters: this thread may give up after kServeWait while the instance's
    // thread is still running the job.
    auto job = std::make_shared<Job>();
    job->call = std::move(*call);
    std::unique_lock<std::mutex> hold(lock);
    if (closing)
        return EncodeReply({Status::NotProcessed, 0, 0, {}});
    jobs.push_back(job);
    // Released before posting, because RunIncoming needs the lock to fetch the job.
    hold.unlock();
    PostMessage(Handle(), kWakeMessage, 0, 0);
    if (job->call.op == Op::Disconnect)
        return {}; // nothing to answer
    hold.lock();
    if (!answered.wait_for(hold, kServeWait, [&] { return job->done || closing; }))
        job->reply.status = Status::NotProcessed;
    // Reached when closing ended the wait before the job was finished.
    if (!job->done)
        job->reply.status = Status::NotProcessed;
    return EncodeReply(job->reply);
}

int CDdeInstance::RunIncoming() {
    int ran = 0;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (jobs.empty())
                return ran;
            job = jobs.front();
            // The job leaves the queue before it runs, so a nested RunIncoming, started while the
            // callback itself waits in Exchange, cannot run it twice.
            jobs.pop_front();
        }
        // Runs without the lock: the callback may take long or lead back into this method, and the
        // mutex is not recursive.
        RunJob(*job);
        {
            std::lock_guard<std::mutex> hold(lock);
            // Changed under the lock so that a waiter cannot test the flag, miss the change and
            // then sleep through the notification.
            job->done = true;
        }
        answered.notify_all();
        ++ran;
    }
}

HDDEDATA CDdeInstance::SafeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2,
                                    HDDEDATA data) {
    try {
        // A missing callback counts as the answer 0, which refuses a connect and leaves a
        // transaction unprocessed.
        return callback ? callback(type, format, conv, hsz1, hsz2, data, 0, 0) : 0;
    } catch (...) {
        return 0; // nothing raised by the callback reaches the peer
    }
}

HCONV CDdeInstance::FindServed(const CallFrame& call) const {
    // The start time tells a client from a later process that was given the same pid.
    auto found = servedByClient.find({call.pid, call.start, call.conv});
    return found == servedByClient.end() ? 0 : found->second;
}

void CDdeInstance::RunJob(Job& job) {
    const CallFrame& call = job.call;
    if (call.op == Op::Connect) {
        RunConnect(job);
        return;
    }
    HCONV conv = FindServed(call);
    if (!conv) {
        // Also what a client gets after the server side has ended the conversation by itself.
        job.reply.status = Status::NotProcessed;
        return;
    }
    if (call.op == Op::Disconnect) {
        EndServed(conv);
        return;
    }
    // Works on a copy, because the callback may end this conversation and erase its entry during
    // the transaction.
    ServedConv conversation = served[conv];
    RunTransaction(job, conv, conversation);
}

void CDdeInstance::RunConnect(Job& job) {
    const CallFrame& call = job.call;
    // Refused stands until the callback accepts, so the early failures below need no status of
    // their own.
    job.reply.status = Status::Refused;
    HSZ service = DdeCreateStringHandle(id, call.service, CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(id, call.topic, CP_WINANSI);
    // The lookup by handle ignores case, because the same text in another case yields the handle
    // that was registered.
    bool ours = service && topic && servers.count(service);
    if (ours && SafeCallback(XTYP_CONNECT, 0, 0, topic, service, 0) != 0) {
        HCONV conv = NewConversationHandle(this);
        ClientKey key{call.pid, call.start, call.conv};
        // A client that reuses its key replaces its earlier conversation; ending that one first
        // keeps the two maps one to one.
        if (servedByClient.count(key))
            EndServed(servedByClient[key]);
        served[conv] = {key, service, topic};
        // Both maps are filled before the confirmation, so the callback can already use the new
        // conversation.
        servedByClient[key] = conv;
        SafeCallback(XTYP_CONNECT_CONFIRM, 0, conv, topic, service, 0);
        job.reply.status = Status::Ok;
        return; // the conversation keeps both handles
    }
    // Each successful create above added a reference, given back here on refusal. A handle of 0 is
    // simply not found.
    DdeFreeStringHandle(id, service);
    DdeFreeStringHandle(id, topic);
}

void CDdeInstance::RunTransaction(Job& job, HCONV conv, const ServedConv& conversation) {
    const CallFrame& call = job.call;
    // An empty item name is valid and reaches the callback as 0.
    HSZ item = call.item.empty() ? 0 : DdeCreateStringHandle(id, call.item, CP_WINANSI);
    if (!call.item.empty() && !item) {
        job.reply.status = Status::NotProcessed; // an item name no handle can hold
        return;
    }
    if (call.op == Op::Request) {
        HDDEDATA data = SafeCallback(XTYP_REQUEST, call.format, conv, conversation.topic, item, 0);
        if (data) {
            // The handle returned by the callback is taken over here: its bytes and format are
            // copied into the reply and then it is freed.
            job.reply.data = DdeDataBytes(data);
            job.reply.format = DataFormat(data);
            DdeFreeDataHandle(data);
        } else {
            job.reply.status = Status::NotProcessed;
        }
    } else {
        UINT type = call.op == Op::Poke ? XTYP_POKE : XTYP_EXECUTE;
        HDDEDATA data = NewData(call.data, call.format);
        HDDEDATA ack = SafeCallback(type, call.format, conv, conversation.topic, item, data);
        // The data handle lives just for the callback, which must copy whatever it wants to keep.
        DdeFreeDataHandle(data);
        job.reply.ack = static_cast<uint32_t>(ack);
        // DDE_FACK wins when both bits are set. The raw value also travels back in ack, where the
        // client can read the remaining bits.
        job.reply.status = (ack & DDE_FACK)    ? Status::Ok
                           : (ack & DDE_FBUSY) ? Status::Busy
                                               : Status::NotProcessed;
    }
    if (item)
        DdeFreeStringHandle(id, item);
}

void CDdeInstance::EndServed(HCONV conv) {
    auto found = served.find(conv);
    if (found == served.end())
        return;
    // The entry is copied and removed from both maps before the callback runs, so ending the same
    // conversation from inside it finds nothing. The strings and the conversation handle are
    // released after the callback has returned.
    ServedConv conversation = found->second;
    served.erase(found);
    servedByClient.erase(conversation.client);
    SafeCallback(XTYP_DISCONNECT, 0, conv, 0, 0, 0);
    DdeFreeStringHandle(id, conversation.service);
    DdeFreeStringHandle(id, conversation.topic);
    ForgetConversationHandle(conv);
}

// Called from the sweep timer, for clients that exited without sending a disconnect. The handles
// are gathered first because EndServed changes the map.
void CDdeInstance::SweepDeadClients() {
    std::vector<HCONV> dead;
    for (const auto& [conv, conversation] : served) {
        auto [pid, start, number] = conversation.client;
        if (!ProcessIdentity::IsAlive(static_cast<int>(pid), start))
            dead.push_back(conv);
    }
    for (HCONV conv : dead)
        EndServed(conv);
}

LRESULT CDdeInstance::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        // One wake message empties the whole queue; wakes posted for jobs already run find it
        // empty and do nothing.
        RunIncoming();
        return 0;
    }
    if (message == WM_TIMER && wParam == kSweepTimer) {
        SweepDeadClients();
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

CDdeInstance::Wait CDdeInstance::Exchange(OpenedConv& conv, const CallFrame& call, DWORD timeoutMs,
                                          ReplyFrame& reply) {
    if (!conv.link->IsConnected() || !conv.link->Send(EncodeCall(call)))
        return Wait::Gone;
    uint32_t start = TickCount();
    for (;;) {
        std::string frame;
        // Waiting in short slices returns control to the loop, so incoming calls get served and
        // the time-out is checked.
        if (conv.link->Receive(frame, kWaitSliceMs)) {
            // Answers carry no call number here, so they are matched by order. If call A times
            // out, lateReplies becomes 1; during call B the first frame is taken as A's answer and
            // dropped, and the next one belongs to B.
            if (conv.lateReplies > 0) {
                --conv.lateReplies; // the answer to a call that gave up waiting
                continue;
            }
            std::optional<ReplyFrame> decoded = DecodeReply(frame);
            if (!decoded) {
                // After an unreadable answer the order can no longer be relied on, so the link is
                // closed and later calls return Gone at once.
                conv.link->Close();
                return Wait::Gone;
            }
            reply = std::move(*decoded);
            return Wait::Answered;
        }
        if (!conv.link->IsConnected())
            return Wait::Gone;
        // A server that calls back into this thread while we wait must not wait for us.
        DdePumpIncoming();
        // Checked after a receive attempt, so even a time-out of 0 waits one slice for an answer.
        if (timeoutMs != INFINITE && TickCount() - start >= timeoutMs) {
            ++conv.lateReplies;
            return Wait::TimedOut;
        }
    }
}

HCONV CDdeInstance::Connect(HSZ service, HSZ topic) {
    std::string serviceName = DdeQueryString(id, service);
    std::string topicName = DdeQueryString(id, topic);
    std::string endpoint = ServiceEndpoint(serviceName);
    // Stays local until the server accepts; on the failure paths the link is destroyed with it.
    OpenedConv conv;
    conv.link = std::make_unique<IpcClient>();
    conv.number = NextClientNumber();
    if (endpoint.empty() || topicName.empty() || !conv.link->Connect(endpoint)) {
        lastError = DMLERR_NO_CONV_ESTABLISHED;
        return 0;
    }
    CallFrame call;
    call.op = Op::Connect;
    call.conv = conv.number;
    call.pid = static_cast<uint32_t>(getpid());
    call.start = ProcessIdentity::OwnStartTime();
    call.service = serviceName;
    call.topic = topicName;
    ReplyFrame reply;
    // Refusal, time-out and a lost link are reported to the caller as the same error.
    if (Exchange(conv, call, kDdeConnectTimeoutMs, reply) != Wait::Answered ||
        reply.status != Status::Ok) {
        lastError = DMLERR_NO_CONV_ESTABLISHED;
        return 0;
    }
    HCONV handle = NewConversationHandle(this);
    opened[handle] = std::move(conv);
    return handle;
}

bool CDdeInstance::Disconnect(HCONV conv) {
    auto found = opened.find(conv);
    if (found == opened.end()) {
        // The handle may belong to either side: conversations opened here are looked up first,
        // then those served.
        if (!served.count(conv)) {
            lastError = DMLERR_INVALIDPARAMETER;
            return false;
        }
        EndServed(conv); // the client learns it at its next call
        return true;
    }
    CallFrame call;
    call.op = Op::Disconnect;
    call.conv = found->second.number;
    call.pid = static_cast<uint32_t>(getpid());
    call.start = ProcessIdentity::OwnStartTime();
    // Sent without waiting, since HandleFrame gives no answer to a disconnect.
    if (found->second.link->IsConnected())
        found->second.link->Send(EncodeCall(call));
    opened.erase(found);
    ForgetConversationHandle(conv);
    return true;
}

bool CDdeInstance::OwnsConversation(HCONV conv) const {
    return opened.count(conv) || served.count(conv);
}

HDDEDATA CDdeInstance::Transact(const void* data, DWORD size, HCONV conv, HSZ item, UINT format,
                                UINT type, DWORD timeoutMs, DWORD* result) {
    // Cleared first, so the failures before an answer arrives leave 0 in it.
    if (result)
        *result = 0;
    auto found = opened.find(conv);
    bool typeOk = type == XTYP_REQUEST || type == XTYP_POKE || type == XTYP_EXECUTE;
    if (found == opened.end() || !typeOk || size > kDdeMaxData || (size && !data)) {
        lastError = DMLERR_INVALIDPARAMETER;
        return 0;
    }
    CallFrame call;
    call.op = type == XTYP_REQUEST ? Op::Request : type == XTYP_POKE ? Op::Poke : Op::Execute;
    call.conv = found->second.number;
    call.pid = static_cast<uint32_t>(getpid());
    call.start = ProcessIdentity::OwnStartTime();
    call.format = format;
    call.item = DdeQueryString(id, item);
    // A request carries no data, though its size and pointer were still checked above.
    if (type != XTYP_REQUEST && size)
        call.data.assign(static_cast<const char*>(data), size);
    ReplyFrame reply;
    Wait waited = Exchange(found->second, call, timeoutMs, reply);
    if (waited != Wait::Answered) {
        // A server gone in the middle ends the call as a time-out would, at once.
        lastError = TimeoutError(type);
        return 0;
    }
    // Stored before the status is judged, so the caller sees the acknowledgement bits even when
    // the call fails as busy or not processed.
    if (result)
        *result = reply.ack;
    if (reply.status == Status::Busy || reply.status == Status::NotProcessed) {
        lastError = reply.status == Status::Busy ? DMLERR_BUSY : DMLERR_NOTPROCESSED;
        return 0;
    }
    if (reply.status != Status::Ok) {
        lastError = DMLERR_NOTPROCESSED;
        return 0;
    }
    // For poke and execute, 1 just means success; it is not a data handle and needs no free.
    if (type != XTYP_REQUEST)
        return 1;
    // The caller owns this handle and must free it. An answer larger than kDdeMaxData gets none
    // and is reported as a memory error.
    HDDEDATA answer = NewData(std::move(reply.data), reply.format);
    if (!answer)
        lastError = DMLERR_MEMORY_ERROR;
    return answer;
}

} // namespace platform::dde
