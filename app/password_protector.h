#pragma once

#include "app/errors/error_handler.h"

#include <string>

/// Protects passwords kept in the registry: AES-256-GCM with a random key of the user that
/// lives in the file "key" of the home directory (mode 0600). A protected value is
/// "tw-aesgcm:" followed by the base64 form of nonce, ciphertext and tag. A key file that
/// other users can read or change, a symbolic link or anything but a regular file is refused.
class CPasswordProtector : public CErrorHandler {
  public:
    /// Whether Protect may make a key when there is none. A new key is made only while no
    /// protected password exists: a stored one would never open again.
    enum class KeyCreation { Never, WhenMissing };

    /// `keyPath` empty means the home directory's "key".
    explicit CPasswordProtector(std::string keyPath = {});

    static constexpr const char* kPrefix = "tw-aesgcm:";

    /// True when the stored text is in protected form.
    static bool IsProtected(const std::string& stored);

    /// The protected form of `plain`; creates the key when it is missing and `creation`
    /// allows it.
    bool Protect(const std::string& plain, std::string& stored, KeyCreation creation);
    /// The password of a stored value; a value that is not in protected form is taken as
    /// the password itself. False when a protected value cannot be opened with the key.
    bool Unprotect(const std::string& stored, std::string& plain);

    /// Keeps the key once read, for an object that opens many values in a row (a list being
    /// loaded); otherwise every operation reads the key file.
    void KeepKeyOnceRead() { keepKey = true; }

    /// The key file in use (known after the first Protect or Unprotect of a protected value).
    const std::string& KeyPath() const { return keyPath; }

  private:
    bool LoadKey(KeyCreation creation, std::string& key);
    bool ReadKey(std::string& key);
    bool ReadOpenKey(int fd, std::string& key);
    bool SetOpenError(int error);
    bool CreateKey(std::string& key);

    std::string keyPath;
    bool keepKey = false;
    std::string readKey;
};
