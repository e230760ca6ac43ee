#include "diagnose/diag_url.h"

#include "app/options.h"
#include "diagnose/diag_trace_array.h"
#include "diagnose/icmp.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/url/url.h"
#include "platform/net/net_error.h"
#include "platform/net/socket.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr unsigned kStepResolving = 291;
constexpr unsigned kStepPinging = 292;
constexpr unsigned kStepTracing = 293;
constexpr unsigned kStepPort = 294;
constexpr uint16_t kRequestSize = 64;
constexpr platform::DWORD kReplySize = 548;
constexpr uint8_t kEchoTtl = 255;
constexpr int kEchoAttempts = 3;
constexpr int kMaxHops = 30;
constexpr int kEchoesPerHop = 3;

struct Verdict {
    unsigned verdict;
    unsigned advice;
};

constexpr Verdict kVerdicts[] = {
    {259, 0},   {260, 0},   {261, 0},   {267, 268}, {269, 270}, {297, 298}, {433, 434}, {273, 274},
    {275, 276}, {277, 278}, {279, 280}, {281, 282}, {283, 284}, {285, 286}, {287, 288}, {289, 290},
};

platform::IcmpEchoReply AnswerIn(const std::vector<uint8_t>& reply) {
    platform::IcmpEchoReply answer{};
    std::memcpy(static_cast<void*>(&answer), reply.data(), sizeof answer);
    return answer;
}

/// True when an echo call's outcome came from this machine rather than from the network: the
/// request could not be sent at all (no route), or this machine itself refused it (the kernel
/// answers a gateway that never answers its neighbour look-ups with "host unreachable" from
/// its own address). No router said anything, so it is no hop and no router's verdict.
bool IsLocalFailure(platform::DWORD result, const platform::IcmpEchoReply& answer) {
    if (result == 0)
        return answer.status == platform::IP_GENERAL_FAILURE;
    return answer.status != platform::IP_SUCCESS && platform::IsOwnAddress(answer.address);
}

/// True when the answer in `reply` says the echo went on past the hop (its time to live ran
/// out there). Any other answer (the host's reply, or a router that refuses the address)
/// comes from the end of the route: the hops behind it would only repeat it.
bool IsPassedOn(const std::vector<uint8_t>& reply) {
    const platform::IcmpEchoReply answer = AnswerIn(reply);
    return answer.status == platform::IP_TTL_EXPIRED_TRANSIT ||
           answer.status == platform::IP_TTL_EXPIRED_REASSEM;
}

// Text of nothing but blanks gives an empty string. For " ab " the first kept index is 1 and the
// last 2, so the length is 2 - 1 + 1 = 2.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

/// What the worker works on; shared with its thread, which keeps it while it runs.
struct CDiagUrl::Job {
    std::string url;
    platform::HWND window = 0;
    platform::UINT message = kMessage;
    Timing timing;
    std::atomic<int> status{kRunning};
    std::atomic<bool> cancelled{false};
    std::atomic<int> hops{-1};
    std::atomic<unsigned> note{0};
    mutable std::mutex lock; // guards the texts below
    std::string address;
    int port = 0;
    platform::DWORD socketError = 0;
    std::string socketErrorText;
    CIcmp icmp;
    CDiagTraceArray trace;
    std::vector<platform::IcmpHandle> open; // guarded by lock: handles a stop cancels

    /// Registers a handle that a stop must wake (and forgets it again).
    void Track(platform::IcmpHandle handle) {
        // Cancel sets the flag and walks the list under this same lock. Whichever comes first, the
        // handle is cancelled: either Cancel finds it in the list, or the check below sees the
        // flag.
        std::lock_guard guard(lock);
        open.push_back(handle);
        if (cancelled)
            platform::IcmpCancel(handle);
    }
    void Untrack(platform::IcmpHandle handle) {
        std::lock_guard guard(lock);
        open.erase(std::remove(open.begin(), open.end(), handle), open.end());
    }
    /// Asks the worker to stop: the cancel flag, and the echo it waits for ends now.
    void Cancel() {
        std::lock_guard guard(lock);
        cancelled = true;
        for (platform::IcmpHandle handle : open)
            platform::IcmpCancel(handle);
    }

