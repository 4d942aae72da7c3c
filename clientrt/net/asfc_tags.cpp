// The tagged fields that end every binary block of the connect exchange: the options or
// status item, the environment list and the client information.
#include <algorithm>
#include <cstring>

#include "net/asfc_internal.h"

namespace {

// Writes one item as a tag followed by its body and stops at the first put that fails, so a false
// result can leave part of the body already in the writer. The default branch takes status items,
// because asfc_tags_write lets just three kinds through.
bool put_item(asfc_wr *wr, const asf_connitem *item)
{
    switch (item->kind) {
    case ASFC_ITEM_OPAQUE: {
        auto *block = static_cast<const asf_opaque *>(item->ptr);
        // The length travels as one unsigned 16-bit word, so 65535 bytes is the largest block that
        // can be written. A longer one is refused rather than cut.
        if (block == nullptr || block->length < 0 || block->length > 0xFFFF)
            return false;
        return asfc_put_u16(wr, ASFC_TAG_OPAQUE) &&
               asfc_put_u16(wr, static_cast<uint32_t>(block->length)) &&
               asfc_put_bytes(wr, block->data, static_cast<size_t>(block->length));
    }
    case ASFC_ITEM_OPTIONS: {
        auto *o = static_cast<const asf_connopts *>(item->ptr);
        if (o == nullptr)
            return false;
        return asfc_put_u16(wr, ASFC_TAG_OPTIONS) && asfc_put_u16(wr, static_cast<uint32_t>(o->kind)) &&
               asfc_put_s32(wr, static_cast<int32_t>(o->flags)) && asfc_put_str16(wr, o->server) &&
               asfc_put_str16(wr, o->primary) && asfc_put_str16(wr, o->second) &&
               asfc_put_str16(wr, o->argument) && asfc_put_str16(wr, o->member) &&
               asfc_put_str16(wr, o->group);
    }
    default: {
        auto *s = static_cast<const asf_connstatus *>(item->ptr);
        if (s == nullptr)
            return false;
        // A status item has two wire layouts under different tags, the error list and the plain
        // text list. The tag alone tells the reader which subkind to restore.
        if (s->subkind == ASFC_STATUS_ERRORS) {
            // The count is held to 0x7FFF because rd_count reads a word with the top bit set as 0.
            // A missing array is written as count 0, whatever nentries says.
            int32_t n = s->entries != nullptr ? std::clamp(s->nentries, 0, 0x7FFF) : 0;
            bool ok = asfc_put_u16(wr, ASFC_TAG_STATUS) && asfc_put_bytes(wr, s->opaque, 6) &&
                      asfc_put_u16(wr, static_cast<uint32_t>(s->sql_error)) &&
                      asfc_put_u16(wr, static_cast<uint32_t>(s->isam_error)) &&
                      asfc_put_u16(wr, static_cast<uint32_t>(s->warning)) &&
                      asfc_put_u16(wr, static_cast<uint32_t>(n));
            for (int32_t i = 0; ok && i < n; ++i) {
                const asf_errentry &e = s->entries[i];
                // A null message goes out with length 0, and a negative length is raised to 0
                // before it is used as a size.
                int32_t len = e.message != nullptr ? std::clamp(e.length, 0, 0x7FFF) : 0;
                ok = asfc_put_u16(wr, static_cast<uint32_t>(e.offset)) &&
                     asfc_put_u16(wr, static_cast<uint32_t>(len)) &&
                     asfc_put_bytes(wr, e.message, static_cast<size_t>(len));
            }
            return ok;
        }
        // Texts beyond ASFC_TEXTS_MAX are not sent. The clamped n serves both as the written count
        // and as the loop bound, so the two agree.
        int32_t n = s->texts != nullptr ? std::clamp(s->ntexts, 0, ASFC_TEXTS_MAX) : 0;
        bool ok = asfc_put_u16(wr, ASFC_TAG_TEXTS) && asfc_put_u16(wr, static_cast<uint32_t>(n));
        for (int32_t i = 0; ok && i < n; ++i)
            ok = asfc_put_str16(wr, s->texts[i]);
        return ok;
    }
    }
}

bool put_env(asfc_wr *wr, const evlist *env)
{
    // Unlike the status lists, an environment that is too long is refused whole instead of being
    // shortened, as is one lacking either array.
    if (env->count > 0x7FFF || env->names == nullptr || env->values == nullptr)
        return false;
    bool ok = asfc_put_u16(wr, ASFC_TAG_ENV) && asfc_put_u16(wr, static_cast<uint32_t>(env->count));
    for (int32_t i = 0; ok && i < env->count; ++i)
        ok = asfc_put_str16(wr, env->names[i]) && asfc_put_str16(wr, env->values[i]);
    return ok;
}

bool put_client(asfc_wr *wr, const asf_clientinfo *info)
{
    // The words and texts carry no overall length, so writer and reader must walk the same two
    // arrays in the same order. Changing their size or order changes the wire format.
    bool ok = asfc_put_u16(wr, ASFC_TAG_CLIENT);
    for (int32_t w : info->words)
        ok = ok && asfc_put_s32(wr, w);
    for (const char *t : info->texts)
        ok = ok && asfc_put_str16(wr, t);
    // The two tail words go under a tag of their own with a byte length, 8 for two 32-bit words.
    // That length lets client2 step over a body that has grown.
    return ok && asfc_put_u16(wr, ASFC_TAG_CLIENT2) && asfc_put_u16(wr, 8) &&
           asfc_put_s32(wr, info->tail[0]) && asfc_put_s32(wr, info->tail[1]);
}

// A count or length field: one with its top bit set reads as 0.
int32_t rd_count(asfc_rd *rd, uint32_t *n)
{
    int32_t r = asfc_rd_u16(rd, n);
    // For example, 0x7FFF stays 32767, while 0x8001 becomes 0. The word is consumed either way.
    if (r == ASFC_RD_OK && (*n & 0x8000u) != 0)
        *n = 0;
    return r;
}

// The reading of one run; false on malformed data, *nomem set when memory ran out.
struct tag_reader {
    asfc_rd *rd;
    // Once set, this stays set, and it makes asfc_tags_read report a memory failure instead of
    // malformed data.
    bool nomem = false;

