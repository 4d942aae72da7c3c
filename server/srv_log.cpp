// The server's log and the form in which a connect request may appear in it: never with
// its password.
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velmsrv.h"

namespace vs {

log::~log()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool log::open(const std::string &path, std::string *why)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        *why = "the log " + path + " is not a file of this user";
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    return true;
}

void log::line(const std::string &text)
{
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ < 0)
        return;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &tm);
    std::string l = stamp + text + "\n";
    // One write a line, on a descriptor opened for appending: lines never interleave.
    size_t off = 0;
    while (off < l.size()) {
        ssize_t n = ::write(fd_, l.data() + off, l.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        off += static_cast<size_t>(n);
    }
}

namespace {

constexpr char hidden[] = "****";
constexpr int32_t mark_one_step = 100;
constexpr int32_t tag_block = 101;
constexpr int32_t tag_conninfo = 108;
constexpr size_t service_size = 12;

int32_t u16(const unsigned char *p) { return (p[0] << 8) | p[1]; }

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The text form: the third word is the password's "-p" word when it starts so.
std::string text_form(std::string &t)
{
    size_t at = 0;
    for (int word = 0; word < 2; ++word) {
        at = t.find_first_not_of(' ', at);
        at = at == std::string::npos ? std::string::npos : t.find(' ', at);
        if (at == std::string::npos)
            return t;
    }
    size_t start = t.find_first_not_of(' ', at);
    if (start != std::string::npos && t.compare(start, 2, "-p") == 0) {
        size_t end = t.find_first_of(" \n", start);
        t.replace(start + 2, (end == std::string::npos ? t.size() : end) - start - 2, hidden);
    }
    for (char &c : t)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    return "text \"" + t + "\"";
}

// The binary form: the fields up to the password are walked, every one within the bytes.
std::string binary_form(std::string &b)
{
    auto *p = reinterpret_cast<unsigned char *>(b.data());
    const size_t n = b.size();
    size_t at = 0;
    auto need = [&](size_t k) { return at + k <= n; };
    auto str16 = [&](size_t *start, size_t *len) {
        if (!need(2))
            return false;
        *len = static_cast<size_t>(u16(p + at));
        *start = at + 2;
        at += 2;
        if (!need(*len))
            return false;
        at += *len;
        return true;
    };
    size_t s, l;
    bool ok = need(4) && u16(p) == mark_one_step && u16(p + 2) == tag_block;
    at = 4;
    ok = ok && need(4);
    at += 4;
    ok = ok && str16(&s, &l) && need(2) && u16(p + at) == tag_conninfo;
    at += 2;
    ok = ok && need(service_size);
    at += service_size;
    for (int i = 0; ok && i < 3; ++i)
        ok = str16(&s, &l);
    ok = ok && need(14);
    at += 14;   // capability, two words, credential kind
    ok = ok && str16(&s, &l) && str16(&s, &l);
    if (!ok)
        return "binary, " + std::to_string(n) + " bytes not shown";
    // The password field becomes the fixed mask with its NUL, under the mask's length: the
    // log tells nothing of the password, not even its length.
    std::string masked(b, 0, s - 2);
    const size_t mask_len = sizeof hidden;   // the mask and its NUL
    masked += static_cast<char>(mask_len >> 8);
    masked += static_cast<char>(mask_len & 0xFF);
    masked.append(hidden, mask_len);
    masked.append(b, s + l, std::string::npos);
    return "binary " + hex(masked);
}

} // namespace

std::string redacted_request(const char *data, int32_t length)
{
    if (data == nullptr || length <= 0)
        return "empty";
    std::string r(data, static_cast<size_t>(length));
    std::string out = r.compare(0, 2, "sr") == 0 ? text_form(r) : binary_form(r);
    std::memset(r.data(), 0, r.size());
    return out;
}

} // namespace vs
