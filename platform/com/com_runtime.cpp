/*
 * Carries calls on component objects between processes, lending out local objects under numeric
 * ids. The server thread reads a request in HandleFrame; it settles reference counts there and
 * turns anything else into a Job, which the object's own apartment runs in Drain while the server
 * thread waits. Going out, comrt::Call sends over a pooled connection and keeps draining its own
 * apartment until the answer comes, so two processes can call each other without blocking. One
 * Runtime, guarded by its mutex, holds the server, the export table and the idle connections. A
 * thread must run CoInitialize before it can export.
 */
#include "platform/com/com_runtime.h"

#include "platform/base/clock.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_point.h"
#include "platform/ipc/ipc.h"
#include "platform/window/process_identity.h"
#include "platform/window/window.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

using comrt::ProcessKey;

/// Posted to an apartment's window: calls from other processes wait in its queue.
constexpr UINT kWmIncomingCalls = WM_USER + 30001;
/// How long a call waits for its answer, and a server thread for the apartment to run it.
constexpr uint32_t kCallTimeoutMs = 10000;
constexpr uint32_t kMaxArgs = 64;

// One call handed from the server thread to an apartment. The mutex guards finished and reply;
// both threads hold the Job through a shared_ptr, so it outlives a server thread that stopped
// waiting.
struct Job {
    std::function<std::string()> work;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::string reply;
};

// The queue of calls for one thread. Enqueue runs on the server thread, while Drain and Close run
// on the thread that owns the window.
class CApartment : public Window {
  public:
    ~CApartment() override { Destroy(); }

    bool Enqueue(const std::shared_ptr<Job>& job) {
        {
            // The closed_ test and the push share one lock, so a job is either queued in time for
            // Close to answer it or refused here; none is left without an answer.
            std::lock_guard lock(mutex_);
            if (closed_)
                return false;
            jobs_.push_back(job);
        }
        PostMessage(Handle(), kWmIncomingCalls, 0, 0);
        return true;
    }

    // Runs jobs until the queue is empty and returns how many this call ran; those run by a nested
    // Drain are not in the count.
    int Drain() {
        int count = 0;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty())
                    return count;
                job = jobs_.front();
                jobs_.pop_front();
            }
            // Runs without the queue lock: the work may itself call another process, and
            // comrt::Call then enters Drain again on this thread to take the next job.
            std::string reply = job->work();
            {
                std::lock_guard lock(job->mutex);
                job->reply = std::move(reply);
                job->finished = true;
            }
            job->done.notify_all();
            ++count;
        }
    }

    /// No more calls; those waiting are answered as disconnected.
    void Close(const std::string& refusal) {
        std::deque<std::shared_ptr<Job>> left;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            left.swap(jobs_);
        }
        for (auto& job : left) {
            std::lock_guard lock(job->mutex);
            job->reply = refusal;
            job->finished = true;
            job->done.notify_all();
        }
        Destroy();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kWmIncomingCalls)
            Drain();
        return Window::WindowProc(message, wParam, lParam);
    }

    // CoInitialize calls not yet matched by CoUninitialize; used by the owning thread only.
    int inits = 0;

  private:
    std::mutex mutex_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool closed_ = false;
};

// Empty until the thread initialises. Export entries and the server thread hold further
// references, so the object can outlive the thread's own pointer; closed_ then turns late calls
// away.
thread_local std::shared_ptr<CApartment> tApartment;

// An object lent to other processes. The entry keeps one reference of its own for as long as
// holders is not empty; holders counts the references of each process.
struct ExportEntry {
    ComPtr<IUnknown> object;
    std::shared_ptr<CApartment> apartment;
    std::map<ProcessKey, uint32_t> holders;
};

// State of the whole process. The mutex guards everything but the two atomics, which are also
// counted without it. It is not recursive, so helpers that lock it must not be called with it
// held.
struct Runtime {
    std::mutex mutex;
    std::unique_ptr<IpcServer> server;
    uint32_t allowedUid = static_cast<uint32_t>(getuid());
    std::map<uint32_t, ExportEntry> exports;
    // The reverse of exports, from identity address to id. The two maps must change together, or a
    // new object at a reused address would be given an old id.
    std::map<IUnknown*, uint32_t> byIdentity;
    uint32_t nextId = 1;
    // Connections not in use at the moment. One that is waiting for an answer is in no pool, so no
    // two calls share it.
    std::map<ProcessKey, std::vector<std::unique_ptr<IpcClient>>> idle;
    std::atomic<uint64_t> refused{0};
    std::atomic<size_t> proxies{0};
};

