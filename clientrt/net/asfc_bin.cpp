// The tag-101 block: the binary request and every binary reply carry one, with the
// connection information, the credential, the protocol information and the tagged fields.
#include <algorithm>
#include <cstring>

#include "net/asfc_internal.h"

namespace {

// Writes and reads one block in a fixed field order: tag, version, float format, connection
// information with the credential and protocol fields, then the tagged fields. asfc_block_write
// and asfc_block_read mirror each other field for field, so a change of order or width in one must
// be made in the other. Both work at the current position of a cursor, which lets the request and
// reply code put markers around the block. asfc_bin_codec wraps the pair for callers that hold a
// plain buffer and a direction, and turns the cursor's final position into the buffer's size.
constexpr char float_format[] = "IEEEI";

} // namespace

// Each put that fails is reported through asfc_nomem. The connection information is tested only
// after the first three fields are out, so a failed call leaves the cursor advanced and the bytes
// written so far meaningless.
int32_t asfc_block_write(asf_callctl *ctl, asfc_wr *wr, int32_t version, const asf_conninfo *ci,
                         const asf_connitem *item, const evlist *env, const asf_clientinfo *info)
{
    if (!asfc_put_u16(wr, ASFC_TAG_BLOCK) || !asfc_put_s32(wr, version) ||
        !asfc_put_str16(wr, float_format))
        return asfc_nomem(ctl);
    if (ci == nullptr)
        return asfc_fail(ctl, ASF_E_BADARG);
    const asf_credential &cr = ci->cred;
    // With kind 0 the user and password still take their two places on the wire, but as null
    // strings, so the fields after them stay where the reader expects them.
    bool with_login = cr.kind != 0;
    bool ok = asfc_put_u16(wr, ASFC_TAG_CONNINFO) && asfc_put_name(wr, ci->service, ASFC_SERVICE_SIZE) &&
              asfc_put_str16(wr, ci->version) && asfc_put_str16(wr, ci->stamp) &&
              asfc_put_str16(wr, ci->protocol) && asfc_put_s32(wr, ci->capability) &&
              asfc_put_s32(wr, ci->word6) && asfc_put_s32(wr, ci->word7) &&
              asfc_put_u16(wr, static_cast<uint32_t>(cr.kind) & 0xFFFFu) &&
              asfc_put_str16(wr, with_login ? cr.user : nullptr) &&
              asfc_put_str16(wr, with_login ? cr.password : nullptr) &&
              asfc_put_name(wr, ci->proto.family, ASFC_NAME_SIZE) &&
              asfc_put_s32(wr, ci->proto.version) &&
              asfc_put_name(wr, ci->proto.transport, ASFC_NAME_SIZE) &&
              asfc_put_s32(wr, ci->proto.revision);
    if (!ok)
        return asfc_nomem(ctl);
    return asfc_tags_write(ctl, wr, item, env, info);
}

