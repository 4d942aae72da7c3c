// The shared library's load and unload: the loader runs these when the library is mapped
// into and out of a process.  Load binds the runtime's exports by ordinal (dkw_load_runtime).
#include "dkw_internal.h"

namespace {

plat_module *runtime = nullptr;

__attribute__((constructor)) void dtqlib_load()
{
    runtime = dkw_load_runtime("clientrt.dll");
    // The instance stands for this library's own image (the input dialog's module).
    dtqlib_dllmain(reinterpret_cast<void *>(&dtqlib_load), DKW_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void dtqlib_unload()
{
    dtqlib_dllmain(reinterpret_cast<void *>(&dtqlib_load), DKW_PROCESS_DETACH, nullptr);
    dkw_unbind_runtime();
    if (runtime != nullptr)
        plat_free_library(runtime);
    runtime = nullptr;
}

} // namespace
