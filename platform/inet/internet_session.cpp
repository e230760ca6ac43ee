/*
 * Puts a session's agent name and proxy choice on a libcurl handle. Configure() settles the cases
 * in order: direct access or a loopback host ends early, a type other than
 * INTERNET_OPEN_TYPE_PROXY is left to libcurl, and only then are the stored proxy and its bypass
 * list applied.
 */
#include "platform/inet/internet_session.h"

#include "platform/base/text.h"
#include "platform/inet/internet.h"

#include <curl/curl.h>

namespace platform {
namespace {

// "a.com;b.org <local>" (the bypass list as users write it) to libcurl's "a.com,b.org,...".
std::string NoProxyList(const std::string& bypass) {
    std::string list;
    std::string item;
    // Ends the current item; the empty check lets runs of separators pass, so "a.com; b.org" gives
    // "a.com,b.org".
    auto flush = [&] {
        if (item.empty())
            return;
        if (!list.empty())
            list += ',';
        list += EqualsNoCase(item, "<local>") ? "localhost,127.0.0.1,::1" : item;
        item.clear();
    };
    for (char c : bypass) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t')
            flush();
        else
            item += c;
    }
    // The last item has no separator after it.
    flush();
    return list;
}

} // namespace

InternetSession::InternetSession(std::string agent, DWORD accessType, std::string proxy,
                                 std::string bypass)
    : InternetObject(Kind::Session), agent_(std::move(agent)), accessType_(accessType),
      proxy_(std::move(proxy)), bypass_(std::move(bypass)) {}

bool InternetSession::IsLoopbackHost(const std::string& host) {
    return EqualsNoCase(host, "localhost") || host.rfind("127.", 0) == 0 || host == "::1" ||
           host == "[::1]";
}

void InternetSession::Configure(CURL* easy, const std::string& host) const {
    if (!agent_.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
    // A proxy never serves this machine's own servers.
    if (accessType_ == INTERNET_OPEN_TYPE_DIRECT || IsLoopbackHost(host)) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    if (accessType_ != INTERNET_OPEN_TYPE_PROXY)
        return; // libcurl reads http_proxy, https_proxy, ftp_proxy and no_proxy itself
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.c_str());
    // libcurl copies string options, so this local text may go away when the method returns.
    std::string noProxy = NoProxyList(bypass_);
    if (!noProxy.empty())
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
}

} // namespace platform
