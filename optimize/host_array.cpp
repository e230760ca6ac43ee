#include "optimize/host_array.h"

#include "optimize/host_line.h"
#include "optimize/host_name.h"
#include "platform/base/text.h"

#include <algorithm>

bool CHostArray::Load() {
    Clear();
    std::string data;
    std::string error;
    if (!hosts_storage::Read(filePath, data, stamp, error))
        return SetError(error);
    Parse(data);
    loadedText = std::move(data);
    return true;
}

void CHostArray::Parse(std::string_view data) {
    size_t begin = 0;
    while (begin < data.size()) {
        const size_t newline = data.find('\n', begin);
        if (newline == std::string::npos) {
            AddLine(data.substr(begin), "");
            break;
        }
        AddLine(data.substr(begin, newline - begin), "\n");
        begin = newline + 1;
    }
}

void CHostArray::AddLine(std::string_view text, const char* ending) {
    const CHostLine line = ParseHostLine(text);
    if (line.kind == CHostLine::Kind::Entry && IsCacheableHostName(line.host) &&
        IsDottedAddress(line.address)) {
        // A second line of the program for the same name goes at the next save.
        if (index.count(line.host) == 0)
            AddEntry(line.host, line.address, line.time);
        return;
    }
    for (const std::string& name : line.names)
        foreignNames.insert(platform::ToLowerAscii(name));
    lines.push_back(std::make_unique<CHost>(CHost::MakeRaw(std::string(text), ending)));
}

std::string CHostArray::Text() const {
    std::string text;
    text.reserve(loadedText.size() + lines.size() * 8);
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i]->LineText();
        const std::string& ending = lines[i]->LineEnding();
        // A last line without its newline keeps it so, unless a line now follows it.
        text += ending.empty() && i + 1 < lines.size() ? "\n" : ending;
    }
    return text;
}

bool CHostArray::Save() {
    const std::string text = Text();
    changedMeanwhile = false;
    if (stamp.existed && text == loadedText)
        return true;
    std::string error;
    const auto result = hosts_storage::Replace(filePath, text, stamp, error);
    changedMeanwhile = result == hosts_storage::ReplaceResult::Changed;
    if (result != hosts_storage::ReplaceResult::Replaced)
        return SetError(error);
    loadedText = text;
    return true;
}

CHost& CHostArray::AddEntry(const std::string& host, const std::string& address, std::time_t time) {
    RemoveByName(host);
    lines.push_back(std::make_unique<CHost>(CHost::MakeEntry(host, address, time)));
    index[host] = lines.back().get();
    return *lines.back();
}

void CHostArray::AddRaw(const std::string& text, const std::string& ending) {
    lines.push_back(std::make_unique<CHost>(CHost::MakeRaw(text, ending)));
}

void CHostArray::Set(const std::string& host, const std::string& address) {
    if (CHost* entry = Find(host)) {
        entry->SetAddress(address);
        return;
    }
    AddEntry(host, address, 0);
}

void CHostArray::Remove(const CHost* entry) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const auto& line) { return line.get() == entry; });
    if (found == lines.end() || !(*found)->IsEntry())
        return;
    index.erase((*found)->HostName());
    lines.erase(found);
}

void CHostArray::RemoveByName(const std::string& host) {
    Remove(Find(host));
}

void CHostArray::Append(const CHost& entry) {
    RemoveByName(entry.HostName());
    lines.push_back(std::make_unique<CHost>(entry));
    index[entry.HostName()] = lines.back().get();
}

CHost* CHostArray::FirstObsolete(int periodDays) const {
    for (const auto& line : lines) {
        if (line->IsObsolete(periodDays))
            return line.get();
    }
    return nullptr;
}

CHost* CHostArray::Find(const std::string& host) const {
    auto found = index.find(host);
    return found == index.end() ? nullptr : found->second;
}

bool CHostArray::IsMappedByOthers(const std::string& host) const {
    return foreignNames.count(platform::ToLowerAscii(host)) != 0;
}

void CHostArray::Clear() {
    lines.clear();
    index.clear();
    foreignNames.clear();
    stamp = {};
    loadedText.clear();
}

std::vector<std::string> CHostArray::EntryNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines) {
        if (line->IsEntry())
            names.push_back(line->HostName());
    }
    return names;
}
