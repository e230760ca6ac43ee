#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <string>

/// The libcrypto functions that the password protection and the Chromium bookmark checksum
/// call. The library is loaded when a password is first protected or opened, or a checksum
/// first taken, not when the process starts: linked in, its thousands of symbols would be
/// resolved at every start of every process, `twdl add` among them, though most starts never
/// use them.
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

/// libcrypto's functions, loaded and initialised once (without the system's configuration
/// file, which nothing here needs); nullptr when the library cannot be loaded, with the
/// reason in `error`.
const CryptoApi* LoadCrypto(std::string& error);
