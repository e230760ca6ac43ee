/*
 * Turns a typed URL into a checked address for a task and derives file names from URLs or typed
 * text.
 */
#include "download/task/dm_new_task.h"

#include "app/url_helpers.h"
#include "download/task/dm_file_name.h"
#include "platform/base/text.h"
#include "platform/inet/url/url.h"

bool NormalizeTaskUrl(std::string& url) {
    // The caller's string is changed even when the result is false.
    url = std::string(platform::TrimSpaces(url));
    AddScheme(url);
    platform::UrlComponents parts;
    if (url.empty() || !platform::CrackUrl(url, parts) || parts.hostName.empty())
        return false;
    switch (parts.scheme) {
    case platform::INTERNET_SCHEME_HTTP:
    case platform::INTERNET_SCHEME_HTTPS:
        return true;
    case platform::INTERNET_SCHEME_FTP:
        // A bare "/" has size 1 and is refused.
        return parts.urlPath.size() > 1;
    default:
        return false;
    }
}

std::string TaskFileNameForUrl(const std::string& url) {
    // Decoding comes first, so that characters written as escapes are cleaned too.
    const std::string name = DecodeUrlEscapes(GetFileNameForUrl(url));
    return MakeSafeFileName(CleanTaskFileName(name), "download");
}

std::string CleanTaskFileName(const std::string& name) {
    return MakeSafeFileName(MakeValidFileName(name), std::string());
}
