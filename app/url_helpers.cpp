/*
 * Takes URLs apart and builds small pieces from them: scheme, host, extension, a file name to save
 * under, or an IPv4 address. Most functions go through Crack, which rejects empty text before
 * platform::CrackUrl parses it. Functions with separate output arguments fill them only on
 * success, so the caller's old values survive a failure. The extension and file name functions
 * also accept text that does not crack and then work on it as a plain path.
 */
#include "app/url_helpers.h"

#include "platform/base/text.h"
#include "platform/inet/url/url.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool IsHttpScheme(platform::InternetScheme scheme) {
    return scheme == platform::INTERNET_SCHEME_HTTP || scheme == platform::INTERNET_SCHEME_HTTPS;
}

bool Crack(const std::string& url, platform::UrlComponents& parts) {
    return !url.empty() && platform::CrackUrl(url, parts);
}

// The text after the last "." of `text`, empty when it has none.
std::string AfterLastDot(const std::string& text) {
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

// A file name taken from a URL must name a file in the folder it is saved to: it cannot be
// a path, nor "." or "..".
bool IsPlainName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Host names as the resolver takes them: labels of letters, digits, "-" and "_" of 1 to 63
// characters joined by "." (one final "." allowed), at most 253 characters in all. Anything
// else is not sent to a name server.
bool IsHostName(const std::string& name) {
    if (name.empty() || name.size() > 253)
        return false;
    size_t label = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '.') {
            // An empty label fails, so ".a" and "a..b" are refused, while the final dot of "a."
            // passes because the loop ends there.
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok || ++label > 63)
            return false;
    }
    return true;
}

} // namespace

bool IsHttpUrl(std::string& url) {
    platform::UrlComponents parts;
    if (!Crack(url, parts) || !IsHttpScheme(parts.scheme))
        return false;
    CutTrailingSlash(url);
    return true;
}

bool MakeHttpUrl(std::string& url) {
    // The prefix stays in the caller's text even when the check below fails.
    if (!url.empty() && url.find("://") == std::string::npos)
        url = "http://" + url;
    return IsHttpUrl(url);
}

void AddScheme(std::string& url) {
    if (url.empty() || url.find("://") != std::string::npos)
        return;
    url = (platform::StartsWithNoCase(url, "ftp.") ? "ftp://" : "http://") + url;
}

bool CutFragment(std::string& url) {
    size_t hash = url.find('#');
    if (hash == std::string::npos)
        return false;
    url.erase(hash);
    return true;
}

void CutTrailingSlash(std::string& url) {
    if (!url.empty() && url.back() == '/')
        url.pop_back();
}

// Because of the last-dot rule, the path "/v1.2/readme" gives the extension "2/readme";
// GetUrlExtension returns nothing for it.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path,
              std::string& extra, std::string& extension) {
    platform::UrlComponents parts;
    if (!Crack(url, parts))
        return false;
    scheme = parts.schemeName;
    host = parts.hostName;
    path = parts.urlPath;
    extra = parts.extraInfo;
    // Deliberately the last "." anywhere in the path, directory names included.
    extension = AfterLastDot(parts.urlPath);
    return true;
}

bool GetServerName(const std::string& url, std::string& name) {
    platform::UrlComponents parts;
    if (!Crack(std::string(platform::TrimSpaces(url)), parts) || parts.hostName.empty())
        return false;
    name = parts.hostName;
    return true;
}

// Schemes other than HTTP and HTTPS give the bare host name. The port is not added to the prefix.
bool GetServerPrefix(const std::string& url, std::string& prefix) {
    platform::UrlComponents parts;
    if (!Crack(url, parts) || parts.hostName.empty())
        return false;
    if (parts.scheme == platform::INTERNET_SCHEME_HTTP)
        prefix = "http://" + parts.hostName;
    else if (parts.scheme == platform::INTERNET_SCHEME_HTTPS)
        prefix = "https://" + parts.hostName;
    else
        prefix = parts.hostName;
    return true;
}

std::string GetHostAndPort(const std::string& url) {
    platform::UrlComponents parts;
    if (!Crack(url, parts) || !IsHttpScheme(parts.scheme))
        return {};
    // Only port 80 is left out, whatever the scheme, so an HTTPS URL on port 443 gives "host:443".
    if (parts.port == 80)
        return parts.hostName;
    return parts.hostName + ":" + std::to_string(parts.port);
}

std::string GetUrlExtension(const std::string& url) {
    platform::UrlComponents parts;
    std::string object = Crack(url, parts) ? parts.urlPath + parts.extraInfo : url;
    // Parameters go first, so a dot inside them cannot count: "/a.tar.gz;v=1.5" becomes
    // "/a.tar.gz" and yields "gz". With none of these characters, find_first_of returns npos and
    // the whole text stays.
    object = object.substr(0, object.find_first_of("?#;"));
    size_t dot = object.rfind('.');
    size_t slash = object.rfind('/');
    // A dot before the last slash belongs to a directory: in "/v1.2/readme" the dot is at 3 and
    // the slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return object.substr(dot + 1);
}

std::string GetFileNameForUrl(const std::string& url) {
    platform::UrlComponents parts;
    if (!Crack(url, parts)) {
        // Without a separator, npos + 1 wraps to 0 and the whole text is the name.
        std::string name = url.substr(url.find_last_of("/\\") + 1);
        return IsPlainName(name) ? name : std::string();
    }
    std::string path = parts.urlPath.substr(0, parts.urlPath.find('?'));
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    if (name.empty() || !IsPlainName(name))
        return parts.hostName.empty() ? std::string() : parts.hostName + ".htm";
    return name;
}

bool ResolveHostAddress(const std::string& name, std::string& address) {
    in_addr dotted{};
    // inet_aton returns nonzero for a numeric address, so those return false without a lookup;
    // only real names go on.
    if (!IsHostName(name) || inet_aton(name.c_str(), &dotted) != 0)
        return false;
    addrinfo hints{};
    // Restricting the answers to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bool ok = inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr && text[0];
    // The text is already copied into the local buffer, so the list can be freed here for both
    // outcomes.
    freeaddrinfo(found);
    if (!ok)
        return false;
    address = text;
    return true;
}
