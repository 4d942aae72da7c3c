// The filter's run: the client locale, then the arguments in order, options switching on
// what applies to the files after them.
#include "tarnmf.h"

#include "core/lvx_env.h"
#include "tools_support.h"

#include <cstdio>
#include <cstring>

namespace {

// Applies the arguments strictly from left to right to one set of switches, so a switch reaches
// only the files behind it. option() sets its switch before reporting it, which is why -v
// announces itself, while -all is silent unless -v came earlier.
const char *base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void option(mf_switches &sw, const char *arg)
{
    if (std::strcmp(arg, "-all") == 0) {
        sw.all = true;
        mf_verbose(sw, 34521);
    } else if (std::strcmp(arg, "-comm") == 0) {
        sw.comments = true;
        mf_verbose(sw, 34522);
    } else if (std::strcmp(arg, "-v") == 0) {
        sw.verbose = true;
        mf_verbose(sw, 34523);
    } else {
        mf_verbose(sw, 34524, arg);
    }
}

} // namespace

int mf_run(int argc, char **argv)
{
    if (!tools_load_locale())
        return 1;
    if (argc < 2) {
        mf_usage(base_name(argc > 0 && argv[0] != nullptr ? argv[0] : "tarnmf"));
        return -1;
    }
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    mf_switches sw;
    for (int i = 1; i < argc; ++i) {
        // Names without a handled suffix are passed over silently. The first file that fails ends
        // the run, leaving earlier files filtered and later ones untouched.
        if (argv[i][0] == '-')
            option(sw, argv[i]);
        else if (mf_handled_name(argv[i]) && mf_filter_file(loc, sw, argv[i]) != 0)
            return -1;
    }
    return 0;
}
