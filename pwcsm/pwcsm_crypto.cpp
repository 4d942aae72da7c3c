// Key agreement in the module's fixed group and the password cipher, over libcrypto in a
// library context of the module's own (the default provider for Diffie-Hellman, the legacy
// one for DES).  Secrets in the module's buffers are wiped by their callers; libcrypto wipes
// its own key objects when they are freed.
#include <cstring>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>

#include "pwcsm/pwcsm.h"

namespace pwcsm {

namespace {

// The group's 512-bit safe prime (made once with "openssl dhparam -5 512"); its generator
// is 5.  Every peer must use the same group.
constexpr char group_prime[] =
    "B9335680C43C31215526F617A2E94EE6E104F6598FF9C62F82A10EC986DEB95F"
    "DFBAA75BD435023D7D7247F53A7A23B4FE13BFB27B995EFAF0FBF9F6E5349947";
// 128 hex digits plus the terminating zero: 64 bytes, or 512 bits, so public values and secrets of
// this group take at most 64 bytes.
static_assert(sizeof group_prime == 129);
constexpr unsigned long group_generator = 5;

// A length n of 0 means that no value is set and keypair_for makes a random pair.
struct fixed_value {
    unsigned char bytes[80];
    size_t n;
};
// Set by tests before any handshake starts, read by the handshakes.
fixed_value fixed[2];

// A key object of the group from its parts; selection says which of them it holds.
EVP_PKEY *group_key(const crypto *c, const BIGNUM *pub, const BIGNUM *priv, int selection)
{
    // p starts null because BN_hex2bn allocates it, while BN_set_word needs g to exist already.
    BIGNUM *p = nullptr;
    BIGNUM *g = BN_new();
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM *params = nullptr;
    EVP_PKEY_CTX *pc = nullptr;
    EVP_PKEY *key = nullptr;
    // The chain stops at the first step that fails, which leaves key null. The builder refers to
    // the pushed numbers until OSSL_PARAM_BLD_to_param copies them, so nothing may be freed before
    // that.
    if (g != nullptr && bld != nullptr && BN_hex2bn(&p, group_prime) != 0 && BN_set_word(g, group_generator) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, p) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, g) == 1 &&
        (pub == nullptr || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PUB_KEY, pub) == 1) &&
        (priv == nullptr || OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv) == 1) &&
        (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr &&
        (pc = EVP_PKEY_CTX_new_from_name(c->libctx, "DH", nullptr)) != nullptr &&
        EVP_PKEY_fromdata_init(pc) == 1)
        EVP_PKEY_fromdata(pc, &key, selection, params);
    // Success and failure both come through here, as these free functions accept null. pub and
    // priv still belong to the caller.
    EVP_PKEY_CTX_free(pc);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(g);
    BN_free(p);
    return key;
}

} // namespace

bool crypto_open(crypto *c)
{
    *c = crypto{};
    // Providers are loaded into this context only, so the process's default library context keeps
    // its own set.
    c->libctx = OSSL_LIB_CTX_new();
    if (c->libctx == nullptr)
        return false;
    // Loading a provider explicitly turns off the automatic fallback to the default one, so both
    // are loaded by name.
    c->default_provider = OSSL_PROVIDER_load(c->libctx, "default");
    c->legacy_provider = OSSL_PROVIDER_load(c->libctx, "legacy");
    if (c->default_provider != nullptr && c->legacy_provider != nullptr) {
        c->des_ecb = EVP_CIPHER_fetch(c->libctx, "DES-ECB", nullptr);
        c->group = group_key(c, nullptr, nullptr, EVP_PKEY_KEY_PARAMETERS);
    }
    // A provider that did not load leaves both pointers null, so this one test covers every
    // failure after the context was made.
    if (c->des_ecb == nullptr || c->group == nullptr) {
        crypto_close(c);
        return false;
    }
    return true;
}

void crypto_close(crypto *c)
{
    // Keys and cipher go before the providers that implement them, and the library context goes
    // last. Partly filled records from crypto_open pass through here too.
    EVP_PKEY_free(c->group);
    EVP_CIPHER_free(c->des_ecb);
    if (c->legacy_provider != nullptr)
        OSSL_PROVIDER_unload(static_cast<OSSL_PROVIDER *>(c->legacy_provider));
    if (c->default_provider != nullptr)
        OSSL_PROVIDER_unload(static_cast<OSSL_PROVIDER *>(c->default_provider));
    OSSL_LIB_CTX_free(c->libctx);
    *c = crypto{};
}

EVP_PKEY *keypair_new(const crypto *c)
{
    EVP_PKEY *k = nullptr;
    // The context takes its parameters from the group key, so the new pair lies in the same group.
    EVP_PKEY_CTX *kc = EVP_PKEY_CTX_new_from_pkey(c->libctx, c->group, nullptr);
    if (kc != nullptr && EVP_PKEY_keygen_init(kc) == 1)
        EVP_PKEY_generate(kc, &k);
    EVP_PKEY_CTX_free(kc);
    return k;
}

EVP_PKEY *keypair_from_private(const crypto *c, const unsigned char *priv, size_t n)
{
    // The private value is held in secure memory where libcrypto has it set up, and is cleared
    // when freed. The public value is computed as g^x mod p: a private value of 2 gives 25.
    BIGNUM *x = BN_secure_new();
    BIGNUM *y = BN_new();
    BIGNUM *p = nullptr;
    BIGNUM *g = BN_new();
    BN_CTX *bc = BN_CTX_new_ex(c->libctx);
    EVP_PKEY *k = nullptr;
    if (x != nullptr && y != nullptr && g != nullptr && bc != nullptr &&
        BN_bin2bn(priv, static_cast<int>(n), x) != nullptr && BN_hex2bn(&p, group_prime) != 0 &&
        BN_set_word(g, group_generator) == 1 && BN_mod_exp(y, g, x, p, bc) == 1)
        k = group_key(c, y, x, EVP_PKEY_KEYPAIR);
    BN_CTX_free(bc);
    BN_free(g);
    BN_free(p);
    BN_free(y);
    BN_clear_free(x);
    return k;
}

