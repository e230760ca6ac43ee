/*
 * Keeps the address and login of one server and turns them into a URL prefix and libcurl options,
 * where Configure lets the session set its options for this host before adding its own.
 */
#include "platform/inet/internet_connection.h"

#include "platform/base/text.h"
#include "platform/inet/internet.h"
#include "platform/inet/internet_session.h"

#include <curl/curl.h>

namespace platform {

InternetConnection::InternetConnection(std::shared_ptr<const InternetSession> session,
                                       std::string host, int port, std::string user,
                                       std::string password, DWORD service)
    : InternetObject(Kind::Connection), session_(std::move(session)), host_(std::move(host)),
      port_(port), user_(std::move(user)), password_(std::move(password)), service_(service) {}

std::string InternetConnection::Origin(bool secure) const {
    std::string scheme = service_ == INTERNET_SERVICE_FTP ? "ftp" : secure ? "https" : "http";
    // Brackets keep the colons of an IPv6 address apart from the port: "::1" becomes "[::1]",
    // while a host already in brackets stays as it is.
    bool ipv6 = host_.find(':') != std::string::npos && host_.front() != '[';
    std::string host = ToLowerAscii(ipv6 ? "[" + host_ + "]" : host_);
    int defaultPort = service_ == INTERNET_SERVICE_FTP ? INTERNET_DEFAULT_FTP_PORT
                      : secure                         ? INTERNET_DEFAULT_HTTPS_PORT
                                                       : INTERNET_DEFAULT_HTTP_PORT;
    if (port_ == defaultPort)
        return scheme + "://" + host;
    return scheme + "://" + host + ":" + std::to_string(port_);
}

void InternetConnection::Configure(CURL* easy) const {
    session_->Configure(easy, host_);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The login travels in options, never in the URL, so no character of it can change the
    // URL's meaning.
    if (!user_.empty()) {
        // libcurl copies both strings, so they need not outlive the call.
        curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
    }
}

} // namespace platform
