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
