// libcrypto's calls as the layer's own libraries make them (the user table here, the stored
// passwords of the registry library).  libcrypto is loaded at the first call that needs it,
// not with the library: most programs of the kit never hash or seal anything, and loading
// and relocating libcrypto would otherwise be most of their start.  Each library that
// compiles crypto_calls.cpp has its own table over the one loaded copy.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstddef>

namespace plat_crypto {

// The calls, each of the signature of libcrypto's function of that name.
struct calls {
    decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
    decltype(&::RAND_bytes) RAND_bytes;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
    decltype(&::EVP_EncodeBlock) EVP_EncodeBlock;
    decltype(&::EVP_DecodeBlock) EVP_DecodeBlock;
};

// The calls, libcrypto loaded at the first request (thread-safe); null when libcrypto or one
// of its functions cannot be found, which every caller treats as the operation failing.
const calls *crypto();

// Overwrites n bytes at p so that the compiler cannot leave the store out (what
// OPENSSL_cleanse does, without loading libcrypto for it).
void wipe(void *p, size_t n);

} // namespace plat_crypto