    bool ok(int32_t r) { return r == ASFC_RD_OK; }

    bool str(char **out) { return ok(asfc_rd_str16(rd, out, &nomem)); }

    template <class T> T *array(size_t n)
    {
        // The counts passed in come from 16-bit fields, plus one at most, so the product stays
        // small.
        T *a = static_cast<T *>(asfc_alloc(n * sizeof(T)));
        if (a == nullptr)
            nomem = true;
        return a;
    }

    // Fills the error-list form of a status item. The fixed fields come first, and a count of 0
    // ends the body with no array allocated.
    bool status(asf_connstatus *s)
    {
        s->subkind = ASFC_STATUS_ERRORS;
        const unsigned char *opaque = nullptr;
        uint32_t n = 0;
        if (!ok(asfc_rd_bytes(rd, 6, &opaque)) || !ok(asfc_rd_s16(rd, &s->sql_error)) ||
            !ok(asfc_rd_s16(rd, &s->isam_error)) || !ok(asfc_rd_s16(rd, &s->warning)) ||
            !ok(rd_count(rd, &n)))
            return false;
        std::memcpy(s->opaque, opaque, 6);
        if (n == 0)
            return true;
        // Every entry takes at least four bytes: a count the data cannot hold is refused
        // before anything is allocated for it.
        if (n > rd->left() / 4)
            return false;
        s->entries = array<asf_errentry>(n);
        if (s->entries == nullptr)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            asf_errentry &e = s->entries[i];
            uint32_t len = 0;
            const unsigned char *bytes = nullptr;
            if (!ok(asfc_rd_s16(rd, &e.offset)) || !ok(rd_count(rd, &len)) ||
                !ok(asfc_rd_bytes(rd, len, &bytes)))
                return false;
            // One byte more than the length is requested, so even an empty message gets a buffer
            // of its own.
            e.message = array<char>(len + 1);
            if (e.message == nullptr)
                return false;
            std::memcpy(e.message, bytes, len);
            e.length = static_cast<int32_t>(len);
            // The count is raised only after the entry's message is in place. If a later entry
            // fails, nentries covers exactly the completed ones.
            s->nentries = static_cast<int32_t>(i + 1);
        }
        return true;
    }

    bool texts(asf_connstatus *s)
    {
        s->subkind = ASFC_STATUS_TEXTS;
        uint32_t n = 0;
        if (!ok(rd_count(rd, &n)))
            return false;
        // Each text is taken to need at least its two-byte length, so with 10 bytes left a count
        // of 6 is refused before the array is allocated.
        if (n > rd->left() / 2)
            return false;
        uint32_t kept = std::min<uint32_t>(n, ASFC_TEXTS_MAX);
        if (kept != 0 && (s->texts = array<char *>(kept)) == nullptr)
            return false;
        // The loop runs over n, not kept. Surplus texts are read and released so that the position
        // ends after the whole list, where the next tag starts.
        for (uint32_t i = 0; i < n; ++i) {
            char *text = nullptr;
            if (!str(&text))
                return false;
            if (i < kept) {
                s->texts[i] = text;
                s->ntexts = static_cast<int32_t>(i + 1);
            } else {
                asfc_release(text);
            }
        }
        return true;
    }

