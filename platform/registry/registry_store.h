#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry {

class CRegistryDb;

/// A stored value: its type and its bytes.
struct RegValue {
    DWORD type = 0;
    std::string data;
};

/// Flags of a key row.
constexpr int64_t kKeyManaged = 1; // made by the platform for a network interface
constexpr int64_t kKeyHidden = 2;  // its interface is gone: kept, but neither seen nor opened

/// Key and value rows of the registry database. Every call runs inside the caller's
/// transaction and returns an error number (0 on success).
class CRegistryStore {
  public:
    explicit CRegistryStore(CRegistryDb& db) : db_(db) {}

    /// ERROR_KEY_DELETED when the key no longer exists.
    DWORD CheckKey(int64_t id);
    /// The visible child `name` of `parent`; ERROR_FILE_NOT_FOUND when absent or hidden.
    DWORD FindChild(int64_t parent, const std::string& name, int64_t& id);
    /// Walks `names` down from `start`.
    DWORD Walk(int64_t start, const std::vector<std::string>& names, int64_t& id);
    /// Walks down, creating missing keys; a hidden key on the way becomes an ordinary one.
    DWORD WalkCreating(int64_t start, const std::vector<std::string>& names, int64_t& id,
                       bool* created, int64_t flags = 0);

    DWORD ChildNames(int64_t parent, std::vector<std::string>& names);
    DWORD ChildAt(int64_t parent, DWORD index, std::string& name);
    DWORD HasVisibleChildren(int64_t id, bool& any);
    /// The key with everything below it, hidden keys included.
    DWORD DeleteSubtree(int64_t id);

    DWORD GetValue(int64_t key, const std::string& name, RegValue& value);
    DWORD SetValue(int64_t key, const std::string& name, const RegValue& value);
    /// ERROR_FILE_NOT_FOUND when absent.
    DWORD DeleteValue(int64_t key, const std::string& name);
    DWORD ValueNames(int64_t key, std::vector<std::string>& names);
    /// Every value of the key with its type and data, in name order.
    DWORD AllValues(int64_t key, std::vector<std::pair<std::string, RegValue>>& values);
    DWORD ValueAt(int64_t key, DWORD index, std::string& name, DWORD& type);
    /// A value of a sub-key, with the sub-key's name.
    struct SubKeyValue {
        std::string keyName;
        std::string name;
        RegValue value;
    };
    /// Every value of every sub-key of `parent` that is not hidden, in one read.
    DWORD SubKeyValues(int64_t parent, std::vector<SubKeyValue>& values);

    /// Children of `parent` with their flags, hidden ones included.
    struct Child {
        int64_t id;
        std::string name;
        int64_t flags;
    };
    DWORD AllChildren(int64_t parent, std::vector<Child>& children);
    DWORD SetFlags(int64_t id, int64_t flags);

  private:
    DWORD FindAny(int64_t parent, const std::string& name, int64_t& id, int64_t& flags);

    CRegistryDb& db_;
};

} // namespace platform::registry
