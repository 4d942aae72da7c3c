// The runtime's exports this library calls, bound by ordinal once when it is loaded.
#include "dkw_internal.h"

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
