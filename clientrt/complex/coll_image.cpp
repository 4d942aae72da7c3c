// Collection images: the writer (`stcollection`), the reader of the full and the short form
// (`ldcollection`) and the installation of what was read into a value.  Everything read
// comes through the wire core's bounded reader and is checked before the value changes.
#include <cstring>

#include "complex/coll_cursor.h"
#include "complex/coll_image.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_coll_layout.h"

using namespace vlm_sql;

namespace coll {

namespace {

constexpr uint32_t image_null = 0x80000000u;
constexpr uint32_t memory_bits = sqli_coll_memory_bits;
static_assert(memory_bits == (COLL_OWNS_TYPEINFO | COLL_OWNS_DATA | data_shifted));
constexpr int32_t short_form_refused = -1815;
constexpr int32_t out_of_memory = -406;


// The writer's cursor over a buffer its caller sized.
struct image_out {
    unsigned char *p;
    void s16(int32_t v) { sqli_enc_short(v, p); p += 2; }
    void s32(int32_t v) { sqli_enc_long(v, p); p += 4; }
    void bytes(const char *from, int32_t n)
    {
        std::memcpy(p, from, static_cast<size_t>(n));
        p += n;
    }
    void zeros(int32_t n) { std::memset(p, 0, static_cast<size_t>(n)); p += n; }
};

const vlm_cltypeinfo_struct *written_typeinfo(const vlm_collection_t *c)
{
    return c->cl_typeinfo != nullptr ? c->cl_typeinfo : c->cl_svr_typeinfo;
}

// The data bytes an image of the value carries.
int32_t data_bytes(const vlm_collection_t *c)
{
    return (c->cl_flags & COLL_ISNULL) == 0 && c->cl_len > 0 && c->cl_val.cldata != nullptr ? c->cl_len : 0;
}

// The reader's steps over the bounded reader: false once any field is missing.
struct image_in {
    sqli_rd rd;
    bool ok = true;
    int32_t s16()
    {
        int32_t v = 0;
        ok = ok && sqli_rd_short(&rd, &v) == SQLI_RD_OK;
        return ok ? v : 0;
    }
    int32_t s32()
    {
        int32_t v = 0;
        ok = ok && sqli_rd_long(&rd, &v) == SQLI_RD_OK;
        return ok ? v : 0;
    }
    // n bytes as they lie (no pad after an odd count), or null.
    const char *take(int64_t n)
    {
        if (!ok || n < 0 || static_cast<uint64_t>(n) > rd.len - rd.pos) {
            ok = false;
            return nullptr;
        }
        const char *at = reinterpret_cast<const char *>(rd.buf + rd.pos);
        rd.pos += static_cast<size_t>(n);
        return at;
    }
};

// A name length and its field of n bytes at p into the record's 128-byte field (zero
// beyond n); a length outside 0..n is refused.
bool get_name(const unsigned char *p, int16_t *len, char *field, int32_t n)
{
    const int32_t l = sqli_dec_short(p);
    if (l < 0 || l > n)
        return false;
    *len = static_cast<int16_t>(l);
    std::memcpy(field, p + 2, static_cast<size_t>(n));
    return true;
}

// One type row of sqli_coll_row_size(n) bytes at p, all of them present, into r (whose name
// fields are zero beyond n): false for a name length that is refused.
bool get_row(const unsigned char *p, vlm_typerow_struct &r, int32_t n)
{
    r.seqno = static_cast<int16_t>(sqli_dec_short(p));
    r.level_no = static_cast<int16_t>(sqli_dec_short(p + 2));
    r.parent_no = static_cast<int16_t>(sqli_dec_short(p + 4));
    p += 6;
    if (!get_name(p, &r.fieldnmlen, r.fieldname, n))
        return false;
    p += 2 + n;
    r.field_no = static_cast<int16_t>(sqli_dec_short(p));
    r.type = static_cast<uint16_t>(sqli_dec_short(p + 2));
    r.length = static_cast<int16_t>(sqli_dec_short(p + 4));
    r.xid = sqli_dec_long(p + 6);
    // The server's built-in opaque types travel as UDTs with their ids.
    const int32_t code = code_of(r.type);
    if ((code == SQLUDTVAR || code == SQLUDTFIXED) && (r.xid == 5 || r.xid == 1)) {
        r.type = static_cast<uint16_t>((r.type & 0xFF00) | (r.xid == 5 ? SQLBOOL : SQLLVARCHAR));
        r.xid = 0;
    }
    r.flags = static_cast<uint16_t>(sqli_dec_short(p + 10));
    p += 12;
    if (!get_name(p, &r.xtype_nm_len, r.xtype_name, n))
        return false;
    p += 2 + n;
    if (!get_name(p, &r.xtype_owner_len, r.xtype_owner_name, n))
        return false;
    p += 2 + n;
    r.alignment = static_cast<int16_t>(sqli_dec_short(p));
    r.sourcetype = sqli_dec_long(p + 2);
    return true;
}

// A name field of the image at p against a record's field: the same length, the same n
// bytes and zero beyond them, as a read would leave it.
bool same_name(const unsigned char *p, int16_t len, const char *field, int32_t n)
{
    static constexpr char zero[128] = {};
    return sqli_dec_short(p) == len && std::memcmp(p + 2, field, static_cast<size_t>(n)) == 0 &&
           std::memcmp(field + n, zero, static_cast<size_t>(128 - n)) == 0;
}

// Whether the row of the image at p reads into r exactly: each field as get_row would set it.
bool same_row(const unsigned char *p, const vlm_typerow_struct &r, int32_t n)
{
    if (sqli_dec_short(p) != r.seqno || sqli_dec_short(p + 2) != r.level_no || sqli_dec_short(p + 4) != r.parent_no)
        return false;
    p += 6;
    if (!same_name(p, r.fieldnmlen, r.fieldname, n))
        return false;
    p += 2 + n;
    auto type = static_cast<uint16_t>(sqli_dec_short(p + 2));
    int32_t xid = sqli_dec_long(p + 6);
    const int32_t code = code_of(type);
    if ((code == SQLUDTVAR || code == SQLUDTFIXED) && (xid == 5 || xid == 1)) {
        type = static_cast<uint16_t>((type & 0xFF00) | (xid == 5 ? SQLBOOL : SQLLVARCHAR));
        xid = 0;
    }
    if (sqli_dec_short(p) != r.field_no || type != r.type || sqli_dec_short(p + 4) != r.length || xid != r.xid ||
        static_cast<uint16_t>(sqli_dec_short(p + 10)) != r.flags)
        return false;
    p += 12;
    if (!same_name(p, r.xtype_nm_len, r.xtype_name, n))
        return false;
    p += 2 + n;
    if (!same_name(p, r.xtype_owner_len, r.xtype_owner_name, n))
        return false;
    p += 2 + n;
    return sqli_dec_short(p) == r.alignment && sqli_dec_long(p + 2) == r.sourcetype;
}

// The value's own server description when the image's header and rows at p read exactly
// into it (a fetch of many rows brings the same description with each), else null.  Every
// field is compared with what a fresh read would make of it, so a description that differs
// in any (or holds anything a read does not set) is never taken.
vlm_cltypeinfo_struct *same_description(const vlm_collection_t *c, const vlm_cltypeinfo_struct &head,
                                        const unsigned char *p, int32_t rows, int32_t n)
{
    vlm_cltypeinfo_struct *own = c->cl_svr_typeinfo;
    if ((c->cl_flags & COLL_OWNS_TYPEINFO) == 0 || own == nullptr || own == c->cl_typeinfo || rows <= 0 ||
        std::memcmp(own, &head, offsetof(vlm_cltypeinfo_struct, clt_rows)) != 0)
        return nullptr;
    for (int32_t i = 0; i < rows; ++i, p += sqli_coll_row_size(n))
        if (!same_row(p, own->clt_rows[i], n))
            return nullptr;
    return own;
}

vlm_cltypeinfo_struct *typeinfo_alloc(int32_t rows)
{
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) +
                         sizeof(vlm_typerow_struct) * static_cast<size_t>(rows > 0 ? rows : 1);
    return static_cast<vlm_cltypeinfo_struct *>(crtv_calloc(1, bytes));
}

size_t typeinfo_bytes(const vlm_cltypeinfo_struct *ti)
{
    return offsetof(vlm_cltypeinfo_struct, clt_rows) +
           sizeof(vlm_typerow_struct) * static_cast<size_t>(ti->clt_numrows > 0 ? ti->clt_numrows : 1);
}

// The bytes of a header-kind element: its 5-byte header and the length it states.
bool header_elem_ok(const char *e, int32_t len)
{
    if (len < 5)
        return false;
    if ((static_cast<unsigned char>(e[0]) & 1) != 0)
        return true;
    const auto inner = static_cast<int64_t>(static_cast<int32_t>(get32(e + 1)));
    return inner >= 0 && inner + 5 <= len;
}

constexpr int32_t max_depth = 64;

// The number of offset words before the -1 word, each inside the data and not above the one
// after it; -1 for a table that is not whole.
int32_t offsets_count(const char *data, int32_t len)
{
    int32_t n = 0;
    int32_t prev = 0;
    for (int32_t at = len - 4; at >= 0; at -= 4) {
        const auto word = static_cast<int32_t>(get32(data + at));
        if (word == -1)
            return n;
        if (word < prev || word > at)
            return -1;
        prev = word;
        ++n;
    }
    return -1;
}

// Element data checked against a description before anything is installed: the layout
// (offset table, a fixed layout's multiple), a ROW's field count, every header's length and
// every nested envelope, level by level.
int32_t check_data(vlm_cltypeinfo_struct *ti, const char *data, int32_t len, int32_t depth)
{
    if (len == 0)
        return 0;
    if (depth > max_depth || ti->clt_numrows <= 0)
        return bad_data;
    vlm_collection_t v{};
    if (vlm_coll_init(&v, ti, 0, const_cast<char *>(data), len) != 0)
        return bad_data;
    if (v.cl_isfixed != 0) {
        if (v.cl_elsize <= 0 || len % v.cl_elsize != 0)
            return bad_data;
    } else if (row_value(&v)) {
        // The offset table holds one word per field, each inside the data and in order.
        if (offsets_count(data, len) != v.cl_cardinality)
            return bad_data;
    }
    // Rows that need a look at each element (row 0 is the value's own, unless it is all).
    bool look = false;
    for (int32_t i = ti->clt_numrows > 1 ? 1 : 0; i < ti->clt_numrows && !look; ++i) {
        const int32_t code = code_of(ti->clt_rows[i].type);
        look = is_nested(code) || is_header(code) || (ti->clt_rows[i].flags & row_enveloped) != 0;
    }
    if (!look)
        return 0;
    int32_t rc = 0;
    {
        temp_cursor t(&v);
        if (t.rc() != 0)
            return t.rc() == no_memory ? out_of_memory : bad_data;
        for (;;) {
            char *bytes = nullptr;
            int32_t n = 0;
            rc = vlm_coll_next(&v, t.get(), &bytes, &n);
            if (rc == no_elem) {
                rc = 0;
                break;
            }
            const vlm_typerow_struct *row = nullptr;
            if (rc != 0 || elem_row(&v, t.get()->cur_position, &row) != 0) {
                rc = rc == no_memory ? out_of_memory : bad_data;
                break;
            }
            const int32_t code = code_of(row->type);
            if (enveloped(row)) {
                envelope env{};
                if (read_envelope(bytes, n, &env) != 0) {
                    rc = bad_data;
                    break;
                }
                if (env.null || !is_nested(code))
                    continue;
                // The element's description is the checker's only allocation: its failure is
                // no memory, not bad data.
                vlm_cltypeinfo_struct *sub = nullptr;
                if (const int32_t e = vlm_coll_elem_typeinfo(&v, &sub, row_value(&v) ? t.get()->cur_position : 0);
                    e != 0) {
                    rc = e == no_memory ? out_of_memory : bad_data;
                    break;
                }
                rc = check_data(sub, env.payload, env.payload_len, depth + 1);
                crtv_free(sub);
                if (rc != 0)
                    break;
            } else if (is_header(code) && !header_elem_ok(bytes, n)) {
                rc = bad_data;
                break;
            }
        }
    }
    return rc;
}

} // namespace

