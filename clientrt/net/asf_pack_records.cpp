// The record packers and unpackers of the hand-over buffer, and the release of what the
// unpackers made.  Each packed record keeps the field positions of the 32-bit record it
// copies, with 32-bit offsets in place of pointers; the unpackers follow those offsets only
// inside the bytes read, since the buffer comes from another process.
#include "net/asf_pack.h"

#include <cstring>

#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "net/asfc_layer.h"
#include "net/sqli_svc.h"

namespace {

// Flattens connection records into an asf_pack buffer and rebuilds them as new records. A packer
// reserves the fixed-size record first, copies the plain fields to fixed positions, then appends
// texts and nested records and writes their offsets back into it. The matching unpacker reads the
// same positions, checks offsets through record_at, array_at or text_from before following them,
// and releases what it built when a later part fails. Both directions share pk->used, the write
// position while packing and the read position while unpacking. A field position can therefore
// change only in a packer and its unpacker together.
constexpr int32_t e_nomem = ASF_E_NOMEM;
constexpr int32_t e_badarg = ASF_E_BADARG;
constexpr int32_t e_bad = -1;

// Goes through memcpy because a buffer made with ASF_PACK_NOALIGN can place a record at an address
// that is not a multiple of 4, where a direct int32_t access would be undefined.
void put(char *rec, int at, int32_t v) { std::memcpy(rec + at, &v, 4); }
int32_t get(const char *rec, int at)
{
    int32_t v;
    std::memcpy(&v, rec + at, 4);
    return v;
}

// A reserved, zeroed record of n bytes and its offset, or null.
char *new_record(asf_pack *pk, int32_t n, int32_t *offset)
{
    char *rec = asf_pack_reserve(pk, n, offset);
    // Zeroing covers the bytes that no packer writes. The conninfo record is 88 bytes long but its
    // last field ends at 84, so without this the final 4 bytes would carry old buffer content.
    if (rec != nullptr)
        std::memset(rec, 0, static_cast<size_t>(n));
    return rec;
}

// Packs a text and stores its offset at rec + at.  0 or -406.
int32_t text_into(asf_pack *pk, char *rec, int at, const char *text)
{
    int32_t off = -1;
    // A null text still gets a length word, so a stored text offset is never -1. text_from relies
    // on this and refuses -1 as outside the buffer.
    if (asf_pack_text(pk, text, &off) != 0)
        return e_nomem;
    put(rec, at, off);
    return 0;
}

// Packs counted bytes as a text (the bytes and a NUL).  0 or -406.
int32_t bytes_into(asf_pack *pk, char *rec, int at, const char *data, int32_t n)
{
    // A message that is null or has no bytes packs as no text, so it comes back as null and not as
    // an empty string.
    if (data == nullptr || n <= 0)
        return text_into(pk, rec, at, nullptr);
    int32_t off = -1;
    // Room for the length word, the data and one NUL: n = 5 reserves 10 bytes and stores 6 as the
    // length. The data is taken by count, so the source needs no NUL of its own.
    char *p = asf_pack_reserve(pk, 4 + n + 1, &off);
    if (p == nullptr)
        return e_nomem;
    const int32_t len = n + 1;
    std::memcpy(p, &len, 4);
    std::memcpy(p + 4, data, static_cast<size_t>(n));
    p[4 + n] = '\0';
    put(rec, at, off);
    return 0;
}

// The packed record of n bytes at offset, inside the buffer; reading it moves the read
// position past it when it starts there.  Null when it does not lie inside.
const char *record_at(asf_pack *pk, int32_t offset, int32_t n)
{
    // Comparing with capacity - n, not adding offset + n, keeps a huge offset from overflowing.
    // With capacity 100 and n = 88, offset 12 passes and 13 fails. When n exceeds the capacity the
    // limit is negative and every offset fails.
    if (pk == nullptr || offset < 0 || offset > pk->capacity - n)
        return nullptr;
    // The reservation serves only to advance pk->used past the record, so its pointer is not kept.
    // A record reached at another offset leaves the read position alone.
    if (offset == pk->used && asf_pack_reserve(pk, n, nullptr) == nullptr)
        return nullptr;
    return pk->base + offset;
}

// An array of count words at offset; null when it does not lie inside.
const char *array_at(asf_pack *pk, int32_t offset, int32_t count, int32_t width)
{
    // Dividing first keeps count * width from overflowing below: capacity 4096 and width 12 allow
    // at most 341 entries, 4092 bytes. A count of 0 also gives null, so callers handle the empty
    // case before they come here.
    if (count <= 0 || count > (pk->capacity / width))
        return nullptr;
    return record_at(pk, offset, count * width);
}

// The text whose offset is stored at rec + at.  0, -1 (outside) or -406.
int32_t text_from(asf_pack *pk, const char *rec, int at, char **out)
{
    *out = nullptr;
    const int32_t off = get(rec, at);
    // The length word itself has to fit before it can be read. This check also makes capacity -
    // off - 4 below zero or more.
    if (off < 0 || off > pk->capacity - 4)
        return e_bad;
    int32_t n;
    std::memcpy(&n, pk->base + off, 4);
    // The stored length includes the NUL, so the last counted byte must be one. With capacity 100
    // and off = 90 at most 6 bytes may follow the length word. A length of 0 means no text and
    // passes without looking at a byte.
    if (n < 0 || n > pk->capacity - off - 4 || (n > 0 && pk->base[off + 4 + n - 1] != '\0'))
        return e_bad;
    // The bounds and the NUL were checked above, so a failure here is reported as short memory and
    // not as bad content.
    return asf_unpack_text(pk, off, out) == 0 ? 0 : e_nomem;
}

// Keeps the first error. Its arguments are evaluated before the call, so the later texts are still
// attempted after one has failed; in the unpackers this gives every text pointer a value before
// the record is freed.
int32_t fold(int32_t a, int32_t b) { return a != 0 ? a : b; }

} // namespace

