#pragma once

#include <string>
#include <string_view>

// URL cracking and combining, as the browser does them.
namespace platform {

enum InternetScheme {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
    INTERNET_SCHEME_SOCKS = 8,
    INTERNET_SCHEME_JAVASCRIPT = 9,
    INTERNET_SCHEME_VBSCRIPT = 10,
};

struct UrlComponents {
    std::string schemeName; ///< "http"
    InternetScheme scheme = INTERNET_SCHEME_UNKNOWN;
    std::string hostName;
    int port = 0; ///< the default port of the scheme when none is given
    std::string userName;
    std::string password;
    std::string urlPath;   ///< "/dir/page.htm"
    std::string extraInfo; ///< "?query#fragment"
};

/// Splits an absolute URL; false with ERROR_INTERNET_UNRECOGNIZED_SCHEME (12006) or
/// ERROR_INTERNET_INVALID_URL (12005) as the thread's last error when it cannot.
bool CrackUrl(const std::string& url, UrlComponents& parts);

/// Joins components back into a URL.
bool CreateUrl(const UrlComponents& parts, std::string& url);

/// Resolves `relative` against `base` the way a browser does ("../img/x.gif", "/top.htm",
/// "?q=1", "//host/x", or an absolute URL, which replaces the base). False with an
/// Internet error number when the result is not a URL.
bool CombineUrl(const std::string& base, const std::string& relative, std::string& result);

/// The default port of a scheme (80, 443, 21, ...), 0 when it has none.
int DefaultPort(InternetScheme scheme);

/// The scheme number of a scheme name, compared without regard to ASCII case;
/// INTERNET_SCHEME_UNKNOWN when the name is not one of ours.
InternetScheme SchemeFromName(std::string_view name);

/// The lower-case name of a scheme number; empty for UNKNOWN and DEFAULT.
std::string_view SchemeName(InternetScheme scheme);

/// True for the schemes written "scheme://authority/path" (ftp, gopher, http, https, file,
/// socks); the others (mailto, news, javascript, vbscript) take everything after the colon.
bool IsHierarchicalScheme(InternetScheme scheme);

} // namespace platform
