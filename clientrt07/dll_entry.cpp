// The shared library's attach and detach: the loader runs these when the library is mapped
// into and out of a process.  Attach binds the runtime's exports by ordinal; a runtime that
// lacks one leaves every entry of this library unbound (each then answers as without a
// thread block), the missing import named on the standard error stream and by
// c07_missing_import, and the last error 127.
#include "c07_internal.h"

#include "platform/threads.h"

namespace {

plat_module *runtime = nullptr;

// Says on the standard error stream why the library stays unbound: no runtime, or the
// import it lacks, by name and ordinal.
void report_unbound()
{
    FILE *err = crtv_stdstreams(2);
    if (err == nullptr)
        return;
    const char *missing = c07_missing_import();
    if (missing == nullptr) {
        crtv_fprintf(err, "clientrt07: the runtime clientrt.dll cannot be loaded\n");
        return;
    }
    int32_t n = 0;
    const c07_import *imports = c07_imports(&n);
    uint32_t ordinal = 0;
    for (int32_t i = 0; i < n; ++i)
        if (imports[i].name == missing)
            ordinal = imports[i].ordinal;
    crtv_fprintf(err, "clientrt07: the runtime clientrt.dll has no export %s at ordinal %u\n",
                 missing, static_cast<unsigned>(ordinal));
}

__attribute__((constructor)) void clientrt07_attach()
{
    clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
    runtime = plat_load_library("clientrt.dll");
    if (runtime == nullptr || c07_bind_runtime(runtime) != nullptr) {
        report_unbound();
        plat_set_last_error(127);
        if (runtime != nullptr)
            plat_free_library(runtime);
        runtime = nullptr;
    }
}

__attribute__((destructor)) void clientrt07_detach()
{
    clientrt07_dllmain(nullptr, C07_PROCESS_DETACH, nullptr);
    c07_unbind_runtime();
    if (runtime != nullptr)
        plat_free_library(runtime);
    runtime = nullptr;
}

} // namespace
