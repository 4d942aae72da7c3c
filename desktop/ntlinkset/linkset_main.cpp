// Linkset32 [o | -l FILE | -r FILE]: the settings editor of the kit.  Its command line is
// judged on its first characters; --help and --version are answered first.
#include "linkset_shell.h"

#include "platform/ui.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char usage_text[] =
    "usage: Linkset32 [o | -l FILE | -r FILE]\n"
    "Edits the client settings: the environment per user or per machine, the server\n"
    "entries, the host entries and the protocol list.\n"
    "  o, O      use the alternative set of server entries for the whole run\n"
    "  -l FILE   write the settings file FILE to the registry without a window\n"
    "  -r FILE   open the editor on the settings of FILE instead of the registry\n"
    "  --help (-h), --version\n";

} // namespace

int main(int argc, char **argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += (i > 1 ? " " : "") + std::string(argv[i]);
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("Linkset32 %s\n", LINKSET_KIT_VERSION);
        return 0;
    }
    if (first.starts_with("--")) {
        std::fprintf(stderr, "Linkset32: unknown option %s\n%s", argv[1], usage_text);
        return 2;
    }
    const linkset::command_line cl = linkset::parse_command_line(text);
    // "-l" shows no window: it runs without a face, on a machine without a display too.
    if (cl.mode != linkset::command_line::load_file)
        if (const int32_t rc = plat_ui_start(); rc != 0)
            return rc;
    linkset::state &s = linkset::the_state();
    if (!linkset::load_resources(s))
        return 1;
    return linkset::run_editor(s, cl);
}
