// The filter's run: the client locale, the message texts, the command line, the files, the
// opening line directive, then the copy or one of the two modes; the exit status.
#include "kwshield.h"

#include "core/lvx_env.h"
#include "tarnc.h"
#include "tools_support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t copy_block = 4096;

// Only calls that are safe in a signal handler.
void on_interrupt(int)
{
    kwshield_cleanup();
    ::_exit(3);
}

void interrupt_install()
{
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction sa {};
    sa.sa_handler = &on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

// "#line 1" and the input's name as a C string: a backslash or double quote in the name is
// escaped, so that the compiler reads the name as it is.
bool write_line_directive(FILE *out, const char *name)
{
    std::string line = "#line 1 \"";
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '"')
            line += '\\';
        line += *p;
    }
    line += "\"\n";
    return std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
           std::fflush(out) == 0;
}

// Standard input to standard output in blocks; false after a short write or a read error.
bool copy_stream(FILE *in, FILE *out)
{
    char block[copy_block];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, in);
        if (n > 0 && std::fwrite(block, 1, n, out) != n)
            return false;
        if (n < sizeof block)
            return !std::ferror(in) && std::fflush(out) == 0;
    }
}

// The output's last bytes reach the file: 0, or status 1 after -33056.
int finish_output(FILE *out, int line)
{
    errno = 0;
    const bool ok = std::fflush(out) == 0 && (out == stdout || std::fclose(out) == 0);
    if (ok)
        return 0;
    kw_io_msg(-33056, line, errno, true);
    return 1;
}

} // namespace

int kw_run(int argc, char **argv)
{
    tools_cleanup_hook = &kwshield_cleanup;
    if (!tools_load_locale())
        kw_exit(-1);
    p_msgfile_check();
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    const kw_options o = kw_parse_args(loc, argc, argv);

    FILE *in = stdin;
    FILE *out = stdout;
    if (o.input != nullptr) {
        in = std::fopen(o.input, "rb");
        if (in == nullptr) {
            kw_cmdline_msg(-33042, o.input);
            kw_exit(2);
        }
        kw_set_input_name(o.input);
    }
    if (o.output != nullptr) {
        out = std::fopen(o.output, "wb");
        if (out == nullptr) {
            kw_cmdline_msg(-33041, o.output);
            kw_exit(2);
        }
    }
    if (o.input != nullptr && !o.reverse) {
        errno = 0;
        if (!write_line_directive(out, o.input)) {
            kw_io_msg(-33056, 1, errno, true);
            kw_exit(1);
        }
    }
    if (o.copy_only)
        return copy_stream(in, out) ? 0 : -1;

    p_words_init();
    interrupt_install();
    kw_reader r;
    r.in = in;
    r.loc = loc;
    kw_writer w{out, loc, &r};
    std::u32string prefix(o.prefix.begin(), o.prefix.end());
    if (o.reverse)
        kw_unprotect(r, w, prefix);
    else
        kw_protect(r, w, prefix);
    const int status = finish_output(out, r.line);
    if (in != stdin)
        std::fclose(in);
    return status != 0 || r.failed ? 1 : 0;
}