// The plain fields go in first, then the five texts are appended and their offsets patched into
// the record. *offset is set as soon as the record is reserved, so after a failed text it no
// longer holds -1 and only the return value tells whether the record is complete.
int32_t asf_pack_conninfo(asf_pack *pk, const asf_conninfo *ci, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || ci == nullptr || offset == nullptr)
        return e_badarg;
    char *rec = new_record(pk, ASF_PACKED_CONNINFO, offset);
    if (rec == nullptr)
        return e_nomem;
    // The fixed areas bound these sizes: the version offset sits at 12, so ASFC_SERVICE_SIZE may
    // not exceed 12, and the words at 64 and 76 limit ASFC_NAME_SIZE to 8.
    std::memcpy(rec, ci->service, ASFC_SERVICE_SIZE);
    put(rec, 24, ci->capability);
    put(rec, 28, ci->word6);
    put(rec, 32, ci->word7);
    put(rec, 36, ci->cred.kind);
    put(rec, 48, ci->cred.local[0]);
    put(rec, 52, ci->cred.local[1]);
    std::memcpy(rec + 56, ci->proto.family, ASFC_NAME_SIZE);
    put(rec, 64, ci->proto.version);
    std::memcpy(rec + 68, ci->proto.transport, ASFC_NAME_SIZE);
    put(rec, 76, ci->proto.revision);
    put(rec, 80, ci->proto.local);
    int32_t rc = text_into(pk, rec, 40, ci->cred.user);
    rc = fold(rc, text_into(pk, rec, 44, ci->cred.password));
    rc = fold(rc, text_into(pk, rec, 20, ci->protocol));
    rc = fold(rc, text_into(pk, rec, 12, ci->version));
    rc = fold(rc, text_into(pk, rec, 16, ci->stamp));
    return rc;
}