// The out pointers are cleared first and then filled as reading goes on. After a failure *ci may
// already hold a partly filled record, which the caller has to free.
int32_t asfc_block_read(asf_callctl *ctl, asfc_rd *rd, int32_t *version, asf_conninfo **ci,
                        asf_connitem **item, evlist **env, asf_clientinfo *info,
                        asf_dataformat *df)
{
    if (version == nullptr || ci == nullptr || item == nullptr || env == nullptr ||
        info == nullptr || df == nullptr)
        return asfc_fail(ctl, ASF_E_LOCK);
    *ci = nullptr;
    *item = nullptr;
    *env = nullptr;
    asf_clientinfo_defaults(info);
    bool nomem = false;
    // The string readers report a failed allocation through nomem; while it is false, a failed
    // read means that the bytes themselves are wrong.
    auto bad = [&] { return nomem ? asfc_nomem(ctl) : asfc_fail(ctl, ASFC_E_MALFORMED); };
    uint32_t tag = 0;
    if (asfc_rd_u16(rd, &tag) != ASFC_RD_OK || tag != ASFC_TAG_BLOCK ||
        asfc_rd_s32(rd, version) != ASFC_RD_OK)
        return bad();
    const unsigned char *fmt = nullptr;
    size_t fmt_n = 0;
    int32_t fmt_present = 0;
    if (asfc_rd_str16_view(rd, &fmt, &fmt_n, &fmt_present) != ASFC_RD_OK)
        return bad();
    // The format text ends at its NUL or at its counted length, whichever comes first.
    char fmt_text[16] = {};
    // At most 15 of the 16 zeroed bytes are filled, so the text stays terminated: a counted length
    // of 40 copies 15 bytes.
    if (fmt_present != 0)
        std::memcpy(fmt_text, fmt, std::min(fmt_n, sizeof fmt_text - 1));
    asf_dataformat_set(df, asfc_float_code(fmt_present != 0 ? fmt_text : nullptr), 0);
    if (asfc_rd_u16(rd, &tag) != ASFC_RD_OK || tag != ASFC_TAG_CONNINFO)
        return bad();
    *ci = asf_conninfo_new();
    if (*ci == nullptr)
        return asfc_nomem(ctl);
    asf_conninfo &c = **ci;
    uint32_t kind = 0;
    // The chain stops at the first failed read, so no later field is taken from a wrong position.
    bool ok = asfc_rd_name(rd, c.service, ASFC_SERVICE_SIZE) == ASFC_RD_OK &&
              asfc_rd_str16(rd, &c.version, &nomem) == ASFC_RD_OK &&
              asfc_rd_str16(rd, &c.stamp, &nomem) == ASFC_RD_OK &&
              asfc_rd_str16(rd, &c.protocol, &nomem) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &c.capability) == ASFC_RD_OK && asfc_rd_s32(rd, &c.word6) == ASFC_RD_OK &&
              asfc_rd_s32(rd, &c.word7) == ASFC_RD_OK && asfc_rd_u16(rd, &kind) == ASFC_RD_OK;
    // The kind travels as an unsigned 16-bit word and gets its sign back here: -1 is sent as
    // 0xFFFF and becomes -1 again.
    if (ok)
        c.cred.kind = static_cast<int16_t>(static_cast<uint16_t>(kind));
    ok = ok && asfc_rd_str16(rd, &c.cred.user, &nomem) == ASFC_RD_OK &&
         asfc_rd_str16(rd, &c.cred.password, &nomem) == ASFC_RD_OK &&
         asfc_rd_name(rd, c.proto.family, ASFC_NAME_SIZE) == ASFC_RD_OK &&
         asfc_rd_s32(rd, &c.proto.version) == ASFC_RD_OK &&
         asfc_rd_name(rd, c.proto.transport, ASFC_NAME_SIZE) == ASFC_RD_OK &&
         asfc_rd_s32(rd, &c.proto.revision) == ASFC_RD_OK;
    if (!ok)
        return bad();
    return asfc_tags_read(ctl, rd, item, env, info);
}

// On writing, buf->size is the room on entry and the block's length on return; on reading, it is
// the bytes available and then the bytes consumed. buf->p never moves, and after a failure the
// size is unchanged.
int32_t asfc_bin_codec(asf_callctl *ctl, int32_t direction, rscbufctl *buf, int32_t *version,
                       asf_conninfo **ci, asf_connitem **item, evlist **env,
                       asf_clientinfo *info, asf_dataformat *df)
{
    // A negative size must be stopped here, since the casts to size_t below would make it a huge
    // length.
    if (buf == nullptr || (buf->p == nullptr && buf->size != 0) || buf->size < 0)
        return asfc_fail(ctl, ASF_E_BADARG);
    if (direction == ASFC_WRITE) {
        if (version == nullptr)
            return asfc_fail(ctl, ASF_E_BADARG);
        asfc_wr wr{reinterpret_cast<unsigned char *>(buf->p), static_cast<size_t>(buf->size), 0};
        if (asfc_block_write(ctl, &wr, *version, ci != nullptr ? *ci : nullptr,
                             item != nullptr ? *item : nullptr, env != nullptr ? *env : nullptr,
                             info) != 0)
            return -1;
        buf->size = static_cast<int32_t>(wr.pos);
        return 0;
    }
    if (direction != ASFC_READ)
        return asfc_fail(ctl, ASF_E_BADARG);
    asfc_rd rd = asfc_rd_over(buf->p, static_cast<size_t>(buf->size));
    if (asfc_block_read(ctl, &rd, version, ci, item, env, info, df) != 0)
        return -1;
    // Bytes after the block are no error at this level; the new size tells the caller where they
    // begin.
    buf->size = static_cast<int32_t>(rd.pos);
    return 0;
}