// d bytes of data in a data buffer of their own (none for d of 0); false when no memory.
bool copy_block(int32_t d, const char *data, char **block, bool *shifted)
{
    *block = nullptr;
    *shifted = false;
    if (d <= 0)
        return true;
    *block = block_alloc(d, shifted);
    if (*block == nullptr)
        return false;
    std::memcpy(*block, data, static_cast<size_t>(d));
    return true;
}

namespace {

// The data copied into a buffer of the value's own (where envelopes have the padding they
// will keep), checked there, then installed; the copy is freed on failure.
int32_t check_and_install(int32_t d, const char *data, vlm_collection_t *c, uint32_t flags,
                          vlm_cltypeinfo_struct *ti, int32_t handle)
{
    bool shifted = false;
    char *block = nullptr;
    if (!copy_block(d, data, &block, &shifted))
        return out_of_memory;
    if ((flags & (image_null | COLL_ISNULL)) == 0 && block != nullptr)
        if (const int32_t rc = check_data(ti, block, d, 0); rc != 0) {
            block_free(block, shifted);
            return rc;
        }
    return install_block(d, block, shifted, c, flags, ti, handle);
}

} // namespace

vlm_cltypeinfo_struct *typeinfo_copy(const vlm_cltypeinfo_struct *ti)
{
    auto *own = static_cast<vlm_cltypeinfo_struct *>(crtv_malloc(typeinfo_bytes(ti)));
    if (own != nullptr)
        std::memcpy(own, ti, typeinfo_bytes(ti));
    return own;
}

