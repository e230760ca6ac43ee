/*
 * Splits, joins and compares key paths as plain text, without looking at the database.
 */
#include "platform/registry/registry_path.h"

#include "platform/base/text.h"

#include <algorithm>

namespace platform::registry {

bool SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    if (path.empty())
        return true;
    // "A\B\" becomes "A\B" here, but a lone "\" becomes an empty name and is refused below.
    if (path.back() == '\\')
        path.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view name =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        // On failure `names` still holds the parts before the bad one, so use it only after true.
        if (name.empty() || name.size() > kMaxKeyNameLength ||
            name.find('\0') != std::string_view::npos)
            return false;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

std::string JoinKeyPath(const std::string& base, const std::vector<std::string>& names) {
    std::string path = base;
    for (const std::string& name : names) {
        path += '\\';
        path += name;
    }
    return path;
}

// Counts separators: "HKCU\A\B" gives 2 and a bare "HKCU" gives 0.
size_t KeyDepth(std::string_view path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), '\\'));
}

bool IsValidValueName(std::string_view name) {
    return name.size() <= kMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

bool IsRunKeyPath(std::string_view path) {
    return EqualsNoCase(path, kRunKeyPath);
}

bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
    if (!StartsWithNoCase(path, ancestor))
        return false;
    // A matching prefix must end at a separator: "HKLM\Software\ClassesX" is not below
    // "HKLM\Software\Classes", because the character at index 21 is "X". Testing the sizes first
    // keeps that index in range.
    return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

} // namespace platform::registry
