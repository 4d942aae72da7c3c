// setupsteps ACTION [NAME=VALUE]...: runs one of the installer's actions for a package's
// maintainer scripts, in a session holding the pairs as its properties.  Exit status 0
// when the action gives 0, else 1 with the action's result on standard error.
#include "setupsteps.h"

#include "platform/installer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Turns a command line into one action call: the first argument picks an entry of the action
// table, the rest become the properties of a session, and the action runs on that session's
// handle. The arguments are checked before the session opens, so a malformed pair stops the run
// before any action has started.
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

const char usage_text[] =
    "usage: setupsteps ACTION [NAME=VALUE]...\n"
    "Runs an installer action of the kit's package with the properties NAME=VALUE.\n"
    "Actions:\n"
    "  CACheckAdminUser           tells a user other than root that the installation\n"
    "                             will be the user's own\n"
    "  CACheckInterfaceModuleDll  keeps a previous runtime library found at\n"
    "                             lib/libclientrt07.so as lib/libclientrt07.72x\n"
    "                             (CustomActionData: the installation directory)\n"
    "  CARenameLibcppSubDir       renames demo/c++, incl/c++ and lib/c++ to .../cpp\n"
    "                             (CustomActionData: the installation directory)\n"
    "  CARemoveRemainingFiles     removes the files left in the product's location\n"
    "                             (ProductCode: the product in the product table)\n"
    "Exit status 0 when the action succeeds, else 1 with its result on standard\n"
    "error; 2 for a usage error.\n"
    "  --help (-h), --version\n";

struct action {
    const char *name;
    uint32_t (*run)(uint32_t);
};

// The shared signature lets main call whichever entry matched. An action missing here cannot be
// reached from the command line, and usage_text lists the names separately, so both change
// together.
constexpr action actions[] = {
    {"CACheckAdminUser", CACheckAdminUser},
    {"CACheckInterfaceModuleDll", CACheckInterfaceModuleDll},
    {"CARenameLibcppSubDir", CARenameLibcppSubDir},
    {"CARemoveRemainingFiles", CARemoveRemainingFiles},
};

// Serves errors with a fixed reason; main prints those that quote an argument itself, with the
// same text and status.
int usage(const char *why)
{
    std::fprintf(stderr, "setupsteps: %s\n", why);
    std::fputs(usage_text, stderr);
    return exit_usage;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage("an action is needed");
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("setupsteps %s\n", SETUPSTEPS_KIT_VERSION);
        return 0;
    }
    const action *chosen = nullptr;
    // The match is exact, case included; the names differ, so at most one entry fits.
    for (const action &a : actions)
        if (first == a.name)
            chosen = &a;
    if (chosen == nullptr) {
        std::fprintf(stderr, "setupsteps: unknown action or option: %s\n", argv[1]);
        std::fputs(usage_text, stderr);
        return exit_usage;
    }
    for (int i = 2; i < argc; ++i) {
        const char *eq = std::strchr(argv[i], '=');
        // The second test refuses an empty name such as "=x"; "NAME=" passes, with an empty value.
        if (eq == nullptr || eq == argv[i]) {
            std::fprintf(stderr, "setupsteps: not a property NAME=VALUE: %s\n", argv[i]);
            std::fputs(usage_text, stderr);
            return exit_usage;
        }
    }
    // Skips the program name and the action: with argc 4, two pairs are handed over; with argc 2,
    // none.
    plat_msi_handle install = plat_msi_open_session(argc - 2, argv + 2);
    if (install == 0)
        return usage("the properties could not be kept");
    uint32_t result = chosen->run(install);
    plat_msi_close_handle(install);
    if (result == 0)
        return 0;
    // The full number is printed because an exit status keeps only eight bits: 1603 would arrive
    // as 67.
    std::fprintf(stderr, "setupsteps: %s: %u\n", chosen->name, result);
    return exit_failed;
}
