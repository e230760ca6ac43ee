/*
 * Counts, lists and replaces the choice flags kept on an archive's members, matching names through
 * one shared folding step.
 */
#include "download/zip/zip_file_info.h"

#include "platform/base/text.h"

size_t CZipFileInfoArray::ChosenCount() const {
    size_t count = 0;
    for (const CZipFileInfo& info : items)
        count += info.Chosen ? 1 : 0;
    return count;
}

std::vector<std::string> CZipFileInfoArray::ChosenNames() const {
    std::vector<std::string> names;
    for (const CZipFileInfo& info : items) {
        if (info.Chosen)
            names.push_back(info.name);
    }
    return names;
}

void CZipFileInfoArray::ChooseNames(const std::vector<std::string>& names) {
    // Folding the list once leaves one hash lookup per member; both sides must go through
    // FoldCase, or "A.TXT" would miss "a.txt".
    const std::unordered_set<std::string> chosen = FoldedNames(names);
    for (CZipFileInfo& info : items)
        info.Chosen = chosen.count(FoldCase(info.name)) != 0;
}

std::string FoldCase(const std::string& name) {
    return platform::ToLowerAscii(name);
}

// Names equal after folding collapse into one element, so "A.TXT" and "a.txt" give a set of one.
std::unordered_set<std::string> FoldedNames(const std::vector<std::string>& names) {
    std::unordered_set<std::string> folded;
    for (const std::string& name : names)
        folded.insert(FoldCase(name));
    return folded;
}
