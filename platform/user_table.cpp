// The user table: the platform's account check for the runtime's login code and for the
// stand-in server.  Passwords are never stored, only PBKDF2-HMAC-SHA256 of them.
#include "platform/user_table.h"

#include "crypto_calls.h"
#include "platform/hex_digit.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks a name and password against a text table and makes new lines for it. A line reads
// name:scheme:iterations:salt:hash, with salt and hash in hex. plat_user_table_check reads the
// file, has plat_user_table_find pick the line and parse_entry decode it, then derives a hash from
// the password with the entry's own salt and iterations and compares the two.
// plat_user_table_entry writes the same format, so a change to the fields must be made on both
// sides.
constexpr std::string_view scheme = "pbkdf2-sha256";
// 1 MiB, applied to the size the file reports and again to the bytes really read.
constexpr size_t table_size_max = 1u << 20;
constexpr uint32_t fresh_salt_len = 16;
constexpr uint32_t name_max = 255;
// What an unknown name costs: about what a real entry does.
constexpr uint32_t decoy_iterations = 100000;

// Decodes a hex field of 2 x n digits into out (at most max bytes): the byte count, or -1.
int decode_hex(std::string_view field, unsigned char *out, size_t max)
{
    // Two digits make one byte, so "0aff" gives 10 and 255 and returns 2. The size is checked
    // before anything is written, but a bad digit later on leaves out partly filled.
    if (field.empty() || field.size() % 2 != 0 || field.size() / 2 > max)
        return -1;
    for (size_t i = 0; i < field.size(); i += 2) {
        int hi = plat_hex_value(field[i]);
        int lo = plat_hex_value(field[i + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        out[i / 2] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return static_cast<int>(field.size() / 2);
}

bool parse_count(std::string_view field, uint32_t *out)
{
    // Eight digits reach at most 99999999, so the sum below cannot overflow 32 bits.
    if (field.empty() || field.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *out = v;
    return true;
}

// The fields of one line after the name: scheme, iterations, salt, hash.
int32_t parse_entry(std::string_view rest, plat_user_entry *out)
{
    // The first three fields end at a colon and the last takes all that remains, so a missing
    // colon is a bad entry and an extra one lands in the hash field.
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) {
        size_t colon = rest.find(':');
        if (i < 3 && colon == std::string_view::npos)
            return PLAT_USER_BAD_ENTRY;
        fields[i] = i < 3 ? rest.substr(0, colon) : rest;
        if (i < 3)
            rest.remove_prefix(colon + 1);
    }
    // A table saved with CRLF line ends leaves a carriage return after the hash.
    if (!fields[3].empty() && fields[3].back() == '\r')
        fields[3].remove_suffix(1);
    uint32_t iterations = 0;
    if (fields[0] != scheme || !parse_count(fields[1], &iterations) ||
        iterations < PLAT_USER_MIN_ITERATIONS || iterations > PLAT_USER_MAX_ITERATIONS)
        return PLAT_USER_BAD_ENTRY;
    int salt = decode_hex(fields[2], out->salt, sizeof out->salt);
    // Catches both a salt under 8 bytes and the -1 of a field that is not hex.
    if (salt < 8)
        return PLAT_USER_BAD_ENTRY;
    if (decode_hex(fields[3], out->hash, sizeof out->hash) != PLAT_USER_HASH_SIZE)
        return PLAT_USER_BAD_ENTRY;
    // Set only when all fields are good; salt and hash may already have been overwritten in an
    // entry that is refused.
    out->iterations = iterations;
    out->salt_len = static_cast<uint32_t>(salt);
    return PLAT_USER_OK;
}

bool derive(const char *password, const unsigned char *salt, uint32_t salt_len,
            uint32_t iterations, unsigned char *hash)
{
    const plat_crypto::calls *c = plat_crypto::crypto();
    // False when the crypto library is not available or the derivation fails; hash must have room
    // for PLAT_USER_HASH_SIZE bytes.
    return c != nullptr &&
           c->PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), salt,
                                static_cast<int>(salt_len), static_cast<int>(iterations),
                                c->EVP_sha256(), PLAT_USER_HASH_SIZE, hash) == 1;
}

// Reads the whole table when it is a regular file of this process's user that nobody else
// may read or write.
int32_t read_table(const char *path, std::string *text)
{
    if (path == nullptr || path[0] == '\0')
        return PLAT_USER_NO_TABLE;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return PLAT_USER_NO_TABLE;
    struct stat st {};
    int32_t rc = PLAT_USER_OK;
    // The checks use the open descriptor, so they concern the very file that is read, even if the
    // path is replaced meanwhile. Any group or other permission bit refuses it: mode 0600 passes,
    // 0640 leaves 040 and does not.
    if (::fstat(fd, &st) != 0)
        rc = PLAT_USER_NO_TABLE;
    else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        rc = PLAT_USER_UNSAFE_TABLE;
    else if (static_cast<size_t>(st.st_size) > table_size_max)
        rc = PLAT_USER_NO_TABLE;
    char buf[4096];
    // The size is counted again while reading, as the file can grow after fstat. On failure text
    // may hold part of the table, so callers must go by the return code.
    while (rc == PLAT_USER_OK) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0)
            rc = PLAT_USER_NO_TABLE;
        else if (n == 0)
            break;
        else if (text->size() + static_cast<size_t>(n) > table_size_max)
            rc = PLAT_USER_NO_TABLE;
        else
            text->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return rc;
}

