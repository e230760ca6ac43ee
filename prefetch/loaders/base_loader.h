#pragma once

#include "platform/base/types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CPrefetchUrl;

enum class LoaderState : uint32_t { Idle = 0, Loading = 1, Stopping = 2, Finished = 3, Exited = 4 };

/// What ended a job early or made it fail.
namespace loader_error {
inline constexpr uint32_t BadUrl = 1;
inline constexpr uint32_t TimedOut = 2;
inline constexpr uint32_t NoConnection = 3;
inline constexpr uint32_t Transfer = 4;
inline constexpr uint32_t TooLarge = 5;
inline constexpr uint32_t TempFile = 6;
inline constexpr uint32_t Parse = 7;
inline constexpr uint32_t Exception = 8;
} // namespace loader_error

/// A worker that fetches one URL at a time for a prefetcher, the way the browser would, and
/// for pages extracts title, frames, images and links. The prefetcher drives it from the main
/// thread only through the operations below and reads the results once the state says
/// Finished; the worker touches only its own fields.
///
/// The concrete loaders supply the download (LoadStep) and the worker thread: they run the
/// jobs on their thread, wake it in WakeWorker, and end it in Kill/WaitForExit.
class CBaseLoader {
  public:
    CBaseLoader();
    virtual ~CBaseLoader(); ///< removes the temporary file
    CBaseLoader(const CBaseLoader&) = delete;
    CBaseLoader& operator=(const CBaseLoader&) = delete;

    /// Takes a job: the URL is marked Loading and the worker is woken. False when there is no
    /// worker or no URL.
    bool Start(CPrefetchUrl* job, bool page, bool robots, int32_t limitBytes);
    /// Gives the job up: its URL returns to NotLoaded and is forgotten; with the timeout mark
    /// the error kind becomes TimedOut. A running job makes the loader Stopping until the
    /// worker ends it; any other state is left as it is.
    virtual void Abort(bool timeoutMark);
    /// Asks the worker to end.
    virtual void RequestExit();
    /// Ends the worker by force.
    virtual void Kill();
    /// True when the worker has ended within `ms` milliseconds.
    virtual bool WaitForExit(platform::DWORD ms);
    void ForgetUrl() { url = nullptr; }
    void SetIdle() { state = LoaderState::Idle; }

    LoaderState GetState() const { return state; }
    uint32_t GetElapsedSinceStart() const;
    uint32_t GetElapsedSinceStop() const;
    uint32_t GetElapsedMs() const { return elapsedMs; }
    /// True when the main thread asked the job to end early (abort or exit).
    bool WasStopped() const { return control != 0; }

    CPrefetchUrl* GetUrl() const { return url; }
    const std::string& GetUrlText() const { return urlText; }
    bool IsSuccess() const { return success != 0; }
    uint32_t GetErrorKind() const { return errorKind; }
    const std::string& GetTitle() const { return title; }
    uint32_t GetBytes() const { return bytes; }
    /// The status of the server's answer; 0 when none came (no connection, transfer error).
    uint32_t GetStatusCode() const { return statusCode; }
    bool IsPage() const { return isPage != 0; }
    bool IsRobots() const { return isRobots != 0; }
    const std::vector<std::string>& GetFrames() const { return frames; }
    const std::vector<std::string>& GetLinks() const { return links; }
    const std::vector<std::string>& GetImages() const { return images; }
    /// The pages the page names as the ones to read next (its rel=next and rel=prefetch).
    const std::vector<std::string>& GetNextPages() const { return nextPages; }

    /// The downloaded body, whole; false while loading, or when the file is missing or empty.
    virtual bool ReadFile(std::string& text);

  protected:
    enum Control : uint32_t { Run = 0, AbortJob = 1, EndThread = 2 };

    /// Downloads `urlText` into the temporary file and, for a page, fills the results
    /// (runs on the worker).
    virtual void LoadStep() = 0;
    /// False when the worker could not be created.
    virtual bool HasWorker() const { return true; }
    /// Lets the worker run the job just started, or notice an exit request.
    virtual void WakeWorker() {}

    uint32_t startTick;
    uint32_t stopTick = 0;
    uint32_t elapsedMs = 0;
    std::atomic<LoaderState> state{LoaderState::Idle};
    std::atomic<uint32_t> control{Run};
    uint32_t errorKind = 0;
    uint32_t bytes = 0;
    uint32_t statusCode = 0;
    uint8_t success = 0;
    int fileHandle = -1;
    std::string tempPath;
    CPrefetchUrl* url = nullptr;
    std::string urlText;
    std::string title;
    uint8_t isPage = 0;
    uint8_t isRobots = 0;
    int32_t maxBytes = 0;
    std::vector<std::string> frames;
    std::vector<std::string> links;
    std::vector<std::string> images;
    std::vector<std::string> nextPages;
};
