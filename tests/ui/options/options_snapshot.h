#pragma once
// Every setting of an options object as text, read back from the registry after a Save,
// so that two objects can be compared setting by setting whatever settings exist.

#include "app/options.h"
#include "platform/registry/registry.h"

#include <map>
#include <string>

namespace tw::test {

using Snapshot = std::map<std::string, std::string>;

inline void ReadKey(platform::HKEY key, const std::string& prefix, Snapshot& out) {
    std::string name;
    platform::DWORD type = 0;
    for (platform::DWORD i = 0; platform::RegEnumValue(key, i, name, &type) == 0; ++i) {
        if (type == platform::REG_DWORD) {
            platform::DWORD number = 0;
            platform::RegGetDword(key, name, number);
            out[prefix + name] = std::to_string(static_cast<int32_t>(number));
        } else {
            platform::RegGetString(key, name, out[prefix + name]);
        }
    }
    for (platform::DWORD i = 0; platform::RegEnumKey(key, i, name) == 0; ++i) {
        platform::HKEY sub = 0;
        if (platform::RegOpenKey(key, name, platform::RegAccess::Read, &sub) != 0)
            continue;
        ReadKey(sub, prefix + name + "\\", out);
        platform::RegCloseKey(sub);
    }
}

/// The settings as stored; the password (stored protected, differently each time) is
/// given in the clear.
inline Snapshot TakeSnapshot(const COptions& options) {
    static int count = 0;
    const std::string path = "Software\\Tarnwick tests\\Snapshot " + std::to_string(++count);
    COptions stored;
    stored.AssignFrom(options);
    stored.SetLocation(platform::HKEY_CURRENT_USER, path);
    Snapshot out;
    if (!stored.Save())
        return {{"<error>", stored.GetError()}};
    platform::HKEY key = 0;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, path, platform::RegAccess::Read, &key) !=
        0)
        return {{"<error>", "cannot open " + path}};
    ReadKey(key, "", out);
    platform::RegCloseKey(key);
    out["DM password"] = options.dmPassword;
    return out;
}

} // namespace tw::test
