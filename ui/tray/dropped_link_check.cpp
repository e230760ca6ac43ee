/*
 * Sorts a dropped text into link, non-link or refused scheme by cheap size and blank tests first
 * and a strict URL parse after; `url` is written only on acceptance.
 */
#include "ui/tray/dropped_link_check.h"

#include <QUrl>

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

LinkVerdict CheckDroppedLink(const std::string& text, std::string& url) {
    if (text.size() > 4 * kMaxLinkLength)
        return LinkVerdict::NotALink; // not worth trimming
    const std::string candidate = Trimmed(text);
    if (candidate.empty() || candidate.size() > kMaxLinkLength ||
        candidate.find_first_of(" \t\r\n") != std::string::npos)
        return LinkVerdict::NotALink;
    const QUrl parsed(QString::fromStdString(candidate), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return LinkVerdict::NotALink;
    const QString scheme = parsed.scheme().toLower();
    // Tested before the host, because a refused scheme often has none: "javascript:alert(1)" gives
    // BadScheme here, while "http:abc" passes and ends as NotALink for its empty host.
    if (scheme != "http" && scheme != "https" && scheme != "ftp")
        return LinkVerdict::BadScheme;
    if (parsed.host().isEmpty())
        return LinkVerdict::NotALink;
    url = candidate;
    return LinkVerdict::Accepted;
}