int32_t asf_unpack_conninfo(asf_pack *pk, int32_t offset, asf_conninfo **out)
{
    if (out == nullptr)
        return e_badarg;
    *out = nullptr;
    if (pk == nullptr)
        return e_badarg;
    // The record is checked before anything is allocated, so a bad offset has nothing to undo.
    const char *rec = record_at(pk, offset, ASF_PACKED_CONNINFO);
    if (rec == nullptr)
        return e_bad;
    asf_conninfo *ci = asf_conninfo_new();
    if (ci == nullptr)
        return e_nomem;
    std::memcpy(ci->service, rec, ASFC_SERVICE_SIZE);
    // The bytes come from the buffer and may fill the whole field, so the end of the service name
    // is forced here. family and transport below are copied as they are; read them with
    // ASFC_NAME_SIZE as the limit.
    ci->service[ASFC_SERVICE_SIZE - 1] = '\0';
    ci->capability = get(rec, 24);
    ci->word6 = get(rec, 28);
    ci->word7 = get(rec, 32);
    ci->cred.kind = get(rec, 36);
    ci->cred.local[0] = get(rec, 48);
    ci->cred.local[1] = get(rec, 52);
    std::memcpy(ci->proto.family, rec + 56, ASFC_NAME_SIZE);
    ci->proto.version = get(rec, 64);
    std::memcpy(ci->proto.transport, rec + 68, ASFC_NAME_SIZE);
    ci->proto.revision = get(rec, 76);
    ci->proto.local = get(rec, 80);
    // Texts are read in the order asf_pack_conninfo wrote them, which lets the read position
    // follow along.
    int32_t rc = text_from(pk, rec, 40, &ci->cred.user);
    rc = fold(rc, text_from(pk, rec, 44, &ci->cred.password));
    rc = fold(rc, text_from(pk, rec, 20, &ci->protocol));
    rc = fold(rc, text_from(pk, rec, 12, &ci->version));
    rc = fold(rc, text_from(pk, rec, 16, &ci->stamp));
    // One failed text discards the whole record, including the texts already copied, and *out
    // stays null.
    if (rc != 0) {
        asf_conninfo_free(ci);
        return rc;
    }
    *out = ci;
    return 0;
}

// Same scheme as the connection information: seven words at fixed positions, then four texts whose
// offsets land at 40, 16, 12 and 20. The order of appending differs from the order of the fields,
// and asf_unpack_identity repeats it.
int32_t asf_pack_identity(asf_pack *pk, const asf_identity *id, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || id == nullptr || offset == nullptr)
        return e_badarg;
    char *rec = new_record(pk, ASF_PACKED_IDENTITY, offset);
    if (rec == nullptr)
        return e_nomem;
    put(rec, 0, id->reserved);
    put(rec, 4, id->pid);
    put(rec, 8, id->word);
    put(rec, 24, id->uid);
    put(rec, 28, id->gid);
    put(rec, 32, id->peer_uid);
    put(rec, 36, id->peer_gid);
    int32_t rc = text_into(pk, rec, 40, id->peer_user);
    rc = fold(rc, text_into(pk, rec, 16, id->computer));
    rc = fold(rc, text_into(pk, rec, 12, id->host));
    rc = fold(rc, text_into(pk, rec, 20, id->third));
    return rc;
}

int32_t asf_unpack_identity(asf_pack *pk, int32_t offset, asf_identity *out)
{
    if (pk == nullptr || out == nullptr)
        return e_badarg;
    const char *rec = record_at(pk, offset, ASF_PACKED_IDENTITY);
    if (rec == nullptr)
        return e_bad;
    // Built in a local and assigned at the end, so on failure the caller's *out keeps its earlier
    // content. On success the texts belong to *out.
    asf_identity id{};
    id.reserved = get(rec, 0);
    id.pid = get(rec, 4);
    id.word = get(rec, 8);
    id.uid = get(rec, 24);
    id.gid = get(rec, 28);
    id.peer_uid = get(rec, 32);
    id.peer_gid = get(rec, 36);
    int32_t rc = text_from(pk, rec, 40, &id.peer_user);
    rc = fold(rc, text_from(pk, rec, 16, &id.computer));
    rc = fold(rc, text_from(pk, rec, 12, &id.host));
    rc = fold(rc, text_from(pk, rec, 20, &id.third));
    if (rc != 0) {
        asf_identity_clear(&id);
        return rc;
    }
    *out = id;
    return 0;
}