    bool options(asf_connopts *o)
    {
        uint32_t kind = 0;
        int32_t flags = 0;
        if (!ok(asfc_rd_u16(rd, &kind)) || !ok(asfc_rd_s32(rd, &flags)))
            return false;
        // The kind goes through a 16-bit cast to get its sign back: 0xFFFF on the wire becomes -1.
        o->kind = static_cast<int16_t>(static_cast<uint16_t>(kind));
        o->flags = static_cast<uint32_t>(flags);
        return str(&o->server) && str(&o->primary) && str(&o->second) && str(&o->argument) &&
               str(&o->member) && str(&o->group);
    }

    bool opaque(asf_opaque *b)
    {
        uint32_t n = 0;
        const unsigned char *bytes = nullptr;
        // The length is read with asfc_rd_u16 and not rd_count, because an opaque block may use
        // the full range up to 65535, as put_item writes it.
        if (!ok(asfc_rd_u16(rd, &n)) || !ok(asfc_rd_bytes(rd, n, &bytes)))
            return false;
        b->data = array<unsigned char>(n);
        if (b->data == nullptr)
            return false;
        std::memcpy(b->data, bytes, n);
        b->length = static_cast<int32_t>(n);
        return true;
    }

    bool env(evlist **out)
    {
        uint32_t n = 0;
        if (!ok(rd_count(rd, &n)))
            return false;
        // A pair is a name and a value with a two-byte length each, hence four bytes at least. The
        // check comes before the list is allocated for n pairs.
        if (n > rd->left() / 4)
            return false;
        evlist *list = asfc_evlist_new(static_cast<int32_t>(n));
        if (list == nullptr) {
            nomem = true;
            return false;
        }
        *out = list;
        for (uint32_t i = 0; i < n; ++i) {
            char *name = nullptr;
            if (!str(&name))
                return false;
            list->names[i] = name;
            // The count goes up as soon as the name is stored, before the value is read, so a
            // failure on the value still leaves the name inside the counted range.
            list->count = static_cast<int32_t>(i + 1);
            if (!str(&list->values[i]))
                return false;
        }
        return true;
    }

    bool client(asf_clientinfo *info)
    {
        for (int32_t &w : info->words)
            if (!ok(asfc_rd_s32(rd, &w)))
                return false;
        for (char *&t : info->texts) {
            // The slot may already hold a text from the defaults or from an earlier client tag in
            // the same run. It is released first and set to null, so a failed read leaves no
            // dangling pointer.
            asfc_release(t);
            t = nullptr;
            if (!str(&t))
                return false;
        }
        return true;
    }

    bool client2(asf_clientinfo *info)
    {
        uint32_t n = 0;
        // The body is at least the two words; a longer one is stepped over whole.
        if (!ok(asfc_rd_u16(rd, &n)) || n < 8 || rd->left() < n)
            return false;
        // With n = 12, the two words use 8 bytes and the position is then moved past the remaining
        // 4.
        size_t end = rd->pos + n;
        asfc_rd_s32(rd, &info->tail[0]);
        asfc_rd_s32(rd, &info->tail[1]);
        rd->pos = end;
        return true;
    }
};

} // namespace

// Writes the item, the environment and the client information in that order, each only when given;
// an empty environment leaves no tag. The end tag is not written here: the caller adds it, as
// write_section does in the text form.
int32_t asfc_tags_write(asf_callctl *ctl, asfc_wr *wr, const asf_connitem *item,
                        const evlist *env, const asf_clientinfo *info)
{
    // The kind is checked before the first byte is written, so a bad argument leaves the writer
    // untouched.
    if (item != nullptr && item->kind != ASFC_ITEM_OPAQUE && item->kind != ASFC_ITEM_OPTIONS &&
        item->kind != ASFC_ITEM_STATUS)
        return asfc_fail(ctl, ASF_E_BADARG);
    bool ok = (item == nullptr || put_item(wr, item)) &&
              (env == nullptr || env->count <= 0 || put_env(wr, env)) &&
              (info == nullptr || put_client(wr, info));
    // A false result from any of the writers takes the no-memory path, whether the buffer was full
    // or the payload was refused, such as an opaque block without data.
    return ok ? asfc_ok(ctl) : asfc_nomem(ctl);
}

