#pragma once

#include "app/errors/error_handler.h"

#include <cstddef>
#include <memory>
#include <string>

/// Reads a whole file into memory, either as a read-only mapped view or as a copy. The copy
/// (the mode every reader of this program uses) ends with one extra zero byte, so a text
/// file can be parsed as a zero-terminated string; an empty file gives a one-byte buffer
/// holding zero.
class CFileMapper : public CErrorHandler {
  public:
    enum class Mode { Copy, Mapped };

    CFileMapper() = default;
    ~CFileMapper() override;
    CFileMapper(const CFileMapper&) = delete;
    CFileMapper& operator=(const CFileMapper&) = delete;

    /// Closes what was open, then reads or maps the file. On failure the error text is
    /// "<call> failed: '<reason>'".
    bool Open(const std::string& path, bool mapped);
    bool Open(const std::string& path, Mode mode) { return Open(path, mode == Mode::Mapped); }
    void Close();

    /// The data (nullptr while nothing is open); GetSize bytes, not counting the zero that
    /// ends a copy.
    const char* GetData() const { return data; }
    size_t GetSize() const { return size; }

  private:
    bool OpenMapped(int fd, size_t length);
    bool OpenCopy(int fd, size_t length);
    bool FailCall(const char* call);

    const char* data = nullptr;
    void* view = nullptr;
    std::unique_ptr<char[]> copy;
    size_t size = 0;
    bool mapped = false;
};
