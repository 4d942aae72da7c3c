// The runtime's exports this library calls, bound by ordinal once when it is attached.
#include "c07_internal.h"

#include "rt_forward_slots.h"

c07_runtime c07_rt;

namespace {

const c07_import imports[] = {
#define C07_ENTRY(name, ordinal, ...) {ordinal, #name, reinterpret_cast<void **>(&c07_rt.name)},
    C07_RT_IMPORTS(C07_ENTRY)
#undef C07_ENTRY
#define C07_FORWARD(name, ordinal, rtname) {ordinal, rtname, &c07_fwd_##name},
#include "rt_forwards.def"
#undef C07_FORWARD
};

const char *missing = nullptr;

} // namespace

const c07_import *c07_imports(int32_t *count)
{
    *count = static_cast<int32_t>(sizeof imports / sizeof imports[0]);
    return imports;
}

void c07_unbind_runtime()
{
    for (const c07_import &imp : imports)
        *imp.slot = nullptr;
    c07_reset_forwards();
}

const char *c07_bind_runtime(plat_module *mod)
{
    missing = nullptr;
    for (const c07_import &imp : imports) {
        void *p = plat_get_proc_by_ordinal(mod, imp.ordinal);
        if (p == nullptr) {
            // A library with a hole in its imports is not loaded at all.
            c07_unbind_runtime();
            missing = imp.name;
            return missing;
        }
        *imp.slot = p;
    }
    return nullptr;
}

const char *c07_missing_import() { return missing; }