// Reads tags in whatever order they come until the end tag. On failure *item and *env keep what
// had been read so far, and releasing it is left to the caller.
int32_t asfc_tags_read(asf_callctl *ctl, asfc_rd *rd, asf_connitem **item, evlist **env,
                       asf_clientinfo *info)
{
    if (info == nullptr || item == nullptr || env == nullptr)
        return asfc_fail(ctl, ASF_E_LOCK);
    *item = nullptr;
    *env = nullptr;
    // The defaults are set before the loop, so a run without a client tag still returns a filled
    // record.
    asf_clientinfo_defaults(info);
    tag_reader tr{rd};
    for (;;) {
        size_t at = rd->pos;
        uint32_t tag = 0;
        // Running out of data here is an error: a run has to finish with its end tag.
        if (asfc_rd_u16(rd, &tag) != ASFC_RD_OK)
            return asfc_fail(ctl, ASFC_E_MALFORMED);
        bool ok = true;
        switch (tag) {
        case ASFC_TAG_END:
            // The position goes back to before the end tag, so the caller finds that tag next and
            // must consume it itself.
            rd->pos = at;
            return asfc_ok(ctl);
        case ASFC_TAG_STATUS:
        case ASFC_TAG_TEXTS:
        case ASFC_TAG_OPTIONS:
        case ASFC_TAG_OPAQUE: {
            // One run holds a single item across all four item tags, so a status followed by
            // options is refused just like two statuses.
            if (*item != nullptr)
                return asfc_fail(ctl, ASFC_E_MALFORMED);
            int16_t kind = tag == ASFC_TAG_OPTIONS  ? ASFC_ITEM_OPTIONS
                           : tag == ASFC_TAG_OPAQUE ? ASFC_ITEM_OPAQUE
                                                    : ASFC_ITEM_STATUS;
            *item = asf_connitem_new(kind);
            if (*item == nullptr)
                return asfc_nomem(ctl);
            void *rec = (*item)->ptr;
            ok = tag == ASFC_TAG_STATUS    ? tr.status(static_cast<asf_connstatus *>(rec))
                 : tag == ASFC_TAG_TEXTS   ? tr.texts(static_cast<asf_connstatus *>(rec))
                 : tag == ASFC_TAG_OPTIONS ? tr.options(static_cast<asf_connopts *>(rec))
                                           : tr.opaque(static_cast<asf_opaque *>(rec));
            break;
        }
        case ASFC_TAG_ENV:
            if (*env != nullptr)
                return asfc_fail(ctl, ASFC_E_MALFORMED);
            ok = tr.env(env);
            break;
        case ASFC_TAG_CLIENT:
            ok = tr.client(info);
            break;
        case ASFC_TAG_CLIENT2:
            ok = tr.client2(info);
            break;
        // An unknown tag is taken to carry a 16-bit byte length and is stepped over. A new tag
        // must follow that layout for this reader to pass it.
        default: {
            uint32_t n = 0;
            ok = asfc_rd_u16(rd, &n) == ASFC_RD_OK && asfc_rd_skip(rd, n) == ASFC_RD_OK;
            break;
        }
        }
        if (!ok)
            return tr.nomem ? asfc_nomem(ctl) : asfc_fail(ctl, ASFC_E_MALFORMED);
    }
}

// Adapts the two calls above to callers that track a raw pointer with used and capacity counts.
// When reading, capacity marks the end of the data.
int32_t asfc_tags_codec(asf_callctl *ctl, int32_t direction, unsigned char **pos, int32_t *used,
                        int32_t *capacity, asf_connitem **item, evlist **env, asf_clientinfo *info)
{
    if (pos == nullptr || *pos == nullptr || used == nullptr || capacity == nullptr ||
        *used < 0 || *capacity < *used)
        return asfc_fail(ctl, ASF_E_BADARG);
    // The checks above keep used between 0 and capacity, so the difference cannot be negative.
    size_t room = static_cast<size_t>(*capacity - *used);
    int32_t r = 0;
    size_t moved = 0;
    if (direction == ASFC_WRITE) {
        asfc_wr wr{*pos, room, 0};
        r = asfc_tags_write(ctl, &wr, item != nullptr ? *item : nullptr,
                            env != nullptr ? *env : nullptr, info);
        moved = wr.pos;
    } else if (direction == ASFC_READ) {
        asfc_rd rd = asfc_rd_over(*pos, room);
        r = asfc_tags_read(ctl, &rd, item, env, info);
        moved = rd.pos;
    } else {
        return asfc_fail(ctl, ASF_E_BADARG);
    }
    // The caller's pointer and count move only on success. With used at 100 and 40 bytes moved,
    // used becomes 140; after a failure both stay put, though bytes may already have been written
    // past *pos.
    if (r == 0) {
        *pos += moved;
        *used += static_cast<int32_t>(moved);
    }
    return r;
}