int32_t asf_pack_optitem(asf_pack *pk, const asf_connitem *item, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || item == nullptr || offset == nullptr)
        return e_badarg;
    char *rec = new_record(pk, ASF_PACKED_ITEM, offset);
    if (rec == nullptr)
        return e_nomem;
    const int16_t kind = item->kind;
    std::memcpy(rec, &kind, 2);
    // The absent mark has to be written explicitly, because the zeroed record would otherwise hold
    // 0, which is a valid offset.
    put(rec, 4, -1);
    // ptr is read as asf_connopts whatever item->kind says, so the caller must pass an option
    // item. A null ptr packs as the 8-byte item alone.
    const auto *o = static_cast<const asf_connopts *>(item->ptr);
    if (o == nullptr)
        return 0;
    int32_t ooff = -1;
    char *opts = new_record(pk, ASF_PACKED_OPTS, &ooff);
    if (opts == nullptr)
        return e_nomem;
    put(rec, 4, ooff);
    put(opts, 0, o->kind);
    put(opts, 4, static_cast<int32_t>(o->flags));
    int32_t rc = text_into(pk, opts, 8, o->server);
    rc = fold(rc, text_into(pk, opts, 12, o->primary));
    rc = fold(rc, text_into(pk, opts, 16, o->second));
    rc = fold(rc, text_into(pk, opts, 20, o->argument));
    rc = fold(rc, text_into(pk, opts, 24, o->member));
    rc = fold(rc, text_into(pk, opts, 28, o->group));
    return rc;
}

int32_t asf_unpack_optitem(asf_pack *pk, int32_t offset, asf_connitem **out)
{
    if (out == nullptr)
        return e_badarg;
    *out = nullptr;
    if (pk == nullptr)
        return e_badarg;
    const char *rec = record_at(pk, offset, ASF_PACKED_ITEM);
    if (rec == nullptr)
        return e_bad;
    int16_t kind;
    std::memcpy(&kind, rec, 2);
    // Until the option record is attached, a failure releases just the item. After that
    // asf_connitem_free takes the item, the option record and its texts.
    auto *item = static_cast<asf_connitem *>(asfc_alloc(sizeof(asf_connitem)));
    if (item == nullptr)
        return e_nomem;
    // Only an option record can hang from an option item; another kind carries none.
    item->kind = kind;
    const int32_t ooff = get(rec, 4);
    if (ooff == -1) {
        *out = item;
        return 0;
    }
    const char *opts = record_at(pk, ooff, ASF_PACKED_OPTS);
    if (opts == nullptr) {
        asfc_release(item);
        return e_bad;
    }
    auto *o = static_cast<asf_connopts *>(asfc_alloc(sizeof(asf_connopts)));
    if (o == nullptr) {
        asfc_release(item);
        return e_nomem;
    }
    // Overwrites the kind read from the buffer, so that the item's kind always agrees with the
    // record ptr refers to.
    item->kind = ASFC_ITEM_OPTIONS;
    item->ptr = o;
    o->kind = get(opts, 0);
    o->flags = static_cast<uint32_t>(get(opts, 4));
    // All six text pointers are assigned even when one of them fails, so asf_connitem_free below
    // does not meet a pointer that was never set.
    int32_t rc = text_from(pk, opts, 8, &o->server);
    rc = fold(rc, text_from(pk, opts, 12, &o->primary));
    rc = fold(rc, text_from(pk, opts, 16, &o->second));
    rc = fold(rc, text_from(pk, opts, 20, &o->argument));
    rc = fold(rc, text_from(pk, opts, 24, &o->member));
    rc = fold(rc, text_from(pk, opts, 28, &o->group));
    if (rc != 0) {
        asf_connitem_free(item);
        return rc;
    }
    *out = item;
    return 0;
}

