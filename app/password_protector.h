#pragma once

#include "app/error_handler.h"

#include <string>

/// Protects passwords kept in the registry: AES-256-GCM with a random key of the user that
/// lives in the file "key" of the home directory (mode 0600, made on first use). A protected
/// value is "tw-aesgcm:" followed by the base64 form of nonce, ciphertext and tag.
class CPasswordProtector : public CErrorHandler {
  public:
    /// `keyPath` empty means the home directory's "key".
    explicit CPasswordProtector(std::string keyPath = {});

    static constexpr const char* kPrefix = "tw-aesgcm:";

    /// True when the stored text is in protected form.
    static bool IsProtected(const std::string& stored);

    /// The protected form of `plain`; creates the key when there is none yet.
    bool Protect(const std::string& plain, std::string& stored);
    /// The password of a stored value; a value that is not in protected form is taken as
    /// the password itself. False when a protected value cannot be opened with the key.
    bool Unprotect(const std::string& stored, std::string& plain);

  private:
    bool LoadKey(bool create, std::string& key);
    bool ReadKey(std::string& key);
    bool CreateKey(std::string& key);

    std::string keyPath;
};
