#include "platform/inet/cache/cache_index.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// "TWINDEX 1 <state> <bytes> <entries>\n", numbers padded to a fixed width so that every
// write covers the whole file; state 'c' is a saved total, 'b' a change under way.
constexpr const char* kFormat = "TWINDEX 1 %c %020" PRIu64 " %020" PRIu64 "\n";
constexpr size_t kRecordSize = CacheIndexFile::kRecordSize;

bool Parse(const char* text, size_t size, char& state, CacheIndex::Totals& totals) {
    if (size != kRecordSize || text[size - 1] != '\n')
        return false;
    std::string record(text, size);
    char check[kRecordSize + 1];
    if (std::sscanf(record.c_str(), "TWINDEX 1 %c %" SCNu64 " %" SCNu64, &state, &totals.bytes,
                    &totals.entries) != 3)
        return false;
    // Only the exact form this program writes counts: no signs, spaces or other widths.
    std::snprintf(check, sizeof check, kFormat, state, totals.bytes, totals.entries);
    return record == check;
}

} // namespace

CacheIndex::CacheIndex(CacheIndexFile& file) : file_(file), guard_(file.mutex_) {
    locked_ = file_.Lock();
    if (!locked_)
        return;
    char state = 0;
    valid_ = Parse(file_.Record(), kRecordSize, state, totals_) && state == 'c';
}

CacheIndex::~CacheIndex() {
    if (locked_)
        file_.Unlock();
}

void CacheIndex::Begin() {
    Write('b', totals_);
}

void CacheIndex::Save(const Totals& totals) {
    if (Write('c', totals)) {
        totals_ = totals;
        valid_ = true;
    }
}

bool CacheIndex::Write(char state, const Totals& totals) {
    if (!locked_)
        return false;
    char text[kRecordSize + 1];
    std::snprintf(text, sizeof text, kFormat, state, totals.bytes, totals.entries);
    std::memcpy(file_.Record(), text, kRecordSize);
    return true;
}

} // namespace platform
