// The program's run: start-up in its fixed order, the pass sequence, and the clean-up that
// every way out goes through.
#include "tarnc.h"

#include "core/cfg_getenv.h"
#include "core/msgtext.h"
#include "oslib/crt_vector.h"
#include "vlmenv.h"
#include "vlmlocale.h"
#include "vlmmsg.h"
#include "vlmtext.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Carries one run from the client locale to the exit status: start-up, the passes, then the
// clean-up inside p_exit. The order matters: the locale is loaded before message text is read, and
// the pools exist before the control blocks are made in them. Diagnostics go to stderr until
// open_log moves them to the log. Passes after the first run only while p_errcount is zero. The
// globals defined here hold the options and state shared with the rest of the program.
int p_linemode = 0;
int p_ansi_warn = 0;
int p_xopen = 0;
int p_keepcc = 0;
int p_nowarn = 0;
int p_mserr = 0;
int p_delimident = 0;
int p_local = 0;
int p_icheck = 0;
int p_thread = 0;
int p_ic_only = 0;
int p_linewidth = 32767;
int p_tabstop = 8;
char p_logpath[P_LOGPATH_SIZE];
char **p_incdirs = nullptr;
int p_nincdirs = 0;
char *p_instdir = nullptr;
char *p_tmpdir = nullptr;
int p_phase = 0;
int p_parendepth = 0;
int p_run_failed = 0;
FILE *p_in_stream = nullptr;
FILE *p_out_stream = nullptr;

namespace {

FILE *g_logfile = nullptr;
const char *g_delimident_value = nullptr;
bool g_cleaned = false;

// A private copy of an environment value (the runtime owns the one it returns).
char *env_copy(const char *name)
{
    const char *v = vlm_getenv(name);
    if (v == nullptr)
        return nullptr;
    const size_t n = std::strlen(v) + 1;
    auto *copy = static_cast<char *>(crtv_malloc(n));
    if (copy == nullptr) {
        std::fputs("tarnc: out of memory at start-up\n", stderr);
        std::exit(1);
    }
    std::memcpy(copy, v, n);
    return copy;
}

void read_environment()
{
    p_instdir = env_copy("VELMORTADIR");
    // Only the private copy is changed: a\b becomes a/b. The loop's null test covers an unset
    // variable.
    for (char *p = p_instdir; p != nullptr && *p != '\0'; ++p)
        if (*p == '\\')
            *p = '/';
    p_tmpdir = env_copy("TMP");
    if (vlm_getenv("DBANSIWARN") != nullptr)
        p_ansi_warn = 1;
    // Being set is enough to switch the option on, whatever the value. The pointer still belongs
    // to the runtime and is used later by make_control_blocks.
    g_delimident_value = vlm_getenv("DELIMIDENT");
    if (g_delimident_value != nullptr)
        p_delimident = 1;
}

// Step 1: the client locale, or "%d %s" and status -1.
void load_locale()
{
    const int32_t rc = service30(1);
    if (rc == 0)
        return;
    char text[P_MSGBUF];
    // The message files are read in the client locale: without it their text may not be had.
    if (rgetmsg(rc, text, sizeof text) != 0)
        std::snprintf(text, sizeof text, "The client locale cannot be loaded.");
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    std::fprintf(stderr, "%d %s\n", rc, text);
    // No pools or streams exist yet, so this leaves without p_exit. A POSIX parent sees status -1
    // as 255.
    std::exit(-1);
}

// Step 3: the pool set with its global and local levels.
void make_pools()
{
    p_list *set = p_pools_new();
    if (set == nullptr) {
        std::fputs("Memory Pool Initialization Error \n", stderr);
        std::exit(1);
    }
    if (p_newpool(set, P_POOL_GLOBAL) != 1) {
        std::fputs("p_newpool(): Global Pool Allocation Failed \n", stderr);
        p_pools_free(set);
        std::exit(1);
    }
    if (p_newpool(set, P_POOL_LOCAL) != 1) {
        std::fputs("p_newpool(): Local Pool Allocation Failed \n", stderr);
        p_pools_free(set);
        std::exit(1);
    }
}

// Step 13: the scanner and parse control blocks, in the global level.
void make_control_blocks()
{
    // The blocks must outlive local allocations, so the global level is selected just for them and
    // the local level is restored below.
    p_usepool(p_pools(), P_POOL_GLOBAL);
    if (sqscb_alc(g_delimident_value) != 0) {
        std::fputs("sqscb_alc(): Memory allocation failed \n", stderr);
        p_exit(1);
    }
    if (pcb_alc() != 0) {
        std::fputs("pcb_alc(): Memory allocation failed \n", stderr);
        p_exit(1);
    }
    p_usepool(p_pools(), P_POOL_LOCAL);
}

void open_log()
{
    if (p_logpath[0] == '\0')
        return;
    g_logfile = std::fopen(p_logpath, "w");
    // The diagnostic stream is switched only after a successful open, so this failure is still
    // reported on stderr.
    if (g_logfile == nullptr)
        p_fatal(1, -33057, p_logpath);
    p_diag_stream = g_logfile;
}

void remove_file(char *name)
{
    if (name != nullptr)
        ::unlink(name);
}

} // namespace

