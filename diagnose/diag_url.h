#pragma once

#include "platform/base/types.h"
#include "platform/kernel/thread.h"

#include <atomic>
#include <memory>
#include <string>

class CDiagTraceArray;

/// The diagnosis of one URL on a worker thread: name resolution, echo requests with
/// growing time-outs, a hop count by route tracing when they fail, and a connection to the
/// URL's port when they succeed. It ends with one status (a verdict and an advice), and
/// tells its window each step begun and the end (message 3034).
class CDiagUrl {
  public:
    static constexpr platform::UINT kMessage = platform::WM_USER + 2010;
    static constexpr platform::WPARAM kFinished = 1;
    static constexpr platform::WPARAM kStepBegun = 2;
    static constexpr platform::DWORD kStopWaitMs = 1000;

    enum Status {
        kGood = 0,
        kRunning = 1,
        kAborted = 2,
        kInternalError = 3,
        kTcpIpNotConfigured = 4,
        kGatewayUnreachable = 5,
        kNoIcmp = 6,
        kInvalidUrl = 7,
        kUnknownHost = 8,
        kDnsDown = 9,
        kNoConnection = 10,
        kProviderDown = 11,
        kRoutingError = 12,
        kHostDown = 13,
        kTooSlow = 14,
        kPortClosed = 15,
    };

    /// The waits of the steps (tests shorten them).
    struct Timing {
        platform::DWORD echoStepMs = 10000; ///< attempt k waits k times this
        platform::DWORD traceMs = 5000;     ///< each echo of the route tracing
        platform::DWORD slowMs = 2000;      ///< answers slower than this are too slow
        platform::DWORD connectMs = 20000;  ///< a connection to the URL's port
    };

    /// Notes that qualify a verdict (string ids): what the diagnosis saw besides it.
    static constexpr unsigned kNoteSilentPings = 430; ///< the host ignores pings, the port answers
    static constexpr unsigned kNoteNoPings = 431;     ///< no pings could be sent here
    static constexpr unsigned kNoteNotSent = 432;     ///< the echoes never left this machine

    CDiagUrl();
    /// Stops the worker when it still runs.
    ~CDiagUrl();
    CDiagUrl(const CDiagUrl&) = delete;
    CDiagUrl& operator=(const CDiagUrl&) = delete;

    void SetTiming(const Timing& timing);
    /// Starts the worker; false when the thread cannot be made.
    bool Start(const std::string& url, platform::HWND window, platform::UINT message = kMessage);
    /// Runs the diagnosis on the caller's thread (tests); returns the status.
    int RunHere(const std::string& url);
    /// Asks the worker to stop; ends it by force when it has not ended within a second.
    void Stop();
    /// True when the worker ended within `ms`.
    bool Wait(platform::DWORD ms);

    int GetStatus() const;
    /// The last socket error of the name resolution and its text.
    platform::DWORD GetSocketError() const;
    std::string GetSocketErrorText() const;
    /// The route tracing's hop count (-1 when there was none).
    int GetHops() const;
    /// The server's dotted address and the port tried.
    std::string GetAddress() const;
    int GetPort() const;
    /// The string id of the note that goes with the verdict, 0 for none.
    unsigned GetNote() const;

    /// The string ids of a status's verdict and advice (0: no advice).
    static unsigned VerdictId(int status);
    static unsigned AdviceId(int status);

    struct Job;

  private:
    std::shared_ptr<Job> job;
    platform::Thread thread;
};