int32_t asf_pack_statitem(asf_pack *pk, const asf_connitem *item, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || item == nullptr || offset == nullptr)
        return e_badarg;
    const auto *s = static_cast<const asf_connstatus *>(item->ptr);
    // The sub-kind, counts and arrays are checked before the first reservation, so a refused
    // status leaves the buffer as it was.
    if (s != nullptr && s->subkind != ASFC_STATUS_TEXTS && s->subkind != ASFC_STATUS_ERRORS)
        return e_badarg;
    if (s != nullptr && s->subkind == ASFC_STATUS_TEXTS &&
        (s->ntexts < 0 || (s->ntexts > 0 && s->texts == nullptr)))
        return e_badarg;
    if (s != nullptr && s->subkind == ASFC_STATUS_ERRORS &&
        (s->nentries < 0 || (s->nentries > 0 && s->entries == nullptr)))
        return e_badarg;
    char *rec = new_record(pk, ASF_PACKED_ITEM, offset);
    if (rec == nullptr)
        return e_nomem;
    const int16_t kind = item->kind;
    std::memcpy(rec, &kind, 2);
    put(rec, 4, -1);
    if (s == nullptr)
        return 0;
    int32_t soff = -1;
    char *st = new_record(pk, ASF_PACKED_STATUS, &soff);
    if (st == nullptr)
        return e_nomem;
    // The word at 24 is the count and the word at 28 the offset of what is counted. For texts that
    // offset leads to a list record, which leads to an array of text offsets; for errors it leads
    // straight to the array of entries.
    put(rec, 4, soff);
    put(st, 0, s->subkind);
    std::memcpy(st + 4, s->opaque, sizeof s->opaque);
    put(st, 12, s->sql_error);
    put(st, 16, s->isam_error);
    put(st, 20, s->warning);
    put(st, 28, -1);
    if (s->subkind == ASFC_STATUS_TEXTS) {
        put(st, 24, s->ntexts);
        int32_t loff = -1;
        char *list = new_record(pk, ASF_PACKED_LIST, &loff);
        if (list == nullptr)
            return e_nomem;
        put(st, 28, loff);
        // The count is stored a second time in the list; asf_unpack_statitem refuses a status
        // whose two counts differ.
        put(list, 0, s->ntexts);
        put(list, 4, -1);
        if (s->ntexts == 0)
            return 0;
        int32_t aoff = -1;
        // Three texts take 8 bytes for the item, 32 for the status, 8 for the list and 12 for this
        // array, followed by the texts themselves. The array is reserved whole first so that its
        // slots lie together.
        char *arr = new_record(pk, 4 * s->ntexts, &aoff);
        if (arr == nullptr)
            return e_nomem;
        put(list, 4, aoff);
        for (int32_t i = 0; i < s->ntexts; ++i)
            if (text_into(pk, arr, 4 * i, s->texts[i]) != 0)
                return e_nomem;
        return 0;
    }
    put(st, 24, s->nentries);
    if (s->nentries == 0)
        return 0;
    int32_t aoff = -1;
    char *arr = new_record(pk, ASF_PACKED_ENTRY * s->nentries, &aoff);
    if (arr == nullptr)
        return e_nomem;
    put(st, 28, aoff);
    for (int32_t i = 0; i < s->nentries; ++i) {
        // Each 12-byte slot holds offset, length and the message's text offset. The message is
        // copied by e.length and not up to a NUL, so that many bytes must be readable.
        const asf_errentry &e = s->entries[i];
        char *slot = arr + ASF_PACKED_ENTRY * i;
        put(slot, 0, e.offset);
        put(slot, 4, e.length);
        if (bytes_into(pk, slot, 8, e.message, e.length) != 0)
            return e_nomem;
    }
    return 0;
}