Runtime& R();

// A child made by fork is a process of its own: the parent's server thread, apartment,
// connections and exported objects are not its own, and using or closing them would
// disturb the parent's. They are let go without being closed, so the child's first
// CoInitialize starts its own server with a table of its own.
// The table lock is held across fork, so the child never inherits it locked.
void LockBeforeFork() {
    R().mutex.lock();
}
void UnlockInParent() {
    R().mutex.unlock();
}
void ForgetParentInChild() {
    (void)R().server.release();
    for (auto& [process, pool] : R().idle) {
        for (auto& client : pool)
            (void)client.release();
    }
    R().idle.clear();
    for (auto& [id, entry] : R().exports)
        (void)entry.object.Detach(); // the parent's objects, served by the parent only
    R().exports.clear();
    R().byIdentity.clear();
    R().nextId = 1;
    // Taken by LockBeforeFork in the parent; the child's only thread is the copy of the one that
    // locked it.
    R().mutex.unlock();
    // Moving the pointer to the heap leaves tApartment empty, so the child counts as
    // uninitialised, and no destructor closes the parent's window.
    if (tApartment)
        new std::shared_ptr<CApartment>(std::move(tApartment)); // kept, never run
}

Runtime& R() {
    static Runtime* runtime = [] {
        auto* made = new Runtime; // lives as long as the process and its server thread
        pthread_atfork(LockBeforeFork, UnlockInParent, ForgetParentInChild);
        return made;
    }();
    return *runtime;
}

// A reply holding nothing but a result code; it serves for success as well as for errors.
std::string ErrorReply(HRESULT hr) {
    CWireWriter out;
    out.I32(hr);
    return out.Take();
}

std::string Endpoint(uint32_t pid) {
    return "com-" + std::to_string(pid);
}

// COM requires that asking any interface of an object for IUnknown gives the same pointer, which
// makes that address usable as a key. It is valid only while someone else holds the object.
IUnknown* Identity(IUnknown* object) {
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return nullptr;
    identity->Release(); // the object holds it; only the address is wanted
    return identity;
}

// --- running a call that arrived, on the object's thread ---

std::string RunInvoke(IUnknown* object, CWireReader& in, const ProcessKey& caller) {
    DISPID member = in.I32();
    uint16_t flags = in.U16();
    uint32_t count = in.U32();
    // The count comes from the other process, so it is limited before it sizes the vector: 64
    // arguments pass, 65 close the connection.
    if (!in.Ok() || count > kMaxArgs)
        return IpcCloseConnection();
    // A deque does not move its elements when it grows at the end, so pointers to them stay valid
    // while further arguments are read.
    std::deque<VARIANT> storage;
    std::vector<VARIANT> args(count);
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i)
        ok = comrt::ReadVariant(in, args[i], storage);
    auto clear = [&] {
        for (VARIANT& v : args)
            VariantClear(&v);
        for (VARIANT& v : storage)
            VariantClear(&v);
    };
    // Left-over bytes count as malformed just like missing ones. What was read so far is cleared
    // first.
    if (!ok || !in.AtEnd()) {
        clear();
        return IpcCloseConnection();
    }
    ComPtr<IDispatch> dispatch;
    HRESULT hr = object->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid());
    VARIANT result;
    if (SUCCEEDED(hr)) {
        DISPPARAMS params;
        params.rgvarg = args.data();
        params.cArgs = count;
        hr = dispatch->Invoke(member, GUID_NULL, 0, flags, &params, &result, nullptr, nullptr);
    }
    CWireWriter out;
    // The order of the reply is fixed: result code, return value, then the by-reference arguments
    // in index order. These carry no index, so the reader has to walk its own arguments the same
    // way.
    out.I32(hr);
    if (!comrt::WriteVariant(out, result, caller))
        comrt::WriteVariant(out, VARIANT(), caller);
    for (const VARIANT& arg : args) {
        if (arg.vt & VT_BYREF)
            comrt::WriteVariant(out, arg, caller);
    }
    VariantClear(&result);
    clear();
    return out.Take();
}

HRESULT FindPoint(IUnknown* object, const IID& iid, ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return container->FindConnectionPoint(iid, point.Receive());
}

std::string RunAdvise(IUnknown* object, CWireReader& in) {
    IID iid = in.Guid();
    ObjectRef sinkRef = in.Ref();
    // The frame is checked to its end before the sink is imported, so a malformed one has no
    // effect.
    if (!in.AtEnd())
        return IpcCloseConnection();
    ComPtr<IUnknown> sink;
    HRESULT hr = comrt::Import(sinkRef, true, sink.Receive());
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr))
        hr = FindPoint(object, iid, point);
    // Stays 0 when a step before Advise fails; the reply has the same two fields either way.
    DWORD cookie = 0;
    if (SUCCEEDED(hr))
        hr = point->Advise(sink.Get(), &cookie);
    CWireWriter out;
    out.I32(hr);
    out.U32(cookie);
    return out.Take();
}

