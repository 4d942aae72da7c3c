// The stand-in server for a benchmark that links the shared runtime (standin_run.h attaches
// the static one): started through standin-env in a scratch folder of its own for the user
// and password the benchmark logs in with, the runtime pointed at the build's files; at the
// end the server stopped and the folder removed.  A benchmark that includes it is given
// KIT_BENCH_BUILD_DIR and STANDIN_ENV by the build.
#ifndef BENCH_STANDIN_PROCESS_H
#define BENCH_STANDIN_PROCESS_H

#include "tree_paths.h"
#include "sqlrt/tests/standin_start.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kit_bench {

struct standin_process {
    int pid = -1;
    std::string dir;

    // Starts the server in a folder named after name: false when it does not start.
    bool start(const char *name, const char *user, const char *password)
    {
        std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return false;
        dir = tmpl;
        pid = standin_test::start_standin(std::string("STANDIN_USER=") + user + " STANDIN_PASSWORD=" + password +
                                          " VELMSRV='" + KIT_BENCH_BUILD_DIR + "/bin/velmsrv' '" + STANDIN_ENV +
                                          "' '" + dir + "'");
        ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
        return pid > 0;
    }
    void stop()
    {
        if (pid > 0)
            standin_test::stop_standin(pid);
        pid = -1;
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
        dir.clear();
    }
};

} // namespace kit_bench

#endif
