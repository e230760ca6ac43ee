/*
 * Keeps the process-wide tables that give meaning to string and data handles, guarded by one
 * mutex. Strings are shared regardless of case and counted by reference, while a data handle has a
 * single owner and goes at its first free. Lookups hand out copies, so callers hold no pointer
 * into the tables after the lock is released.
 */
#include "platform/dde/dde_handles.h"

#include "platform/base/text.h"
#include "platform/dde/dde_wire.h"

#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

// The text keeps the spelling of whoever created the entry first; refs counts the frees still
// owed.
struct StringEntry {
    std::string text;
    uint32_t refs = 0;
};

struct DataEntry {
    std::string bytes;
    UINT format = 0;
};

// The two string maps mirror each other and must change together under the lock: byLowerText finds
// the handle for a text, strings finds the text for a handle.
struct Tables {
    std::mutex lock;
    std::map<HSZ, StringEntry> strings;
    std::map<std::string, HSZ> byLowerText;
    HSZ nextString = 0xC000; // away from small numbers a caller might mistake for handles
    std::map<HDDEDATA, DataEntry> data;
    HDDEDATA nextData = 0x10000;
};

Tables& TheTables() {
    static Tables* tables = new Tables; // never destroyed: handles may be freed at exit
    return *tables;
}

} // namespace

HSZ DdeCreateStringHandle(DWORD, const std::string& text, int) {
    if (text.empty() || text.size() > dde::kMaxItem)
        return 0;
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    // The lower-case form is just the lookup key. Creating "Netscape" and then "NETSCAPE" gives
    // the same handle with refs at 2, and a query returns "Netscape".
    std::string key = ToLowerAscii(text);
    auto found = t.byLowerText.find(key);
    if (found != t.byLowerText.end()) {
        ++t.strings[found->second].refs;
        return found->second;
    }
    HSZ hsz = t.nextString++;
    t.strings[hsz] = {text, 1};
    t.byLowerText[key] = hsz;
    return hsz;
}

// Balances one successful create or keep. An unknown handle, 0 included, returns false and changes
// nothing, so callers may pass on the result of a failed create.
bool DdeFreeStringHandle(DWORD, HSZ hsz) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.strings.find(hsz);
    if (found == t.strings.end())
        return false;
    if (--found->second.refs == 0) {
        // The key is built from the entry's text, so this must come before the entry is erased.
        t.byLowerText.erase(ToLowerAscii(found->second.text));
        t.strings.erase(found);
    }
    return true;
}

bool DdeKeepStringHandle(DWORD, HSZ hsz) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.strings.find(hsz);
    if (found == t.strings.end())
        return false;
    ++found->second.refs;
    return true;
}

std::string DdeQueryString(DWORD, HSZ hsz) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.strings.find(hsz);
    return found == t.strings.end() ? std::string() : found->second.text;
}

// The sign follows the handle numbers, not the alphabet.
int DdeCmpStringHandles(HSZ a, HSZ b) {
    // The same text (case ignored) always has the same handle while it lives.
    return a == b ? 0 : a < b ? -1 : 1;
}

HDDEDATA DdeCreateDataHandle(DWORD, const void* data, DWORD size, DWORD offset, HSZ, UINT format,
                             UINT) {
    if (size > kDdeMaxData || (size > 0 && !data))
        return 0;
    // The offset applies to the caller's buffer, which must hold offset + size bytes. It is
    // ignored for size 0, where data may be null.
    std::string bytes(static_cast<const char*>(data) + (size ? offset : 0), size);
    return dde::NewData(std::move(bytes), format);
}

DWORD DdeGetData(HDDEDATA handle, void* buffer, DWORD max, DWORD offset) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.data.find(handle);
    if (found == t.data.end())
        return 0;
    const std::string& bytes = found->second.bytes;
    // Without a buffer the full size is returned, whatever the offset, so a caller can ask first
    // and allocate afterwards.
    if (!buffer)
        return static_cast<DWORD>(bytes.size());
    if (offset >= bytes.size())
        return 0;
    // The check above keeps this subtraction from wrapping. With 10 bytes stored, offset 8 and max
    // 4, 2 bytes are copied.
    size_t n = std::min<size_t>(max, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<DWORD>(n);
}

bool DdeFreeDataHandle(HDDEDATA handle) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.data.erase(handle) > 0;
}

std::string DdeDataBytes(HDDEDATA handle) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.data.find(handle);
    return found == t.data.end() ? std::string() : found->second.bytes;
}

namespace dde {

HDDEDATA NewData(std::string bytes, UINT format) {
    if (bytes.size() > kDdeMaxData)
        return 0;
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    HDDEDATA handle = t.nextData++;
    t.data[handle] = {std::move(bytes), format};
    return handle;
}

UINT DataFormat(HDDEDATA handle) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.data.find(handle);
    return found == t.data.end() ? 0 : found->second.format;
}

} // namespace dde

} // namespace platform
