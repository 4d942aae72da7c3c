// The driver's run: the runtime's settings, the installation, the usage screen or the
// arguments, then the build.
#include "tarn.h"

#include "platform/process_info.h"
#include "tarnc.h"
#include "tools_support.h"
#include "vlmenv.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool env_text(const char *name, std::string *out)
{
    const char *v = vlm_getenv(name);
    if (v == nullptr)
        return false;
    *out = v;
    return true;
}

// The installation: VELMORTADIR (trailing blanks removed), which the runtime derives from
// the program's own place when no setting names it.
std::string installation()
{
    std::string dir;
    if (!env_text("VELMORTADIR", &dir)) {
        char exe[4096];
        const uint32_t n = plat_exe_path(exe, sizeof exe);
        dir = n > 0 && n < sizeof exe ? std::string(exe, n) : std::string();
        for (int up = 0; up < 2; ++up) {
            const size_t slash = dir.rfind('/');
            dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
        }
    }
    while (!dir.empty() && dir.back() == ' ')
        dir.pop_back();
    return dir;
}

} // namespace

int tn_main(int argc, char **argv)
{
    if (!tools_load_locale())
        return 1;
    if (argc == 1 || (argc == 2 && (std::strcmp(argv[1], "/?") == 0 ||
                                    std::strcmp(argv[1], "-?") == 0))) {
        tn_usage();
        return 0;
    }
    tn_state st;
    st.install_dir = installation();
    st.tarnc_path = st.install_dir + "/lib/tarnc";
    st.tarnmf_path = st.install_dir + "/lib/tarnmf";
    st.level_set = env_text("CC8BITLEVEL", &st.level_text);
    st.filter_switch_set = env_text("TARNMF", &st.filter_switch);
    tn_parse(st, std::vector<std::string>(argv + 1, argv + argc));
    tn_finish_parse(st);
    const int status = tn_build(st);
    std::fflush(stdout);
    return status;
}
