// The stored form of passwords: "EP " and the base64 text of nonce, AES-256-GCM cipher text
// and tag, under the calling user's key with the user name as associated data.  The key lives
// in a file only its owner may read or write (VELMKIT_PASSWORD_KEYFILE, else
// velmkit/password.key in the user's configuration directory); the first scramble makes it.
#include "cfgreg.h"

#include "crypto_calls.h"
#include "platform/process_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a password into text that can be stored, and back, with authenticated encryption under a
// per-user key file. EnP is the entry point: it finds the key path, loads the key and then seals
// or opens. Sealing may create the key file, opening only reads it, because a new key could not
// open older text. The sealed bytes are nonce, cipher text and tag in that order, and both
// directions rely on these sizes to find the parts.
constexpr size_t key_size = 32;
constexpr size_t nonce_size = 12;
constexpr size_t tag_size = 16;

// An environment variable that is set but empty counts as unset. An empty result means that no
// location is known, and EnP then fails without touching a file.
std::string key_path()
{
    if (const char *set = std::getenv("VELMKIT_PASSWORD_KEYFILE"); set != nullptr && set[0] != '\0')
        return set;
    char dir[4096];
    if (plat_user_config_dir(dir, sizeof dir) == 0)
        return {};
    return std::string(dir) + "/velmkit/password.key";
}

// Reads the key from an owner-only regular file of this user; false for any other file.
bool read_key(const std::string &path, unsigned char *key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The checks use the open descriptor, not the path, so they concern the very file that is read
    // next. Mode 0600 passes and 0640 does not; the size must be exactly 32 bytes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size == static_cast<off_t>(key_size);
    if (ok)
        ok = ::read(fd, key, key_size) == static_cast<ssize_t>(key_size);
    ::close(fd);
    return ok;
}

// The key of the file, made (owner-only) when there is none yet.
bool make_or_read_key(const std::string &path, unsigned char *key)
{
    if (read_key(path, key))
        return true;
    struct stat st {};
    // lstat does not follow links, so even a link that points nowhere counts as an existing file
    // and ends the attempt.
    if (::lstat(path.c_str(), &st) == 0)
        return false;  // a file that may not be trusted is never replaced
    const size_t slash = path.rfind('/');
    // Makes only the last directory of the path. The result is ignored: the directory usually
    // exists, and if it could not be made, the open below fails.
    if (slash != std::string::npos && slash > 0)
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    const plat_crypto::calls *c = plat_crypto::crypto();
    // The random bytes are drawn before the file is created, so a failing generator leaves no
    // empty key file behind.
    if (c == nullptr || c->RAND_bytes(key, key_size) != 1)
        return false;
    // O_EXCL lets just one process create the file. A loser drops its own random key and reads the
    // winner's, since two keys in use would make texts that the file's key cannot open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return read_key(path, key);  // made meanwhile by another process
    const bool ok = ::write(fd, key, key_size) == static_cast<ssize_t>(key_size);
    ::close(fd);
    // Read back through the same checks that later calls apply, so nothing is sealed under a key
    // that could not be loaded again.
    return ok && read_key(path, key);
}

bool seal(const unsigned char *key, const char *user, const char *plain, std::string &out)
{
    const size_t n = std::strlen(plain);
    // A password of 5 characters takes 12 + 5 + 16 = 33 bytes, which become 44 base64 characters
    // and, with the prefix, a stored text of 47.
    std::string raw(nonce_size + n + tag_size, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(raw.data());
    const plat_crypto::calls *c = plat_crypto::crypto();
    // GCM needs a fresh nonce for every message under one key. It is not secret and travels in
    // front of the cipher text; sealing the same password twice therefore gives different texts.
    if (c == nullptr || c->RAND_bytes(bytes, nonce_size) != 1)
        return false;
    EVP_CIPHER_CTX *ctx = c->EVP_CIPHER_CTX_new();
    int len = 0;
    // The update without an output buffer feeds the user name in as associated data: authenticated
    // but not stored, so text sealed for one user does not open for another. The tag can be
    // fetched only after the final step.
    bool ok = ctx != nullptr && c->EVP_EncryptInit_ex(ctx, c->EVP_aes_256_gcm(), nullptr, key, bytes) == 1 &&
              c->EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(user),
                                   static_cast<int>(std::strlen(user))) == 1 &&
              c->EVP_EncryptUpdate(ctx, bytes + nonce_size, &len, reinterpret_cast<const unsigned char *>(plain),
                                   static_cast<int>(n)) == 1 &&
              c->EVP_EncryptFinal_ex(ctx, bytes + nonce_size + len, &len) == 1 &&
              c->EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tag_size, bytes + nonce_size + n) == 1;
    c->EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    // Base64 turns each started group of 3 bytes into 4 characters. The extra byte is for the
    // terminator that EVP_EncodeBlock writes but does not count in its result.
    std::string text(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int m = c->EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), bytes, static_cast<int>(raw.size()));
    text.resize(static_cast<size_t>(m));
    out = "EP " + text;
    return true;
}