int32_t asf_unpack_statitem(asf_pack *pk, int32_t offset, asf_connitem **out)
{
    if (out == nullptr)
        return e_badarg;
    *out = nullptr;
    if (pk == nullptr)
        return e_badarg;
    const char *rec = record_at(pk, offset, ASF_PACKED_ITEM);
    if (rec == nullptr)
        return e_bad;
    auto *item = static_cast<asf_connitem *>(asfc_alloc(sizeof(asf_connitem)));
    if (item == nullptr)
        return e_nomem;
    int16_t kind;
    std::memcpy(&kind, rec, 2);
    item->kind = kind;
    const int32_t soff = get(rec, 4);
    if (soff == -1) {
        *out = item;
        return 0;
    }
    // Frees the item with whatever hangs from it by then and passes the error on. *out was set to
    // null at the start and is assigned only on success.
    auto fail = [item](int32_t rc) {
        asf_connitem_free(item);
        return rc;
    };
    const char *st = record_at(pk, soff, ASF_PACKED_STATUS);
    if (st == nullptr)
        return fail(e_bad);
    const int32_t subkind = get(st, 0);
    const int32_t count = get(st, 24);
    const int32_t sub = get(st, 28);
    // Both values come from the buffer, so they are checked before the count sizes an allocation
    // or the sub-kind selects how the word at 28 is read.
    if ((subkind != ASFC_STATUS_TEXTS && subkind != ASFC_STATUS_ERRORS) || count < 0)
        return fail(e_bad);
    auto *s = static_cast<asf_connstatus *>(asfc_alloc(sizeof(asf_connstatus)));
    if (s == nullptr)
        return fail(e_nomem);
    // From here the item frees the status with it.
    item->kind = ASFC_ITEM_STATUS;
    item->ptr = s;
    s->subkind = subkind;
    std::memcpy(s->opaque, st + 4, sizeof s->opaque);
    s->sql_error = get(st, 12);
    s->isam_error = get(st, 16);
    s->warning = get(st, 20);
    if (subkind == ASFC_STATUS_TEXTS) {
        // asf_pack_statitem writes a list even for no texts, but an absent list is accepted too,
        // provided that the count is 0.
        if (sub == -1)
            return count == 0 ? (*out = item, 0) : fail(e_bad);
        const char *list = record_at(pk, sub, ASF_PACKED_LIST);
        if (list == nullptr || get(list, 0) != count)
            return fail(e_bad);
        if (count == 0) {
            *out = item;
            return 0;
        }
        // array_at limits count to what the buffer can hold, so the allocation that follows cannot
        // be made large by a false count.
        const char *arr = array_at(pk, get(list, 4), count, 4);
        if (arr == nullptr)
            return fail(e_bad);
        s->texts = static_cast<char **>(asfc_alloc(sizeof(char *) * static_cast<size_t>(count)));
        if (s->texts == nullptr)
            return fail(e_nomem);
        for (int32_t i = 0; i < count; ++i) {
            int32_t rc = text_from(pk, arr, 4 * i, &s->texts[i]);
            // Raised after each slot is written, so the free covers just those slots. If text 1 of
            // 3 fails, ntexts is 2, the first text is freed and the second is null.
            s->ntexts = i + 1;
            if (rc != 0)
                return fail(rc);
        }
        *out = item;
        return 0;
    }
    // For errors an empty list has no array at all, so any offset other than -1 contradicts the
    // count.
    if (count == 0) {
        if (sub != -1)
            return fail(e_bad);
        *out = item;
        return 0;
    }
    const char *arr = array_at(pk, sub, count, ASF_PACKED_ENTRY);
    if (arr == nullptr)
        return fail(e_bad);
    s->entries = static_cast<asf_errentry *>(
        asfc_alloc(sizeof(asf_errentry) * static_cast<size_t>(count)));
    if (s->entries == nullptr)
        return fail(e_nomem);
    for (int32_t i = 0; i < count; ++i) {
        const char *slot = arr + ASF_PACKED_ENTRY * i;
        asf_errentry &e = s->entries[i];
        s->nentries = i + 1;
        e.offset = get(slot, 0);
        e.length = get(slot, 4);
        int32_t rc = text_from(pk, slot, 8, &e.message);
        if (rc != 0)
            return fail(rc);
        // The message is counted: its count must match the bytes that came.
        const size_t have = e.message != nullptr ? std::strlen(e.message) : 0;
        // A null message allows only length 0. A NUL inside the counted bytes ends strlen early,
        // so a length of 5 with a NUL as the third byte gives have = 2 and is refused.
        if (e.length < 0 || static_cast<size_t>(e.length) > have)
            return fail(e_bad);
    }
    *out = item;
    return 0;
}

