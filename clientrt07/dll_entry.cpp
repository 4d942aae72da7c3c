// The shared library's attach and detach: the loader runs these when the library is mapped
// into and out of a process.  Attach binds the runtime's exports by ordinal; a runtime that
// lacks one leaves every entry of this library unbound (each then answers as without a
// thread block), the missing import named by c07_missing_import and the last error 127.
#include "c07_internal.h"

#include "platform/threads.h"

namespace {

plat_module *runtime = nullptr;

__attribute__((constructor)) void clientrt07_attach()
{
    clientrt07_dllmain(nullptr, C07_PROCESS_ATTACH, nullptr);
    runtime = plat_load_library("clientrt.dll");
    if (runtime == nullptr || c07_bind_runtime(runtime) != nullptr) {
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
