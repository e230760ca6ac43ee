/*
 * Counts, lists and replaces the choice flags kept on an archive's members, comparing each member
 * with the listed names in turn.
 */
#include "download/zip_file_info.h"

#include <strings.h>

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
    for (CZipFileInfo& info : items) {
        // Clearing first drops any earlier choice, so an empty list leaves no member chosen.
        info.Chosen = false;
        for (const std::string& name : names) {
            if (strcasecmp(name.c_str(), info.name.c_str()) == 0) {
                info.Chosen = true;
                break;
            }
        }
    }
}
