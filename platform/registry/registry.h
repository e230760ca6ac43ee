#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The hierarchical typed key/value store of one TARNWICK_HOME (TARNWICK_HOME/registry.db).
// Every function sets the calling thread's last error and returns an error number
// (ERROR_SUCCESS on success), so that callers read like the system calls they stand for.
namespace platform {

/// An open key. 0 is "no key". Predefined roots are the constants below; a handle returned
/// by RegOpenKey/RegCreateKey must be closed with RegCloseKey.
using HKEY = uintptr_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000; // view of HKLM\Software\Classes
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004; // virtual, filled from interface counters
constexpr HKEY HKEY_DYN_DATA = 0x80000006;         // virtual, filled from interface counters

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

/// A thread's connection to the store, on its way to another thread.
class RegConnection {
  public:
    RegConnection();
    RegConnection(RegConnection&&) noexcept;
    RegConnection& operator=(RegConnection&&) noexcept;
    ~RegConnection();

  private:
    friend RegConnection RegTakeThreadConnection();
    friend void RegAdoptThreadConnection(RegConnection connection);
    struct Held;
    std::unique_ptr<Held> held_;
};

/// Takes the calling thread's open connection to the store from it; work done on a helper
/// thread (reading the settings at start-up) hands it to the thread that goes on with
/// RegAdoptThreadConnection, which then need not open the store again.
RegConnection RegTakeThreadConnection();
/// Makes the connection the calling thread's (unless it has one; then it is closed).
void RegAdoptThreadConnection(RegConnection connection);

/// Access asked for when opening a key.
enum class RegAccess { Read, All };

/// Opens an existing key below `parent` (a root or an open key); `path` uses "\" and may be
/// empty (a new handle to `parent`). ERROR_FILE_NOT_FOUND when it does not exist.
DWORD RegOpenKey(HKEY parent, const std::string& path, RegAccess access, HKEY* result);
/// Opens the key, creating it and every missing parent. `created` (may be null) tells
/// whether the key was new. ERROR_INVALID_PARAMETER when the key would lie more than 512
/// levels below its root key (HKEY_CLASSES_ROOT counting as HKLM\Software\Classes).
DWORD RegCreateKey(HKEY parent, const std::string& path, HKEY* result, bool* created = nullptr);
DWORD RegCloseKey(HKEY key);

/// Sets a value; `name` "" is the default value. Values of the Run key
/// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run) are autostart files named after
/// them: there a name that is not a safe file name (empty, starting with ".", holding "/",
/// ".." or a zero byte) fails with ERROR_INVALID_NAME. REG_SZ data is the text without a
/// terminating zero (a zero the caller includes is stored and read back as given).
/// REG_MULTI_SZ data is the strings each followed by a zero, then one more zero.
/// ERROR_ACCESS_DENIED on a key opened with RegAccess::Read.
DWORD RegSetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size);

/// Reads a value. `type` and `data` may be null. On entry *size is the buffer size in
/// bytes; on return the size of the data. When the buffer is too small: ERROR_MORE_DATA,
/// the buffer left untouched and *size the size needed. REG_SZ values read with room to
/// spare get a terminating zero appended (counted in *size, as the system does).
DWORD RegQueryValue(HKEY key, const std::string& name, DWORD* type, void* data, DWORD* size);

/// Convenience forms over RegQueryValue/RegSetValue for C++ callers.
DWORD RegGetString(HKEY key, const std::string& name, std::string& value);
DWORD RegGetDword(HKEY key, const std::string& name, DWORD& value);
DWORD RegGetBinary(HKEY key, const std::string& name, std::vector<uint8_t>& value);
DWORD RegGetMultiString(HKEY key, const std::string& name, std::vector<std::string>& value);
DWORD RegSetString(HKEY key, const std::string& name, const std::string& value);
DWORD RegSetDword(HKEY key, const std::string& name, DWORD value);
DWORD RegSetBinary(HKEY key, const std::string& name, const std::vector<uint8_t>& value);
DWORD RegSetMultiString(HKEY key, const std::string& name, const std::vector<std::string>& value);

