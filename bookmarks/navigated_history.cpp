#include "bookmarks/navigated_history.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string KeyPath() {
    return std::string(kSettingsRoot) + "Main\\Navigated";
}

std::string IndexName(size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", static_cast<unsigned>(index));
    return name;
}

// Compares instead of subtracting, since unsigned hits would wrap: 1 - 2 is a huge positive
// number.
template <typename T> int Order(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

void CNavigatedHistory::OnNavigated(const std::string& url, const std::string& title) {
    // A known URL keeps its stored title here; a new title comes in through OnTitle.
    if (CTwNavigated* entry = entries.Find(url)) {
        ++entry->hits;
        if (listener.changed)
            listener.changed(*entry);
        return;
    }
    CTwNavigated* entry = entries.Create(url, title);
    if (entry == nullptr)
        return;
    if (listener.changed)
        listener.changed(*entry);
    // The listener hears of the removal while the entry still exists, so it can read it and drop
    // its own references. The loop relies on Trim making the list shorter.
    while (entries.Size() >= CTwNavigatedArray::kTrimAt) {
        if (listener.removing)
            listener.removing(*entries.At(0));
        entries.Trim();
    }
}

void CNavigatedHistory::OnTitle(const std::string& url, const std::string& title) {
    CTwNavigated* entry = entries.Find(url);
    if (entry == nullptr)
        return;
    entry->title = title;
    if (listener.titled)
        listener.titled(*entry);
}

bool CNavigatedHistory::ParseValue(const std::string& value, CTwNavigated& entry) {
    const size_t first = value.find(';');
    const size_t second = first == std::string::npos ? first : value.find(';', first + 1);
    const size_t third = second == std::string::npos ? second : value.find(';', second + 1);
    if (third == std::string::npos)
        return false;
    entry.hits = static_cast<uint32_t>(std::strtoul(value.substr(0, first).c_str(), nullptr, 10));
    entry.url = value.substr(first + 1, second - first - 1);
    entry.title = value.substr(second + 1, third - second - 1);
    return true;
}

std::string CNavigatedHistory::FormatValue(const CTwNavigated& entry) {
    return std::to_string(entry.hits) + ";" + entry.url + ";" + entry.title + ";";
}

bool CNavigatedHistory::Load() {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, KeyPath(), true, false))
        return SetError(key.GetErrorText());
    // One read for all entries; should it fail, each entry is read alone.
    key.ReadAllValues();
    uint32_t count = 0;
    if (!key.ReadNumber("count", count))
        return SetError(key.GetErrorText());
    for (uint32_t i = 0; i < count; ++i) {
        std::string value;
        auto entry = std::make_unique<CTwNavigated>();
        if (!key.ReadText(IndexName(i), value, 1 << 20) || !ParseValue(value, *entry))
            continue;
        // A URL stored twice (an older file edited by hand) keeps its first entry.
        if (entries.Find(entry->url) != nullptr)
            continue;
        CTwNavigated* raw = entry.get();
        if (entries.Add(std::move(entry)) && listener.loaded)
            listener.loaded(*raw);
    }
    return true;
}

// Without `saveEntries` the batch holds just a count of 0, and the next Load then reads no
// entries.
bool CNavigatedHistory::Save(bool saveEntries) {
    // The entries and their count are written in one batch: all of them or none.
    platform::RegBatchKey batch;
    batch.parent = platform::HKEY_CURRENT_USER;
    batch.path = KeyPath();
    uint32_t written = 0;
    if (saveEntries) {
        batch.values.reserve(entries.Size() + 1);
        for (size_t i = 0; i < entries.Size(); ++i) {
            std::string value = FormatValue(*entries.At(i));
            if (value.find('\0') != std::string::npos)
                continue; // a text the registry cannot hold
            // The number advances only for entries really written, so a skipped one leaves no gap
            // below the count.
            batch.values.push_back({IndexName(written++), platform::REG_SZ, std::move(value)});
        }
    }
    std::string count(sizeof(uint32_t), '\0');
    // The registry value is the number's four raw bytes in the machine's byte order, not its
    // digits.
    std::memcpy(count.data(), &written, sizeof written);
    batch.values.push_back({"count", platform::REG_DWORD, count});
    const platform::DWORD code = platform::RegWriteBatch({batch});
    if (code != platform::ERROR_SUCCESS)
        return SetError(platform::ErrorText(code));
    return true;
}

int CNavigatedHistory::Compare(const CTwNavigated& a, const CTwNavigated& b, int column) {
    switch (column) {
    case 0:
        return Order(a.number, b.number);
    case 1:
        return Order(a.hits, b.hits);
    case 2:
        return platform::CompareNoCase(a.url, b.url);
    default:
        return platform::CompareNoCase(a.title, b.title);
    }
}
