/*
 * Loads libcrypto on first use and hands out a table of its functions. LoadCrypto runs LoadOnce a
 * single time and keeps the outcome, good or bad, in a function-local static. LoadOnce opens the
 * library, fills the table by name and initialises the library last, so callers get either a
 * complete, initialised table or nullptr with a reason.
 */
#include "app/crypto_library.h"

#include <dlfcn.h>

namespace {

constexpr const char* kLibrary = "libcrypto.so.3";

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& missing) {
    // The pointer type comes from the table field, so a name paired with the wrong field would
    // still compile here. Only the first missing name is kept for the message.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && missing.empty())
        missing = name;
    return function != nullptr;
}

struct Loaded {
    CryptoApi api{};
    std::string error;
    bool ok = false;
};

Loaded LoadOnce() {
    Loaded result;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the lookup for libraries loaded afterwards.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message when read and may return null, so it is called once and
        // tested before it becomes a string.
        const char* why = dlerror();
        result.error = std::string("Could not load ") + kLibrary + (why ? ": " + std::string(why) : "");
        return result;
    }
    CryptoApi& api = result.api;
    std::string missing;
    Resolve(library, "OPENSSL_init_crypto", api.init_crypto, missing);
    Resolve(library, "EVP_CIPHER_CTX_new", api.cipher_ctx_new, missing);
    Resolve(library, "EVP_CIPHER_CTX_free", api.cipher_ctx_free, missing);
    Resolve(library, "EVP_CIPHER_CTX_ctrl", api.cipher_ctx_ctrl, missing);
    Resolve(library, "EVP_aes_256_gcm", api.aes_256_gcm, missing);
    Resolve(library, "EVP_EncryptInit_ex", api.encrypt_init, missing);
    Resolve(library, "EVP_EncryptUpdate", api.encrypt_update, missing);
    Resolve(library, "EVP_EncryptFinal_ex", api.encrypt_final, missing);
    Resolve(library, "EVP_DecryptInit_ex", api.decrypt_init, missing);
    Resolve(library, "EVP_DecryptUpdate", api.decrypt_update, missing);
    Resolve(library, "EVP_DecryptFinal_ex", api.decrypt_final, missing);
    Resolve(library, "EVP_EncodeBlock", api.encode_block, missing);
    Resolve(library, "EVP_DecodeBlock", api.decode_block, missing);
    Resolve(library, "EVP_MD_CTX_new", api.md_ctx_new, missing);
    Resolve(library, "EVP_MD_CTX_free", api.md_ctx_free, missing);
    Resolve(library, "EVP_md5", api.md5, missing);
    Resolve(library, "EVP_DigestInit_ex", api.digest_init, missing);
    Resolve(library, "EVP_DigestUpdate", api.digest_update, missing);
    Resolve(library, "EVP_DigestFinal_ex", api.digest_final, missing);
    // Must come before the initialisation, which calls through one of the pointers just looked up.
    if (!missing.empty()) {
        result.error = std::string(kLibrary) + " lacks " + missing;
        return result; // the library stays loaded: another user of it may hold it too
    }
    if (api.init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
        result.error = std::string("Could not initialise ") + kLibrary;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

const CryptoApi* LoadCrypto(std::string& error) {
    // The language makes this initialisation run once even when threads arrive together. A failure
    // is kept too: later calls report the same text without another attempt.
    static const Loaded loaded = LoadOnce();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}