    platform::DWORD Run();
    void Post(platform::WPARAM what, platform::LPARAM value) const {
        if (window != 0)
            platform::PostMessage(window, message, what, value);
    }
    void Step(unsigned id) const { Post(kStepBegun, id); }
    int Diagnose();
    bool ParseUrl(std::string& server);
    int Resolve(const std::string& server, uint32_t& address);
    int Ping(platform::IcmpHandle handle, uint32_t address);
    int Decide(uint32_t address);
    int Unanswered(uint32_t address);
    int WithoutPings(uint32_t address);
    int TraceRoute(uint32_t address);
    enum class Port { kAnswers, kRefuses, kSilent, kNoSocket };
    Port TryPort(uint32_t address);
    bool PortDecides(Port seen, int& verdict);
    std::optional<Port> portSeen; // what the port said while the echoes went unanswered
    int CheckPort(uint32_t address);
};

platform::DWORD CDiagUrl::Job::Run() {
    // The status is stored before the message goes out, so whoever receives kFinished reads the
    // final value and not kRunning.
    status = Diagnose();
    Post(kFinished, 0);
    return 0;
}

int CDiagUrl::Job::Diagnose() {
    // Without the echo service the name and the port are still worth checking: they need no
    // privilege.
    const bool pings = icmp.IsLoaded();
    platform::IcmpHandle handle = pings ? icmp.Open() : nullptr;
    if (pings && handle == nullptr)
        return kInternalError;
    if (handle != nullptr)
        Track(handle);
    struct Closer {
        Job& job;
        platform::IcmpHandle handle;
        ~Closer() {
            if (handle == nullptr)
                return;
            job.Untrack(handle);
            job.icmp.Close(handle);
        }
    } closer{*this, handle};

    Step(kStepResolving);
    std::string server;
    if (!ParseUrl(server))
        return kInvalidUrl;
    uint32_t address = 0;
    if (int failed = Resolve(server, address))
        return failed;
    if (cancelled)
        return kAborted;
    if (!pings)
        return WithoutPings(address);
    Step(kStepPinging);
    const int result = Ping(handle, address);
    return cancelled ? kAborted : result;
}

bool CDiagUrl::Job::ParseUrl(std::string& server) {
    std::string text = Trim(url);
    if (text.empty())
        return false;
    if (text.find("://") == std::string::npos)
        text = (platform::StartsWithNoCase(text, "ftp.") ? "ftp://" : "http://") + text;
    platform::UrlComponents parts;
    // The port range matters later, because CheckPort narrows the number to 16 bits, where 65536
    // would turn into 0.
    if (!platform::CrackUrl(text, parts) || parts.hostName.empty() || parts.port < 1 ||
        parts.port > 65535)
        return false;
    server = parts.hostName;
    std::lock_guard guard(lock);
    port = parts.port;
    return true;
}

// When the server's name fails, a second look-up of the configured known host tells the two causes
// apart: if that name resolves, the server is unknown, otherwise name resolution itself is down.
int CDiagUrl::Job::Resolve(const std::string& server, uint32_t& found) {
    if (platform::ResolveIPv4(server, found)) {
        std::lock_guard guard(lock);
        address = platform::FormatIPv4(found);
        return kGood;
    }
    {
        // The error is saved before the second look-up, which could replace the last error.
        std::lock_guard guard(lock);
        socketError = platform::GetLastError();
        socketErrorText = platform::SocketErrorText(socketError);
    }
    uint32_t known = 0;
    return platform::ResolveIPv4(TheOptions().diagnoseKnownHost, known) ? kUnknownHost : kDnsDown;
}

