// The folders named "c++" become "cpp".  A rename never replaces a "cpp" that is already
// there, as the installer platform's move never does.
#include "setup_internal.h"
#include "setupsteps.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

// Renames up to three fixed folders under the directory given in CustomActionData, in table order,
// and stops at the first rename that fails, so folders renamed before it keep their new names.
// That failure and an unusable directory each show a message and return setup::failed_step.
extern "C" uint32_t CARenameLibcppSubDir(uint32_t install)
{
    std::string dir;
    if (setup::read_property(install, "CustomActionData", dir) != 0) {
        setup::show_error("Could not read INSTALLDIR");
        return setup::failed_step;
    }
    if (setup::under(dir, "").empty()) {
        setup::show_error(setup::not_absolute_text);
        return setup::failed_step;
    }
    static constexpr const char *pairs[][3] = {
        {"demo/c++", "demo/cpp", "Could not rename sub-directory demo/c++"},
        {"incl/c++", "incl/cpp", "Could not rename sub-directory incl/c++"},
        {"lib/c++", "lib/cpp", "Could not rename sub-directory lib/c++"},
    };
    for (const auto &p : pairs) {
        std::string from = setup::under(dir, p[0]);
        struct stat st;
        // Any lstat failure, such as a missing folder, skips the pair, which is why a second run
        // returns 0.
        if (lstat(from.c_str(), &st) != 0)
            continue;
        std::string to = setup::under(dir, p[1]);
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            setup::show_error(p[2]);
            return setup::failed_step;
        }
    }
    return 0;
}
