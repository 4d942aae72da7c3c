// The server's user table: the platform's table of salted password hashes, written here by
// --add-user and read at every connect through the platform's own check.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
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

} // namespace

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
