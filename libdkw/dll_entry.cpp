// The shared library's load and unload: the loader runs these when the library is mapped
// into and out of a process.  Load binds the runtime's exports by ordinal.  A runtime that
// lacks one fails the load as the system's loader fails it: the missing ordinal is named in
// a message box, the last error is 127 and every entry of the library then fails as with a
// runtime that cannot be reached (tq_init_library gives -1).
#include "dkw_internal.h"

#include <cstdio>

#include "platform/msgbox.h"
#include "platform/threads.h"

namespace {

plat_module *runtime = nullptr;

void report_missing(const dkw_import &imp)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "The ordinal %u (%s) could not be located in the dynamic link library clientrt.dll.",
                  imp.ordinal, imp.name);
    plat_message_box(nullptr, text, "dtqlib.dll - Ordinal Not Found", PLAT_MB_OK);
}

__attribute__((constructor)) void dtqlib_load()
{
    runtime = plat_load_library("clientrt.dll");
    const dkw_import *missing = nullptr;
    if (runtime != nullptr)
        missing = dkw_bind_runtime(runtime);
    if (runtime == nullptr || missing != nullptr) {
        if (missing != nullptr)
            report_missing(*missing);
        plat_set_last_error(127);
        if (runtime != nullptr)
            plat_free_library(runtime);
        runtime = nullptr;
    }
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
