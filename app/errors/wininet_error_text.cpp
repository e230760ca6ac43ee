/*
 * Finds the best available text for a failed Internet call, trying the server's reply first and
 * the thread's last error number second.
 */
#include "app/errors/wininet_error_text.h"

#include "platform/base/error.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet.h"

bool WinInetErrorText(platform::DWORD& error, std::string& text) {
    platform::DWORD replyError = 0;
    std::string reply;
    if (platform::InternetGetLastResponseInfo(replyError, reply) && !reply.empty()) {
        error = replyError;
        text = reply;
        return true;
    }
    error = platform::GetLastError();
    // Cleared before the success test, so that a caller passing a used string gets it back empty
    // when there is no error.
    text.clear();
    if (error == platform::ERROR_SUCCESS)
        return false;
    if (error >= platform::INTERNET_ERROR_BASE && error <= platform::INTERNET_ERROR_LAST) {
        const char* known = platform::InternetErrorText(error);
        text = known ? known : "Internet Error #" + std::to_string(error);
        return true;
    }
    text = platform::ErrorText(error) + "\r\n";
    return true;
}
