/*
 * Keeps the exchange dialog's selection in the registry: one flag per browser in a main key, and
 * the list of profiles in a subkey of its own. Save writes the list as a "count" plus one numbered
 * text per profile, and Load reads it back through the same IndexName, so the two must agree on
 * names and layout.
 */
#include "bookmarks/exchange_choice.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/base/text.h"

#include <cstdio>

namespace {

std::string KeyPath() {
    return std::string(kSettingsRoot) + "Main\\Bookmark Import";
}

// Eight digits, zero-padded: index 12 gives "00000012". The buffer also holds the ten digits of
// the largest 32-bit number.
std::string IndexName(size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", static_cast<unsigned>(index));
    return name;
}

bool Available(const std::vector<std::string>& available, const std::string& name) {
    for (const std::string& profile : available) {
        if (platform::EqualsNoCase(profile, name))
            return true;
    }
    return false;
}

} // namespace

void CExchangeChoice::Load(const std::vector<std::string>& available) {
    // Every member is set before the registry is touched, because the early returns below leave
    // these values as the result.
    ie = ns3 = ns4 = true;
    firefox = chromium = false;
    profiles = available;
    CLibRegistry key;
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, KeyPath()))
        return;
    key.ReadFlag("Internet Explorer", ie);
    key.ReadFlag("Netscape 3.x", ns3);
    key.ReadFlag("Netscape 4.x", ns4);
    key.ReadFlag("Firefox", firefox);
    key.ReadFlag("Chromium", chromium);
    CLibRegistry list;
    uint32_t count = 0;
    if (!list.OpenRead(platform::HKEY_CURRENT_USER, KeyPath() + "\\Netscape 4.x Profiles") ||
        !list.ReadNumber("count", count) || count <= 1)
        return;
    std::vector<std::string> stored;
    // The cap bounds the lookups when the stored count is absurdly large. Names that are gone are
    // dropped after the count test, so a count of 3 with two names gone selects one profile.
    for (uint32_t i = 0; i < count && i < 10000; ++i) {
        std::string name;
        if (list.ReadText(IndexName(i), name) && Available(available, name))
            stored.push_back(name);
    }
    profiles = stored;
}

bool CExchangeChoice::Save() const {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, KeyPath(), true, false))
        return false;
    bool ok = key.WriteFlag("Internet Explorer", ie) && key.WriteFlag("Netscape 3.x", ns3) &&
              key.WriteFlag("Netscape 4.x", ns4) && key.WriteFlag("Firefox", firefox) &&
              key.WriteFlag("Chromium", chromium);
    CLibRegistry list;
    if (!list.Open(platform::HKEY_CURRENT_USER, KeyPath() + "\\Netscape 4.x Profiles", true, false))
        return false;
    // The write stands before "&& ok" so that the list is stored even when a flag failed. Entries
    // left from a longer list do no harm, as Load stops at the count.
    ok = list.WriteNumber("count", static_cast<uint32_t>(profiles.size())) && ok;
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (!list.WriteText(IndexName(i), profiles[i]))
            return false;
    }
    return ok;
}