int32_t image_size(const vlm_collection_t *c, int32_t wide)
{
    const vlm_cltypeinfo_struct *ti = (c->cl_flags & COLL_ISNULL) != 0 ? nullptr : written_typeinfo(c);
    return 4 + sqli_coll_image_length(ti != nullptr ? ti->clt_numrows : 0, sqli_coll_name_width(wide),
                                      data_bytes(c));
}

int32_t load_image(const char *image, size_t avail, vlm_collection_t *c, int32_t has_len,
                   int32_t wide, int32_t mode, vlm_cltypeinfo_struct *given)
{
    if (image == nullptr || c == nullptr)
        return bad_arg;
    image_in in;
    sqli_rd_init(&in.rd, image, avail);
    size_t end = avail;
    if (has_len != 0) {
        const int32_t length = in.s32();
        if (!in.ok || length < 0 || static_cast<uint64_t>(length) > avail - 4)
            return bad_data;
        end = 4 + static_cast<size_t>(length);
        in.rd.len = end;
    }
    if (mode == 2) {
        const int32_t a = in.s32();
        if (in.ok && (a & 1) != 0)
            return short_form_refused;
        const int32_t flags = in.s32();
        int32_t d = 0;
        const char *data = nullptr;
        if (flags >= 0) {
            d = in.s32();
            data = in.take(d);
        }
        if (!in.ok || (has_len != 0 && in.rd.pos != end))
            return bad_data;
        if (given == nullptr)
            return bad_arg;
        // The value owns what it is given: the caller's description is copied.
        vlm_cltypeinfo_struct *ti = typeinfo_copy(given);
        if (ti == nullptr)
            return out_of_memory;
        const int32_t rc = check_and_install(d, data, c, static_cast<uint32_t>(flags), ti, 0);
        if (rc != 0)
            crtv_free(ti);
        return rc;
    }
    const int32_t n = sqli_coll_name_width(wide);
    const int32_t typeid_ = in.s32();
    const int32_t namelen = in.s16();
    const char *name = in.take(n);
    const int32_t rows = in.s16();
    if (!in.ok || namelen < 0 || namelen > n || rows < 0)
        return bad_data;
    // Every row must be present before the description is allocated for them.
    if (static_cast<uint64_t>(rows > 0 ? rows : 1) * static_cast<uint64_t>(sqli_coll_row_size(n)) >
        in.rd.len - in.rd.pos)
        return bad_data;
    // The header as a fresh read makes it, all but the rows.
    vlm_cltypeinfo_struct head;
    std::memset(&head, 0, offsetof(vlm_cltypeinfo_struct, clt_rows));
    head.clt_typeid = typeid_;
    head.clt_namelen = static_cast<int16_t>(namelen);
    std::memcpy(head.clt_typename, name, static_cast<size_t>(n));
    head.clt_numrows = static_cast<int16_t>(rows);
    const auto *row_bytes = reinterpret_cast<const unsigned char *>(in.take(0));
    in.rd.pos += static_cast<size_t>(rows > 0 ? rows : 1) * static_cast<size_t>(sqli_coll_row_size(n));
    // The value's description is kept when the image brings the same one.
    vlm_cltypeinfo_struct *const kept = same_description(c, head, row_bytes, rows, n);
    vlm_cltypeinfo_struct *ti = kept;
    if (ti == nullptr) {
        ti = typeinfo_alloc(rows);
        if (ti == nullptr)
            return out_of_memory;
        std::memcpy(ti, &head, offsetof(vlm_cltypeinfo_struct, clt_rows));
        // The NULL image has one zero row although the count says none.
        const unsigned char *p = row_bytes;
        for (int32_t i = 0; i < rows && in.ok; ++i, p += sqli_coll_row_size(n))
            in.ok = get_row(p, ti->clt_rows[i], n);
    }
    const int32_t handle = in.s32();
    int32_t d = in.s32();
    auto flags = static_cast<uint32_t>(in.s32());
    const char *data = nullptr;
    if (rows == 0) {
        // A NULL image carries its value's data length but no data.
        flags |= COLL_ISNULL;
        d = 0;
    } else {
        data = in.take(d);
    }
    int32_t rc = !in.ok || (has_len != 0 && in.rd.pos != end) ? bad_data : 0;
    if (rc == 0)
        rc = check_and_install(d, data, c, flags, ti, handle);
    if (rc != 0 && ti != kept)
        crtv_free(ti);
    return rc;
}

} // namespace coll