// Runs on the object's own thread. The object is looked up again by id, because it may have been
// withdrawn while the job was waiting.
std::string Execute(uint8_t op, uint32_t id, const ProcessKey& caller, const std::string& frame) {
    CWireReader in(frame);
    // Skips the header HandleFrame has already read: op, object id, caller's pid and caller's
    // start time.
    in.U8();
    in.U32();
    in.U32();
    in.U64();
    ComPtr<IUnknown> object = ComPtr<IUnknown>::Adopt(comrt::LocalObject(id));
    if (!object)
        return ErrorReply(RPC_E_DISCONNECTED);
    switch (op) {
    case comrt::kQueryInterface: {
        IID iid = in.Guid();
        if (!in.AtEnd())
            return IpcCloseConnection();
        // Only the result code travels back; the interface obtained here is let go on return.
        ComPtr<IUnknown> answer;
        return ErrorReply(object->QueryInterface(iid, answer.ReceiveVoid()));
    }
    case comrt::kInvoke:
        return RunInvoke(object.Get(), in, caller);
    case comrt::kFindConnectionPoint: {
        IID iid = in.Guid();
        if (!in.AtEnd())
            return IpcCloseConnection();
        ComPtr<IConnectionPoint> point;
        return ErrorReply(FindPoint(object.Get(), iid, point));
    }
    case comrt::kAdvise:
        return RunAdvise(object.Get(), in);
    case comrt::kUnadvise: {
        IID iid = in.Guid();
        DWORD cookie = in.U32();
        if (!in.AtEnd())
            return IpcCloseConnection();
        ComPtr<IConnectionPoint> point;
        HRESULT hr = FindPoint(object.Get(), iid, point);
        return ErrorReply(SUCCEEDED(hr) ? point->Unadvise(cookie) : hr);
    }
    default:
        return IpcCloseConnection();
    }
}

/// The server thread's handler: references are counted here, everything else waits for
/// the object's own thread.
std::string HandleFrame(const std::string& frame) {
    CWireReader in(frame);
    uint8_t op = in.U8();
    uint32_t id = in.U32();
    ProcessKey caller{in.U32(), in.U64()};
    // The range test relies on kQueryInterface being the lowest op and kRelease the highest.
    if (!in.Ok() || op < comrt::kQueryInterface || op > comrt::kRelease) {
        ++R().refused;
        return IpcCloseConnection();
    }
    if (op == comrt::kAddRef || op == comrt::kRelease) {
        // A release may give back several references in one frame, an AddRef is always one. A
        // release of 0 is refused as malformed.
        uint32_t count = op == comrt::kRelease ? in.U32() : 1;
        if (!in.AtEnd() || count == 0) {
            ++R().refused;
            return IpcCloseConnection();
        }
        if (op == comrt::kRelease) {
            comrt::ReleaseExport(id, caller, count);
            return ErrorReply(S_OK);
        }
        std::lock_guard lock(R().mutex);
        auto it = R().exports.find(id);
        if (it == R().exports.end())
            return ErrorReply(RPC_E_DISCONNECTED);
        ++it->second.holders[caller];
        return ErrorReply(S_OK);
    }
    std::shared_ptr<CApartment> apartment;
    {
        std::lock_guard lock(R().mutex);
        auto it = R().exports.find(id);
        if (it == R().exports.end())
            return ErrorReply(RPC_E_DISCONNECTED);
        apartment = it->second.apartment;
    }
    auto job = std::make_shared<Job>();
    // Everything is captured by value: after a timeout this function returns while the job is
    // still queued, and it may run later.
    job->work = [op, id, caller, frame] { return Execute(op, id, caller, frame); };
    if (!apartment->Enqueue(job))
        return ErrorReply(RPC_E_DISCONNECTED);
    std::unique_lock lock(job->mutex);
    if (!job->done.wait_for(lock, std::chrono::milliseconds(kCallTimeoutMs),
                            [&] { return job->finished; }))
        return ErrorReply(RPC_E_TIMEOUT);
    // Execute has no other way to report a malformed frame, so the reply is compared with the
    // closing mark to count it.
    if (job->reply == IpcCloseConnection())
        ++R().refused;
    return job->reply;
}

