/*
 * Works out which network services the machine's interfaces stand for and brings the Services key
 * into line with them. Scan builds the wanted list from a directory, and Refresh passes it to
 * CServicesSync, which runs either as a mere comparison or as the writing pass. Existing keys
 * change their flags only if they carry kKeyManaged, so keys made by others stay as they are. The
 * directory override is shared by the whole process and guarded by a mutex.
 */
#include "platform/registry/net_services.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_sync.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>

namespace platform::registry {
namespace {

constexpr int kPppType = 512;
const std::vector<std::string> kServicesPath = {"System", "CurrentControlSet", "Services"};

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

// Call with SourceLock held, and copy the string before letting the lock go.
std::string& SourceOverride() {
    static std::string dir;
    return dir;
}

// Here the name decides first, and the type file is read just for names without the ppp prefix. A
// PPP interface renamed to "wan" is still found by its type.
bool IsPpp(const std::string& dir, const std::string& name) {
    if (name.compare(0, 3, "ppp") == 0)
        return true;
    std::ifstream typeFile(dir + "/" + name + "/type");
    int type = 0;
    return (typeFile >> type) && type == kPppType;
}

bool Named(const std::vector<CNetServices::Service>& services, const std::string& name) {
    return std::any_of(services.begin(), services.end(),
                       [&](const auto& service) { return EqualsNoCase(service.name, name); });
}

// Compares the Services key with the wanted services; with `apply` it makes them agree,
// otherwise it only tells whether they differ.
class CServicesSync {
  public:
    // Keeps references to the store and the wanted list, so both must outlive the object.
    CServicesSync(CRegistryStore& store, const std::vector<CNetServices::Service>& wanted,
                  bool apply)
        : store_(store), wanted_(wanted), apply_(apply) {}

    // When a comparison finds the Services key itself missing, there is no id to look below, so
    // the run stops there with differs set and no error.
    DWORD Run(bool& differs) {
        differs_ = false;
        int64_t services = 0;
        DWORD error = Ensure(kLocalMachineId, kServicesPath, services, 0);
        if (!error && (apply_ || !differs_))
            error = EnsureAll(services);
        differs = differs_;
        return error;
    }

  private:
    // A key that must exist: found, or (when applying) created with `flags`.
    DWORD Ensure(int64_t start, const std::vector<std::string>& path, int64_t& id, int64_t flags) {
        DWORD error = store_.Walk(start, path, id);
        if (error != ERROR_FILE_NOT_FOUND)
            return error;
        // A comparison reports the missing key through differs_ and returns success, but id then
        // names no key. Callers must look at differs_ before they use it.
        differs_ = true;
        return apply_ ? store_.WalkCreating(start, path, id, nullptr, flags) : ERROR_SUCCESS;
    }

    DWORD EnsureAll(int64_t services) {
        std::vector<CRegistryStore::Child> children;
        if (DWORD error = store_.AllChildren(services, children))
            return error;
        for (const auto& child : children) {
            if (!(child.flags & kKeyManaged))
                continue;
            // The flags follow the wanted list both ways: a managed key whose interface is gone
            // becomes managed and hidden, and when the interface returns it goes back to managed
            // alone. The whole flag word is replaced, so a further flag on such a key would be
            // lost.
            int64_t flags = Named(wanted_, child.name) ? kKeyManaged : kKeyManaged | kKeyHidden;
            if (flags == child.flags)
                continue;
            differs_ = true;
            // One difference settles a comparison, so the remaining children need no look.
            if (!apply_)
                return ERROR_SUCCESS;
            if (DWORD error = store_.SetFlags(child.id, flags))
                return error;
        }
        int64_t id = 0;
        if (DWORD error = Ensure(services, {"Tcpip", "Parameters"}, id, 0))
            return error;
        for (const auto& service : wanted_) {
            if (DWORD error = EnsureService(services, service))
                return error;
            if (differs_ && !apply_)
                return ERROR_SUCCESS;
        }
        return ERROR_SUCCESS;
    }

