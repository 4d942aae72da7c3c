// Temporary files, made exclusively under names from the runtime's template, and the
// interrupt handler that removes them.
#include "tarnc.h"

#include "oslib/crt_vector.h"
#include "vlmtext.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

char *p_tmpname1 = nullptr;
char *p_tmpname2 = nullptr;

namespace {

// What the handler may remove: published whole, with interrupts blocked.
const char *volatile g_tmp1 = nullptr;
const char *volatile g_tmp2 = nullptr;
const char *volatile g_src = nullptr;
const char *volatile g_out = nullptr;
volatile sig_atomic_t g_failed = 0;

// Only calls that are safe in a signal handler: the names were made beforehand.
void on_interrupt(int)
{
    std::signal(SIGINT, SIG_IGN);
    if (g_tmp2 != nullptr)
        ::unlink(g_tmp2);
    if (g_tmp1 != nullptr)
        ::unlink(g_tmp1);
    if (g_failed && g_out != nullptr && g_src != nullptr && ::access(g_src, F_OK) == 0)
        ::unlink(g_out);
    ::_exit(3);
}

class interrupts_blocked {
public:
    interrupts_blocked()
    {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigprocmask(SIG_BLOCK, &s, &old_);
    }
    ~interrupts_blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    interrupts_blocked(const interrupts_blocked &) = delete;
    interrupts_blocked &operator=(const interrupts_blocked &) = delete;

private:
    sigset_t old_;
};

void publish()
{
    g_tmp1 = p_tmpname1;
    g_tmp2 = p_tmpname2;
    g_src = p_srcpath;
    g_out = p_outname;
    g_failed = p_run_failed;
}

} // namespace

void p_interrupt_install()
{
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = &on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

void p_interrupt_names()
{
    interrupts_blocked blocked;
    publish();
}

int p_make_tempfile(char **slot)
{
    const char *dir = p_tmpdir != nullptr && p_tmpdir[0] != '\0' ? p_tmpdir : P_tmpdir;
    size_t dlen = std::strlen(dir);
    while (dlen > 1 && dir[dlen - 1] == '/')
        --dlen;
    static const char templ[] = "eqNNXXXX";
    const size_t size = dlen + 1 + sizeof templ;
    auto *name = static_cast<char *>(crtv_malloc(size));
    if (name == nullptr) {
        p_error_noloc(-33043);
        return -1;
    }
    // rmktemp steps past names that exist; one made by another process in between is tried
    // again a few times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::snprintf(name, size, "%.*s/%s", static_cast<int>(dlen), dir, templ);
        if (rmktemp(name) == nullptr) {
            std::snprintf(name, size, "%.*s/%s", static_cast<int>(dlen), dir, templ);
            break;
        }
        interrupts_blocked blocked;
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            *slot = name;
            publish();
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    p_error_noloc(-33041, name);
    crtv_free(name);
    return -1;
}
