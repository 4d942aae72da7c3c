// The server's user table: the platform's table of salted password hashes, written here by
// --add-user and read at every connect.  A login is checked against the user's entry by its
// salted hash; the logins verified so far are remembered only as keyed tags (HMAC-SHA256
// under a random key of the process, over the name, the password and the entry), so that
// the same login again skips the slow derivation and nothing kept shows a password.
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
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

// The logins verified so far, as tags; at most tags_max (then forgotten all at once).
constexpr size_t tags_max = 4096;
// The longest table read, as the platform's check reads it.
constexpr size_t table_size_max = 1u << 20;
using tag_t = std::array<unsigned char, 32>;

struct verified_logins {
    std::mutex lock;
    bool keyed = false;
    unsigned char key[32] = {};
    std::set<tag_t> tags;
};

verified_logins &verified()
{
    static verified_logins v;
    return v;
}

// The table's text when it is a regular file of the process's user that nobody else may
// read or write (the platform's rule); false otherwise.
bool read_table(const std::string &path, std::string *text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 077) == 0 && static_cast<size_t>(st.st_size) <= table_size_max;
    char buf[4096];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        ok = n > 0 && text->size() + static_cast<size_t>(n) <= table_size_max;
        if (ok)
            text->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    OPENSSL_cleanse(buf, sizeof buf);
    return ok;
}

void put_field(std::string *to, const void *p, size_t n)
{
    const uint32_t len = static_cast<uint32_t>(n);
    to->append(reinterpret_cast<const char *>(&len), sizeof len);
    to->append(static_cast<const char *>(p), n);
}

// The tag of a login checked against entry e; false when no key can be had.
bool login_tag(verified_logins &v, const std::string &user, const char *password,
               const plat_user_entry &e, tag_t *tag)
{
    {
        std::lock_guard<std::mutex> g(v.lock);
        if (!v.keyed)
            v.keyed = RAND_bytes(v.key, sizeof v.key) == 1;
        if (!v.keyed)
            return false;
    }
    std::string in;
    put_field(&in, user.data(), user.size());
    put_field(&in, password, std::strlen(password));
    put_field(&in, &e.iterations, sizeof e.iterations);
    put_field(&in, e.salt, e.salt_len);
    put_field(&in, e.hash, sizeof e.hash);
    unsigned int n = 0;
    const bool ok = HMAC(EVP_sha256(), v.key, sizeof v.key, reinterpret_cast<const unsigned char *>(in.data()),
                         in.size(), tag->data(), &n) != nullptr && n == tag->size();
    OPENSSL_cleanse(in.data(), in.size());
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
    // cost of a known user's (the time taken does not tell which names exist).
    if (!found || password == nullptr || !login_tag(v, user, password, e, &tag))
        return plat_user_table_check(path.c_str(), user.c_str(), password);
    {
        std::lock_guard<std::mutex> g(v.lock);
        if (v.tags.count(tag) != 0)
            return PLAT_USER_OK;
    }
    unsigned char hash[PLAT_USER_HASH_SIZE];
    const bool same = PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), e.salt,
                                        static_cast<int>(e.salt_len), static_cast<int>(e.iterations),
                                        EVP_sha256(), sizeof hash, hash) == 1 &&
                      CRYPTO_memcmp(hash, e.hash, sizeof hash) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    if (!same)
        return PLAT_USER_REFUSED;
    std::lock_guard<std::mutex> g(v.lock);
    if (v.tags.size() >= tags_max)
        v.tags.clear();
    v.tags.insert(tag);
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
