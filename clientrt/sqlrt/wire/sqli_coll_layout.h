// The field order of a collection image, shared by the writer into memory (the collection
// library's `stcollection`) and the writer into the send stream (`sqli_putcollection`): a
// sink takes each field as it comes.
#ifndef SQLRT_WIRE_SQLI_COLL_LAYOUT_H
#define SQLRT_WIRE_SQLI_COLL_LAYOUT_H

#include <cstdint>

#include "typed_value.h"

// Bits of a value's flags word that say which buffers this process owns: no part of the
// value, so no image carries them.
constexpr uint32_t sqli_coll_memory_bits = 0x01000000u | 0x02000000u | 0x04000000u;

// Identifier fields of 128 bytes (wide) or 18.
constexpr int32_t sqli_coll_name_width(int32_t wide) { return wide != 0 ? 128 : 18; }
constexpr int32_t sqli_coll_row_size(int32_t n) { return 30 + 3 * n; }

// The bytes after the length word of an image of `rows` type rows (a description of none
// still takes one zero row) and d data bytes.
constexpr int32_t sqli_coll_image_length(int32_t rows, int32_t n, int32_t d)
{
    return 8 + n + (rows > 0 ? rows : 1) * sqli_coll_row_size(n) + 12 + d;
}

// What a sink takes: s16 and s32 (the low 16 or 32 bits, big-endian), name (the first n
// bytes of a 128-byte field, zero beyond its length), bytes and zeros.
template <class Sink>
void sqli_coll_put_name(Sink &o, const char *field, int32_t len, int32_t n)
{
    const int32_t used = len < 0 ? 0 : (len < n ? len : n);
    o.bytes(field, used);
    o.zeros(n - used);
}

// The image after its length word: the description's header and rows (without one, the
// zero header and one zero row of the NULL image), the handle, the data length d, the flags
// word (without the memory bits) and d bytes of data.
template <class Sink>
void sqli_coll_put_image(Sink &o, const vlm_cltypeinfo_struct *ti, int32_t n, int32_t handle,
                         int32_t d, uint32_t flags, const char *data, int32_t data_bytes)
{
    if (ti == nullptr || ti->clt_numrows <= 0) {
        o.zeros(8 + n + sqli_coll_row_size(n));
    } else {
        o.s32(ti->clt_typeid);
        o.s16(ti->clt_namelen < n ? ti->clt_namelen : n);
        sqli_coll_put_name(o, ti->clt_typename, ti->clt_namelen, n);
        o.s16(ti->clt_numrows);
        for (int32_t i = 0; i < ti->clt_numrows; ++i) {
            const vlm_typerow_struct &r = ti->clt_rows[i];
            o.s16(r.seqno);
            o.s16(r.level_no);
            o.s16(r.parent_no);
            o.s16(r.fieldnmlen < n ? r.fieldnmlen : n);
            sqli_coll_put_name(o, r.fieldname, r.fieldnmlen, n);
            o.s16(r.field_no);
            o.s16(r.type);
            o.s16(r.length);
            o.s32(r.xid);
            o.s16(r.flags);
            o.s16(r.xtype_nm_len < n ? r.xtype_nm_len : n);
            sqli_coll_put_name(o, r.xtype_name, r.xtype_nm_len, n);
            o.s16(r.xtype_owner_len < n ? r.xtype_owner_len : n);
            sqli_coll_put_name(o, r.xtype_owner_name, r.xtype_owner_len, n);
            o.s16(r.alignment);
            o.s32(r.sourcetype);
        }
    }
    o.s32(handle);
    o.s32(d);
    o.s32(static_cast<int32_t>(flags & ~sqli_coll_memory_bits));
    if (data_bytes > 0)
        o.bytes(data, data_bytes);
}

#endif