bool valid_name(const char *name)
{
    size_t n = std::strlen(name);
    // A colon would end the name field early and a line break would split the entry, so neither
    // may occur in a name.
    return n > 0 && n <= name_max && std::strpbrk(name, ":\r\n") == nullptr;
}

} // namespace

extern "C" {

int32_t plat_user_table_find(const char *text, uint32_t len, const char *name,
                             plat_user_entry *out)
{
    if (text == nullptr || name == nullptr || out == nullptr || !valid_name(name))
        return PLAT_USER_BAD_ENTRY;
    std::string_view all(text, len);
    std::string_view want(name);
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        // Steps past the line and its newline; a last line without one empties the view and ends
        // the loop.
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        // The colon must follow the name directly, so "ann" does not match a line starting
        // "anna:". The first match decides, even if malformed, and later lines of the same name
        // are not looked at.
        if (line.size() > want.size() && line.substr(0, want.size()) == want &&
            line[want.size()] == ':')
            return parse_entry(line.substr(want.size() + 1), out);
    }
    return PLAT_USER_REFUSED;
}

int32_t plat_user_table_check(const char *path, const char *name, const char *password)
{
    if (name == nullptr || password == nullptr)
        return PLAT_USER_BAD_ENTRY;
    std::string text;
    if (int32_t rc = read_table(path, &text); rc != PLAT_USER_OK)
        return rc;
    plat_user_entry entry {};
    int32_t found = plat_user_table_find(text.data(), static_cast<uint32_t>(text.size()), name,
                                         &entry);
    // The entry has its own copy of the salt and hash, so the table's text can be cleared before
    // the slow derivation.
    plat_crypto::wipe(text.data(), text.size());
    unsigned char hash[PLAT_USER_HASH_SIZE];
    if (found != PLAT_USER_OK) {
        // An unknown name costs what a known one does, so that the time taken does not tell
        // which names exist.
        static const unsigned char decoy_salt[fresh_salt_len] = {};
        derive(password, decoy_salt, fresh_salt_len, decoy_iterations, hash);
        return found;
    }
    // A failed derivation counts as a refusal and skips the comparison, so crypto() is known to be
    // non-null there. CRYPTO_memcmp takes the same time wherever the bytes differ.
    bool same = derive(password, entry.salt, entry.salt_len, entry.iterations, hash) &&
                plat_crypto::crypto()->CRYPTO_memcmp(hash, entry.hash, sizeof hash) == 0;
    plat_crypto::wipe(hash, sizeof hash);
    return same ? PLAT_USER_OK : PLAT_USER_REFUSED;
}

int32_t plat_user_table_entry(const char *name, const char *password, uint32_t iterations,
                              char *out, uint32_t size)
{
    if (name == nullptr || password == nullptr || out == nullptr || !valid_name(name) ||
        iterations < PLAT_USER_MIN_ITERATIONS || iterations > PLAT_USER_MAX_ITERATIONS)
        return PLAT_USER_BAD_ENTRY;
    unsigned char salt[fresh_salt_len];
    unsigned char hash[PLAT_USER_HASH_SIZE];
    const plat_crypto::calls *c = plat_crypto::crypto();
    // Each entry gets a fresh random salt, so the same name and password give a different line
    // each time. Without working crypto calls the answer is PLAT_USER_NO_TABLE.
    if (c == nullptr || c->RAND_bytes(salt, sizeof salt) != 1 ||
        !derive(password, salt, sizeof salt, iterations, hash))
        return PLAT_USER_NO_TABLE;
    std::string line = std::string(name) + ":" + std::string(scheme) + ":" +
                       std::to_string(iterations) + ":";
    char two[3];
    // The bytes are unsigned, so %02x yields exactly two digits, 5 giving "05" and 255 "ff", and
    // two has room for them and the terminator.
    for (unsigned char b : salt) {
        std::snprintf(two, sizeof two, "%02x", b);
        line += two;
    }
    line += ':';
    for (unsigned char b : hash) {
        std::snprintf(two, sizeof two, "%02x", b);
        line += two;
    }
    line += '\n';
    plat_crypto::wipe(hash, sizeof hash);
    // The terminator needs room too: a line of 150 characters takes a size of at least 151. The
    // length returned counts the newline but not the terminator.
    if (line.size() >= size)
        return PLAT_USER_BAD_ENTRY;
    std::memcpy(out, line.c_str(), line.size() + 1);
    return static_cast<int32_t>(line.size());
}

} // extern "C"
