// notesview: the release-notes viewer of the kit.  --help and --version are answered first; a
// file named on the command line opens beside the notes found; other options are a usage
// error.
#include "notesview_app.h"

#include <cstdio>
#include <string_view>

namespace {

const char usage_text[] =
    "usage: notesview [FILE]\n"
    "Lists the kit's release and documentation notes found under release/en_us/04e4/\n"
    "of the installation (VELMORTADIR) and shows the one chosen; FILE opens as well.\n"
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
        std::printf("notesview %s\n", NOTESVIEW_KIT_VERSION);
        return 0;
    }
    if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
        std::fprintf(stderr, "notesview: %s %s\n%s", argc > 2 ? "too many arguments at" : "unknown option",
                     argc > 2 ? argv[2] : argv[1], usage_text);
        return 2;
    }
    return notesview::run(argc, argv);
}
