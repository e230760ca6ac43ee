#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// A named area of a few bytes shared by the processes of one TARNWICK_HOME. It exists as
/// long as one process holds it open: once the last holder closed it or died (even by
/// SIGKILL) it reads as absent.
class SharedMemory {
public:
    SharedMemory();
    ~SharedMemory(); ///< closes
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /// Creates the area, zero-filled, or opens it when it exists already (then
    /// ERROR_ALREADY_EXISTS is the last error and the call still succeeds).
    bool Create(const std::string& name, size_t size);
    /// Opens an existing area; false with ERROR_FILE_NOT_FOUND when absent.
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const;

    /// The mapped bytes (read and write), valid while open.
    void* Data() const;
    size_t Size() const;

    /// Convenience for the common 4-byte areas holding a window handle.
    DWORD ReadDword() const;
    void WriteDword(DWORD value);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
