/*
 * Turns call data into bytes and back, with the low byte first. Each wider integer is built from
 * two of the next smaller size, so U8 fixes the byte order for them all. The writer appends
 * without checks; the reader goes through Take, whose failure is remembered in ok_. Callers may
 * therefore read several fields and test Ok once.
 */
#include "platform/com/com_wire.h"

#include <cstring>

namespace platform {

void CWireWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void CWireWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void CWireWriter::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void CWireWriter::Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    // Data4 is an array of bytes and has no byte order, so it is copied as it stands.
    bytes_.append(reinterpret_cast<const char*>(g.Data4), sizeof g.Data4);
}

void CWireWriter::Bytes(std::string_view data) {
    U32(static_cast<uint32_t>(data.size()));
    bytes_.append(data);
}

void CWireWriter::Ref(const ObjectRef& ref) {
    U32(ref.pid);
    U64(ref.start);
    U32(ref.id);
}

bool CWireReader::Take(size_t n, const char*& at) {
    // Comparing with what is left, not with pos_ + n, keeps a huge n from overflowing the sum.
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    at = data_.data() + pos_;
    pos_ += n;
    return true;
}

uint8_t CWireReader::U8() {
    const char* at = nullptr;
    return Take(1, at) ? static_cast<uint8_t>(*at) : 0;
}

uint16_t CWireReader::U16() {
    // Read in its own statement, because the operands of | have no fixed order of evaluation.
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
}

uint32_t CWireReader::U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
}

uint64_t CWireReader::U64() {
    uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
}

GUID CWireReader::Guid() {
    GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    const char* at = nullptr;
    if (Take(sizeof g.Data4, at))
        std::memcpy(g.Data4, at, sizeof g.Data4);
    return g;
}

std::string CWireReader::Bytes(size_t limit) {
    uint32_t size = U32();
    const char* at = nullptr;
    if (size > limit) {
        ok_ = false;
        return {};
    }
    if (!Take(size, at))
        return {};
    return std::string(at, size);
}

ObjectRef CWireReader::Ref() {
    ObjectRef ref;
    ref.pid = U32();
    ref.start = U64();
    ref.id = U32();
    return ref;
}

} // namespace platform
