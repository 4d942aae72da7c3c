// libcrypto loaded at its first use; see crypto_calls.h.
#include "crypto_calls.h"

#include <dlfcn.h>
#include <mutex>
#include <string.h>

#ifndef KIT_LIBCRYPTO_SONAME
#error "the build names the libcrypto to load (KIT_LIBCRYPTO_SONAME)"
#endif

namespace plat_crypto {

namespace {

// Sets *slot to the function name of the library; false when it has none.
template <typename F>
bool bind_call(void *lib, const char *name, F *slot)
{
    void *f = ::dlsym(lib, name);
    *slot = reinterpret_cast<F>(f);
    return f != nullptr;
}

// The table filled from a freshly loaded libcrypto, or null.  The library stays loaded for
// the rest of the process (libcrypto cannot be unloaded anyway).
const calls *load_calls()
{
    static calls table;
    void *lib = ::dlopen(KIT_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return nullptr;
    const bool all =
        bind_call(lib, "PKCS5_PBKDF2_HMAC", &table.PKCS5_PBKDF2_HMAC) &&
        bind_call(lib, "EVP_sha256", &table.EVP_sha256) &&
        bind_call(lib, "CRYPTO_memcmp", &table.CRYPTO_memcmp) &&
        bind_call(lib, "RAND_bytes", &table.RAND_bytes) &&
        bind_call(lib, "EVP_aes_256_gcm", &table.EVP_aes_256_gcm) &&
        bind_call(lib, "EVP_CIPHER_CTX_new", &table.EVP_CIPHER_CTX_new) &&
        bind_call(lib, "EVP_CIPHER_CTX_free", &table.EVP_CIPHER_CTX_free) &&
        bind_call(lib, "EVP_CIPHER_CTX_ctrl", &table.EVP_CIPHER_CTX_ctrl) &&
        bind_call(lib, "EVP_EncryptInit_ex", &table.EVP_EncryptInit_ex) &&
        bind_call(lib, "EVP_EncryptUpdate", &table.EVP_EncryptUpdate) &&
        bind_call(lib, "EVP_EncryptFinal_ex", &table.EVP_EncryptFinal_ex) &&
        bind_call(lib, "EVP_DecryptInit_ex", &table.EVP_DecryptInit_ex) &&
        bind_call(lib, "EVP_DecryptUpdate", &table.EVP_DecryptUpdate) &&
        bind_call(lib, "EVP_DecryptFinal_ex", &table.EVP_DecryptFinal_ex) &&
        bind_call(lib, "EVP_EncodeBlock", &table.EVP_EncodeBlock) &&
        bind_call(lib, "EVP_DecodeBlock", &table.EVP_DecodeBlock);
    return all ? &table : nullptr;
}

} // namespace

const calls *crypto()
{
    static std::once_flag once;
    static const calls *loaded = nullptr;
    std::call_once(once, [] { loaded = load_calls(); });
    return loaded;
}

void wipe(void *p, size_t n)
{
    if (n != 0)
        ::explicit_bzero(p, n);
}

} // namespace plat_crypto
