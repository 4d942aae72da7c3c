// The diagnostics log: messages of the file search, the loaders and the release of contexts,
// appended to a per-user log file and optionally shown in message boxes.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "lc_support.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/threads.h"

namespace {

enum { settings_unread, settings_reading, settings_ready };

std::atomic<int> settings_state{settings_unread};
std::atomic<bool> logging_on{false};
std::atomic<bool> popups_on{false};

// The log file's path, written by the settings and read by every message, under a platform
// critical section: messages are logged before anything of the runtime exists, and a lock
// that could fail would leave a message nowhere to go.
struct log_path_lock {
    plat_critical_section cs;
    log_path_lock() { plat_cs_init(&cs); }
} path_mu;
char log_path[4096];

// The log file's path, copied under the lock.
void log_path_copy(char *to, const char *from)
{
    plat_cs_enter(&path_mu.cs);
    memcpy(to, from, sizeof log_path);
    plat_cs_leave(&path_mu.cs);
}

constexpr size_t message_buffer = 2048;

bool begins_with_on(const char *v)
{
    return v != nullptr && (v[0] == 'o' || v[0] == 'O') && (v[1] == 'n' || v[1] == 'N');
}

// The switch from a key of LVX.INI, or from the environment variable when the profile
// gives nothing for the key.
bool switch_setting(const char *key, const char *variable)
{
    char buf[10] = {};
    if (plat_get_private_profile_string("LVX", key, "", buf, sizeof buf, "LVX.INI") > 0)
        return begins_with_on(buf);
    return begins_with_on(_zq_ext_getenv(variable));
}

// Creates the missing directories of path, each private to the user.
void make_dirs(char *path)
{
    for (char *p = path + 1; *p != '\0'; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        mkdir(path, 0700);
        *p = '/';
    }
    mkdir(path, 0700);
}

bool choose_log_path(char *out, size_t size)
{
    char dir[sizeof log_path];
    int n;
    if (const char *d = getenv("LVXLOGDIR"); d != nullptr && *d != '\0')
        n = snprintf(dir, sizeof dir, "%s", d);
    else if (const char *x = getenv("XDG_STATE_HOME"); x != nullptr && *x == '/')
        n = snprintf(dir, sizeof dir, "%s", x);
    else if (const char *h = getenv("HOME"); h != nullptr && *h != '\0')
        n = snprintf(dir, sizeof dir, "%s/.local/state", h);
    else
        return false;
    if (n < 0 || static_cast<size_t>(n) >= sizeof dir)
        return false;
    make_dirs(dir);
    n = snprintf(out, size, "%s/lvx.log", dir);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Appends the pieces as one write to the log; a log that does not open drops them.
void append(const char *path, const struct iovec *parts, int count)
{
    if (path[0] == '\0')
        return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t r;
    do
        r = writev(fd, parts, count);
    while (r < 0 && errno == EINTR);
    close(fd);
}

void read_settings()
{
    settings_state.store(settings_reading, std::memory_order_release);
    bool logging = switch_setting("Logging", "LVXLOG");
    char path[sizeof log_path] = {};
    if (logging && choose_log_path(path, sizeof path)) {
        time_t now = time(nullptr);
        char when[64] = "\n";
        ctime_r(&now, when);
        static char dashes[] = "----\n";
        static char started[] = "LVX log started ";
        struct iovec parts[] = {{dashes, 5}, {started, sizeof started - 1},
                                {when, strlen(when)}, {dashes, 5}};
        append(path, parts, 4);
    }
    bool popups = switch_setting("Popups", "LVXDEBUG");
    log_path_copy(log_path, path);
    logging_on.store(logging, std::memory_order_release);
    popups_on.store(popups, std::memory_order_release);
    settings_state.store(settings_ready, std::memory_order_release);
}

// True once the settings are known.  A message that arrives while they are being read (a
// hook that logs while the settings ask it for a variable) is dropped.
bool settings_known()
{
    int state = settings_state.load(std::memory_order_acquire);
    if (state == settings_ready)
        return true;
    if (state == settings_unread &&
        settings_state.compare_exchange_strong(state, settings_reading)) {
        read_settings();
        return true;
    }
    return false;
}

} // namespace

void zq_diag_settings() { read_settings(); }

int zq_diag_active()
{
    if (!settings_known())
        return 0;
    return logging_on.load(std::memory_order_acquire) || popups_on.load(std::memory_order_acquire);
}

void zq_diag_log(const char *text)
{
    if (!settings_known())
        return;
    if (text == nullptr)
        text = "";
    if (logging_on.load(std::memory_order_acquire)) {
        char path[sizeof log_path];
        log_path_copy(path, log_path);
        static char newline[] = "\n";
        struct iovec parts[] = {{const_cast<char *>(text), strlen(text)}, {newline, 1}};
        append(path, parts, 2);
    }
    if (popups_on.load(std::memory_order_acquire))
        plat_message_box(nullptr, text, "LVX", PLAT_MB_OK);
}

void zq_diag_logf(const char *fmt, ...)
{
    if (!zq_diag_active())
        return;
    char buf[message_buffer];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) >= sizeof buf)
        memcpy(buf + sizeof buf - 4, "...", 4);
    zq_diag_log(buf);
}
