// The runtime's exports this library calls, bound by ordinal once when it is loaded.
#include "dkw_internal.h"

#include <cstdio>

#include "platform/msgbox.h"
#include "platform/threads.h"

dkw_runtime dkw_rt;

namespace {

const dkw_import imports[] = {
#define DKW_ENTRY(name, ordinal, ...) {ordinal, #name, reinterpret_cast<void **>(&dkw_rt.name)},
    DKW_RT_IMPORTS(DKW_ENTRY)
#undef DKW_ENTRY
};

bool bound = false;

} // namespace

const dkw_import *dkw_imports(int32_t *count)
{
    *count = static_cast<int32_t>(sizeof imports / sizeof imports[0]);
    return imports;
}

void dkw_unbind_runtime()
{
    for (const dkw_import &imp : imports)
        *imp.slot = nullptr;
    bound = false;
}

const dkw_import *dkw_bind_runtime(plat_module *mod)
{
    for (const dkw_import &imp : imports) {
        void *p = mod != nullptr ? plat_get_proc_by_ordinal(mod, imp.ordinal) : nullptr;
        if (p == nullptr) {
            // A library with a hole in its imports is not loaded at all.
            dkw_unbind_runtime();
            return &imp;
        }
        *imp.slot = p;
    }
    bound = true;
    return nullptr;
}

bool dkw_runtime_bound() { return bound; }

plat_module *dkw_load_runtime(const char *name)
{
    plat_module *mod = plat_load_library(name);
    if (mod == nullptr)
        return nullptr;
    const dkw_import *missing = dkw_bind_runtime(mod);
    if (missing == nullptr)
        return mod;
    // As the system's loader refuses a library whose import it cannot find.
    char text[200];
    std::snprintf(text, sizeof text, "The ordinal %u (%s) could not be located in the dynamic link library %s.",
                  missing->ordinal, missing->name, name);
    plat_message_box(nullptr, text, "dtqlib.dll - Ordinal Not Found", PLAT_MB_OK);
    plat_free_library(mod);
    plat_set_last_error(127);
    return nullptr;
}