bool EnsureServer() {
    std::lock_guard lock(R().mutex);
    if (R().server)
        return true;
    auto server = std::make_unique<IpcServer>();
    // The uid is read once, when the server starts; a later CoSetAllowedPeerUid does not reach a
    // server that is already running.
    server->SetAllowedUid(R().allowedUid);
    if (!server->Start(Endpoint(static_cast<uint32_t>(getpid())), HandleFrame))
        return false;
    R().server = std::move(server);
    return true;
}

std::unique_ptr<IpcClient> TakeClient(const ProcessKey& target) {
    {
        std::lock_guard lock(R().mutex);
        auto& pool = R().idle[target];
        if (!pool.empty()) {
            auto client = std::move(pool.back());
            pool.pop_back();
            return client;
        }
    }
    // Connecting happens outside the lock, so a slow peer does not hold up the export table.
    auto client = std::make_unique<IpcClient>();
    if (!client->Connect(Endpoint(target.pid)))
        return nullptr;
    return client;
}

void ReturnClient(const ProcessKey& target, std::unique_ptr<IpcClient> client) {
    std::lock_guard lock(R().mutex);
    R().idle[target].push_back(std::move(client));
}

// Drops the idle connections to the target and the references dead processes held here. The inner
// block ends first because SweepDeadHolders takes the same lock.
HRESULT Disconnected(const ProcessKey& target) {
    {
        std::lock_guard lock(R().mutex);
        R().idle.erase(target);
    }
    comrt::SweepDeadHolders();
    return RPC_E_DISCONNECTED;
}

} // namespace

// --- apartments ---

HRESULT CoInitialize() {
    if (tApartment) {
        ++tApartment->inits;
        return S_FALSE;
    }
    // The server comes first and tApartment is set last, so after a failure the thread is still
    // uninitialised and needs no CoUninitialize.
    if (!EnsureServer())
        return E_FAIL;
    auto apartment = std::make_shared<CApartment>();
    if (!apartment->Create("TW COM apartment"))
        return E_FAIL;
    apartment->inits = 1;
    tApartment = apartment;
    return S_OK;
}

void CoUninitialize() {
    if (!tApartment || --tApartment->inits > 0)
        return;
    std::vector<ComPtr<IUnknown>> released;
    {
        // The exports go before the apartment closes: new calls then find no id, and those that
        // already fetched the apartment are refused by Enqueue or answered by Close.
        std::lock_guard lock(R().mutex);
        for (auto it = R().exports.begin(); it != R().exports.end();) {
            if (it->second.apartment != tApartment) {
                ++it;
                continue;
            }
            R().byIdentity.erase(Identity(it->second.object.Get()));
            released.push_back(std::move(it->second.object));
            it = R().exports.erase(it);
        }
    }
    tApartment->Close(ErrorReply(RPC_E_DISCONNECTED));
    tApartment.reset();
    released.clear(); // the objects' last references go after the table lock
}

bool CoIsInitialized() {
    return tApartment != nullptr;
}

int CoPumpIncomingCalls() {
    return tApartment ? tApartment->Drain() : 0;
}

void CoSetAllowedPeerUid(uint32_t uid) {
    std::lock_guard lock(R().mutex);
    R().allowedUid = uid;
}

CoStats CoGetStats() {
    CoStats stats;
    std::lock_guard lock(R().mutex);
    stats.exportedObjects = R().exports.size();
    stats.proxies = R().proxies;
    stats.refusedFrames = R().refused;
    return stats;
}

