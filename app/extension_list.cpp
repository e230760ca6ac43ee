/*
 * Keeps a list of distinct texts, compared without regard to case, and stores it under a sub-key
 * of the settings. The base class does the adding, loading and saving, while the virtual
 * Normalize, ResetToDefault and RegistryKeyName decide what an entry looks like, what the list
 * starts with and where it is kept. Add is the gate for typed, copied and stored entries; only the
 * defaults are set directly.
 */
#include "app/extension_list.h"

#include "app/lib_registry.h"
#include "app/url_helpers.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

#include <algorithm>

namespace {

bool HasEntry(const std::vector<std::string>& entries, const std::string& text) {
    return std::any_of(entries.begin(), entries.end(), [&text](const std::string& entry) {
        return platform::EqualsNoCase(entry, text);
    });
}

} // namespace

void CExtensionList::ResetToDefault() {
    entries = {"htm", "html", "shtml", "phtml", "gif", "jpg", "jpeg", "png", "webp", "svg"};
}

bool CExtensionList::Contains(const std::string& text) const {
    return text.empty() || HasEntry(entries, text);
}

bool CExtensionList::Normalize(std::string& text) const {
    // Every dot goes, not just a leading one: ".jpg" becomes "jpg", ".tar.gz" becomes "targz", and
    // "..." is left empty and refused.
    std::erase(text, '.');
    return !text.empty();
}

const char* CExtensionList::RegistryKeyName() const {
    return "Extensions";
}

int CExtensionList::Add(const std::string& text) {
    // Normalize edits its argument, so it works on a copy; the duplicate check must follow it,
    // since ".GIF" matches "gif" only once the dot is gone.
    std::string entry = text;
    if (!Normalize(entry))
        return 1;
    if (HasEntry(entries, entry))
        return 2;
    entries.push_back(std::move(entry));
    return 0;
}

// Compares the text as given, without Normalize, so callers pass an entry in its stored form:
// "GIF" finds "gif", ".gif" does not.
bool CExtensionList::Remove(const std::string& text) {
    auto found = std::find_if(entries.begin(), entries.end(), [&text](const std::string& entry) {
        return platform::EqualsNoCase(entry, text);
    });
    if (found == entries.end())
        return false;
    entries.erase(found);
    return true;
}

std::string CExtensionList::Get(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return entries[index];
}

void CExtensionList::AssignFrom(const CExtensionList& other) {
    // Without this test the clear below would empty the source as well.
    if (&other == this)
        return;
    entries.clear();
    for (const auto& entry : other.entries)
        Add(entry);
}

bool CExtensionList::Equals(const CExtensionList& other) const {
    // Order counts: the same entries in another order are not equal. Passing both ends makes lists
    // of different lengths unequal.
    return std::equal(
        entries.begin(), entries.end(), other.entries.begin(), other.entries.end(),
        [](const std::string& a, const std::string& b) { return platform::EqualsNoCase(a, b); });
}

bool CExtensionList::Load(CLibRegistry& settingsKey) {
    if (!settingsKey.SubKeyExists(RegistryKeyName())) {
        // Only a key that is truly missing gets the defaults. After any other failure, writing
        // them could replace a stored list that merely could not be read.
        if (settingsKey.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND)
            return false;
        ResetToDefault();
        return Save(settingsKey);
    }
    // Read into a local first, so a failed read leaves the current entries in place.
    std::vector<std::string> stored;
    if (!settingsKey.ReadList(RegistryKeyName(), stored))
        return false;
    // Stored entries pass the same normalization as typed ones, so a hand-edited key cannot
    // bring in duplicates or entries the list would refuse.
    entries.clear();
    for (const auto& entry : stored)
        Add(entry);
    return true;
}

bool CExtensionList::Save(CLibRegistry& settingsKey) const {
    return settingsKey.WriteList(RegistryKeyName(), entries);
}

void CDontPrefetchList::ResetToDefault() {
    entries.clear();
}

bool CDontPrefetchList::Normalize(std::string& text) const {
    // Works on copies, so `text` is replaced by the host name only when the whole conversion
    // succeeds.
    std::string url = text;
    if (!MakeHttpUrl(url))
        return false;
    std::string host;
    if (!GetServerName(url, host) || host.empty())
        return false;
    text = host;
    return true;
}

const char* CDontPrefetchList::RegistryKeyName() const {
    return "Dont Prefetch From Here";
}
