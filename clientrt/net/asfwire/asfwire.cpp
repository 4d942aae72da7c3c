// asfwire: looks at the bytes of the connect exchange.  One row per mode.
#include <cstdio>
#include <cstring>

#include "asfwire.h"
#include "core/tcb.h"

namespace {

struct mode {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *usage;
};

constexpr mode modes[] = {
    {"decode", asfwire_decode,
     "decode [OPTION-KIND]   read one connect request or reply on standard input and print "
     "its fields as name=value lines (OPTION-KIND: the request's option kind an older reply "
     "answers, default 2)"},
    {"connect", asfwire_connect,
     "connect ADDRESS FILE   send FILE as the connect request to ADDRESS (host|service|transport) "
     "and print the reply's header and payload in hex; exit 0 accepted, 7 refused\n"
     "  asfwire connect [--user NAME] [--password-file FILE] [--db NAME] [--server NAME] "
     "[--env NAME=VALUE]... [--binary] ADDRESS   build the request from the fields and print "
     "the decoded reply"},
    {"listen", asfwire_listen,
     "listen [--refuse NUMBER] ADDRESS   accept one connect request, print port=, its header "
     "and its decoded fields, and accept it (or refuse it with the SQL error NUMBER)"},
};

int usage()
{
    std::fprintf(stderr, "usage: asfwire MODE [ARGUMENTS]\n");
    for (const mode &m : modes)
        std::fprintf(stderr, "  asfwire %s\n", m.usage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    for (const mode &m : modes)
        if (std::strcmp(argv[1], m.name) == 0) {
            // The static runtime is started by hand, as the loader starts the shared one.
            clientrt_dll_main(RT_PROCESS_ATTACH);
            int rc = m.run(argc - 2, argv + 2);
            clientrt_dll_main(RT_PROCESS_DETACH);
            return rc;
        }
    return usage();
}