int32_t asf_pack_envlist(asf_pack *pk, const evlist *env, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || env == nullptr || offset == nullptr || env->count < 0 ||
        (env->count > 0 && (env->names == nullptr || env->values == nullptr)))
        return e_badarg;
    char *rec = new_record(pk, ASF_PACKED_ENVLIST, offset);
    if (rec == nullptr)
        return e_nomem;
    put(rec, 0, env->count);
    put(rec, 4, -1);
    put(rec, 8, -1);
    if (env->count == 0)
        return 0;
    int32_t noff = -1, voff = -1;
    // Two parallel arrays of count offsets. For 2 variables the record takes 12 bytes and each
    // array 8; then come name 0, value 0, name 1 and value 1.
    char *names = new_record(pk, 4 * env->count, &noff);
    char *values = names != nullptr ? new_record(pk, 4 * env->count, &voff) : nullptr;
    if (values == nullptr)
        return e_nomem;
    put(rec, 4, noff);
    put(rec, 8, voff);
    for (int32_t i = 0; i < env->count; ++i)
        if (text_into(pk, names, 4 * i, env->names[i]) != 0 ||
            text_into(pk, values, 4 * i, env->values[i]) != 0)
            return e_nomem;
    return 0;
}

int32_t asf_unpack_envlist(asf_pack *pk, int32_t offset, evlist **out)
{
    if (out == nullptr)
        return e_badarg;
    *out = nullptr;
    if (pk == nullptr)
        return e_badarg;
    const char *rec = record_at(pk, offset, ASF_PACKED_ENVLIST);
    if (rec == nullptr)
        return e_bad;
    const int32_t count = get(rec, 0);
    // A negative count is refused here, and 0 is answered below without looking at the two array
    // offsets.
    if (count < 0)
        return e_bad;
    if (count == 0) {
        evlist *env = asfc_evlist_new(0);
        if (env == nullptr)
            return e_nomem;
        *out = env;
        return 0;
    }
    // Both arrays must lie inside the buffer before the list is allocated: with capacity 4096 a
    // count above 1024 stops here.
    const char *names = array_at(pk, get(rec, 4), count, 4);
    const char *values = names != nullptr ? array_at(pk, get(rec, 8), count, 4) : nullptr;
    if (values == nullptr)
        return e_bad;
    evlist *env = asfc_evlist_new(count);
    if (env == nullptr)
        return e_nomem;
    for (int32_t i = 0; i < count; ++i) {
        char *name = nullptr;
        char *value = nullptr;
        int32_t rc = text_from(pk, names, 4 * i, &name);
        if (rc == 0)
            rc = text_from(pk, values, 4 * i, &value);
        env->names[i] = name;
        env->values[i] = value;
        // The count grows with the entries filled, so asfc_evlist_free also covers the entry that
        // failed. Its value is null when the name already failed, since both pointers start as
        // null.
        env->count = i + 1;
        if (rc != 0) {
            asfc_evlist_free(env);
            return rc;
        }
    }
    *out = env;
    return 0;
}

int32_t asf_pack_connrecs(asf_pack *pk, int32_t kind, const asf_conninfo *ci,
                          const asf_connitem *item, const evlist *env, int32_t *offset)
{
    if (offset != nullptr)
        *offset = -1;
    if (pk == nullptr || offset == nullptr ||
        (kind != ASF_KIND_CLIENT && kind != ASF_KIND_SERVER && kind != ASF_KIND_LISTENER))
        return e_badarg;
    // A client record has two offsets, a server or listener record three. The kind itself is not
    // stored, so asf_unpack_connrecs must be given the same kind.
    const int32_t size = kind == ASF_KIND_CLIENT ? 8 : 12;
    char *rec = new_record(pk, size, offset);
    if (rec == nullptr)
        return e_nomem;
    // Everything starts as absent, since the 0 left by new_record would point at the start of the
    // buffer.
    for (int at = 0; at < size; at += 4)
        put(rec, at, -1);
    int32_t off = -1;
    if (ci != nullptr) {
        if (int32_t rc = asf_pack_conninfo(pk, ci, &off); rc != 0)
            return rc;
        put(rec, 0, off);
    }
    if (item != nullptr) {
        // The association kind, not item->kind, decides whether ptr is read as a status or as
        // options, so the caller must hand over the matching item.
        int32_t rc = kind == ASF_KIND_CLIENT ? asf_pack_statitem(pk, item, &off)
                                             : asf_pack_optitem(pk, item, &off);
        if (rc != 0)
            return rc;
        put(rec, 4, off);
    }
    if (kind != ASF_KIND_CLIENT && env != nullptr) {
        if (int32_t rc = asf_pack_envlist(pk, env, &off); rc != 0)
            return rc;
        put(rec, 8, off);
    }
    return 0;
}

