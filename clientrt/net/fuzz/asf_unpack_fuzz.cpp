// The record unpackers of the hand-over buffer, which another process fills: the first byte
// picks the record (the connect records of each kind, the connection information, the
// identity, the option and status items, the environment list), the rest is the buffer
// read from offset 0.  What unpacks packs again, and that packing unpacks to the same.
#include "asfc_fuzz.h"

#include <cstring>

#include "net/asf_assoc.h"
#include "net/asf_pack.h"

namespace {

alignas(8) char area[ASFC_REQUEST_MAX];
alignas(8) char again[4 * ASFC_REQUEST_MAX];

struct records {
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist *env = nullptr;
    asf_identity id{};
    bool has_id = false;
    ~records()
    {
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        asfc_evlist_free(env);
        if (has_id)
            asf_identity_clear(&id);
    }
};

int32_t unpack(int which, asf_pack *pk, records &r)
{
    switch (which) {
    case 0:
    case 1:
    case 2: return asf_unpack_connrecs(pk, which + 1, 0, &r.ci, &r.item, &r.env);
    case 3: return asf_unpack_conninfo(pk, 0, &r.ci);
    case 4: {
        int32_t rc = asf_unpack_identity(pk, 0, &r.id);
        r.has_id = rc == 0;
        return rc;
    }
    case 5: return asf_unpack_optitem(pk, 0, &r.item);
    case 6: return asf_unpack_statitem(pk, 0, &r.item);
    default: return asf_unpack_envlist(pk, 0, &r.env);
    }
}

int32_t pack(int which, asf_pack *pk, const records &r)
{
    int32_t off = -1;
    switch (which) {
    case 0:
    case 1:
    case 2: return asf_pack_connrecs(pk, which + 1, r.ci, r.item, r.env, &off);
    case 3: return asf_pack_conninfo(pk, r.ci, &off);
    case 4: return asf_pack_identity(pk, &r.id, &off);
    case 5: return asf_pack_optitem(pk, r.item, &off);
    case 6: return asf_pack_statitem(pk, r.item, &off);
    default: return asf_pack_envlist(pk, r.env, &off);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size - 1 > sizeof area)
        return 0;
    const int which = data[0] % 8;
    std::memcpy(area, data + 1, size - 1);
    asf_pack *pk = asf_pack_new(0, 0, area, static_cast<int32_t>(size - 1));
    FUZZ_CHECK(pk != nullptr);
    records r;
    const int32_t rc = unpack(which, pk, r);
    FUZZ_CHECK(rc == 0 || rc == -1 || rc == ASF_E_NOMEM);
    FUZZ_CHECK(pk->used >= 0 && pk->used <= pk->capacity);
    if (rc == 0) {
        if (which == 1 || which == 2)
            FUZZ_CHECK(r.item == nullptr || r.item->kind == ASFC_ITEM_OPTIONS || r.item->ptr == nullptr);
        asf_pack *out = asf_pack_new(0, 0, again, sizeof again);
        FUZZ_CHECK(out != nullptr);
        // Offsets may share one text, so the copy can outgrow even this room (-406); a
        // status item of an unknown sub-kind never comes out of the unpacker (-25563).
        const int32_t packed = pack(which, out, r);
        FUZZ_CHECK(packed == 0 || packed == ASF_E_NOMEM);
        if (packed == 0) {
            out->capacity = out->used;
            out->used = 0;
            records back;
            FUZZ_CHECK(unpack(which, out, back) == 0);
            FUZZ_CHECK(out->used == out->capacity);
        }
        asf_pack_free(out);
    }
    asf_pack_free(pk);
    return 0;
}
