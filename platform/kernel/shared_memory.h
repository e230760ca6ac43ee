#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// A named area of a few bytes shared by the processes of one TARNWICK_HOME. It exists as
/// long as one process holds it open: once the last holder closed it or died (even by
/// SIGKILL) it reads as absent.
///
/// Each area is a file in HomeSubdir("run")/shm. Every holder keeps a shared flock on it,
/// which the system drops when the holder dies; a file nobody locks is stale and is removed
/// by the next Create or Open. Creating, opening and removing are serialised by a lock on
/// the directory, and a new area is published only once its creator holds it.
class SharedMemory {
  public:
    SharedMemory();
    ~SharedMemory(); ///< closes
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /// Creates the area, zero-filled, or opens it when it exists already (then
    /// ERROR_ALREADY_EXISTS is the last error, the call still succeeds and Size() is the
    /// existing area's size). Any name will do; an empty name or size is
    /// ERROR_INVALID_PARAMETER. An area already open in this object is closed first.
    bool Create(const std::string& name, size_t size);
    /// Opens an existing area; false with ERROR_FILE_NOT_FOUND when absent.
    bool Open(const std::string& name);
    void Close();

    /// The file that holds the area `name`: always a single entry of the area directory,
    /// whatever characters the name holds.
    static std::string PathOf(const std::string& name);
    bool IsOpen() const;

    /// The mapped bytes (read and write), valid while open.
    void* Data() const;
    size_t Size() const;

    /// Convenience for the common 4-byte areas holding a window handle: the value at offset
    /// 0, read and written whole (0 when not open or smaller than 4 bytes).
    DWORD ReadDword() const;
    void WriteDword(DWORD value);

  private:
    /// Maps the locked area file `fd` and keeps it; closes `fd` on failure.
    enum class Mode { CreateOrOpen, OpenOnly };
    bool Acquire(const std::string& name, size_t size, Mode mode);
    bool Adopt(int fd);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