int CDiagUrl::Job::Ping(platform::IcmpHandle handle, uint32_t address) {
    trace.RemoveAll();
    portSeen.reset();
    const std::vector<uint8_t> request(kRequestSize, 0);
    for (int attempt = 1; attempt <= kEchoAttempts; ++attempt) {
        platform::IpOptionInformation options;
        options.ttl = kEchoTtl;
        std::vector<uint8_t> reply(kReplySize, 0);
        const uint32_t start = platform::TickCount();
        const platform::DWORD result =
            icmp.SendEcho(handle, address, request.data(), kRequestSize, &options, reply.data(),
                          kReplySize, timing.echoStepMs * static_cast<platform::DWORD>(attempt));
        const uint32_t elapsed = platform::TickCount() - start;
        const platform::IcmpEchoReply answer = AnswerIn(reply);
        // A zeroed buffer that no call filled is no answer.
        if (result > 0 && answer.status == platform::IP_SUCCESS)
            return answer.roundTripTime < timing.slowMs ? CheckPort(address) : kTooSlow;
        const bool local = IsLocalFailure(result, answer);
        if (local)
            note = kNoteNotSent;
        auto record = std::make_unique<CDiagTraceRec>();
        record->hops = 255u - answer.options.ttl;
        // What this machine refused by itself counts as no answer from the network.
        record->status = local ? platform::IP_REQ_TIMED_OUT : answer.status;
        record->replies = result;
        record->elapsed = elapsed;
        record->address = platform::FormatIPv4(answer.address);
        const bool silent = !local && record->Class() == 1;
        trace.Add(std::move(record));
        if (cancelled)
            return kAborted;
        // A host that drops pings would otherwise keep its working port waiting for the
        // longer echoes (and a user for a minute); its port is asked as soon as the first
        // echo goes unanswered.
        if (silent && attempt == 1) {
            portSeen = TryPort(address);
            int verdict = kRunning;
            if (PortDecides(*portSeen, verdict))
                return verdict;
            if (cancelled)
                return kAborted;
        }
    }
    // An echo that this machine refused by itself says that nothing gets past it: no port
    // or route behind it can tell more.
    if (note == kNoteNotSent) {
        hops = 0;
        return kGatewayUnreachable;
    }
    return Decide(address);
}

int CDiagUrl::Job::Decide(uint32_t address) {
    switch (trace.Class()) {
    case 1:
        return Unanswered(address);
    case 2:
        return kRoutingError;
    case 3: {
        Step(kStepTracing);
        const int h = TraceRoute(address);
        return h == 0 ? kTcpIpNotConfigured : h <= 2 ? kProviderDown : kHostDown;
    }
    case 4:
        return trace.MeanTime() <= timing.slowMs ? CheckPort(address) : kTooSlow;
    default:
        return kInternalError;
    }
}

/// True when the port gives the verdict for a host that leaves its echoes unanswered: a port
/// that answers means the URL is reachable, one that refuses means the host is there. Only a
/// silent port leaves the route to tell where it breaks.
bool CDiagUrl::Job::PortDecides(Port seen, int& verdict) {
    if (seen != Port::kAnswers && seen != Port::kRefuses)
        return false;
    note = kNoteSilentPings;
    verdict = seen == Port::kAnswers ? kGood : kPortClosed;
    return true;
}

/// The echoes went unanswered. Many hosts drop pings but serve their port, so the port is
/// tried before the route, once: when the first echo went unanswered it was tried already.
int CDiagUrl::Job::Unanswered(uint32_t address) {
    if (!portSeen)
        portSeen = TryPort(address);
    int verdict = kRunning;
    if (PortDecides(*portSeen, verdict))
        return verdict;
    if (cancelled)
        return kAborted;
    Step(kStepTracing);
    const int h = TraceRoute(address);
    return h == 0 ? kGatewayUnreachable : h <= 2 ? kProviderDown : kHostDown;
}

/// No echo could be sent from this process: the port alone tells whether the URL works.
int CDiagUrl::Job::WithoutPings(uint32_t address) {
    note = kNoteNoPings;
    switch (TryPort(address)) {
    case Port::kAnswers:
        return kGood;
    case Port::kRefuses:
        return kPortClosed;
    case Port::kNoSocket:
        return kTcpIpNotConfigured;
    default:
        return cancelled ? kAborted : kNoIcmp;
    }
}