namespace comrt {

// The pid together with the start time names a process, so a later process that gets the same pid
// is not mistaken for this one.
ProcessKey Self() {
    // Taken again in a child made by fork.
    static std::mutex lock;
    static ProcessKey self{};
    const auto pid = static_cast<uint32_t>(getpid());
    std::lock_guard guard(lock);
    if (self.pid != pid)
        self = {pid, ProcessIdentity::OwnStartTime()};
    return self;
}

HRESULT Export(IUnknown* object, const ProcessKey& holder, ObjectRef& ref) {
    if (!object)
        return E_POINTER;
    if (!tApartment)
        return CO_E_NOTINITIALIZED;
    IUnknown* identity = Identity(object);
    if (!identity)
        return E_NOINTERFACE;
    std::lock_guard lock(R().mutex);
    uint32_t id = 0;
    // Any interface pointer of an object leads to the same id. Exporting it twice to one holder
    // gives one entry with a count of 2, which takes two releases to undo.
    auto known = R().byIdentity.find(identity);
    if (known != R().byIdentity.end()) {
        id = known->second;
    } else {
        id = R().nextId++;
        R().byIdentity[identity] = id;
        R().exports[id] = ExportEntry{ComPtr<IUnknown>(identity), tApartment, {}};
    }
    ++R().exports[id].holders[holder];
    ref = {Self().pid, Self().start, id};
    return S_OK;
}

HRESULT ExportForSelf(IUnknown* object, ObjectRef& ref) {
    return Export(object, Self(), ref);
}

// Gives back references of one holder; an unknown id or holder changes nothing. The object leaves
// the table when its last holder is gone.
void ReleaseExport(uint32_t id, const ProcessKey& holder, uint32_t count) {
    ComPtr<IUnknown> released; // let go after the lock: the object may call back into the table
    std::lock_guard lock(R().mutex);
    auto it = R().exports.find(id);
    if (it == R().exports.end())
        return;
    auto held = it->second.holders.find(holder);
    if (held == it->second.holders.end())
        return;
    // Stops at zero instead of wrapping: with 3 held, giving back 2 leaves 1, and giving back 5
    // leaves 0.
    held->second = held->second > count ? held->second - count : 0;
    if (held->second == 0)
        it->second.holders.erase(held);
    if (!it->second.holders.empty())
        return;
    R().byIdentity.erase(Identity(it->second.object.Get()));
    released = std::move(it->second.object);
    R().exports.erase(it);
}

IUnknown* LocalObject(uint32_t id) {
    std::lock_guard lock(R().mutex);
    auto it = R().exports.find(id);
    if (it == R().exports.end())
        return nullptr;
    IUnknown* object = it->second.object.Get();
    // Added under the lock, so the object survives a withdrawal right afterwards. The caller owns
    // this reference.
    object->AddRef();
    return object;
}

void SweepDeadHolders() {
    std::vector<ComPtr<IUnknown>> released; // let go after the lock, as above
    std::map<ProcessKey, bool> alive;
    std::lock_guard lock(R().mutex);
    for (auto it = R().exports.begin(); it != R().exports.end();) {
        auto& holders = it->second.holders;
        for (auto h = holders.begin(); h != holders.end();) {
            // Each process is looked up once per sweep, however many objects it holds; fresh is
            // true only at the first meeting.
            auto [known, fresh] = alive.try_emplace(h->first, false);
            if (fresh)
                known->second =
                    h->first == Self() ||
                    ProcessIdentity::IsAlive(static_cast<int>(h->first.pid), h->first.start);
            h = known->second ? std::next(h) : holders.erase(h);
        }
        if (!holders.empty()) {
            ++it;
            continue;
        }
        R().byIdentity.erase(Identity(it->second.object.Get()));
        released.push_back(std::move(it->second.object));
        it = R().exports.erase(it);
    }
}

// HandleFrame and Execute read these fields in this order and width, so all three must change
// together.
void WriteHeader(CWireWriter& out, Op op, uint32_t objectId) {
    out.U8(op);
    out.U32(objectId);
    out.U32(Self().pid);
    out.U64(Self().start);
}

// Sends one request and waits for its answer. S_OK means only that a reply arrived; the result of
// the call itself is inside it.
HRESULT Call(const ProcessKey& target, const std::string& request, std::string& reply) {
    if (!ProcessIdentity::IsAlive(static_cast<int>(target.pid), target.start))
        return Disconnected(target);
    std::unique_ptr<IpcClient> client = TakeClient(target);
    if (!client || !client->Send(request))
        return Disconnected(target);
    // Short waits while this thread's own objects may be called back meanwhile.
    const DWORD slice = tApartment ? 1 : 50;
    // The real clock rather than Clock::Current(), since an installed ManualClock would stand
    // still and the wait would never time out.
    SystemClock realTime;
    uint32_t begin = realTime.TickCount();
    for (;;) {
        if (client->Receive(reply, slice)) {
            ReturnClient(target, std::move(client));
            return S_OK;
        }
        if (!client->IsConnected())
            return Disconnected(target);
        // Objects of this thread may be called here, and those calls may enter Call again. They
        // use other connections, as this one is out of its pool.
        if (tApartment)
            tApartment->Drain();
        // Unsigned subtraction stays right when the ticks wrap: from 0xFFFFFF00 to 0x00000100
        // gives 512 ms.
        if (realTime.TickCount() - begin > kCallTimeoutMs)
            return RPC_E_TIMEOUT; // the late answer goes with the connection
    }
}

void NoteProxyCreated() {
    ++R().proxies;
}

void NoteProxyDestroyed() {
    --R().proxies;
}

} // namespace comrt

} // namespace platform
