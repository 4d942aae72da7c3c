// Loading a communication-support module: its library by absolute path, its csm_init, and
// the interface table that csm_init fills.  Libraries stay loaded for the life of the
// process (modules may keep state in them across configuration reloads), and a module that
// failed to load is not tried again.
#include "net/csm.h"

#include <cstring>
#include <new>

#include "oslib/os_leaf_lock.h"
#include "platform/module.h"

namespace {

// The libraries loaded so far, by path.  Never freed: the handles must outlive every use.
// The records are the process's, not the runtime's: they stay when the runtime detaches.
struct loaded_library {
    loaded_library *next;
    plat_module *module;
    csm_init_fn init;
    char *path;
};

os_leaf_lock libraries_mu;
loaded_library *libraries = nullptr;

loaded_library *find_loaded(const char *path)
{
    for (loaded_library *l = libraries; l != nullptr; l = l->next)
        if (std::strcmp(l->path, path) == 0)
            return l;
    return nullptr;
}

// Keeps the error with the entry, so that later attempts report it without a new one.
void remember_failure(csm_entry *entry, const csm_error *err)
{
    entry->load_state = CSM_LOAD_FAILED;
    if (entry->failure != nullptr)
        return;
    const csm_memory_services *mem = csm_services_get()->memory;
    entry->failure = static_cast<csm_error *>(mem->mem_alloc(sizeof(csm_error)));
    if (entry->failure != nullptr)
        *entry->failure = *err;
}

} // namespace

int32_t csm_library_load(const char *path, csm_init_fn *init, csm_error *err)
{
    if (init != nullptr)
        *init = nullptr;
    if (path == nullptr || path[0] == '\0')
        return csm_error_set(err, CSM_E_NOPATH);
    // Only an absolute path names one file whatever the current directory and the loader's
    // search path are; and a library that others may write, or put in its place, could be
    // made to run anything.
    if (path[0] != '/')
        return csm_error_set(err, CSM_E_LOAD, path);
    os_leaf_hold lock(libraries_mu);
    if (loaded_library *l = find_loaded(path); l != nullptr) {
        if (init != nullptr)
            *init = l->init;
        return 0;
    }
    // The file loaded is the file checked.
    plat_module *mod = plat_load_trusted_library(path);
    if (mod == nullptr)
        return csm_error_set(err, CSM_E_LOAD, path);
    auto fn = reinterpret_cast<csm_init_fn>(plat_get_proc_address(mod, "csm_init"));
    if (fn == nullptr) {
        plat_free_library(mod);
        return csm_error_set(err, CSM_E_NOINIT, path);
    }
    const size_t n = std::strlen(path);
    auto *l = new (std::nothrow) loaded_library{};
    char *copy = new (std::nothrow) char[n + 1];
    if (l == nullptr || copy == nullptr) {
        delete l;
        delete[] copy;
        plat_free_library(mod);
        return csm_error_set(err, CSM_E_NOMEM);
    }
    std::memcpy(copy, path, n + 1);
    l->module = mod;
    l->init = fn;
    l->path = copy;
    l->next = libraries;
    libraries = l;
    if (init != nullptr)
        *init = fn;
    return 0;
}

int32_t csm_module_load(csm_entry *entry, csm_error *err)
{
    if (entry == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    if (entry->load_state == CSM_LOADED)
        return 0;
    if (entry->load_state == CSM_LOAD_FAILED) {
        if (entry->failure != nullptr && err != nullptr) {
            *err = *entry->failure;
            return -1;
        }
        return csm_error_set(err, CSM_E_LOAD, entry->library);
    }
    csm_error local{};
    csm_error *e = err != nullptr ? err : &local;
    if (entry->init == nullptr) {
        if (csm_library_load(entry->library, &entry->init, e) != 0) {
            if (e->code != CSM_E_NOMEM)
                remember_failure(entry, e);
            return -1;
        }
    }
    csm_iface *iface = csm_iface_new();
    if (iface == nullptr)
        return csm_error_set(e, CSM_E_NOMEM);
    entry->load_state = CSM_LOADED;
    csm_status status{};
    void *ctx = nullptr;
    if (entry->init(&ctx, csm_services_get(), iface, entry->global_options, &entry->flags,
                    &status) != 0) {
        csm_error_from_status(e, &status);
        csm_iface_free(iface);
        remember_failure(entry, e);
        return -1;
    }
    // Another version's table may have other slots: none of them is called, not even its
    // csm_terminate.
    if (csm_iface_check(iface) != 0) {
        csm_error_set(e, CSM_E_VERSION, static_cast<long>(iface->version), entry->name);
        csm_iface_free(iface);
        remember_failure(entry, e);
        return -1;
    }
    entry->iface = iface;
    entry->module_ctx = ctx;
    return 0;
}
