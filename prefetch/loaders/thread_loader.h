#pragma once

#include "platform/kernel/thread.h"
#include "prefetch/loaders/base_loader.h"

#include <condition_variable>
#include <memory>
#include <mutex>

/// A loader with its own worker thread, shared by the browser-specific loaders. The thread
/// is created suspended with the loader and first runs when the first job (or an exit
/// request) arrives; between jobs it waits for the next one, so a job costs one wake-up.
/// The temporary file is picked at construction and created anew before every download.
///
/// Kill ends the thread in the platform's safe form: the cancel hook closes what the
/// current download is blocked on (CancelTransfer) and the thread is abandoned. The loader
/// itself is deleted only once its thread has really returned; a concrete loader calls
/// StopWorker() first thing in its destructor, while the members its LoadStep uses still
/// exist.
class CThreadLoader : public CBaseLoader {
  public:
    /// Pause after every chunk of a download: the throttle that leaves the line to the user.
    static constexpr platform::DWORD kChunkPauseMs = 20;
    static constexpr platform::DWORD kChunkSize = 4096;

    CThreadLoader();
    ~CThreadLoader() override;

    void Abort(bool timeoutMark) override;
    void Kill() override;
    bool WaitForExit(platform::DWORD ms) override;

    const std::string& GetTempPath() const { return tempPath; }
    /// False when the worker thread could not be created.
    bool IsWorkerReady() const { return created; }

  protected:
    bool HasWorker() const override { return created; }
    void WakeWorker() override;

    /// Unblocks a download in progress (runs on the thread that kills the loader).
    virtual void CancelTransfer() {}
    /// Ends the download of an aborted job at once (runs on the main thread); what the
    /// worker holds for later jobs may stay open.
    virtual void StopTransfer() { CancelTransfer(); }
    /// Ends the worker and waits until it has returned. Idempotent.
    void StopWorker();

    /// The main thread asked the job to end early (abort or exit).
    bool IsStopRequested() const { return control != Run; }
    /// Records why the job failed, unless the main thread has asked it to end meanwhile:
    /// then the request is the reason (an abort may have set its own kind).
    void SetErrorKind(uint32_t kind);
    /// Creates the temporary file anew for this download, in fileHandle.
    bool CreateTempFile();
    /// Writes the whole buffer to the temporary file.
    bool WriteTempFile(const char* data, size_t size);
    void CloseTempFile();

  private:
    /// What the worker and the main thread share; held by the thread's body too, so it
    /// outlives the loader as long as the thread needs it.
    struct Sync {
        std::mutex mutex;
        std::condition_variable wake;
        bool pending = false;  ///< a Start or an exit request not yet taken by the worker
        bool returned = false; ///< the worker will touch the loader no more
    };

    platform::DWORD ThreadProc(Sync& sync);
    void WaitForWork(Sync& sync);
    void FinishJob(Sync& sync);
    void OnForceEnd();

    std::shared_ptr<Sync> sync = std::make_shared<Sync>();
    platform::Thread thread;
    bool created = false;
    bool resumed = false;
};
