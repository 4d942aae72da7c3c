// The hand-over pack buffer's descriptor and reservations.
#include "net/asf_pack.h"

#include <cstdint>

#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

asf_pack *asf_pack_new(uint32_t flags, int32_t kind, char *base, int32_t capacity)
{
    if (base == nullptr || capacity < 0 || reinterpret_cast<uintptr_t>(base) % 4 != 0)
        return nullptr;
    auto *pk = static_cast<asf_pack *>(vlmOS_alloc(nullptr, sizeof(asf_pack)));
    if (pk == nullptr)
        return nullptr;
    *pk = asf_pack{flags, kind, base, capacity, 0};
    return pk;
}

int32_t asf_pack_free(asf_pack *pk)
{
    if (pk == nullptr)
        return -1;
    vlmOS_free(nullptr, pk);
    return 0;
}

char *asf_pack_reserve(asf_pack *pk, int32_t n, int32_t *offset)
{
    if (pk == nullptr || n <= 0 || n > pk->capacity - pk->used) {
        if (offset != nullptr)
            *offset = -1;
        *crtv_errno() = 12;
        return nullptr;
    }
    char *at = pk->base + pk->used;
    if (offset != nullptr)
        *offset = pk->used;
    pk->used += n;
    if ((pk->flags & 1u) == 0) {
        int32_t pad = (4 - pk->used % 4) % 4;
        pk->used = pk->used + pad > pk->capacity ? pk->capacity : pk->used + pad;
    }
    return at;
}
