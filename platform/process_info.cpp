// The running program's path, a module's path and the user's configuration directory.
#include "platform/process_info.h"

#include "platform/threads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <pwd.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Answers questions about the running process and its terminal through plain C-style calls. Each
// text query finds its answer in the environment, the user database, /proc or the loader, then
// passes it to hand_out, which alone fills the caller's buffer. A result of 0 means failure with
// the last error set, and a result equal to the buffer size means the text did not fit. The two
// console calls work on a descriptor instead and report failure only by their return value.
constexpr uint32_t error_file_not_found = 2;
constexpr uint32_t error_invalid_parameter = 87;

// Copies a whole text or nothing.
uint32_t hand_out(const std::string &text, char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0) {
        plat_set_last_error(error_invalid_parameter);
        return 0;
    }
    // The size must cover the terminator: a 5-character text needs 6, and with size 5 the caller
    // gets an empty buffer and 5 back. Success is therefore always below size.
    if (text.size() >= size) {
        buf[0] = '\0';
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return static_cast<uint32_t>(text.size());
}

// A field of the user database's entry for the account the process runs under; empty when
// there is none.
std::string own_account(char *passwd::*field)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> work(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd pw {};
    struct passwd *found = nullptr;
    // The entry's strings point into work, so the field must be copied into the returned string
    // before work is destroyed.
    if (getpwuid_r(geteuid(), &pw, work.data(), work.size(), &found) == 0 && found != nullptr &&
        found->*field != nullptr)
        return found->*field;
    return {};
}

std::string home_dir()
{
    const char *home = std::getenv("HOME");
    // A relative HOME is ignored in favour of the account's entry, so the result is either
    // absolute or empty.
    if (home != nullptr && home[0] == '/')
        return home;
    std::string dir = own_account(&passwd::pw_dir);
    return !dir.empty() && dir[0] == '/' ? dir : std::string();
}

} // namespace

extern "C" {

uint32_t plat_exe_path(char *buf, uint32_t size)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // counts as failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path)) {
        plat_set_last_error(error_file_not_found);
        return 0;
    }
    return hand_out(std::string(path, static_cast<size_t>(n)), buf, size);
}

uint32_t plat_module_path_of(const void *addr, char *buf, uint32_t size)
{
    Dl_info info {};
    link_map *map = nullptr;
    if (addr == nullptr ||
        dladdr1(addr, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        plat_set_last_error(error_file_not_found);
        return 0;
    }
    // The main program (the one object the loader keeps no name for) is reported by the
    // name it was started with, which need not be its path: its file is the process's.
    if (map != nullptr && map->l_name != nullptr && map->l_name[0] == '\0')
        return plat_exe_path(buf, size);
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return plat_exe_path(buf, size);
    return hand_out(resolved, buf, size);
}

uint32_t plat_user_config_dir(char *buf, uint32_t size)
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return hand_out(xdg, buf, size);
    std::string home = home_dir();
    if (home.empty()) {
        plat_set_last_error(error_file_not_found);
        return 0;
    }
    // Avoids a doubled slash: "/" gives "/.config" and "/home/u" gives "/home/u/.config".
    if (home.back() != '/')
        home += '/';
    return hand_out(home + ".config", buf, size);
}

uint32_t plat_user_name(char *buf, uint32_t size)
{
    std::string name = own_account(&passwd::pw_name);
    if (name.empty()) {
        plat_set_last_error(error_file_not_found);
        return 0;
    }
    return hand_out(name, buf, size);
}

uint32_t plat_user_home_dir(char *buf, uint32_t size)
{
    std::string home = home_dir();
    if (home.empty()) {
        plat_set_last_error(error_file_not_found);
        return 0;
    }
    return hand_out(home, buf, size);
}

} // extern "C"

int plat_console_rows(int fd)
{
    if (isatty(fd) == 0)
        return 0;
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0)
        return 0;
    return ws.ws_row;
}

int plat_console_key(int fd)
{
    termios old{};
    if (isatty(fd) == 0 || tcgetattr(fd, &old) != 0)
        return -1;
    termios raw = old;
    // With ISIG off, Ctrl-C arrives as byte 3 instead of raising a signal.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &raw) != 0)
        return -1;
    unsigned char c = 0;
    ssize_t n;
    do {
        // A signal must not end the wait early, and the old settings are restored below whether or
        // not the read succeeds.
        n = read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    tcsetattr(fd, TCSAFLUSH, &old);
    // c is unsigned, so byte 0xFF returns 255 and stays distinct from -1.
    return n == 1 ? c : -1;
}
