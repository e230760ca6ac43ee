#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

/// The writer of a task's data files: opened for appending, so that a download resumes at
/// the file's current length. Keeps the system's error text when anything fails. Writing
/// leaves the file system a reserve of free space (FreeSpaceReserve): a download that would
/// take it stops instead, so a server that sends without end never fills the disk.
class CDmLocalFile {
  public:
    explicit CDmLocalFile(bool flushEachWrite = false) : flushEachWrite(flushEachWrite) {}
    ~CDmLocalFile();
    CDmLocalFile(const CDmLocalFile&) = delete;
    CDmLocalFile& operator=(const CDmLocalFile&) = delete;

    /// Opens for writing (created with mode 0600 when missing; a symbolic link is refused),
    /// emptied when `truncate` is set; `length` is the file's length, where writing goes on.
    bool Open(const std::string& path, bool truncate, uint64_t& length);
    /// Closes and reopens the same path empty.
    bool Recreate();
    /// Writes at the end. A failure (a full disk, or the reserve reached: RoomFor) keeps
    /// what was written before intact.
    bool Append(const void* data, size_t size);
    /// Whether `size` more bytes leave the file system its reserve; false with a text that
    /// says so (and what to do) in GetErrorText(). A file system that does not tell its free
    /// space is taken to have room: the write itself then fails when it is full.
    bool RoomFor(size_t size);
    /// The last Append failed because it would have taken the reserve.
    bool ReserveReached() const { return reserveReached; }
    /// How many of the file's bytes at `offset` equal the first of `data` (at most `size`);
    /// -1 on a read error.
    int64_t CountSame(uint64_t offset, const char* data, size_t size);
    /// The free space writing leaves on a file system of `total` bytes: 5% of it, at most
    /// 256 MB.
    static uint64_t FreeSpaceReserve(uint64_t total);
    /// Cuts the file to `size` bytes (never longer than it is).
    bool Truncate(uint64_t size);
    uint64_t Length() const { return length; }
    void Close();
    bool IsOpen() const { return fd >= 0; }
    /// Sets the access and modification time of the open file.
    bool SetTimes(std::time_t time);
    const std::string& GetPath() const { return path; }
    const std::string& GetErrorText() const { return errorText; }
    int GetErrorCode() const { return errorCode; }

  private:
    bool Fail(int error);

    bool flushEachWrite;
    std::string path;
    std::string errorText;
    int errorCode = 0;
    int fd = -1;
    uint64_t length = 0;
    bool reserveReached = false;
};

/// Empties an existing file without deleting it; false when it does not exist.
bool TruncateFile(const std::string& path);
