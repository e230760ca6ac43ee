/*
 * Maps error numbers of the Internet transfer service to English sentences and makes that mapping
 * known to the general error code in platform/base. The lookup is one switch without state; its
 * address is handed over together with the bounds of the number range, once per process. Code that
 * sets an error through SetInternetError gets the registration done first, so the text source is
 * in place by the time the code is read back. The once_flag is the only state kept here.
 */
#include "platform/inet/inet_error.h"

#include "platform/base/error.h"

#include <mutex>

namespace platform {

// The result points to a string literal, so it stays valid for the whole run, must not be freed
// and can be fetched from several threads at once. A code without a case gives nullptr, not an
// empty string, so test the result before building a std::string from it.
const char* InternetErrorText(DWORD code) {
    // Case labels must differ in value, so two names for one number cannot both stand here. A new
    // code should also lie within the bounds that RegisterInternetErrorTexts passes on.
    switch (code) {
    case ERROR_INTERNET_OUT_OF_HANDLES:
        return "No more Internet handles can be opened.";
    case ERROR_INTERNET_TIMEOUT:
        return "The server did not answer in time.";
    // The number alone carries no cause. The server's own words are fetched with
    // InternetGetLastResponseInfo, on the thread that saw the failure.
    case ERROR_INTERNET_EXTENDED_ERROR:
        return "The server reported an error; its reply says why.";
    case ERROR_INTERNET_INTERNAL_ERROR:
        return "The Internet transfer service failed internally.";
    case ERROR_INTERNET_INVALID_URL:
        return "The URL is not valid.";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
        return "The URL scheme is not one the transfer service knows.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return "The server name could not be resolved.";
    case ERROR_INTERNET_PROTOCOL_NOT_FOUND:
        return "No protocol handler was found for the request.";
    // The three option cases separate an unknown option, a known one given a value of the wrong
    // size, and one that can only be read.
    case ERROR_INTERNET_INVALID_OPTION:
        return "The option is not known.";
    case ERROR_INTERNET_BAD_OPTION_LENGTH:
        return "The option value has the wrong length.";
    case ERROR_INTERNET_OPTION_NOT_SETTABLE:
        return "The option can be read but not set.";
    case ERROR_INTERNET_SHUTDOWN:
        return "The transfer service is shutting down.";
    case ERROR_INTERNET_INCORRECT_USER_NAME:
        return "The user name was not accepted.";
    case ERROR_INTERNET_INCORRECT_PASSWORD:
        return "The password was not accepted.";
    case ERROR_INTERNET_LOGIN_FAILURE:
        return "The server refused the login.";
    case ERROR_INTERNET_INVALID_OPERATION:
        return "The operation is not allowed on this handle now.";
    // A call blocked on a handle ends this way when another thread closes that handle, so it can
    // be the result of a deliberate stop and not a network fault.
    case ERROR_INTERNET_OPERATION_CANCELLED:
        return "The operation was cancelled because its handle was closed.";
    // The calls in internet.cpp set this themselves when an FTP call gets an HTTP connection or
    // HttpOpenRequest gets an FTP one, before any traffic for that call.
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE:
        return "The handle is of the wrong kind for this operation.";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE:
        return "The handle is not in a state that allows this operation.";
    case ERROR_INTERNET_NOT_PROXY_REQUEST:
        return "The request cannot go through a proxy.";
    case ERROR_INTERNET_REGISTRY_VALUE_NOT_FOUND:
        return "A setting the transfer service needs is missing.";
    case ERROR_INTERNET_BAD_REGISTRY_PARAMETER:
        return "A setting of the transfer service has a bad value.";
    case ERROR_INTERNET_NO_DIRECT_ACCESS:
        return "Direct network access is not possible.";
    case ERROR_INTERNET_NO_CONTEXT:
        return "No context value was given for an asynchronous call.";
    case ERROR_INTERNET_NO_CALLBACK:
        return "No status callback was set for an asynchronous call.";
    // Reports work still under way, not a failure, so a caller that gives up on it drops a request
    // that may yet succeed.
    case ERROR_INTERNET_REQUEST_PENDING:
        return "The request has not finished yet.";
    case ERROR_INTERNET_INCORRECT_FORMAT:
        return "The data is not in the expected format.";
    case ERROR_INTERNET_ITEM_NOT_FOUND:
        return "The requested item was not found.";
    case ERROR_INTERNET_CANNOT_CONNECT:
        return "The connection to the server could not be made.";
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return "The connection to the server ended before the transfer was complete.";
    case ERROR_INTERNET_CONNECTION_RESET:
        return "The server reset the connection.";
    // Not a final result either: the same request has to be sent once more.
    case ERROR_INTERNET_FORCE_RETRY:
        return "The request must be sent again.";
    case ERROR_INTERNET_INVALID_PROXY_REQUEST:
        return "The request to the proxy is not valid.";
    case ERROR_INTERNET_NEED_UI:
        return "The request needs the user to answer a question.";
    case ERROR_INTERNET_HANDLE_EXISTS:
        return "The handle already exists.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return "The server's certificate has expired or is not yet valid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return "The server's certificate names another host.";
    // This pair differs only in direction: first from http to https, then from https to http. Keep
    // the sentences matched to the names, since the second case is the one where protection is
    // lost.
    case ERROR_HTTP_TO_HTTPS_ON_REDIR:
        return "A redirect leads from an unsecured to a secured page.";
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
        return "A redirect leads from a secured to an unsecured page.";
    case ERROR_INTERNET_MIXED_SECURITY:
        return "The page mixes secured and unsecured content.";
    case ERROR_INTERNET_CHG_POST_IS_NON_SECURE:
        return "Form data would be sent to an unsecured page.";
    case ERROR_INTERNET_POST_IS_NON_SECURE:
        return "Form data would be sent without encryption.";
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
        return "The server asks for a client certificate.";
    case ERROR_INTERNET_INVALID_CA:
        return "The server's certificate is signed by an authority that is not trusted.";
    case ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP:
        return "Client authentication is not set up.";
    case ERROR_INTERNET_ASYNC_THREAD_FAILED:
        return "A worker of the transfer service could not be started.";
    case ERROR_INTERNET_REDIRECT_SCHEME_CHANGE:
        return "A redirect changes the URL scheme.";
    case ERROR_INTERNET_DIALOG_PENDING:
        return "Another question to the user is still open.";
    case ERROR_INTERNET_RETRY_DIALOG:
        return "The question to the user must be asked again.";
    case ERROR_INTERNET_HTTPS_HTTP_SUBMIT_REDIR:
        return "Form data is being redirected to an unsecured page.";
    case ERROR_INTERNET_INSERT_CDROM:
        return "The requested data is on a disc that is not inserted.";
    case ERROR_INTERNET_FORTEZZA_LOGIN_NEEDED:
        return "The server asks for a card login.";
    case ERROR_INTERNET_SEC_CERT_ERRORS:
        return "The server's certificate has errors.";
    // Neither this case nor the next says that the certificate was revoked, only that its status
    // is unknown. ERROR_INTERNET_SEC_CERT_REVOKED is the definite answer.
    case ERROR_INTERNET_SEC_CERT_NO_REV:
        return "The revocation of the server's certificate could not be checked.";
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        return "Checking the server's certificate for revocation failed.";
    case ERROR_FTP_TRANSFER_IN_PROGRESS:
        return "Another FTP transfer is still running on this connection.";
    case ERROR_FTP_DROPPED:
        return "The FTP transfer ended before it was complete.";
    case ERROR_FTP_NO_PASSIVE_MODE:
        return "The FTP server does not offer passive mode.";
    case ERROR_GOPHER_PROTOCOL_ERROR:
        return "The Gopher server broke the protocol.";
    case ERROR_GOPHER_NOT_FILE:
        return "The Gopher item is not a file.";
    case ERROR_GOPHER_DATA_ERROR:
        return "The Gopher data is damaged.";
    case ERROR_GOPHER_END_OF_DATA:
        return "The Gopher data has ended.";
    case ERROR_GOPHER_INVALID_LOCATOR:
        return "The Gopher locator is not valid.";
    case ERROR_GOPHER_INCORRECT_LOCATOR_TYPE:
        return "The Gopher locator is of the wrong type.";
    case ERROR_GOPHER_NOT_GOPHER_PLUS:
        return "The Gopher server does not speak Gopher+.";
    case ERROR_GOPHER_ATTRIBUTE_NOT_FOUND:
        return "The Gopher attribute was not found.";
    case ERROR_GOPHER_UNKNOWN_LOCATOR:
        return "The Gopher locator is of an unknown type.";
    // Often an answer more than a failure: the response arrived, but without the header that was
    // asked for.
    case ERROR_HTTP_HEADER_NOT_FOUND:
        return "The response has no such header.";
    case ERROR_HTTP_DOWNLEVEL_SERVER:
        return "The server speaks an older HTTP version that lacks this.";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
        return "The server sent a response that could not be understood.";
    // Also set by HttpQueryInfoNumber and HttpQueryInfoTime when the header exists but its text
    // does not parse as a number or a date.
    case ERROR_HTTP_INVALID_HEADER:
        return "The header is not valid.";
    case ERROR_HTTP_INVALID_QUERY_REQUEST:
        return "The query about the response is not valid.";
    case ERROR_HTTP_HEADER_ALREADY_EXISTS:
        return "The header is already part of the request.";
    case ERROR_HTTP_REDIRECT_FAILED:
        return "Following a redirect failed.";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return "The secured connection could not be set up.";
    case ERROR_INTERNET_UNABLE_TO_CACHE_FILE:
        return "The response could not be stored in the cache.";
    case ERROR_INTERNET_TCPIP_NOT_INSTALLED:
        return "TCP/IP is not available.";
    case ERROR_HTTP_NOT_REDIRECTED:
        return "The request was not redirected.";
    case ERROR_HTTP_COOKIE_NEEDS_CONFIRMATION:
        return "A cookie needs the user's consent.";
    case ERROR_HTTP_COOKIE_DECLINED:
        return "A cookie was declined.";
    case ERROR_INTERNET_DISCONNECTED:
        return "The computer is not connected to the network.";
    case ERROR_INTERNET_SERVER_UNREACHABLE:
        return "The server cannot be reached.";
    case ERROR_INTERNET_PROXY_SERVER_UNREACHABLE:
        return "The proxy server cannot be reached.";
    case ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT:
        return "The automatic proxy script has an error.";
    case ERROR_INTERNET_UNABLE_TO_DOWNLOAD_SCRIPT:
        return "The automatic proxy script could not be loaded.";
    case ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION:
        return "The redirect needs the user's consent.";
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return "The server's certificate is not valid.";
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return "The server's certificate has been revoked.";
    case ERROR_INTERNET_FAILED_DUETOSECURITYCHECK:
        return "The request was refused by a security check.";
    // Codes of other ranges end here too. ERROR_INVALID_PARAMETER, which internet.cpp also sets,
    // has no case and gives nullptr, which leaves the choice of another text to the caller.
    default:
        return nullptr;
    }
}

// Cheap to repeat, so entry points call it without asking whether another one already has.
void RegisterInternetErrorTexts() {
    // A once_flag is initialized at compile time, so this function works even when called while
    // other static objects are being constructed.
    static std::once_flag once;
    // When two threads arrive together, one runs the lambda and the other waits for it to finish,
    // so neither goes on before the texts are registered. If the lambda throws, the flag stays
    // unset and the next call tries again.
    std::call_once(once, [] {
        RegisterErrorTexts(INTERNET_ERROR_BASE, INTERNET_ERROR_LAST, &InternetErrorText);
    });
}

// The result is false in every case, so a bool function can set the error and leave in one
// statement: return SetInternetError(code).
bool SetInternetError(DWORD code) {
    // Registration comes before SetLastError so that nothing it does can replace the code being
    // reported.
    RegisterInternetErrorTexts();
    SetLastError(code);
    return false;
}

} // namespace platform
