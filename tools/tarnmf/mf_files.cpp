// One file filtered in place: the suffix rule, the backup, the rewrite piece by piece, and
// the way back to the file's own name and text when the rewrite cannot be made.
#include "tarnmf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool ends_with(const char *name, size_t len, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    // At least one character before the dot.
    return len > n && std::memcmp(name + len - n, suffix, n) == 0;
}

// Reads a piece after the keep bytes already at the start of buf: through a line end or
// until MF_PIECE bytes are there.  The bytes in buf; *ended at the end of the stream.
size_t read_piece(FILE *in, unsigned char *buf, size_t keep, bool *ended)
{
    size_t n = keep;
    *ended = false;
    while (n < MF_PIECE) {
        const int c = std::getc(in);
        if (c == EOF) {
            *ended = true;
            break;
        }
        buf[n++] = static_cast<unsigned char>(c);
        if (c == '\n')
            break;
    }
    return n;
}

// The verbose form of a piece: its bytes up to the first zero byte, without its line end
// (the message has one).
std::string piece_text(const char *p, size_t n)
{
    std::string s(p, strnlen(p, n));
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Converts the backup into the new file; 0, or the system error number of the failed read or
// write (-1 when there is none).
int rewrite(zq_locale *loc, const mf_switches &sw, FILE *in, FILE *out)
{
    int state = MF_CODE;
    unsigned char buf[MF_PIECE + 1];
    size_t keep = 0;
    std::string converted;
    for (;;) {
        bool ended = false;
        const size_t n = read_piece(in, buf, keep, &ended);
        if (ended && std::ferror(in))
            return errno != 0 ? errno : -1;
        if (n == 0)
            return 0;
        converted.clear();
        // A piece that holds its line end has every construct whole.
        const bool last = ended || buf[n - 1] == '\n';
        const size_t used = mf_convert(loc, sw, &state, buf, n, last, converted);
        if (sw.verbose) {
            mf_verbose(sw, 34528, piece_text(reinterpret_cast<const char *>(buf), used).c_str());
            mf_verbose(sw, 34529, piece_text(converted.data(), converted.size()).c_str());
        }
        if (!converted.empty() &&
            std::fwrite(converted.data(), 1, converted.size(), out) != converted.size())
            return errno != 0 ? errno : -1;
        keep = n - used;
        std::memmove(buf, buf + used, keep);
        if (ended && keep == 0)
            return 0;
    }
}

// Puts the file back under its own name after a failed rewrite (made: the new file there
// is dropped first).
void restore(const char *name, const std::string &backup, bool made)
{
    if (made)
        std::remove(name);
    if (std::rename(backup.c_str(), name) != 0)
        mf_error(34536, backup.c_str(), name);
}

} // namespace

bool mf_handled_name(const char *name)
{
    const size_t len = std::strlen(name);
    return ends_with(name, len, ".c") || ends_with(name, len, ".C") ||
           ends_with(name, len, ".cpp") || ends_with(name, len, ".cxx");
}

bool mf_backup_name(const char *name, std::string &backup)
{
    const char *dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    backup.assign(name, static_cast<size_t>(dot - name));
    backup += ".c_";
    return true;
}

int mf_filter_file(zq_locale *loc, const mf_switches &sw, const char *name)
{
    mf_verbose(sw, 34530, name);
    std::string backup;
    if (!mf_backup_name(name, backup)) {
        mf_error(34535, name);
        mf_error(34539, name);
        return -1;
    }
    mf_verbose(sw, 34525, backup.c_str());
    std::remove(backup.c_str());
    mf_verbose(sw, 34526, name, backup.c_str());
    if (std::rename(name, backup.c_str()) != 0) {
        mf_error(34536, name, backup.c_str());
        mf_error(34539, name);
        return -1;
    }
    mf_verbose(sw, 34527, backup.c_str());
    FILE *in = std::fopen(backup.c_str(), "rb");
    if (in == nullptr) {
        mf_error(34538, name);
        restore(name, backup, false);
        return -1;
    }
    mf_verbose(sw, 34531, name);
    FILE *out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::fclose(in);
        mf_error(34538, name);
        restore(name, backup, false);
        return -1;
    }
    mf_verbose(sw, 34532);
    errno = 0;
    int failure = rewrite(loc, sw, in, out);
    std::fclose(in);
    errno = 0;
    if (std::fclose(out) != 0 && failure == 0)
        failure = errno != 0 ? errno : -1;
    if (failure != 0) {
        mf_error_number(34537, failure);
        mf_error(34539, name);
        restore(name, backup, true);
        return -1;
    }
    mf_verbose(sw, 34533, name);
    return 0;
}