/// The index-th sub-key or value name, in name order (ASCII case ignored);
/// ERROR_NO_MORE_ITEMS past the end. Names keep the case they were created with.
DWORD RegEnumKey(HKEY key, DWORD index, std::string& name);
DWORD RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type = nullptr);
/// All sub-key or value names at once (one consistent snapshot).
DWORD RegListKeys(HKEY key, std::vector<std::string>& names);
DWORD RegListValues(HKEY key, std::vector<std::string>& names);

/// A value with its name, as RegGetAllValues returns it.
struct RegNamedValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};
/// Every value of the key at once, in name order (one read instead of one per value).
/// ERROR_INVALID_PARAMETER for the Run key and the virtual keys, whose values are made on
/// demand: read those one by one.
DWORD RegGetAllValues(HKEY key, std::vector<RegNamedValue>& values);
/// A value of a sub-key, as RegGetSubKeyValues returns it.
struct RegSubKeyValue {
    std::string key;
    RegNamedValue value;
};
/// Every value of every sub-key of the key at once, ordered by sub-key and name (a record
/// with small lists below it in one read). Sub-keys without values are not named.
/// ERROR_INVALID_PARAMETER for a virtual key and for the key that holds the Run key.
DWORD RegGetSubKeyValues(HKEY key, std::vector<RegSubKeyValue>& values);

/// One key of a batch: created with its missing parents, then given these values.
struct RegBatchValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};
struct RegBatchKey {
    HKEY parent = 0; ///< a root or an open key
    std::string path;
    std::vector<RegBatchValue> values;
};
/// Where a batch failed: the key's index, and its value's (kNoValue when the key failed).
struct RegBatchFailure {
    static constexpr size_t kNoValue = static_cast<size_t>(-1);
    size_t key = 0;
    size_t value = kNoValue;
};

/// Writes a batch all or nothing: every key and value is checked first (as RegCreateKey and
/// RegSetValue would), then all are written in one transaction. Values of the Run key,
/// which are files, are written before that transaction; when one of them or the
/// transaction fails, the entries already written are put back as they were. `failure`
/// (may be null) receives the item that failed.
DWORD RegWriteBatch(const std::vector<RegBatchKey>& batch, RegBatchFailure* failure = nullptr);

/// Makes the calling thread's registry calls one transaction until Commit: what they read
/// is one consistent state, and what they write is stored all together or not at all (the
/// object rolls back unless committed). With RegAccess::All the write lock is taken at
/// once, so a value read inside can be changed by no other process before the commit; with
/// RegAccess::Read a write inside fails with ERROR_ACCESS_DENIED. Groups nest: the
/// outermost decides. Values of the Run key, which are files, stay outside.
class RegTransaction {
  public:
    explicit RegTransaction(RegAccess access);
    ~RegTransaction();
    RegTransaction(const RegTransaction&) = delete;
    RegTransaction& operator=(const RegTransaction&) = delete;

    /// ERROR_SUCCESS when the transaction began (the calls inside are then grouped).
    DWORD Error() const { return error_; }
    DWORD Commit();

  private:
    DWORD error_ = 0;
    bool open_ = false;
};

DWORD RegDeleteValue(HKEY key, const std::string& name);
/// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
DWORD RegDeleteKey(HKEY parent, const std::string& path);
/// Deletes the key with everything below it.
DWORD RegDeleteTree(HKEY parent, const std::string& path);

/// The file the registry of this home is kept in, and the text of the last failure to open
/// it or to get its lock (e.g. "registry database '/home/u/.local/share/tarnwick/registry.db'
/// is damaged: ..." or "... is locked: ...").
std::string RegistryPath();
std::string RegistryOpenError();

/// Reads network interfaces for HKLM\System\CurrentControlSet\Services from `dir` instead
/// of /sys/class/net (or $TW_SYS_CLASS_NET); "" restores the default. For tests.
void SetNetInterfaceSource(const std::string& dir);

} // namespace platform
