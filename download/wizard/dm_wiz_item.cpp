/*
 * Keeps the links found without duplicates and derives the extension by which they are grouped.
 * The vector holds the order and the map knows the URLs, so both must change together; a URL
 * altered through operator[] is not followed by the map.
 */
#include "download/wizard/dm_wiz_item.h"

#include "platform/base/text.h"

bool CDmWizItems::Add(CDmWizItem item) {
    // Registered before the move below, which empties item.URL; the map keeps its own copy.
    const auto [position, added] = byUrl_.emplace(item.URL, items_.size());
    if (!added)
        return false;
    items_.push_back(std::move(item));
    return true;
}

void CDmWizItems::Clear() {
    items_.clear();
    byUrl_.clear();
}

std::string WizExtensionOfUrl(const std::string& url) {
    std::string path = url;
    const size_t scheme = path.find("://");
    const size_t pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return "   ";
    path.erase(0, pathStart);
    const size_t cut = path.find_first_of("?#;");
    if (cut != std::string::npos)
        path.resize(cut);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == path.size())
        return "   ";
    return platform::ToLowerAscii(path.substr(dot + 1));
}
