/*
 * Stores the reason for a failure as text, each new one replacing the last, with sources ranging
 * from plain text to the string table, the platform and exceptions.
 */
#include "app/errors/error_handler.h"

#include "platform/base/error.h"
#include "resources/string_table.h"

bool CErrorHandler::SetError(const char* text) {
    if (text)
        lastError = text;
    return false;
}

bool CErrorHandler::SetError(const std::string& text) {
    lastError = text;
    return false;
}

bool CErrorHandler::SetErrorFromResource(unsigned id) {
    lastError = resources::LoadString(id);
    return false;
}

bool CErrorHandler::SetErrorFromLastError() {
    // Call this before any other platform call can change the thread's last error number.
    lastError = platform::ErrorText(platform::GetLastError());
    return false;
}

bool CErrorHandler::SetErrorFromException(const std::exception& error) {
    lastError = std::string(error.what()).substr(0, 1024);
    return false;
}
