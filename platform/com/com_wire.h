#pragma once

#include "platform/com/variant.h"

#include <cstdint>
#include <string>
#include <string_view>

// The byte form of calls between processes: little-endian integers, counted strings.
namespace platform {

/// An object as another process names it: its process (id and start time, so that a
/// reused process id is told apart) and its number in that process's export table.
struct ObjectRef {
    uint32_t pid = 0;
    uint64_t start = 0;
    uint32_t id = 0;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

class CWireWriter {
  public:
    void U8(uint8_t v) { bytes_ += static_cast<char>(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Guid(const GUID& g);
    void Bytes(std::string_view data);
    void Ref(const ObjectRef& ref);
    const std::string& Data() const { return bytes_; }
    std::string Take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

/// Reads what CWireWriter wrote; any read past the end or any bad count fails the reader for
/// good, and every later read gives zero.
class CWireReader {
  public:
    explicit CWireReader(std::string_view data) : data_(data) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    GUID Guid();
    std::string Bytes(size_t limit);
    ObjectRef Ref();
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == data_.size(); }

  private:
    bool Take(size_t n, const char*& at);

    std::string_view data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace platform
