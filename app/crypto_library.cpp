// libcrypto is loaded when the first password is protected or opened, or the first Chromium
// checksum is taken, not when a program starts: mapping and relocating the library (a few
// thousand symbols bound at load) cost the desktop program about a millisecond and a half
// before its window could show, and most starts need none of it for a while. The functions
// below are the part of libcrypto's interface this program calls; each forwards to the
// library, loaded once. Where the library cannot be loaded they fail as libcrypto itself
// reports failure: no context, a result of 0 (or -1 where the library uses that).
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <dlfcn.h>

namespace {

struct CryptoApi {
    decltype(&::OPENSSL_init_crypto) init_crypto;
    decltype(&::EVP_CIPHER_CTX_new) cipher_ctx_new;
    decltype(&::EVP_CIPHER_CTX_free) cipher_ctx_free;
    decltype(&::EVP_CIPHER_CTX_ctrl) cipher_ctx_ctrl;
    decltype(&::EVP_aes_256_gcm) aes_256_gcm;
    decltype(&::EVP_EncryptInit_ex) encrypt_init;
    decltype(&::EVP_EncryptUpdate) encrypt_update;
    decltype(&::EVP_EncryptFinal_ex) encrypt_final;
    decltype(&::EVP_DecryptInit_ex) decrypt_init;
    decltype(&::EVP_DecryptUpdate) decrypt_update;
    decltype(&::EVP_DecryptFinal_ex) decrypt_final;
    decltype(&::EVP_EncodeBlock) encode_block;
    decltype(&::EVP_DecodeBlock) decode_block;
    decltype(&::EVP_MD_CTX_new) md_ctx_new;
    decltype(&::EVP_MD_CTX_free) md_ctx_free;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_DigestInit_ex) digest_init;
    decltype(&::EVP_DigestUpdate) digest_update;
    decltype(&::EVP_DigestFinal_ex) digest_final;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CryptoApi* Load() {
    static CryptoApi api;
    static const CryptoApi* loaded = []() -> const CryptoApi* {
        void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        const bool complete = Resolve(library, "OPENSSL_init_crypto", api.init_crypto) &&
                              Resolve(library, "EVP_CIPHER_CTX_new", api.cipher_ctx_new) &&
                              Resolve(library, "EVP_CIPHER_CTX_free", api.cipher_ctx_free) &&
                              Resolve(library, "EVP_CIPHER_CTX_ctrl", api.cipher_ctx_ctrl) &&
                              Resolve(library, "EVP_aes_256_gcm", api.aes_256_gcm) &&
                              Resolve(library, "EVP_EncryptInit_ex", api.encrypt_init) &&
                              Resolve(library, "EVP_EncryptUpdate", api.encrypt_update) &&
                              Resolve(library, "EVP_EncryptFinal_ex", api.encrypt_final) &&
                              Resolve(library, "EVP_DecryptInit_ex", api.decrypt_init) &&
                              Resolve(library, "EVP_DecryptUpdate", api.decrypt_update) &&
                              Resolve(library, "EVP_DecryptFinal_ex", api.decrypt_final) &&
                              Resolve(library, "EVP_EncodeBlock", api.encode_block) &&
                              Resolve(library, "EVP_DecodeBlock", api.decode_block) &&
                              Resolve(library, "EVP_MD_CTX_new", api.md_ctx_new) &&
                              Resolve(library, "EVP_MD_CTX_free", api.md_ctx_free) &&
                              Resolve(library, "EVP_md5", api.md5) &&
                              Resolve(library, "EVP_DigestInit_ex", api.digest_init) &&
                              Resolve(library, "EVP_DigestUpdate", api.digest_update) &&
                              Resolve(library, "EVP_DigestFinal_ex", api.digest_final);
        return complete ? &api : nullptr;
    }();
    return loaded;
}

} // namespace

extern "C" {

int OPENSSL_init_crypto(uint64_t options, const OPENSSL_INIT_SETTINGS* settings) {
    const CryptoApi* api = Load();
    return api ? api->init_crypto(options, settings) : 0;
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new() {
    const CryptoApi* api = Load();
    return api ? api->cipher_ctx_new() : nullptr;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context) {
    if (const CryptoApi* api = Load())
        api->cipher_ctx_free(context);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* context, int type, int argument, void* pointer) {
    const CryptoApi* api = Load();
    return api ? api->cipher_ctx_ctrl(context, type, argument, pointer) : 0;
}

const EVP_CIPHER* EVP_aes_256_gcm() {
    const CryptoApi* api = Load();
    return api ? api->aes_256_gcm() : nullptr;
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                       const unsigned char* key, const unsigned char* iv) {
    const CryptoApi* api = Load();
    return api ? api->encrypt_init(context, cipher, engine, key, iv) : 0;
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength,
                      const unsigned char* in, int inLength) {
    const CryptoApi* api = Load();
    return api ? api->encrypt_update(context, out, outLength, in, inLength) : 0;
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength) {
    const CryptoApi* api = Load();
    return api ? api->encrypt_final(context, out, outLength) : 0;
}

int EVP_DecryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                       const unsigned char* key, const unsigned char* iv) {
    const CryptoApi* api = Load();
    return api ? api->decrypt_init(context, cipher, engine, key, iv) : 0;
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength,
                      const unsigned char* in, int inLength) {
    const CryptoApi* api = Load();
    return api ? api->decrypt_update(context, out, outLength, in, inLength) : 0;
}

int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength) {
    const CryptoApi* api = Load();
    return api ? api->decrypt_final(context, out, outLength) : 0;
}

int EVP_EncodeBlock(unsigned char* out, const unsigned char* in, int length) {
    const CryptoApi* api = Load();
    return api ? api->encode_block(out, in, length) : 0;
}

int EVP_DecodeBlock(unsigned char* out, const unsigned char* in, int length) {
    const CryptoApi* api = Load();
    return api ? api->decode_block(out, in, length) : -1;
}

EVP_MD_CTX* EVP_MD_CTX_new() {
    const CryptoApi* api = Load();
    return api ? api->md_ctx_new() : nullptr;
}

void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    if (const CryptoApi* api = Load())
        api->md_ctx_free(context);
}

const EVP_MD* EVP_md5() {
    const CryptoApi* api = Load();
    return api ? api->md5() : nullptr;
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    const CryptoApi* api = Load();
    return api ? api->digest_init(context, type, engine) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    const CryptoApi* api = Load();
    return api ? api->digest_update(context, data, count) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) {
    const CryptoApi* api = Load();
    return api ? api->digest_final(context, digest, size) : 0;
}

} // extern "C"
