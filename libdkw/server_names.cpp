// The list of configured server names, read once from the server entries of the registry,
// and the iteration over it.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

#include "cfgreg.h"
#include "platform/registry.h"

namespace {

constexpr size_t NAME_MAX_CHARS = 128;

struct hostslistnode {
    hostslistnode *next;
    long handle;
    char name[NAME_MAX_CHARS + 1];
};

hostslistnode *hosts = nullptr;
long next_handle = 1;

// Reads the server entries into the list; 0, or -1 after the error is raised.  The entries
// are the names of the standard set of the machine's server entries; those of another
// machine (VELMORTASQLHOSTS) cannot be reached from here.
int32_t build_list()
{
    const char *remote = dkw_rt.vlm_getenv("VELMORTASQLHOSTS");
    plat_hkey hive = nullptr;
    plat_hkey set = nullptr;
    if (remote != nullptr && remote[0] != '\0') {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7574);
        return -1;
    }
    if (OpenSqlHosts(nullptr, &hive) != 0) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7574);
        return -1;
    }
    if (VelmOpenRegSubHive(hive, CFGREG_SET_STANDARD, CFGREG_FORM_1, &set) != 0) {
        RegCloseKey(hive);
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7574);
        return -1;
    }
    int32_t result = 0;
    for (uint32_t index = 0;; ++index) {
        char name[256];
        uint32_t size = sizeof name;
        uint32_t type = 0;
        int32_t rc = plat_reg_enum_value(set, index, name, &size, &type);
        if (rc == PLAT_ERROR_NO_MORE_ITEMS)
            break;
        if (rc != 0) {
            vlm_client_error(nullptr, TQ_LIB_USAGE, -7575);
            result = -1;
            break;
        }
        auto *node = static_cast<hostslistnode *>(std::calloc(1, sizeof(hostslistnode)));
        if (node == nullptr) {
            vlm_client_error(nullptr, TQ_LIB_INTERR, -7573);
            result = -1;
            break;
        }
        // At most NAME_MAX_CHARS of the entry's name; the node was zeroed, so it ends there.
        std::memcpy(node->name, name, strnlen(name, NAME_MAX_CHARS));
        node->handle = next_handle++;
        node->next = hosts;
        hosts = node;
    }
    RegCloseKey(set);
    RegCloseKey(hive);
    return result;
}

} // namespace

void dkw_release_server_names()
{
    while (hosts != nullptr) {
        hostslistnode *next = hosts->next;
        std::free(hosts);
        hosts = next;
    }
}

extern "C" {

VLM_API int32_t tq_get_next_sysname(long *handle, char *buf, long size)
{
    if (vlm_validp(handle) != 0 || vlm_validp(buf) != 0)
        return 0;
    if (size <= 0) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7400);
        return 0;
    }
    if (tq_init_library(0) == -1)
        return 0;
    if (hosts == nullptr && build_list() != 0)
        return 0;
    if (*handle == -1)
        return 0;
    hostslistnode *node = hosts;
    if (*handle != 0)
        while (node != nullptr && node->handle != *handle)
            node = node->next;
    if (node == nullptr)
        return 0;
    std::strncpy(buf, node->name, static_cast<size_t>(size));
    *handle = node->next != nullptr ? node->next->handle : -1;
    return 1;
}

} // extern "C"