// Expects a text that starts with the three-character prefix, which EnP has checked.
bool open_sealed(const unsigned char *key, const char *user, const char *stored, std::string &out)
{
    const char *b64 = stored + 3;
    const size_t m = std::strlen(b64);
    if (m == 0 || m % 4 != 0)
        return false;
    std::string raw(m / 4 * 3, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(raw.data());
    const plat_crypto::calls *c = plat_crypto::crypto();
    if (c == nullptr)
        return false;
    const int got = c->EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char *>(b64), static_cast<int>(m));
    if (got < 0)
        return false;
    size_t size = static_cast<size_t>(got);
    for (size_t i = m; i > 0 && b64[i - 1] == '='; --i)
        --size;
    if (size < nonce_size + tag_size)
        return false;
    const size_t n = size - nonce_size - tag_size;
    std::string plain(n + 1, '\0');
    auto *pt = reinterpret_cast<unsigned char *>(plain.data());
    EVP_CIPHER_CTX *ctx = c->EVP_CIPHER_CTX_new();
    int len = 0;
    // Mirrors the order of seal. The tag must be set before the final step, which compares it;
    // until that succeeds the decrypted bytes are unverified, so they stay in the local buffer and
    // out is not set.
    bool ok = ctx != nullptr && c->EVP_DecryptInit_ex(ctx, c->EVP_aes_256_gcm(), nullptr, key, bytes) == 1 &&
              c->EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(user),
                                   static_cast<int>(std::strlen(user))) == 1 &&
              c->EVP_DecryptUpdate(ctx, pt, &len, bytes + nonce_size, static_cast<int>(n)) == 1 &&
              c->EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tag_size, bytes + nonce_size + n) == 1 &&
              c->EVP_DecryptFinal_ex(ctx, pt + len, &len) == 1;
    c->EVP_CIPHER_CTX_free(ctx);
    // Callers receive a C string, so a zero byte inside the password would silently shorten it and
    // is treated as a failure.
    if (!ok || std::memchr(pt, '\0', n) != nullptr)
        return false;
    plain.resize(n);
    out = plain;
    return true;
}

} // namespace

// Direction 1 seals plain into stored, direction 2 opens stored into plain. The caller must
// provide enough room, as no buffer size is passed. On failure after the argument check, the
// destination becomes an empty string.
int32_t EnP(char *stored, char *plain, const char *user, int32_t direction)
{
    if (stored == nullptr || plain == nullptr || user == nullptr || (direction != 1 && direction != 2))
        return CFGREG_ERROR_INVALID_PARAMETER;
    // Text without the prefix is taken as an unsealed password and copied as it is, with no key
    // needed. memmove allows both pointers to name the same buffer.
    if (direction == 2 && std::strncmp(stored, "EP ", 3) != 0) {
        std::memmove(plain, stored, std::strlen(stored) + 1);
        return 0;
    }
    const std::string path = key_path();
    unsigned char key[key_size];
    std::string out;
    bool ok = !path.empty();
    if (direction == 1) {
        ok = ok && std::strlen(plain) <= CFGREG_PASSWORD_MAX && make_or_read_key(path, key) && seal(key, user, plain, out);
        if (ok)
            std::memcpy(stored, out.c_str(), out.size() + 1);
        else
            stored[0] = '\0';
    } else {
        ok = ok && read_key(path, key) && open_sealed(key, user, stored, out) && out.size() <= CFGREG_PASSWORD_MAX;
        if (ok)
            std::memcpy(plain, out.c_str(), out.size() + 1);
        else
            plain[0] = '\0';
    }
    plat_crypto::wipe(key, sizeof key);
    plat_crypto::wipe(out.data(), out.size());
    return ok ? 0 : CFGREG_ERROR_INVALID_DATA;
}