int p_run_passes()
{
    p_phase = 1;
    p_passes.pass1();
    if (p_errcount == 0) {
        if (p_ic_only) {
            p_passes.write_ic();
        } else {
            p_phase = 2;
            if (p_make_tempfile(&p_tmpname2) == 0) {
                // The second pass starts with its own parenthesis count, whatever the first one
                // left.
                p_parendepth = 0;
                p_passes.pass2(p_tmpname2);
                if (p_errcount == 0)
                    p_passes.final_copy(p_tmpname2, p_outname);
            }
        }
    }
    return p_errcount > 0 ? 1 : 0;
}

void p_cleanup()
{
    if (g_cleaned)
        return;
    // Set before the work starts, so a repeated call returns at once and no file is closed or
    // unlinked twice.
    g_cleaned = true;
    if (g_logfile != nullptr) {
        std::fclose(g_logfile);
        g_logfile = nullptr;
        // Later diagnostics must not reach the closed log.
        p_diag_stream = stderr;
    }
    if (p_in_stream != nullptr) {
        std::fclose(p_in_stream);
        p_in_stream = nullptr;
    }
    remove_file(p_tmpname2);
    if (p_out_stream != nullptr) {
        std::fclose(p_out_stream);
        p_out_stream = nullptr;
    }
    remove_file(p_tmpname1);
    // The output is removed only if the run is marked failed and the source file can still be
    // found.
    if (p_run_failed && p_srcpath != nullptr && p_outname != nullptr &&
        ::access(p_srcpath, F_OK) == 0)
        remove_file(p_outname);
}

void p_exit(int status)
{
    p_cleanup();
    p_pools_free(p_pools());
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void p_main(int argc, char **argv)
{
    load_locale();
    p_diag_stream = stderr;
    p_run_failed = 0;
    make_pools();
    // Static storage keeps the string alive after this function's locals, should the environment
    // hold a pointer to it.
    static char no_trace[] = "SQLIDEBUG=";
    crtv_putenv(no_trace);
    rldctype();
    read_environment();
    p_dump_reset();
    p_msgfile_check();
    // The hook is optional; a null pointer skips it.
    if (p_passes.words_init != nullptr && p_passes.words_init() != 0)
        p_fatal(1, -33043);
    p_parse_args(argc, argv);
    p_interrupt_install();
    if (p_make_tempfile(&p_tmpname1) != 0)
        p_exit(1);
    open_log();
    make_control_blocks();
    p_run_passes();
    // This must be set before p_exit, because p_cleanup reads it to decide about the output file.
    p_run_failed = p_errcount > 0 ? 1 : 0;
    p_interrupt_names();
    // The counts go to the log when there is one, so they must be printed before p_exit closes it.
    p_print_counts();
    p_exit(p_errcount > 0 ? 1 : 0);
}
