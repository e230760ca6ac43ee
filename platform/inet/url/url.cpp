#include "platform/inet/url/url.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"

#include <array>
#include <utility>

namespace platform {

namespace {

struct SchemeEntry {
    std::string_view name;
    InternetScheme scheme;
    int port;
    bool hierarchical;
};

constexpr std::array<SchemeEntry, 10> kSchemes = {{
    {"ftp", INTERNET_SCHEME_FTP, 21, true},
    {"gopher", INTERNET_SCHEME_GOPHER, 70, true},
    {"http", INTERNET_SCHEME_HTTP, 80, true},
    {"https", INTERNET_SCHEME_HTTPS, 443, true},
    {"file", INTERNET_SCHEME_FILE, 0, true},
    {"news", INTERNET_SCHEME_NEWS, 0, false},
    {"mailto", INTERNET_SCHEME_MAILTO, 0, false},
    {"socks", INTERNET_SCHEME_SOCKS, 1080, true},
    {"javascript", INTERNET_SCHEME_JAVASCRIPT, 0, false},
    {"vbscript", INTERNET_SCHEME_VBSCRIPT, 0, false},
}};

const SchemeEntry* FindScheme(InternetScheme scheme) {
    for (const SchemeEntry& entry : kSchemes) {
        if (entry.scheme == scheme)
            return &entry;
    }
    return nullptr;
}

bool Fail(DWORD code) { return SetInternetError(code); }

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSchemeChar(char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

// Control characters never belong in a URL: they could split a request line or a header
// line when the URL is sent on.
bool HasControlCharacter(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool IsHostChar(char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '%' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsValidHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        for (char c : host.substr(1, host.size() - 2)) {
            if (!IsAsciiDigit(c) && !IsAsciiAlpha(c) && c != ':' && c != '.' && c != '%')
                return false;
        }
        return host.size() > 2;
    }
    for (char c : host) {
        if (!IsHostChar(c))
            return false;
    }
    return true;
}

/// Reads a port of 1 to 65535; an empty text means the scheme's default.
bool ParsePort(std::string_view text, int defaultPort, int& port) {
    if (text.empty()) {
        port = defaultPort;
        return true;
    }
    if (text.size() > 5)
        return false;
    int value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

/// Splits "user:password@host:port" into its pieces.
bool CrackAuthority(std::string_view authority, const SchemeEntry& entry, UrlComponents& parts) {
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        parts.userName = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password = std::string(userInfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view portText;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    if (!IsValidHost(host))
        return false;
    if (host.empty() && entry.scheme != INTERNET_SCHEME_FILE)
        return false;
    if (!ParsePort(portText, entry.port, parts.port))
        return false;
    parts.hostName = std::string(host);
    return true;
}

/// Splits the text after the authority (or after the colon) into path and extra info.
void CrackPathAndExtra(std::string_view rest, UrlComponents& parts) {
    const size_t extra = rest.find_first_of("?#");
    parts.urlPath = std::string(rest.substr(0, extra));
    if (extra != std::string_view::npos)
        parts.extraInfo = std::string(rest.substr(extra));
}

bool CrackHierarchical(std::string_view rest, const SchemeEntry& entry, UrlComponents& parts) {
    if (rest.substr(0, 2) != "//") {
        // "file:/x" has no authority; every other such scheme needs one.
        if (entry.scheme != INTERNET_SCHEME_FILE)
            return Fail(ERROR_INTERNET_INVALID_URL);
        CrackPathAndExtra(rest, parts);
        return true;
    }
    rest.remove_prefix(2);
    const size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (!CrackAuthority(authority, entry, parts))
        return Fail(ERROR_INTERNET_INVALID_URL);
    if (end != std::string_view::npos)
        CrackPathAndExtra(rest.substr(end), parts);
    return true;
}

/// The length of a valid scheme name at the start of the text, followed by ":"; 0 when the
/// text does not start with one.
size_t SchemeLength(std::string_view url) {
    if (url.empty() || !IsAsciiAlpha(url.front()))
        return 0;
    size_t length = 1;
    while (length < url.size() && IsSchemeChar(url[length]))
        ++length;
    if (length >= url.size() || url[length] != ':')
        return 0;
    return length;
}

bool IsDefaultPort(const UrlComponents& parts) {
    return parts.port == 0 || parts.port == DefaultPort(parts.scheme);
}

} // namespace

int DefaultPort(InternetScheme scheme) {
    const SchemeEntry* entry = FindScheme(scheme);
    return entry ? entry->port : 0;
}

InternetScheme SchemeFromName(std::string_view name) {
    for (const SchemeEntry& entry : kSchemes) {
        if (EqualsNoCase(entry.name, name))
            return entry.scheme;
    }
    return INTERNET_SCHEME_UNKNOWN;
}

std::string_view SchemeName(InternetScheme scheme) {
    const SchemeEntry* entry = FindScheme(scheme);
    return entry ? entry->name : std::string_view();
}

bool IsHierarchicalScheme(InternetScheme scheme) {
    const SchemeEntry* entry = FindScheme(scheme);
    return entry && entry->hierarchical;
}

bool CrackUrl(const std::string& url, UrlComponents& parts) {
    UrlComponents result;
    if (url.empty() || HasControlCharacter(url))
        return Fail(ERROR_INTERNET_INVALID_URL);
    const size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    const std::string_view name(url.data(), schemeLength);
    const SchemeEntry* entry = FindScheme(SchemeFromName(name));
    if (!entry)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    result.schemeName = std::string(entry->name);
    result.scheme = entry->scheme;
    result.port = entry->port;
    const std::string_view rest = std::string_view(url).substr(schemeLength + 1);
    if (entry->hierarchical) {
        if (!CrackHierarchical(rest, *entry, result))
            return false;
    } else {
        CrackPathAndExtra(rest, result);
    }
    parts = std::move(result);
    return true;
}

bool CreateUrl(const UrlComponents& parts, std::string& url) {
    std::string scheme = ToLowerAscii(parts.schemeName);
    InternetScheme number = parts.scheme;
    if (scheme.empty())
        scheme = std::string(SchemeName(number));
    else if (number == INTERNET_SCHEME_UNKNOWN || number == INTERNET_SCHEME_DEFAULT)
        number = SchemeFromName(scheme);
    if (scheme.empty() || number == INTERNET_SCHEME_UNKNOWN)
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    if (HasControlCharacter(parts.hostName) || HasControlCharacter(parts.userName) ||
        HasControlCharacter(parts.password) || HasControlCharacter(parts.urlPath) ||
        HasControlCharacter(parts.extraInfo))
        return Fail(ERROR_INTERNET_INVALID_URL);
    std::string text = scheme + ":";
    if (!IsHierarchicalScheme(number)) {
        url = text + parts.urlPath + parts.extraInfo;
        return true;
    }
    if (!IsValidHost(parts.hostName) || (parts.hostName.empty() && number != INTERNET_SCHEME_FILE))
        return Fail(ERROR_INTERNET_INVALID_URL);
    if (parts.port < 0 || parts.port > 65535)
        return Fail(ERROR_INTERNET_INVALID_URL);
    text += "//";
    if (!parts.userName.empty() || !parts.password.empty()) {
        text += parts.userName;
        if (!parts.password.empty())
            text += ":" + parts.password;
        text += "@";
    }
    text += parts.hostName;
    UrlComponents withNumber = parts;
    withNumber.scheme = number;
    if (!IsDefaultPort(withNumber))
        text += ":" + std::to_string(parts.port);
    if (!parts.urlPath.empty() && parts.urlPath.front() != '/')
        text += "/";
    text += parts.urlPath;
    text += parts.extraInfo;
    url = std::move(text);
    return true;
}

} // namespace platform
