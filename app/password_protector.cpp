#include "app/password_protector.h"

#include "app/crypto_library.h"
#include "platform/base/home.h"
#include "platform/base/private_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(CryptoApi::cipher_ctx_free)>;

// The cipher is OpenSSL's built-in AES-GCM, which needs nothing from the system's OpenSSL
// configuration file (LoadCrypto does not read it); reading that file and the modules it
// names is most of what the first use would cost the program's start-up, where the stored
// passwords are opened.
CipherContext NewContext(const CryptoApi& crypto) {
    return CipherContext(crypto.cipher_ctx_new(), crypto.cipher_ctx_free);
}

// Keys and nonces come from the kernel's random source: OpenSSL's own generator would have
// to be seeded and set up first, which costs more than a short-lived process (a `twdl add`
// storing a task's password) spends on everything else.
bool RandomBytes(std::string& out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            done += static_cast<size_t>(got);
    }
    return true;
}

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string EncodeBase64(const CryptoApi& crypto, const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = crypto.encode_block(reinterpret_cast<unsigned char*>(text.data()), Bytes(bytes),
                                 static_cast<int>(bytes.size()));
    text.resize(length > 0 ? length : 0);
    return text;
}

bool DecodeBase64(const CryptoApi& crypto, const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    std::string out(text.size() / 4 * 3, '\0');
    int length = crypto.decode_block(reinterpret_cast<unsigned char*>(out.data()), Bytes(text),
                                 static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // The decoder counts the bytes of the padding characters too.
    size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<size_t>(length) - padding);
    bytes = std::move(out);
    return true;
}

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

} // namespace

CPasswordProtector::CPasswordProtector(std::string path) : keyPath(std::move(path)) {}

// Looks at the prefix alone; damage after it is found by Unprotect.
bool CPasswordProtector::IsProtected(const std::string& stored) {
    return stored.starts_with(kPrefix);
}

bool CPasswordProtector::SetOpenError(int error) {
    if (error == ENOENT)
        return SetError("The key file '" + keyPath +
                        "' is missing. Put it back: the stored passwords were protected with it");
    if (error == ELOOP)
        return SetError("The key file '" + keyPath +
                        "' is a symbolic link, which is not used. Put the key file itself there");
    // ErrnoText takes its reason from errno, so the error passed in is put back first.
    errno = error;
    return SetError(ErrnoText("Could not open the key file", keyPath));
}

bool CPasswordProtector::ReadKey(std::string& key) {
    // Non-blocking, so that a FIFO in the key's place fails the checks below instead of
    // waiting for a writer.
    int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return SetOpenError(errno);
    // ReadOpenKey has several ways out; closing here covers them all.
    bool read = ReadOpenKey(fd, key);
    ::close(fd);
    return read;
}

bool CPasswordProtector::ReadOpenKey(int fd, std::string& key) {
    // A key others can read opens every stored password; one they own or can change can be
    // swapped for theirs.
    if (std::string problem = platform::PrivateFileProblem(fd, "key file", keyPath);
        !problem.empty())
        return SetError(problem + " (and set the passwords again if others may have read it)");
    std::string data(kKeySize + 1, '\0');
    ssize_t got = ::read(fd, data.data(), data.size());
    if (got != static_cast<ssize_t>(kKeySize))
        return SetError("The key file '" + keyPath + "' is damaged (it must hold " +
                        std::to_string(kKeySize) + " bytes). Put back a good copy of it");
    data.resize(kKeySize);
    key = std::move(data);
    return true;
}

