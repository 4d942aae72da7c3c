/* The library's imports from the compatibility library, bound by ordinal once, when the
   library is loaded, as the loader binds a library's imports.  A compatibility library that
   lacks one of them leaves the library unusable: the missing import is named on standard
   error, and every call fails with -1 and a status text that names it. */
#include "store_internal.h"

#include <stdio.h>
#include <string.h>

#include "platform/threads.h"

store_imports store_rt;

/* The reason the imports are not bound, empty once they are. */
static char store_unbound[128] = "the compatibility library is not loaded";
static plat_module *store_module;

struct store_import {
    uint32_t ordinal;
    const char *name;
    size_t offset;
};

static const struct store_import store_import_table[] = {
    {16, "_iqdbase", offsetof(store_imports, iqdbase)},
    {17, "_iqdbclose", offsetof(store_imports, iqdbclose)},
    {37, "_iqslct", offsetof(store_imports, iqslct)},
    {38, "_iqstmnt", offsetof(store_imports, iqstmnt)},
    {101, "rgetmsg", offsetof(store_imports, rgetmsg)},
    {213, "fnsqlcode", offsetof(store_imports, fnsqlcode)},
    {215, "fnsqlca", offsetof(store_imports, fnsqlca)},
};

const char *store_bind(plat_module *module, store_imports *out)
{
    store_imports bound;
    size_t i;
    memset(&bound, 0, sizeof bound);
    if (module == NULL)
        return store_import_table[0].name;
    for (i = 0; i < sizeof store_import_table / sizeof store_import_table[0]; ++i) {
        void *address = plat_get_proc_by_ordinal(module, store_import_table[i].ordinal);
        if (address == NULL)
            return store_import_table[i].name;
        /* The slot is a function pointer; the loader gives its address as data. */
        memcpy((char *)&bound + store_import_table[i].offset, &address, sizeof address);
    }
    *out = bound;
    return NULL;
}

__attribute__((constructor)) static void store_attach(void)
{
    const char *missing;
    store_module = plat_load_library("clientrt07.dll");
    if (store_module == NULL) {
        fprintf(stderr, "custdemodll: clientrt07.dll cannot be loaded\n");
        return;
    }
    missing = store_bind(store_module, &store_rt);
    if (missing != NULL) {
        snprintf(store_unbound, sizeof store_unbound,
                 "clientrt07.dll has no export %s at its ordinal", missing);
        fprintf(stderr, "custdemodll: %s\n", store_unbound);
        plat_free_library(store_module);
        store_module = NULL;
        plat_set_last_error(127);
        return;
    }
    store_unbound[0] = '\0';
}

__attribute__((destructor)) static void store_detach(void)
{
    memset(&store_rt, 0, sizeof store_rt);
    if (store_module != NULL)
        plat_free_library(store_module);
    store_module = NULL;
}

const char *store_unbound_reason(void)
{
    return store_unbound[0] != '\0' ? store_unbound : NULL;
}
