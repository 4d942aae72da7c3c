// The hand-over pack buffer's descriptor, reservations and texts.
#include "net/asf_pack.h"

#include <cstdint>
#include <cstring>

#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

// Lays out a hand-over record in a buffer the caller supplies, and reads it back. One cursor,
// used, serves both directions: a writer reserves room and fills it, and a reader that makes the
// same reservations in the same order arrives at the same offsets. Texts are stored as a 4-byte
// length followed by the bytes. The descriptor is allocated here, but the buffer stays the
// caller's to free.
asf_pack *asf_pack_new(uint32_t flags, int32_t kind, char *base, int32_t capacity)
{
    if (base == nullptr || capacity < 0 ||
        ((flags & ASF_PACK_NOALIGN) == 0 && reinterpret_cast<uintptr_t>(base) % 4 != 0))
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
    // Since used never passes capacity here, the subtraction cannot go negative, whereas used + n
    // could overflow.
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
    if ((pk->flags & ASF_PACK_NOALIGN) == 0) {
        // Rounds the cursor up to 4: used 6 gets pad 2 and becomes 8, but with capacity 7 it stops
        // at 7.
        int32_t pad = (4 - pk->used % 4) % 4;
        pk->used = pk->used + pad > pk->capacity ? pk->capacity : pk->used + pad;
    }
    return at;
}

int32_t asf_pack_text(asf_pack *pk, const char *text, int32_t *offset)
{
    const size_t len = text != nullptr ? std::strlen(text) : 0;
    if (pk == nullptr || len > static_cast<size_t>(INT32_MAX - 8)) {
        if (offset != nullptr)
            *offset = -1;
        return -1;
    }
    // The length counts the NUL, so null is stored as 0 and "" as 1, and the reader can tell them
    // apart.
    const int32_t n = text != nullptr ? static_cast<int32_t>(len) + 1 : 0;
    int32_t off = -1;
    char *at = asf_pack_reserve(pk, 4 + n, &off);
    if (offset != nullptr)
        *offset = off;
    if (at == nullptr)
        return -1;
    std::memcpy(at, &n, 4);
    if (n > 0)
        std::memcpy(at + 4, text, static_cast<size_t>(n));
    return 0;
}

int32_t asf_unpack_text(asf_pack *pk, int32_t offset, char **out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (pk == nullptr || offset < 0 || offset > pk->capacity - 4)
        return -1;
    int32_t n;
    std::memcpy(&n, pk->base + offset, 4);
    // The text must end inside the buffer, with its NUL where its length says.
    if (n < 0 || n > pk->capacity - offset - 4 ||
        (n > 0 && pk->base[offset + 4 + n - 1] != '\0'))
        return -1;
    // Only a text lying at the cursor advances it; reading at another offset leaves it alone.
    if (offset == pk->used && asf_pack_reserve(pk, 4 + n, nullptr) == nullptr)
        return -1;
    if (n == 0)
        return 0;
    auto *copy = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(n)));
    if (copy == nullptr)
        return -1;
    std::memcpy(copy, pk->base + offset + 4, static_cast<size_t>(n));
    *out = copy;
    return 0;
}