int CDiagUrl::Job::TraceRoute(uint32_t address) {
    CIcmp tracer;
    platform::IcmpHandle handle = tracer.IsLoaded() ? tracer.Open() : nullptr;
    if (handle == nullptr) {
        hops = 0;
        return 0;
    }
    Track(handle);
    const std::vector<uint8_t> request(kRequestSize, 0);
    int answered = 0;
    bool routeEnds = false;
    for (int ttl = 1; ttl <= kMaxHops && !cancelled && !routeEnds; ++ttl) {
        platform::IpOptionInformation options;
        options.ttl = static_cast<uint8_t>(ttl);
        bool hopAnswers = false;
        for (int i = 0; i < kEchoesPerHop && !hopAnswers; ++i) {
            std::vector<uint8_t> reply(kReplySize, 0);
            const platform::DWORD result =
                tracer.SendEcho(handle, address, request.data(), kRequestSize, &options,
                                reply.data(), kReplySize, timing.traceMs);
            hopAnswers = result > 0 && !IsLocalFailure(result, AnswerIn(reply));
            if (hopAnswers)
                routeEnds = !IsPassedOn(reply);
        }
        if (!hopAnswers)
            break;
        answered = ttl;
    }
    Untrack(handle);
    tracer.Close(handle);
    hops = answered;
    return answered;
}

CDiagUrl::Job::Port CDiagUrl::Job::TryPort(uint32_t address) {
    Step(kStepPort);
    const platform::SOCKET s = platform::SocketCreate();
    if (s == platform::INVALID_SOCKET)
        return Port::kNoSocket;
    int target = 0;
    {
        std::lock_guard guard(lock);
        target = port;
    }
    const bool connected = platform::SocketConnectWithin(
        s, address, static_cast<uint16_t>(target), timing.connectMs, &cancelled);
    const platform::DWORD error = platform::GetLastError();
    platform::SocketClose(s);
    if (connected)
        return Port::kAnswers;
    return error == platform::WSAECONNREFUSED ? Port::kRefuses : Port::kSilent;
}

/// The host answered its echoes: the URL is good when its port takes a connection.
int CDiagUrl::Job::CheckPort(uint32_t address) {
    if (cancelled)
        return kAborted;
    switch (TryPort(address)) {
    case Port::kAnswers:
        return kGood;
    case Port::kNoSocket:
        return kTcpIpNotConfigured;
    default:
        return cancelled ? kAborted : kPortClosed;
    }
}

CDiagUrl::CDiagUrl() : job(std::make_shared<Job>()) {}

CDiagUrl::~CDiagUrl() {
    if (thread.IsRunning())
        Stop();
}

void CDiagUrl::SetTiming(const Timing& timing) {
    job->timing = timing;
}

bool CDiagUrl::Start(const std::string& url, platform::HWND window, platform::UINT message) {
    job->url = url;
    job->window = window;
    job->message = message;
    std::shared_ptr<Job> work = job;
    return thread.Create([work] { return work->Run(); });
}

int CDiagUrl::RunHere(const std::string& url) {
    job->url = url;
    job->Run();
    // Unless Start has set a window, Post sends nothing and the status is the only signal.
    return job->status;
}

void CDiagUrl::Stop() {
    // Nothing clears the cancel flag again, so a stopped object cannot serve another diagnosis.
    job->Cancel();
    if (!thread.Wait(kStopWaitMs))
        thread.ForceEnd();
}

bool CDiagUrl::Wait(platform::DWORD ms) {
    return thread.Wait(ms);
}

int CDiagUrl::GetStatus() const {
    return job->status;
}

platform::DWORD CDiagUrl::GetSocketError() const {
    std::lock_guard guard(job->lock);
    return job->socketError;
}

std::string CDiagUrl::GetSocketErrorText() const {
    std::lock_guard guard(job->lock);
    return job->socketErrorText;
}

int CDiagUrl::GetHops() const {
    return job->hops;
}

std::string CDiagUrl::GetAddress() const {
    std::lock_guard guard(job->lock);
    return job->address;
}

int CDiagUrl::GetPort() const {
    std::lock_guard guard(job->lock);
    return job->port;
}

unsigned CDiagUrl::GetNote() const {
    return job->note;
}

unsigned CDiagUrl::VerdictId(int status) {
    // kPortClosed is the last status and the last row, so it bounds the index; anything outside
    // gets the texts of kInternalError. AdviceId applies the same bound.
    if (status < 0 || status > kPortClosed)
        return kVerdicts[kInternalError].verdict;
    return kVerdicts[status].verdict;
}

unsigned CDiagUrl::AdviceId(int status) {
    if (status < 0 || status > kPortClosed)
        return kVerdicts[kInternalError].advice;
    return kVerdicts[status].advice;
}
