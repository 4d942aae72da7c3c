// The trace printer's command line: its options, the input file (the last argument, else
// from SQLIDEBUG), the output stream, the usage text and the version line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sqlidump/sqlidump.h"

#ifndef SQLIDUMP_KIT_VERSION
// Turns the command line into the settings the rest of the printer reads from st.opt, and opens
// the output stream. parse_options reads the arguments first, then settles conflicts, then falls
// back to the trace setting for the input name, and opens the output last, so a rejected command
// line leaves an existing output file untouched. Errors are written to stderr and come back as -1;
// usage returns that value itself so that callers can return its result directly.
#define SQLIDUMP_KIT_VERSION "0"
#endif

namespace sqlidump {

namespace {

// These lines follow the first usage line, which usage prints on its own because it holds the
// program name.
const char *const usage_lines[] = {
    "\t\t [-stmt_stat [-order_cnt] [-per_thread] [-nogroup]]\n",
    "\t\t [-notimestamp] [-platform type] [-o outfile] [-V] inpfile\n",
    "-tuple      : hex value of TUPLES in PUT and FETCH\n",
    "-blob       : hex value of BLOBS in PUT and FETCH\n",
    "-min        : only print the most minimum information\n",
    "-udt        : print hex value of Fix/Var Binary\n",
    "-cmd_time   : print timing info for each command\n",
    "-nocsc      : turn off codeset convertion\n",
    "-summary    : print summary information at the end \n",
    "-stmt_stat  : print statement statistics grouped by SQL\n",
    "-order_cnt  : order statement stats by count (default: time)\n",
    "-per_thread : stmt stats per thread\n",
    "-nogroup    : do not group stmt stats by SQL text\n",
    "-notimestamp: don't print the timestamp\n",
    "-platform type: type can be either IEEEI, IEEEM or DECALPHA\n",
    "              print the timestamp by the specific platform format in sqlidebug\n",
    "              file. This is only useful when you are using the sqlidebug file\n",
    "              from different platforms. The following are the three supported\n",
    "              timestamp types: IEEEM, IEEEI or DECALPHA.\n",
    "-isprint    : only print printable characters(Data)\n",
    "-o outfile  : generate the output to outfile\n",
    "-V          : print version\n",
    "inpfile     : sqlidebug file\n",
    "\n\n",
};

// Settled at compile time; platform_mode uses it to tell this machine's own format from the
// swapped one.
constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The -platform mode of a type name, or 0 when it names none.
int platform_mode(const char *type)
{
    // On a little-endian machine IEEEI gives 1 and IEEEM gives 2; on a big-endian one the two
    // change places. DECALPHA gives 3 on both. The match is exact, including case.
    const char *own = little_endian ? "IEEEI" : "IEEEM";
    const char *other = little_endian ? "IEEEM" : "IEEEI";
    if (std::strcmp(type, own) == 0)
        return 1;
    if (std::strcmp(type, other) == 0)
        return 2;
    if (std::strcmp(type, "DECALPHA") == 0)
        return 3;
    return 0;
}

// True when both names are one file that exists.
bool same_file(const std::string &a, const std::string &b)
{
    // Comparing device and inode finds the same file behind different paths, symbolic links and
    // hard links. An output that does not exist yet makes stat fail, which correctly counts as a
    // different file.
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

int usage(const dump_state &st)
{
    std::fprintf(stderr, "Usage: %s [-tuple] [-blob] [-min] [-cmd_time] [-nocsc] [-summary]\n", st.opt.program.c_str());
    for (const char *l : usage_lines)
        std::fputs(l, stderr);
    return -1;
}

void print_version()
{
    // The version is joined to the text by the compiler, so the macro has to be a string literal.
    std::printf("%s\n", "velmkit sqlidump " SQLIDUMP_KIT_VERSION);
    std::printf("Protocol Version: %ld\n", static_cast<long>(protocol_version));
}

// Returns 0 to go on and -1 after an error message. With -V it also returns 0 but sets *done, and
// the caller has to check that before using the input name, which may still be empty.
int parse_options(dump_state &st, int argc, char **argv, const char *trace_setting, bool *done)
{
    *done = false;
    dump_options &o = st.opt;
    const char *dbg = std::getenv("SQLIDUMPDBG");
    // Only a value that atoi reads as 1 turns the extra output on; unset, 0 or 2 leave it off.
    o.verbose = dbg != nullptr && std::atoi(dbg) == 1;
    const char *prog = argc > 0 && argv[0] != nullptr ? argv[0] : "sqlidump";
    const char *slash = std::strrchr(prog, '/');
    // The directory part is dropped for the messages: /usr/bin/sqlidump becomes sqlidump.
    o.program = slash != nullptr ? slash + 1 : prog;
    bool have_output = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '-') {
            // The first argument without a leading dash is the input file and must come last, so
            // options after it are refused.
            if (i != argc - 1)
                return usage(st);
            o.input = a;
            break;
        }
        // Compares everything after the dash, so the switch on the first letter only narrows the
        // choice and abbreviations such as -sum are refused.
        auto is = [a](const char *name) { return std::strcmp(a + 1, name) == 0; };
        switch (a[1]) {
        case 'V':
            if (!is("V"))
                return usage(st);
            print_version();
            *done = true;
            return 0;
        case 'b':
            if (!is("blob"))
                return usage(st);
            o.blob = true;
            break;
        case 'c':
            if (!is("cmd_time"))
                return usage(st);
            o.cmd_time = true;
            break;
        case 'i':
            if (!is("isprint"))
                return usage(st);
            o.isprint = true;
            break;
        case 'm':
            if (!is("min"))
                return usage(st);
            o.min = true;
            break;
        case 't':
            if (!is("tuple"))
                return usage(st);
            o.tuple = true;
            break;
        case 'u':
            if (!is("udt"))
                return usage(st);
            o.udt = true;
            break;
        case 'n':
            if (is("notimestamp"))
                o.timestamps = false;
            else if (is("nocsc"))
                o.csc = false;
            else if (is("nogroup"))
                o.group = false;
            else
                return usage(st);
            break;
        case 'o':
            if (is("o")) {
                if (i + 1 >= argc)
                    return usage(st);
                // The next argument is taken as it stands, even if it starts with a dash. When -o
                // is repeated, the last name wins.
                o.output = argv[++i];
                have_output = true;
            } else if (is("order_cnt")) {
                o.order_cnt = true;
            } else {
                return usage(st);
            }
            break;
        case 'p':
            if (is("platform")) {
                // The mode is stored within the test itself; 0, for an unknown type name, ends in
                // the usage text.
                if (i + 1 >= argc || (o.platform = platform_mode(argv[i + 1])) == 0)
                    return usage(st);
                ++i;
            } else if (is("per_thread")) {
                o.per_thread = true;
            } else {
                return usage(st);
            }
            break;
        case 's':
            if (is("summary"))
                o.summary = true;
            else if (is("stmt_stat"))
                o.stmt_stat = true;
            else
                return usage(st);
            break;
        default:
            return usage(st);
        }
    }
    // Checked after the loop so that the two options conflict in whichever order they were given.
    // This is a notice, not an error, and the run goes on.
    if (!o.timestamps && o.cmd_time) {
        std::printf("-notimestamp is set, so -cmd_time will be ignored\n");
        o.cmd_time = false;
    }
    // A file named on the command line wins, and the setting is then not looked at, even if it is
    // malformed.
    if (o.input.empty()) {
        if (trace_setting == nullptr) {
            std::fprintf(stderr, "Specify 'inpfile' OR set environment variable %s.\n", "SQLIDEBUG");
            return -1;
        }
        // The setting must be 2: followed by a name, so 2:/tmp/trace gives /tmp/trace, while 2:
        // alone is refused. Because strncmp has matched two characters first, index 2 is within
        // the string.
        if (std::strncmp(trace_setting, "2:", 2) != 0 || trace_setting[2] == '\0') {
            std::fprintf(stderr, "Invalid syntax for %s environment variable.\n", "SQLIDEBUG");
            return -1;
        }
        o.input = trace_setting + 2;
    }
    if (have_output) {
        // Opening the trace itself for writing would empty it before it is read.
        if (same_file(o.output, o.input)) {
            std::fprintf(stderr, "%s: the output file %s is the input file\n", o.program.c_str(), o.output.c_str());
            return -1;
        }
        FILE *f = std::fopen(o.output.c_str(), "w");
        if (f == nullptr) {
            std::perror(o.output.c_str());
            return -1;
        }
        st.out = f;
        // Records that this stream was opened here and is not the one st.out held before. Both
        // fields change only after the open has succeeded.
        st.out_owned = true;
    }
    return 0;
}

} // namespace sqlidump
