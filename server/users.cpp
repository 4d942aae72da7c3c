// The server's user table: the platform's table of salted password hashes, written here by
// --add-user and read at every connect.  A login is checked against the user's entry by its
// salted hash; the last login verified of each user is remembered only as a keyed tag
// (HMAC-SHA256 under a random key of the process, over the name, the password and the
// entry), so that the same login against the same entry again skips the slow derivation and
// nothing kept shows a password.
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/user_table.h"
#include "velmsrv.h"

namespace vs {

namespace {

// Iterations of the hash for a new entry.
constexpr uint32_t iterations = 10000;

bool write_all(int fd, const std::string &text)
{
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Users whose last verified login is remembered: at most logins_max (then all forgotten at
// once).
constexpr size_t logins_max = 4096;
// The longest table read, as the platform's check reads it.
constexpr size_t table_size_max = 1u << 20;
using tag_t = std::array<unsigned char, 32>;

struct verified_logins {
    std::mutex lock;
    bool tried = false;
    // HMAC-SHA256 set up once with the process's key; each tag starts from a copy of it.
    EVP_MAC_CTX *keyed = nullptr;
    // By user: the tag of the login verified last against the user's entry.
    std::unordered_map<std::string, tag_t> tags;
};

verified_logins &verified()
{
    static verified_logins v;
    return v;
}

// n bytes of a key from the system's random source; false when they cannot be had.
bool random_key(unsigned char *key, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t k = ::getrandom(key + got, n - got, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

// The process's keyed HMAC, made at its first use (under v.lock); null when it cannot be.
EVP_MAC_CTX *keyed_mac(verified_logins &v)
{
    if (v.tried)
        return v.keyed;
    v.tried = true;
    unsigned char key[32];
    EVP_MAC *mac = random_key(key, sizeof key) ? EVP_MAC_fetch(nullptr, "HMAC", nullptr) : nullptr;
    EVP_MAC_CTX *c = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (c != nullptr && EVP_MAC_init(c, key, sizeof key, params) != 1) {
        EVP_MAC_CTX_free(c);
        c = nullptr;
    }
    OPENSSL_cleanse(key, sizeof key);
    v.keyed = c;
    return c;
}

// The process's effective user, whom the table must belong to.
uid_t own_uid()
{
    static const uid_t uid = ::geteuid();
    return uid;
}

// The table's text when it is a regular file of the process's user that nobody else may
// read or write (the platform's rule); false otherwise, and when it grew while it was read
// (the platform's check then reads it again).
bool read_table(const std::string &path, std::string *text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == own_uid() &&
              (st.st_mode & 077) == 0 && static_cast<size_t>(st.st_size) <= table_size_max;
    // Read straight into room for the whole file and a byte more: no copy of the table is
    // left behind in memory given back, and the read that fills its size ends it.
    const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
    size_t got = 0;
    if (ok)
        text->resize(size + 1);
    while (ok && got < text->size()) {
        const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
        if (got == size)
            break;
    }
    ok = ok && got <= size;
    ::close(fd);
    if (!ok)
        OPENSSL_cleanse(text->data(), text->size());
    text->resize(ok ? got : 0);
    return ok;
}

// One field of a tag's text: its length (4 bytes, most significant first), then its bytes.
bool tag_field(EVP_MAC_CTX *c, const void *p, size_t n)
{
    const unsigned char len[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                  static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    return EVP_MAC_update(c, len, sizeof len) == 1 &&
           EVP_MAC_update(c, static_cast<const unsigned char *>(p), n) == 1;
}

// The tag of a login checked against entry e; false when no key can be had.  The fields go
// to the MAC as they are: no copy of the password is made.
bool login_tag(verified_logins &v, const std::string &user, const char *password,
               const plat_user_entry &e, tag_t *tag)
{
    EVP_MAC_CTX *c = nullptr;
    {
        std::lock_guard<std::mutex> g(v.lock);
        EVP_MAC_CTX *keyed = keyed_mac(v);
        c = keyed != nullptr ? EVP_MAC_CTX_dup(keyed) : nullptr;
    }
    if (c == nullptr)
        return false;
    const unsigned char count[4] = {static_cast<unsigned char>(e.iterations >> 24),
                                    static_cast<unsigned char>(e.iterations >> 16),
                                    static_cast<unsigned char>(e.iterations >> 8),
                                    static_cast<unsigned char>(e.iterations)};
    size_t n = 0;
    const bool ok = tag_field(c, user.data(), user.size()) &&
                    tag_field(c, password, std::strlen(password)) &&
                    tag_field(c, count, sizeof count) && tag_field(c, e.salt, e.salt_len) &&
                    tag_field(c, e.hash, sizeof e.hash) &&
                    EVP_MAC_final(c, tag->data(), &n, tag->size()) == 1 && n == tag->size();
    EVP_MAC_CTX_free(c);
    return ok;
}

} // namespace

int32_t login_check(const std::string &path, const std::string &user, const char *password)
{
    std::string text;
    plat_user_entry e{};
    const bool found = read_table(path, &text) &&
                       plat_user_table_find(text.data(), static_cast<uint32_t>(text.size()), user.c_str(),
                                            &e) == PLAT_USER_OK;
    OPENSSL_cleanse(text.data(), text.size());
    verified_logins &v = verified();
    tag_t tag{};
    // Anything but a user's readable entry: the platform's check gives the refusal, at the
    // cost of a known user's (the time taken does not tell which names exist).  A user no
    // longer in the table is forgotten.
    if (!found) {
        std::lock_guard<std::mutex> g(v.lock);
        v.tags.erase(user);
    }
    if (!found || password == nullptr || !login_tag(v, user, password, e, &tag))
        return plat_user_table_check(path.c_str(), user.c_str(), password);
    {
        // The tag covers the entry too: after a change of the user's password (or any of
        // its entry) the one remembered is another, and so is a wrong password's.
        std::lock_guard<std::mutex> g(v.lock);
        const auto it = v.tags.find(user);
        if (it != v.tags.end() && CRYPTO_memcmp(it->second.data(), tag.data(), tag.size()) == 0)
            return PLAT_USER_OK;
    }
    // Any other login costs the whole derivation, a wrong password's as a right one's.
    unsigned char hash[PLAT_USER_HASH_SIZE];
    const bool same = PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), e.salt,
                                        static_cast<int>(e.salt_len), static_cast<int>(e.iterations),
                                        EVP_sha256(), sizeof hash, hash) == 1 &&
                      CRYPTO_memcmp(hash, e.hash, sizeof hash) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    if (!same)
        return PLAT_USER_REFUSED;
    std::lock_guard<std::mutex> g(v.lock);
    if (v.tags.size() >= logins_max && v.tags.count(user) == 0)
        v.tags.clear();
    v.tags[user] = tag;
    return PLAT_USER_OK;
}

bool user_add(const std::string &path, const std::string &user, const std::string &password,
              std::string *why)
{
    if (user.empty() || password.empty()) {
        *why = user.empty() ? "no user name" : "no password";
        return false;
    }
    char line[PLAT_USER_LINE_MAX];
    int32_t n = plat_user_table_entry(user.c_str(), password.c_str(), iterations, line, sizeof line);
    if (n < 0) {
        *why = n == PLAT_USER_BAD_ENTRY ? "a user name may hold no ':' and no line break"
                                        : "no random salt to be had";
        return false;
    }
    // A missing folder of the table is made, owner-only, with the folders above it.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    std::string kept;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            *why = path + " is not a file only its owner may use";
            return false;
        }
        std::ifstream in(path);
        std::string l;
        const std::string mine = user + ":";
        while (std::getline(in, l))
            if (l.compare(0, mine.size(), mine) != 0)
                kept += l + "\n";
    }
    kept.append(line, static_cast<size_t>(n));
    std::memset(line, 0, sizeof line);
    // A new file beside the table, then renamed over it: a reader sees the old table or the
    // new one, never half of one.
    std::string tmp = path + ".new";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, kept) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        *why = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool user_table_usable(const std::string &path, std::string *why)
{
    // A name no table holds: the answer says whether the table itself could be read.
    int32_t rc = plat_user_table_check(path.c_str(), "\x01", "\x01");
    if (rc == PLAT_USER_NO_TABLE) {
        *why = "cannot read the user table " + path;
        return false;
    }
    if (rc == PLAT_USER_UNSAFE_TABLE) {
        *why = "the user table " + path + " is not a file only its owner may use";
        return false;
    }
    return true;
}

} // namespace vs
