#pragma once

#include "app/lib_registry_codec.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

/// Reads and writes the program's data in one registry key at a time, in the program's
/// value forms (see lib_registry_codec.h). Every operation returns a success flag; on
/// failure GetErrorCode and GetErrorText hold the platform error number and its text, and
/// the output of a read is left unchanged (a list is emptied first).
class CLibRegistry {
  public:
    CLibRegistry() = default;
    virtual ~CLibRegistry();
    CLibRegistry(const CLibRegistry&) = delete;
    CLibRegistry& operator=(const CLibRegistry&) = delete;

    /// Opens `path` below `root` with read access (readOnly) or all access; when that fails
    /// and `create` is set the key is created. Closes the key opened before.
    bool Open(platform::HKEY root, const std::string& path, bool create, bool readOnly);
    bool OpenRead(platform::HKEY root, const std::string& path);
    void Close();
    bool IsOpen() const { return openKey != 0; }
    platform::HKEY GetRootKey() const { return rootKey; }
    /// The open key, for opening keys below it relative to it (0 when none is open).
    platform::HKEY GetKey() const { return openKey; }
    const std::string& GetPath() const { return openPath; }

    /// Appends the names of the open key's sub-keys (values) to the list.
    bool EnumSubKeys(std::vector<std::string>& list);
    bool EnumValues(std::vector<std::string>& list);
    /// True when the open key has this sub-key; false with error 2 when it has not.
    bool SubKeyExists(const std::string& name);

    /// Deletes a key without sub-keys.
    bool DeleteKey(platform::HKEY root, const std::string& path);
    /// Deletes the key with everything below it.
    bool DeleteKeyTree(platform::HKEY root, const std::string& path);
    bool DeleteValue(const std::string& name);

    bool WriteText(const std::string& name, const std::string& text);
    bool WriteFlag(const std::string& name, bool on);
    bool WriteNumber(const std::string& name, uint32_t number);
    bool WriteNumber(const std::string& name, int32_t number);
    bool WriteReal(const std::string& name, double value);
    bool WriteTime(const std::string& name, std::time_t time);
    bool WriteRaw(const std::string& name, const void* data, size_t size);
    bool WriteRaw(const std::string& name, const std::vector<uint8_t>& data);
    /// A sub-key `name` with "count" and the entries; stale entries beyond them are removed.
    bool WriteList(const std::string& name, const std::vector<std::string>& list);

    /// The whole text by default; with a `bufferSize`, fails with error 234 when the text
    /// does not fit that many bytes with its zero.
    bool ReadText(const std::string& name, std::string& text,
                  size_t bufferSize = lib_registry::kWholeText);
    bool ReadFlag(const std::string& name, bool& on);
    bool ReadFlag(const std::string& name, uint8_t& on);
    bool ReadNumber(const std::string& name, uint32_t& number);
    bool ReadNumber(const std::string& name, int32_t& number);
    bool ReadReal(const std::string& name, double& value);
    bool ReadTime(const std::string& name, std::time_t& time);
    /// Binary data of exactly `size` bytes (a record of fixed layout).
    bool ReadRaw(const std::string& name, void* data, size_t size);
    /// Binary data of any size.
    bool ReadRaw(const std::string& name, std::vector<uint8_t>& data);
    bool ReadList(const std::string& name, std::vector<std::string>& list);
    /// Reads every value of the open key at once; the reads that follow take them from
    /// that copy until the key is written, closed or opened anew (a record of many values
    /// in one read instead of one each). With `withLists`, the values of its sub-keys are
    /// read too, and ReadList takes its lists from them.
    bool ReadAllValues(bool withLists = false);

    platform::DWORD GetErrorCode() const { return errorCode; }
    std::string GetErrorText() const { return errorText; }

  private:
    /// Records a platform error number; returns false.
    bool Fail(platform::DWORD code);
    /// Records the result of a platform call; true on success.
    bool Check(platform::DWORD code) { return code == platform::ERROR_SUCCESS || Fail(code); }
    bool RequireOpen();
    bool WriteTyped(const std::string& name, platform::DWORD type, const void* data, size_t size);
    /// A value of the open key: from the copy ReadAllValues made, else from the registry.
    platform::DWORD Query(const std::string& name, size_t maxSize, platform::DWORD& type,
                          std::vector<uint8_t>& data);
    struct HeldValue;
    struct NoCase;
    using HeldValues = std::map<std::string, HeldValue, NoCase>;
    /// Reads every value of `key` into `values`.
    static platform::DWORD ReadAllOf(platform::HKEY key, HeldValues& values);
    /// A value of `values`, as a query of the registry would give it.
    static platform::DWORD FromHeld(const HeldValues& values, const std::string& name,
                                    size_t maxSize, platform::DWORD& type,
                                    std::vector<uint8_t>& data);
    void Forget() {
        held.clear();
        heldLists.clear();
        holding = holdingLists = false;
    }
    /// A list from the values of its key.
    bool DecodeHeldList(const HeldValues& values, std::vector<std::string>& list);
    /// Holds the values of the open key's sub-keys; false when the registry cannot give them
    /// in one read (nothing is held then).
    bool HoldLists();

    struct HeldValue {
        platform::DWORD type = platform::REG_NONE;
        std::string data;
    };
    /// Names compare without regard to ASCII case, as the registry compares them.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    HeldValues held;
    bool holding = false;
    std::map<std::string, HeldValues, NoCase> heldLists;
    bool holdingLists = false;

    platform::HKEY rootKey = platform::HKEY_CURRENT_USER;
    platform::HKEY openKey = 0;
    std::string openPath;
    platform::DWORD errorCode = 0;
    std::string errorText;
};

namespace lib_registry {

/// Reads a value of `key` of at most `maxSize` bytes (kWholeText: of any size): its type
/// and data.
platform::DWORD QueryValue(platform::HKEY key, const std::string& name, size_t maxSize,
                           platform::DWORD& type, std::vector<uint8_t>& data);

} // namespace lib_registry
