#include "platform/registry/modem_keys.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/net_lines.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_sync.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace platform::registry {
namespace {

const std::vector<std::string> kModemPath = {"System", "CurrentControlSet", "Services", "Class",
                                             "Modem"};

std::string KeyName(size_t index) {
    char name[24]; // room for any size_t
    std::snprintf(name, sizeof name, "%04zu", index);
    return name;
}

// Compares the modem keys with the interfaces; with `apply` it makes them agree.
class CModemSync {
  public:
    CModemSync(CRegistryStore& store, const std::vector<std::string>& wanted, bool apply)
        : store_(store), wanted_(wanted), apply_(apply) {}

    DWORD Run(bool& differs) {
        int64_t modems = 0;
        DWORD error = store_.Walk(kLocalMachineId, kModemPath, modems);
        // A missing parent key matters only when there are interfaces to record; with none, it is
        // not created and the registry already agrees.
        if (error == ERROR_FILE_NOT_FOUND) {
            differs = !wanted_.empty();
            if (!apply_ || wanted_.empty())
                return ERROR_SUCCESS;
            error = store_.WalkCreating(kLocalMachineId, kModemPath, modems, nullptr);
        }
        if (error)
            return error;
        if (DWORD failed = HideGone(modems, differs))
            return failed;
        for (size_t i = 0; i < wanted_.size(); ++i) {
            if (DWORD failed = EnsureModem(modems, KeyName(i), wanted_[i], differs))
                return failed;
        }
        return ERROR_SUCCESS;
    }

  private:
    bool Wanted(const std::string& key) const {
        for (size_t i = 0; i < wanted_.size(); ++i) {
            if (EqualsNoCase(KeyName(i), key))
                return true;
        }
        return false;
    }

    DWORD HideGone(int64_t modems, bool& differs) {
        std::vector<CRegistryStore::Child> children;
        if (DWORD error = store_.AllChildren(modems, children))
            return error;
        for (const auto& child : children) {
            // Keys without the managed flag belong to others and are left alone. Keys already
            // hidden are passed over, or a vanished interface would count as a difference on every
            // run.
            if (!(child.flags & kKeyManaged) || Wanted(child.name) || (child.flags & kKeyHidden))
                continue;
            differs = true;
            if (apply_)
                if (DWORD error = store_.SetFlags(child.id, kKeyManaged | kKeyHidden))
                    return error;
        }
        return ERROR_SUCCESS;
    }

    DWORD EnsureModem(int64_t modems, const std::string& key, const std::string& line,
                      bool& differs) {
        int64_t id = 0;
        const bool found = store_.FindChild(modems, key, id) == ERROR_SUCCESS;
        const RegValue name{REG_SZ, line};
        RegValue model, port;
        // Both values must match the interface name. If the list shrinks from ppp0, ppp1 to ppp1
        // alone, key 0000 is rewritten to ppp1 and 0001 has been hidden.
        if (found && store_.GetValue(id, "Model", model) == ERROR_SUCCESS &&
            model.data == name.data && store_.GetValue(id, "AttachedTo", port) == ERROR_SUCCESS &&
            port.data == name.data)
            return ERROR_SUCCESS;
        differs = true;
        if (!apply_)
            return ERROR_SUCCESS;
        if (DWORD error = store_.WalkCreating(modems, {key}, id, nullptr, kKeyManaged))
            return error;
        // Passes the managed flag without kKeyHidden, so that a key hidden earlier comes back into
        // use when its number is needed again.
        if (DWORD error = store_.SetFlags(id, kKeyManaged))
            return error;
        if (DWORD error = store_.SetValue(id, "Model", name))
            return error;
        return store_.SetValue(id, "AttachedTo", name);
    }

    CRegistryStore& store_;
    const std::vector<std::string>& wanted_;
    bool apply_;
};

} // namespace

DWORD CModemKeys::Refresh(CRegistryDb& db) {
    // Read once, before the sync, so that checking and applying work from the same list.
    // CModemSync holds it by reference, so it must stay alive until SyncWhenDiffers returns.
    const std::vector<std::string> wanted = PppInterfaceNames();
    CRegistryStore store(db);
    return SyncWhenDiffers(db, [&](bool apply, bool& differs) {
        return CModemSync(store, wanted, apply).Run(differs);
    });
}

} // namespace platform::registry