int32_t asf_unpack_connrecs(asf_pack *pk, int32_t kind, int32_t offset, asf_conninfo **ci,
                            asf_connitem **item, evlist **env)
{
    if (ci != nullptr)
        *ci = nullptr;
    if (item != nullptr)
        *item = nullptr;
    if (env != nullptr)
        *env = nullptr;
    if (pk == nullptr || ci == nullptr || item == nullptr || env == nullptr ||
        (kind != ASF_KIND_CLIENT && kind != ASF_KIND_SERVER && kind != ASF_KIND_LISTENER))
        return e_badarg;
    const int32_t size = kind == ASF_KIND_CLIENT ? 8 : 12;
    const char *rec = record_at(pk, offset, size);
    if (rec == nullptr)
        return e_bad;
    // Copied out first: unpacking moves the read position, never the bytes.
    const int32_t ci_off = get(rec, 0);
    const int32_t item_off = get(rec, 4);
    // The client record ends after 8 bytes, so reading a third offset would take bytes that belong
    // to whatever follows it.
    const int32_t env_off = kind == ASF_KIND_CLIENT ? -1 : get(rec, 8);
    int32_t rc = 0;
    if (ci_off != -1)
        rc = asf_unpack_conninfo(pk, ci_off, ci);
    if (rc == 0 && item_off != -1)
        rc = kind == ASF_KIND_CLIENT ? asf_unpack_statitem(pk, item_off, item)
                                     : asf_unpack_optitem(pk, item_off, item);
    if (rc == 0 && env_off != -1)
        rc = asf_unpack_envlist(pk, env_off, env);
    // The three parts succeed or fail together. Parts not reached are still null, and the caller's
    // pointers are cleared so that none refers to a freed record.
    if (rc != 0) {
        asf_conninfo_free(*ci);
        asf_connitem_free(*item);
        asfc_evlist_free(*env);
        *ci = nullptr;
        *item = nullptr;
        *env = nullptr;
    }
    return rc;
}

// One routine frees both sorts of item and gets nothing but the item to tell them apart, which is
// why the unpackers set its kind to match ptr.
void asf_optitem_free(asf_connitem *item) { asf_connitem_free(item); }
void asf_statitem_free(asf_connitem *item) { asf_connitem_free(item); }
void asf_envlist_free(evlist *env) { asfc_evlist_free(env); }

srv_candidate *asf_candidate_copy(int32_t, const srv_candidate *c)
{
    return c != nullptr ? srv_candidate_copy(c) : nullptr;
}

void asf_candidate_clear(int32_t, srv_candidate *c, int32_t free_record)
{
    if (c == nullptr)
        return;
    // The wipe has to come before the release, while the text and its length can still be read.
    if (c->password != nullptr)
        asfc_wipe(c->password, std::strlen(c->password));
    // Each pointer is nulled after its release, so clearing the same record again finds no texts.
    for (char **t : {&c->server, &c->database, &c->address, &c->user, &c->password,
                     &c->options.module}) {
        crtv_free_if(*t);
        *t = nullptr;
    }
    if (free_record != 0)
        crtv_free(c);
}

void asf_candidate_list_free(int32_t kind, srv_candidate_list *list)
{
    if (list == nullptr)
        return;
    // The second limit keeps the walk inside slots even if count is larger than the array.
    for (int32_t i = 0; i < list->count && i < SRV_CANDIDATE_MAX; ++i) {
        // The slots are part of the list's own allocation, so only their texts are released here;
        // the records go with the single free of the list.
        asf_candidate_clear(kind, &list->slots[i], 0);
        std::memset(&list->slots[i], 0, sizeof list->slots[i]);
    }
    crtv_free(list);
}