using namespace coll;

namespace coll {

int32_t install_block(int32_t d, char *block, bool shifted, vlm_collection_t *c, uint32_t flags,
                      vlm_cltypeinfo_struct *ti, int32_t handle)
{
    // The client's description stays over the load.  One the value did not own is copied,
    // since the value owns its descriptions from now on and frees them with itself.
    vlm_cltypeinfo_struct *client = c->cl_typeinfo;
    const int16_t typed = c->cl_typed;
    if (client != nullptr && (c->cl_flags & COLL_OWNS_TYPEINFO) == 0) {
        client = typeinfo_copy(client);
        if (client == nullptr) {
            block_free(block, shifted);
            return out_of_memory;
        }
    }
    // The previous contents go; open cursors stay on the value, before its first element.
    vlm_coll_cur_struct *cursors = c->cl_curs;
    free_owned_data(c);
    if ((c->cl_flags & COLL_OWNS_TYPEINFO) != 0 && c->cl_svr_typeinfo != nullptr &&
        c->cl_svr_typeinfo != c->cl_typeinfo && c->cl_svr_typeinfo != ti)
        crtv_free(c->cl_svr_typeinfo);
    free_changelog(c);
    vlm_coll_init(c, ti, 0, block, block != nullptr ? d : 0);
    c->cl_svr_typeinfo = ti;
    c->cl_handle = handle;
    // The image carries no hash: the one the sender had is not this value's.
    flags &= ~(memory_bits | hash_valid);
    flags |= COLL_OWNS_TYPEINFO;
    if (block != nullptr)
        flags |= COLL_OWNS_DATA | (shifted ? data_shifted : 0);
    if ((flags & image_null) != 0)
        flags = (flags & ~image_null) | COLL_ISNULL;
    c->cl_flags = flags;
    if (client != nullptr) {
        c->cl_typeinfo = client;
        c->cl_typed = typed;
    }
    c->cl_curs = cursors;
    for (vlm_coll_cur_struct *cur = cursors; cur != nullptr; cur = cur->cur_next)
        clear_cursor(cur, 0);
    return 0;
}

} // namespace coll

