#pragma once

#include <exception>
#include <string>

/// Keeps the text of an object's last error. Every setter returns false, so a failing
/// operation records its reason and returns in one step: `return SetError("...");`.
class CErrorHandler {
public:
    virtual ~CErrorHandler() = default;

    /// A null text leaves the last error unchanged.
    bool SetError(const char* text);
    bool SetError(const std::string& text);
    /// The string-table text with this number.
    bool SetErrorFromResource(unsigned id);
    /// The text of the calling thread's last platform error.
    bool SetErrorFromLastError();
    /// The exception's own message, at most 1024 characters.
    bool SetErrorFromException(const std::exception& error);

    std::string GetError() const { return lastError; }

protected:
    std::string lastError;
};
