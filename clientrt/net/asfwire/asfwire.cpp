// asfwire: looks at the bytes of the connect exchange.  One row per mode.
#include <cstdio>
#include <cstring>

#include "asfwire.h"
#include "core/tcb.h"

namespace {

// Starts one of the tool's modes by the first command-line word. The table modes is the single
// source for dispatch, for the full help and for one mode's usage, so a new mode needs only a row
// there and its function. main brackets the chosen function with the runtime's attach and detach
// calls and passes its result on as the exit status. Help, version and usage errors are answered
// without starting the runtime.
struct mode {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *usage;   // the synopsis lines after "asfwire ", then the description
};

// Every line of the help, the "asfwire " in front of a synopsis line included, fits 80
// columns.
constexpr mode modes[] = {
    {"decode", asfwire_decode,
     "decode [OPTION-KIND]\n"
     "      read one connect request or reply on standard input and print its fields\n"
     "      as name=value lines (OPTION-KIND: the request's option kind an older reply\n"
     "      answers, default 2)\n"},
    {"connect", asfwire_connect,
     "connect ADDRESS FILE\n"
     "      send FILE as the connect request to ADDRESS (host|service|transport) and\n"
     "      print the reply's header and payload in hex; exit 0 accepted, 7 refused\n"
     "  asfwire connect [--user NAME] [--password-file FILE] [--db NAME]\n"
     "          [--server NAME] [--env NAME=VALUE]... [--binary] ADDRESS\n"
     "      build the request from the fields and print the decoded reply\n"},
    {"open", asfwire_open,
     "open [NAME] [--set NAME=VALUE]... [--user NAME] [--password-file FILE]\n"
     "          [--db NAME] [--send HEX]... [--sessions N]\n"
     "      open an association to the directory entry NAME (default: the one\n"
     "      VELMORTASERVER names) as a CONNECT does, send each buffer and print the\n"
     "      buffer received for it in hex, release; with --sessions, N associations\n"
     "      opened first on one thread (session=, slot= and port= of each) and the\n"
     "      buffers exchanged on each;\n"
     "      exit 0, or the failed call's asfcode (its low byte) with asfcode=, oserr=\n"
     "      and errstr= printed\n"},
    {"csmcfg", asfwire_csmcfg,
     "csmcfg [FILE] [--load NAME]\n"
     "      read the communication-support configuration (FILE, or the one an open\n"
     "      reads) and print each entry as name=, library=, global=, connection= and\n"
     "      members= lines, or load the modules of entry NAME and print module= and\n"
     "      version= for each; on failure print error=NUMBER PARAMETER and exit 1\n"},
    {"listen", asfwire_listen,
     "listen [--refuse NUMBER] ADDRESS\n"
     "      accept one connect request, print port=, its header and its decoded\n"
     "      fields, and accept it (or refuse it with the SQL error NUMBER)\n"},
};

bool help_option(const char *a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

// The stream is the caller's choice: standard output for a help request, standard error for a
// command-line error.
void print_usage(std::FILE *to)
{
    std::fprintf(to, "usage: asfwire MODE [ARGUMENTS]\n");
    for (const mode &m : modes)
        std::fprintf(to, "  asfwire %s", m.usage);
    std::fprintf(to, "  asfwire --help | -h | --version\n");
}

int usage()
{
    print_usage(stderr);
    return 2;
}

} // namespace

// Gives just the named mode's synopsis and description. A name that is not in the table falls back
// to the whole usage, and the status is 2 either way.
int asfwire_mode_usage(const char *name)
{
    for (const mode &m : modes)
        if (std::strcmp(name, m.name) == 0) {
            std::fprintf(stderr, "usage: asfwire %s", m.usage);
            return 2;
        }
    return usage();
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    // Help counts only as the sole argument; "asfwire --help x" matches no mode and ends as a
    // usage error with status 2.
    if (argc == 2 && help_option(argv[1])) {
        print_usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("asfwire %s\n", ASFWIRE_VERSION);
        return 0;
    }
    for (const mode &m : modes)
        if (std::strcmp(argv[1], m.name) == 0) {
            // The static runtime is started by hand, as the loader starts the shared one.
            clientrt_dll_main(RT_PROCESS_ATTACH);
            // The mode sees only what follows its name, so its argv[0] is its first argument. It
            // must return and not exit, or the detach call below is skipped.
            int rc = m.run(argc - 2, argv + 2);
            clientrt_dll_main(RT_PROCESS_DETACH);
            return rc;
        }
    return usage();
}