int32_t vlm_coll_install(int32_t d, const char *data, vlm_collection_t *c, uint32_t flags,
                         vlm_cltypeinfo_struct *ti, int32_t handle)
{
    bool shifted = false;
    char *block = nullptr;
    if (!copy_block(d, data, &block, &shifted))
        return out_of_memory;
    return install_block(d, block, shifted, c, flags, ti, handle);
}

void stcollection(vlm_collection_t *c, char *out, int32_t wide)
{
    image_out o{reinterpret_cast<unsigned char *>(out)};
    o.s32(image_size(c, wide) - 4);
    // A NULL value: the NULL image, which carries the value's data length but no data.
    const bool null = (c->cl_flags & COLL_ISNULL) != 0;
    const int32_t d = data_bytes(c);
    sqli_coll_put_image(o, null ? nullptr : written_typeinfo(c), sqli_coll_name_width(wide),
                        c->cl_handle, null ? c->cl_len : d, c->cl_flags, c->cl_val.cldata, d);
}

int32_t ldcollection(const char *image, vlm_collection_t *c, int32_t has_len, int32_t wide,
                     int32_t mode, void *typeinfo)
{
    // Without its length word an image is taken to be as long as its own fields say.
    size_t avail = SIZE_MAX / 2;
    if (has_len != 0 && image != nullptr) {
        const int32_t length = sqli_dec_long(reinterpret_cast<const unsigned char *>(image));
        if (length < 0)
            return bad_data;
        avail = 4 + static_cast<size_t>(length);
    }
    return load_image(image, avail, c, has_len, wide, mode,
                      static_cast<vlm_cltypeinfo_struct *>(typeinfo));
}