bool CPasswordProtector::CreateKey(std::string& key) {
    std::string fresh(kKeySize, '\0');
    if (!RandomBytes(fresh))
        return SetError("Could not make a random key");
    // The key is written under a private name (mkstemp: O_CREAT|O_EXCL, mode 0600 from the
    // start) and then linked into place, so another process never reads half a key, a
    // planted link at the key's name is never followed, and of two processes making one the
    // first one wins.
    std::string temp = keyPath + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return SetError(ErrnoText("Could not create the key file", temp));
    bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                   ::fsync(fd) == 0;
    ::close(fd);
    bool linked = written && ::link(temp.c_str(), keyPath.c_str()) == 0;
    int linkError = errno;
    ::unlink(temp.c_str());
    if (linked) {
        key = std::move(fresh);
        return true;
    }
    if (written && linkError == EEXIST)
        return ReadKey(key);
    errno = linkError;
    return SetError(ErrnoText("Could not create the key file", keyPath));
}

bool CPasswordProtector::LoadKey(KeyCreation creation, std::string& key) {
    if (!readKey.empty()) {
        key = readKey;
        return true;
    }
    if (keyPath.empty()) {
        if (std::string refusal = platform::HomeRefusal(); !refusal.empty())
            return SetError(refusal);
        keyPath = platform::HomeDir() + "/key";
    }
    struct stat info {};
    if (creation == KeyCreation::WhenMissing && ::lstat(keyPath.c_str(), &info) != 0 &&
        errno == ENOENT)
        return CreateKey(key);
    if (!ReadKey(key))
        return false;
    if (keepKey)
        readKey = key;
    return true;
}

bool CPasswordProtector::Protect(const std::string& plain, std::string& stored,
                                 KeyCreation creation) {
    std::string error;
    const CryptoApi* crypto = LoadCrypto(error);
    if (crypto == nullptr)
        return SetError(error);
    std::string key;
    if (!LoadKey(creation, key))
        return false;
    std::string nonce(kNonceSize, '\0');
    if (!RandomBytes(nonce))
        return SetError("Could not make a random nonce");
    CipherContext context = NewContext(*crypto);
    std::string cipher(plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    int length = 0;
    int final = 0;
    bool ok =
        context &&
        crypto->encrypt_init(context.get(), crypto->aes_256_gcm(), nullptr, Bytes(key),
                             Bytes(nonce)) == 1 &&
        crypto->encrypt_update(context.get(), out, &length, Bytes(plain),
                               static_cast<int>(plain.size())) == 1 &&
        crypto->encrypt_final(context.get(), out + length, &final) == 1 &&
        crypto->cipher_ctx_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                out + plain.size()) == 1;
    if (!ok)
        return SetError("Could not encrypt the password");
    stored = kPrefix + EncodeBase64(*crypto, nonce + cipher);
    return true;
}

bool CPasswordProtector::Unprotect(const std::string& stored, std::string& plain) {
    if (!IsProtected(stored)) {
        plain = stored;
        return true;
    }
    std::string error;
    const CryptoApi* crypto = LoadCrypto(error);
    if (crypto == nullptr)
        return SetError(error);
    std::string bytes;
    if (!DecodeBase64(*crypto, stored.substr(std::strlen(kPrefix)), bytes) ||
        bytes.size() < kNonceSize + kTagSize)
        return SetError("The stored password is damaged");
    std::string key;
    if (!LoadKey(KeyCreation::Never, key))
        return false;
    size_t textSize = bytes.size() - kNonceSize - kTagSize;
    std::string text(textSize, '\0');
    std::string tag = bytes.substr(kNonceSize + textSize);
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    CipherContext context = NewContext(*crypto);
    int length = 0;
    int final = 0;
    bool ok = context &&
              crypto->decrypt_init(context.get(), crypto->aes_256_gcm(), nullptr, Bytes(key),
                                   Bytes(bytes)) == 1 &&
              crypto->decrypt_update(context.get(), out, &length, Bytes(bytes) + kNonceSize,
                                     static_cast<int>(textSize)) == 1 &&
              crypto->cipher_ctx_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                      tag.data()) == 1 &&
              crypto->decrypt_final(context.get(), out + length, &final) == 1;
    if (!ok)
        return SetError("The stored password cannot be opened with the key file '" + keyPath +
                        "': it was protected with another key, or it is damaged. Put back the "
                        "key file it was saved with");
    plain = std::move(text);
    return true;
}