    DWORD EnsureService(int64_t services, const CNetServices::Service& service) {
        int64_t id = 0;
        // differs_ is cleared for a moment so that it tells whether this one key was missing, and
        // the earlier finding is merged back afterwards. Without that, a difference found in
        // another service would make an existing key look newly created.
        bool wasDifferent = differs_;
        differs_ = false;
        DWORD error = Ensure(services, {service.name}, id, kKeyManaged);
        bool created = differs_;
        differs_ = differs_ || wasDifferent;
        if (error || (created && !apply_))
            return error;
        // The display name is written just once, with the new key. An existing service keeps the
        // value it has, and a changed one does not count as a difference.
        if (created) {
            RegValue name{REG_SZ, service.displayName};
            if (DWORD failed = store_.SetValue(id, "DisplayName", name))
                return failed;
        }
        int64_t tcpip = 0;
        return service.tcpip ? Ensure(id, {"Parameters", "Tcpip"}, tcpip, 0) : ERROR_SUCCESS;
    }

    CRegistryStore& store_;
    const std::vector<CNetServices::Service>& wanted_;
    bool apply_;
    bool differs_ = false;
};

} // namespace

// Splits off the trailing digits and compares the text before them first. For ppp2 and ppp10 both
// prefixes are "ppp", and the tail "2" is shorter than "10", so ppp2 comes first without
// converting a number that might overflow. For a name made of digits alone, find_last_not_of gives
// npos, and adding 1 wraps to 0: the prefix is empty.
bool InterfaceNameLess(const std::string& a, const std::string& b) {
    size_t aDigits = a.find_last_not_of("0123456789") + 1;
    size_t bDigits = b.find_last_not_of("0123456789") + 1;
    int prefix = a.compare(0, aDigits, b, 0, bDigits);
    if (prefix != 0)
        return prefix < 0;
    std::string an = a.substr(aDigits), bn = b.substr(bDigits);
    if (an.size() != bn.size())
        return an.size() < bn.size();
    return an < bn;
}

std::string CNetServices::SourceDir() {
    {
        std::lock_guard guard(SourceLock());
        if (!SourceOverride().empty())
            return SourceOverride();
    }
    // An empty variable counts as unset.
    const char* configured = std::getenv("TW_SYS_CLASS_NET");
    return configured && *configured ? configured : "/sys/class/net";
}

std::vector<CNetServices::Service> CNetServices::Scan(const std::string& dir) {
    std::vector<std::string> ppp;
    std::vector<std::string> lan;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* item = readdir(listing)) {
            std::string name = item->d_name;
            // A name holding "\" cannot be a key name.
            if (name.empty() || name[0] == '.' || name == "lo" ||
                name.find('\\') != std::string::npos || name.size() > kMaxKeyNameLength)
                continue;
            (IsPpp(dir, name) ? ppp : lan).push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order, while the services are numbered by position; sorting keeps the
    // numbers the same for the same set of interfaces.
    std::sort(ppp.begin(), ppp.end(), InterfaceNameLess);
    std::sort(lan.begin(), lan.end(), InterfaceNameLess);
    std::vector<Service> services;
    // The number is the position in the sorted list, not the one in the interface name: ppp0 and
    // ppp3 become NdisWan0 and NdisWan1.
    for (size_t i = 0; i < ppp.size(); ++i)
        services.push_back(
            {"NdisWan" + std::to_string(i), "Dial-Up Adapter (" + ppp[i] + ")", true});
    // The plain NdisWan service exists once, however many PPP interfaces there are, and gets no
    // Tcpip sub-key of its own.
    if (!ppp.empty())
        services.push_back({"NdisWan", "Dial-Up Adapter", false});
    for (const std::string& name : lan)
        services.push_back({name, name, true});
    return services;
}

DWORD CNetServices::Refresh(CRegistryDb& db) {
    // Scanned once before the sync, so that comparing and writing work from the same list even if
    // an interface comes or goes meanwhile.
    const std::vector<Service> wanted = Scan(SourceDir());
    CRegistryStore store(db);
    return SyncWhenDiffers(db, [&](bool apply, bool& differs) {
        return CServicesSync(store, wanted, apply).Run(differs);
    });
}

void SetNetInterfaceSourceDir(const std::string& dir) {
    std::lock_guard guard(SourceLock());
    SourceOverride() = dir;
}

} // namespace platform::registry
