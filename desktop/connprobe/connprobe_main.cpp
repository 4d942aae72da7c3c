// connprobe: the connectivity test tool of the kit, a sheet of three pages that test this
// computer's way to a database server step by step.  --help and --version are answered
// first; it takes no other arguments.
#include "connprobe.h"

#include "platform/ui.h"

#include <cstdio>
#include <string_view>

namespace {

const char usage_text[] =
    "usage: connprobe\n"
    "Tests, step by step, whether this computer reaches a database server: the\n"
    "network (a host name resolved and sent an echo), a connection through the kit's\n"
    "embedded-SQL runtime, and a connection through an ODBC data source with its\n"
    "driver's answers.\n"
    "  --help (-h), --version\n";

} // namespace

int main(int argc, char **argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("connprobe %s\n", CONNPROBE_KIT_VERSION);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "connprobe: unknown argument %s\n%s", argv[1], usage_text);
        return 2;
    }
    if (const int32_t rc = plat_ui_start(); rc != 0)
        return rc;
    return connprobe::run_tool();
}
