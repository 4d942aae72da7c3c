// The older connect reply: a short run of SQLI messages (or a list of texts) that servers
// below association protocol version 60 answer with, written by the server side and read
// by the client.
#include <algorithm>
#include <cstring>

#include "net/asfc_internal.h"

namespace {

// The SQLI message codes of the older reply.
constexpr uint32_t sq_eot = 12;
// A text list whose first text is 13 bytes long starts with this same word, which is why old_read
// looks further into the buffer before it trusts the code.
constexpr uint32_t sq_err = 13;
constexpr uint32_t sq_done = 15;
// Optional on reading: read_run accepts it between the done message and the end of the run.
// old_write never sends it.
constexpr uint32_t sq_cost = 55;
// Found where sq_eot would end the run, it turns a reply that began with sq_done into a refusal.
constexpr uint32_t sq_exit = 56;

// A length word that stands for an empty text in a text list.
constexpr uint32_t empty_text = 0xFFFF;

// n bytes and a pad byte when n is odd.
bool put_padded(asfc_wr *wr, const void *bytes, size_t n)
{
    // An empty run writes nothing at all. Three bytes take four, so the next length word starts at
    // an even offset again.
    static const unsigned char pad = 0;
    return asfc_put_bytes(wr, bytes, n) && ((n & 1) == 0 || asfc_put_bytes(wr, &pad, 1));
}

// Encodes the status item into buf, whose size is the room on entry and the bytes used on success.
// What it writes depends on the sub-kind: an error run, a done run or a text list. Any other
// sub-kind gives an empty reply.
int32_t old_write(asf_callctl *ctl, int32_t option_kind, rscbufctl *buf, const asf_connitem *item)
{
    if (item == nullptr || item->kind != ASFC_ITEM_STATUS || item->ptr == nullptr)
        return asfc_fail(ctl, ASFC_E_OLD_REPLY);
    const auto &s = *static_cast<const asf_connstatus *>(item->ptr);
    asfc_wr wr{reinterpret_cast<unsigned char *>(buf->p), static_cast<size_t>(buf->size), 0};
    bool ok = true;
    // Sub-kind 2 covers both outcomes: a nonzero sql_error selects the error run, zero the done
    // run of the next branch.
    if (s.subkind == ASFC_STATUS_ERRORS && s.sql_error != 0) {
        ok = asfc_put_u16(&wr, sq_err) && asfc_put_u16(&wr, static_cast<uint32_t>(s.sql_error)) &&
             asfc_put_u16(&wr, static_cast<uint32_t>(s.isam_error));
        // The run has room for a single message, so entries after the first are not sent.
        if (s.nentries > 0 && s.entries != nullptr) {
            const asf_errentry &e = s.entries[0];
            // The upper limit keeps n + 1, the length word with its NUL, at 0x7FFF or less. A
            // negative length counts as 0.
            size_t n = e.message != nullptr ? static_cast<size_t>(std::clamp(e.length, 0, 0x7FFE)) : 0;
            // An SQLI text: the length counts the message and its NUL, and an odd length
            // takes a pad byte.
            const unsigned char tail[2] = {0, 0};
            // A 4-byte message gives length 5, which is odd, so tail supplies the NUL and a pad
            // byte and 6 bytes follow the length word. A 5-byte message gives length 6 and needs
            // only the NUL.
            size_t len = n + 1;
            ok = ok && asfc_put_u16(&wr, static_cast<uint32_t>(e.offset)) &&
                 asfc_put_u16(&wr, static_cast<uint32_t>(len)) && asfc_put_bytes(&wr, e.message, n) &&
                 asfc_put_bytes(&wr, tail, (len & 1) != 0 ? 2 : 1);
        } else {
            // Offset 0 with length 0 is what read_error takes as "no message".
            ok = ok && asfc_put_u16(&wr, 0) && asfc_put_u16(&wr, 0);
        }
        ok = ok && asfc_put_u16(&wr, sq_eot);
    } else if (s.subkind == ASFC_STATUS_ERRORS) {
        // Option kind 6 gets no bytes on success, and old_read accepts that kind without looking
        // at the buffer. For the others the three zero words make up the 12 bytes that read_run
        // skips.
        if (option_kind != 6)
            ok = asfc_put_u16(&wr, sq_done) && asfc_put_u16(&wr, static_cast<uint32_t>(s.warning)) &&
                 asfc_put_s32(&wr, 0) && asfc_put_s32(&wr, 0) && asfc_put_s32(&wr, 0) &&
                 asfc_put_u16(&wr, sq_eot);
    } else if (s.subkind == ASFC_STATUS_TEXTS) {
        // The same limit sizes the array in read_texts, so a full list fits on the reading side.
        int32_t n = s.texts != nullptr ? std::clamp(s.ntexts, 0, ASFC_TEXTS_MAX) : 0;
        for (int32_t i = 0; ok && i < n; ++i) {
            size_t len = s.texts[i] != nullptr ? std::strlen(s.texts[i]) : 0;
            // A plain length of 0 would end the list in read_texts, so an empty text is sent as
            // 0xFFFF instead. Real lengths must stay below 0x8000 because the top bit marks the
            // empty text.
            if (len == 0)
                ok = asfc_put_u16(&wr, empty_text);
            else
                ok = len < 0x8000 && asfc_put_u16(&wr, static_cast<uint32_t>(len)) &&
                     put_padded(&wr, s.texts[i], len);
        }
    }
    // Running out of room in buf and a text that is too long both end here, with buf->size still
    // the caller's value.
    if (!ok)
        return asfc_nomem(ctl);
    buf->size = static_cast<int32_t>(wr.pos);
    return asfc_ok(ctl);
}

// The starting records of a read: a connection information of the special service, the
// data format of a peer that named no float format, and an empty status.
int32_t old_start(asf_callctl *ctl, asf_conninfo **ci, asf_connitem **status, asf_dataformat *df)
{
    asf_dataformat_set(df, 1, 0);
    *ci = asf_conninfo_new();
    if (*ci == nullptr)
        return asfc_nomem(ctl);
    // From here on a failure leaves the half-filled record in *ci for the caller to free. Its
    // unset pointers are null because asfc_alloc zeroes.
    asf_conninfo &c = **ci;
    std::memcpy(c.service, "srvvelm", sizeof "srvvelm");
    c.version = asfc_strdup("");
    c.stamp = asfc_strdup("");
    c.protocol = asfc_strdup("");
    c.proto.revision = 1;
    // One test after the three copies is enough, since those that succeeded already hang on the
    // record.
    if (c.version == nullptr || c.stamp == nullptr || c.protocol == nullptr)
        return asfc_nomem(ctl);
    *status = asf_connitem_new(ASFC_ITEM_STATUS);
    if (*status == nullptr)
        return asfc_nomem(ctl);
    static_cast<asf_connstatus *>((*status)->ptr)->subkind = ASFC_STATUS_ERRORS;
    return 0;
}

// The extra zeroed byte ends the text. With n 0, bytes may be null and is not touched.
char *copy_bytes(const unsigned char *bytes, size_t n)
{
    auto *t = static_cast<char *>(asfc_alloc(n + 1));
    if (t != nullptr && n != 0)
        std::memcpy(t, bytes, n);
    return t;
}

// Reads length-prefixed texts until the data ends, a zero length comes or the array is full. Even
// a list read without error returns -1 with ASF_REFUSED, and the caller finds the texts in the
// status.
int32_t read_texts(asf_callctl *ctl, asfc_rd *rd, asf_connstatus *s)
{
    s->subkind = ASFC_STATUS_TEXTS;
    s->texts = static_cast<char **>(asfc_alloc(ASFC_TEXTS_MAX * sizeof(char *)));
    if (s->texts == nullptr)
        return asfc_nomem(ctl);
    while (s->ntexts < ASFC_TEXTS_MAX && rd->left() != 0) {
        uint32_t len = 0;
        if (asfc_rd_u16(rd, &len) != ASFC_RD_OK)
            return asfc_fail(ctl, ASFC_E_MALFORMED);
        if (len == 0)
            break;
        const unsigned char *bytes = nullptr;
        // The writer's empty text: a length with its top bit set, no bytes.
        if ((len & 0x8000u) != 0)
            len = 0;
        else if (asfc_rd_bytes(rd, len, &bytes) != ASFC_RD_OK ||
                 ((len & 1) != 0 && asfc_rd_skip(rd, 1) != ASFC_RD_OK))
            return asfc_fail(ctl, ASFC_E_MALFORMED);
        char *text = copy_bytes(bytes, len);
        if (text == nullptr)
            return asfc_nomem(ctl);
        // The count rises only once the text exists, so asf_connstatus_free releases exactly what
        // was stored when a later text fails.
        s->texts[s->ntexts++] = text;
    }
    return asfc_fail(ctl, ASF_REFUSED);
}

// Reads what follows sq_err: the two error numbers, the message's offset and its length. It
// returns -1 also when all of it was read, with the numbers and message left in s.
int32_t read_error(asf_callctl *ctl, asfc_rd *rd, asf_connstatus *s)
{
    int32_t offset = 0;
    uint32_t len = 0;
    const unsigned char *bytes = nullptr;
    if (asfc_rd_s16(rd, &s->sql_error) != ASFC_RD_OK || asfc_rd_s16(rd, &s->isam_error) != ASFC_RD_OK ||
        asfc_rd_s16(rd, &offset) != ASFC_RD_OK || asfc_rd_u16(rd, &len) != ASFC_RD_OK ||
        asfc_rd_bytes(rd, len, &bytes) != ASFC_RD_OK)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (offset != 0 || len != 0) {
        // The message's length word counts its NUL: the entry keeps the text before it.
        size_t n = strnlen(reinterpret_cast<const char *>(bytes), len);
        s->entries = static_cast<asf_errentry *>(asfc_alloc(sizeof(asf_errentry)));
        if (s->entries == nullptr)
            return asfc_nomem(ctl);
        s->entries[0].message = copy_bytes(bytes, n);
        if (s->entries[0].message == nullptr)
            return asfc_nomem(ctl);
        s->entries[0].offset = offset;
        s->entries[0].length = static_cast<int32_t>(n);
        // Set last, so that after a failed message copy the free routine releases the array
        // without walking its entry.
        s->nentries = 1;
    }
    ctl->oserr = s->sql_error;
    return asfc_fail(ctl, ASFC_E_MALFORMED);
}

// Accepts sq_done, an optional sq_cost and then sq_eot or sq_exit. An sq_err at the start goes to
// read_error, and any other order is malformed.
int32_t read_run(asf_callctl *ctl, asfc_rd *rd, asf_connstatus *s)
{
    uint32_t code = 0;
    if (asfc_rd_u16(rd, &code) != ASFC_RD_OK)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (code == sq_err)
        return read_error(ctl, rd, s);
    if (code != sq_done || asfc_rd_s16(rd, &s->warning) != ASFC_RD_OK || asfc_rd_skip(rd, 12) != ASFC_RD_OK ||
        asfc_rd_u16(rd, &code) != ASFC_RD_OK)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (code == sq_cost && (asfc_rd_skip(rd, 8) != ASFC_RD_OK || asfc_rd_u16(rd, &code) != ASFC_RD_OK))
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (code == sq_eot)
        return asfc_ok(ctl);
    if (code == sq_exit)
        return asfc_fail(ctl, ASF_REFUSED);
    return asfc_fail(ctl, ASFC_E_MALFORMED);
}

int32_t old_read(asf_callctl *ctl, int32_t option_kind, rscbufctl *buf, int32_t *version,
                 asf_conninfo **ci, asf_connitem **status, evlist **env, asf_clientinfo *info,
                 asf_dataformat *df)
{
    // All outputs are required, and they are cleared before the first allocation so that the
    // caller can free them after any failure.
    if (version == nullptr || ci == nullptr || status == nullptr || env == nullptr ||
        info == nullptr || df == nullptr)
        return asfc_fail(ctl, ASF_E_LOCK);
    *version = 0;
    *ci = nullptr;
    *status = nullptr;
    *env = nullptr;
    asf_clientinfo_defaults(info);
    if (old_start(ctl, ci, status, df) != 0)
        return -1;
    auto *s = static_cast<asf_connstatus *>((*status)->ptr);
    asfc_rd rd = asfc_rd_over(buf->p, static_cast<size_t>(buf->size));
    // Kind 6 succeeds whatever the buffer holds, kind 11 only when it is empty. For other kinds an
    // empty reply is malformed.
    if (option_kind == 6 || (option_kind == 11 && rd.len == 0))
        return asfc_ok(ctl);
    if (rd.len == 0)
        return asfc_fail(ctl, ASFC_E_MALFORMED);
    if (option_kind == 7) {
        // Working on a copy leaves rd at the start for whichever reader is chosen.
        asfc_rd peek = rd;
        uint32_t code = 0, w6 = 0, w8 = 0;
        bool is_err = asfc_rd_u16(&peek, &code) == ASFC_RD_OK && code == sq_err;
        // Five words of 2 bytes are needed: the code, two error numbers, then offset and length at
        // bytes 6 and 8.
        bool both = rd.len >= 10;
        if (both) {
            peek.pos = 6;
            asfc_rd_u16(&peek, &w6);
            asfc_rd_u16(&peek, &w8);
        }
        // Kind 7 may be answered by a text list. It is read as one unless it starts with sq_err
        // and is too short for both words or has a zero in one of them, such as a message with
        // offset 0.
        if (!is_err || (both && w6 != 0 && w8 != 0))
            return read_texts(ctl, &rd, s);
    }
    return read_run(ctl, &rd, s);
}

} // namespace

// Checks the buffer for both directions; a null p is allowed only with size 0. Writing changes
// buf->size, while reading leaves buf as it was.
int32_t asfc_old_reply_codec(asf_callctl *ctl, int32_t option_kind, int32_t direction,
                             rscbufctl *buf, int32_t *version, asf_conninfo **ci,
                             asf_connitem **status, evlist **env, asf_clientinfo *info,
                             asf_dataformat *df)
{
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0)
        return asfc_fail(ctl, ASF_E_BADARG);
    if (direction == ASFC_WRITE)
        return old_write(ctl, option_kind, buf, status != nullptr ? *status : nullptr);
    if (direction == ASFC_READ)
        return old_read(ctl, option_kind, buf, version, ci, status, env, info, df);
    return asfc_fail(ctl, ASF_E_BADARG);
}