EVP_PKEY *keypair_copy(EVP_PKEY *k)
{
    // The copy is the same object with one more reference, so each copy needs its own
    // keypair_free.
    if (k == nullptr || EVP_PKEY_up_ref(k) != 1)
        return nullptr;
    return k;
}

void keypair_free(EVP_PKEY *k) { EVP_PKEY_free(k); }

void set_fixed_private(int side, const unsigned char *priv, size_t n)
{
    fixed_value &f = fixed[side != 0 ? 1 : 0];
    // The old value is erased first. A null or overlong value then leaves n at 0, which returns
    // that side to random pairs.
    OPENSSL_cleanse(f.bytes, sizeof f.bytes);
    f.n = priv != nullptr && n <= sizeof f.bytes ? n : 0;
    if (f.n > 0)
        std::memcpy(f.bytes, priv, f.n);
}

EVP_PKEY *keypair_for(const crypto *c, int side)
{
    const fixed_value &f = fixed[side != 0 ? 1 : 0];
    return f.n > 0 ? keypair_from_private(c, f.bytes, f.n) : keypair_new(c);
}

size_t keypair_public(EVP_PKEY *k, unsigned char *out, size_t size)
{
    BIGNUM *y = nullptr;
    size_t n = 0;
    // The size is checked before BN_bn2bin writes, since that function takes no buffer length. A
    // value that does not fit yields 0.
    if (k != nullptr && EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_PUB_KEY, &y) == 1 &&
        static_cast<size_t>(BN_num_bytes(y)) <= size)
        n = static_cast<size_t>(BN_bn2bin(y, out));
    BN_free(y);
    return n;
}

size_t shared_secret(const crypto *c, EVP_PKEY *own, const unsigned char *peer, size_t peer_len,
                     unsigned char *out, size_t size)
{
    BIGNUM *y = BN_bin2bn(peer, static_cast<int>(peer_len), nullptr);
    BIGNUM *p = nullptr;
    BIGNUM *top = nullptr;
    EVP_PKEY *peer_key = nullptr;
    EVP_PKEY_CTX *dc = nullptr;
    size_t n = 0;
    // 0, 1 and p - 1 or more would fix the secret whatever the own value is.
    bool usable = y != nullptr && BN_hex2bn(&p, group_prime) != 0 && (top = BN_dup(p)) != nullptr &&
                  BN_sub_word(top, 1) == 1 && BN_cmp(y, BN_value_one()) > 0 && BN_cmp(y, top) < 0;
    // With padding off, leading zero bytes of the secret are dropped: a secret whose top byte is
    // zero comes out as 63 bytes. Both peers must do the same, because the DES key is cut from the
    // front.
    if (usable && (peer_key = group_key(c, y, nullptr, EVP_PKEY_PUBLIC_KEY)) != nullptr &&
        (dc = EVP_PKEY_CTX_new_from_pkey(c->libctx, own, nullptr)) != nullptr &&
        EVP_PKEY_derive_init(dc) == 1 && EVP_PKEY_CTX_set_dh_pad(dc, 0) == 1 &&
        EVP_PKEY_derive_set_peer(dc, peer_key) == 1) {
        size_t len = 0;
        // The first call asks for the largest possible length, the second writes the secret and
        // sets the real one.
        if (EVP_PKEY_derive(dc, nullptr, &len) == 1 && len <= size && EVP_PKEY_derive(dc, out, &len) == 1)
            n = len;
    }
    EVP_PKEY_CTX_free(dc);
    EVP_PKEY_free(peer_key);
    BN_free(top);
    BN_free(p);
    BN_free(y);
    return n;
}

void des_key_from_secret(const unsigned char *secret, size_t n, unsigned char key[8])
{
    // A secret shorter than 8 bytes is filled up with zeros. Bit 0 of each byte is replaced by
    // parity: 0x00 becomes 0x01, 0x03 becomes 0x02 and 0x06 becomes 0x07.
    for (size_t i = 0; i < 8; ++i) {
        unsigned char b = i < n ? secret[i] : 0;
        // The low bit makes the count of set bits odd.
        unsigned ones = 0;
        for (int bit = 1; bit < 8; ++bit)
            ones += (b >> bit) & 1u;
        key[i] = static_cast<unsigned char>((b & 0xFE) | ((ones & 1u) == 0 ? 1 : 0));
    }
}

bool des_blocks(const crypto *c, const unsigned char key[8], bool encrypt, const unsigned char *in, size_t n,
                unsigned char *out)
{
    if (n % 8 != 0)
        return false;
    // An empty input succeeds without asking libcrypto for anything.
    if (n == 0)
        return true;
    EVP_CIPHER_CTX *cc = EVP_CIPHER_CTX_new();
    int len = 0;
    // Padding must be off, or encryption would add a block and decryption would hold the last one
    // back. The output is then exactly n bytes, which the length test confirms.
    bool ok = cc != nullptr && EVP_CipherInit_ex2(cc, c->des_ecb, key, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(cc, 0) == 1 &&
              EVP_CipherUpdate(cc, out, &len, in, static_cast<int>(n)) == 1 && static_cast<size_t>(len) == n;
    EVP_CIPHER_CTX_free(cc);
    return ok;
}

} // namespace pwcsm
