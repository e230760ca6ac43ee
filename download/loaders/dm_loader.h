#pragma once

#include "app/stop_watch.h"

#include <cstdint>
#include <ctime>
#include <string>

class CDmTask;

/// The transfer object of one task run: the operations every loader offers, and the
/// bookkeeping common to all (byte count, speed, remote size and time, error text).
class CDmLoader {
  public:
    enum Traffic { kSent = 0, kReceived = 1 };

    CDmLoader() = default;
    virtual ~CDmLoader() = default;
    CDmLoader(const CDmLoader&) = delete;
    CDmLoader& operator=(const CDmLoader&) = delete;

    virtual bool OpenSession() = 0;
    virtual bool OpenConnection(const std::string& server, uint16_t port, const std::string& user,
                                const std::string& password, bool anonymous) = 0;
    /// Opens the remote file at `offset`; `resume` tells whether the data starts there
    /// (false: it starts at byte 0).
    virtual bool OpenAt(const std::string& path, int64_t offset, bool& resume) = 0;
    virtual bool QuerySize(const std::string& path, int64_t& size) = 0;
    virtual bool Reopen(const std::string& path, int64_t offset, bool& resume) = 0;
    /// Bytes read into the buffer; 0 at the end of data; negative on error.
    virtual long Read(void* buffer, size_t size) = 0;
    /// Closes every connection at once; from any thread, making a blocked Read return.
    virtual bool Close() { return true; }
    virtual void CloseData() {}
    /// The modification time the partial data was taken from (0: unknown); a loader that
    /// can ask the server to resume only while the file is unchanged uses it.
    virtual void SetResumeValidator(std::time_t remoteTime) { (void)remoteTime; }
    /// Where the next opened transfer may end (exclusive; 0: the end of the file). A loader
    /// that can ask the server for a bounded range fetches no byte past it; the caller
    /// reads no further in any case.
    void SetRangeEnd(int64_t end) { rangeEnd = end; }

    int64_t GetRemoteSize() const { return remoteSize; }
    /// The remote time, or the current time when the server gave none.
    std::time_t GetRemoteTime() const;
    /// The remote time as the server gave it, 0 when unknown.
    std::time_t GetKnownRemoteTime() const { return remoteTime; }
    /// Bytes per second since the open; 1 when no millisecond has passed.
    uint32_t GetSpeed();
    uint32_t GetElapsedSeconds();
    uint64_t GetBytesRead() const { return bytesRead; }
    /// Stores the code and its text; false.
    bool SetError(int32_t code);
    bool SetErrorText(int32_t code, const std::string& text);
    std::string GetErrorText() const { return errorText; }
    int32_t GetErrorCode() const { return errorCode; }
    /// The last failure is one that another attempt cannot cure (the file is not there, the
    /// server's certificate is not trusted): the task fails for good at once.
    bool IsPermanentFailure() const { return permanent; }
    const std::string& GetReplyText() const { return replyText; }
    void SetTask(CDmTask* owner) { task = owner; }
    void LogTraffic(Traffic direction, const std::string& text);

    static const char* ErrorCodeText(int32_t code);

  protected:
    void StartTransfer();

    CDmTask* task = nullptr;
    uint64_t bytesRead = 0;
    CStopWatch stopWatch;
    std::time_t remoteTime = 0;
    int64_t remoteSize = 0;
    int64_t rangeEnd = 0;
    std::string errorText;
    std::string replyText;
    int32_t errorCode = 0;
    bool permanent = false;
};
