// custdemo: the demonstration program of the kit, a main window whose Customer menu opens a
// dialog on the customer table of the salesdb7 database.  --help and --version are answered
// first; any other option is a usage error.
#include "custdemo_app.h"

#include <cstdio>
#include <string_view>

namespace {

const char usage_text[] =
    "usage: custdemo\n"
    "Shows the customers of the salesdb7 database: look up, insert, update and delete\n"
    "them in the dialog of the Customer menu.\n"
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
        std::printf("custdemo %s\n", CUSTDEMO_KIT_VERSION);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "custdemo: unknown option %s\n%s", argv[1], usage_text);
        return 2;
    }
    return custdemo::run();
}
