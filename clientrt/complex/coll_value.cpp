// Collection and row values: the records' initialisation and release, the type rows of
// elements and fields, element storage lengths, the data buffers and the nested-element
// envelope.
#include <cstring>

#include "complex/coll_value.h"
#include "oslib/crt_vector.h"

using namespace vlm_sql;

namespace coll {

// Sets up and releases collection and row values, answers questions about their element and field
// types, and reads and writes the envelopes that hold nested values. A description is a flat list
// of rows in pre-order whose level_no gives the nesting; most lookups start from row 0 and compare
// levels. Data start out borrowed, and the COLL_OWNS_DATA and data_shifted flags decide whether
// and how the block is freed. An envelope's padding follows from its address, so pad_at serves
// both reader and writer. vlm_coll_init must run before the other calls on a value, and
// vlm_coll_free refuses while cursors are open.
constexpr uint32_t magic = 0xDBDBDBDBu;
constexpr int32_t typelen_base = 304;
constexpr int32_t typelen_row = 414;

// A range test: every code from SQLSET through SQLCOLLECTION counts as nested.
bool is_nested(int32_t code) { return code >= SQLSET && code <= SQLCOLLECTION; }
bool is_header(int32_t code)
{
    return code == SQLUDTVAR || code == SQLUDTFIXED || code == SQLLVARCHAR || code == SQLBOOL;
}
bool is_packed_decimal(int32_t code)
{
    return code == SQLDECIMAL || code == SQLMONEY || code == SQLDATETIME || code == SQLINTERVAL;
}

int32_t storage_len(const vlm_typerow_struct *row)
{
    const int32_t code = code_of(row->type);
    const auto len = static_cast<uint16_t>(row->length);
    if (is_nested(code))
        return pointer_envelope;
    if (is_packed_decimal(code)) {
        const int32_t p = len >> 8;
        const int32_t s = len & 0xFF;
        // Precision and scale share the length word. For 0x1002 this is (16 + 0 + 3) / 2 = 9
        // bytes; the odd scale in 0x1003 makes it 10.
        return (p + (s & 1) + 3) / 2;
    }
    if (code == SQLVARCHAR || code == SQLNVCHAR)
        return (len & 0xFF) + 1;
    if (is_header(code))
        return row->length + 5;
    return row->length;
}

bool row_value(const vlm_collection_t *c)
{
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    return ti != nullptr && ti->clt_numrows > 0 && code_of(ti->clt_rows[0].type) == SQLROW;
}

int32_t value_kind(const vlm_collection_t *c)
{
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    return ti != nullptr && ti->clt_numrows > 0 ? code_of(ti->clt_rows[0].type) : -1;
}

// A missing description or field number is not an error code: the result is 0 with *row null, so
// callers must test both. With n of 0 or less the row is the one below the top, or row 0 when it
// stands alone.
int32_t vlm_coll_field_row(const vlm_collection_t *c, int32_t n, const vlm_typerow_struct **row)
{
    *row = nullptr;
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    if (ti == nullptr || ti->clt_numrows <= 0)
        return 0;
    const vlm_typerow_struct *rows = ti->clt_rows;
    if (n > 0 && code_of(rows[0].type) != SQLROW)
        return not_row;
    const int32_t start = ti->clt_numrows == 1 ? 0 : 1;
    if (n <= 0) {
        *row = &rows[start];
        return 0;
    }
    const int32_t level = rows[0].level_no + 1;
    int32_t seen = 0;
    // Fields of nested rows are deeper than this level and are passed over, so n counts the
    // value's own fields from 1.
    for (int32_t i = 1; i < ti->clt_numrows; ++i)
        if (rows[i].level_no == level && ++seen == n) {
            *row = &rows[i];
            break;
        }
    return 0;
}

int32_t vlm_coll_field_info(const vlm_collection_t *c, int32_t n, int32_t *type, int32_t *notnull,
                   int32_t *storage, int32_t *declared)
{
    const vlm_typerow_struct *row = nullptr;
    const int32_t rc = vlm_coll_field_row(c, n, &row);
    // Here a missing field does become an error, bad_arg, and *declared is left untouched.
    if (rc != 0 || row == nullptr) {
        *type = -1;
        *notnull = 0;
        *storage = 0;
        return rc != 0 ? rc : bad_arg;
    }
    *type = row->type & 0x78FF;
    *notnull = row->type & SQLNOTNULLABLE;
    *storage = storage_len(row);
    if (declared != nullptr)
        *declared = row->length;
    return 0;
}

namespace {

// Adds a row's share of the element size; field_rule for the fields of a collection of rows.
void elsize_add(vlm_collection_t *c, const vlm_typerow_struct *row, bool field_rule)
{
    const int32_t code = code_of(row->type);
    const bool varying = is_nested(code) || code == SQLVARCHAR || code == SQLNVCHAR ||
                         is_header(code);
    if (!varying) {
        c->cl_elsize += storage_len(row);
        return;
    }
    // One varying part makes the whole element varying, and nothing here sets the flag back.
    c->cl_isfixed = 0;
    if (code == SQLVARCHAR || code == SQLNVCHAR || (field_rule && code == SQLUDTFIXED))
        c->cl_elsize += row->length;
    else if (is_header(code))
        c->cl_elsize += row->length + 5;
    else
        c->cl_elsize += 16;
}

} // namespace

int32_t vlm_coll_count(vlm_collection_t *c)
{
    // Empty data return early and leave cl_cardinality as it was.
    if (c->cl_datalen == 0)
        return 0;
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    // A row has as many elements as its type has fields, whatever the data hold.
    if (row_value(c)) {
        const int32_t level = ti->clt_rows[0].level_no + 1;
        int32_t n = 0;
        for (int32_t i = 1; i < ti->clt_numrows; ++i)
            n += ti->clt_rows[i].level_no == level ? 1 : 0;
        c->cl_cardinality = n;
        return 0;
    }
    if (c->cl_isfixed != 0) {
        // Bytes that do not fill a last element are ignored: 14 bytes of 4-byte elements count as
        // 3.
        c->cl_cardinality = c->cl_elsize > 0 ? c->cl_datalen / c->cl_elsize : 0;
        return 0;
    }
    // The offset words, read backwards from the end, until the -1 word; each must lie
    // inside the data, not below the one read before it, and not past the -1 word, where
    // the elements' bytes end.
    const char *data = c->cl_val.cldata;
    if (data == nullptr || c->cl_datalen < 4)
        return bad_data;
    int32_t n = 0;
    int32_t prev = 0;
    // For 32 bytes of data holding three elements, the words at 28, 24 and 20 might be 0, 5 and
    // 12, and the -1 at 16 ends the count at 3.
    for (int32_t at = c->cl_datalen - 4; at >= 0; at -= 4) {
        const auto word = static_cast<int32_t>(get32(data + at));
        if (word == -1) {
            // The last offset must not lie beyond the end word, or that element would start inside
            // the table.
            if (prev > at)
                return bad_data;
            c->cl_cardinality = n;
            return 0;
        }
        if (word < prev || word > at)
            return bad_data;
        prev = word;
        ++n;
    }
    // The start of the data was reached without meeting a -1 word.
    return bad_data;
}

char *block_alloc(int32_t size, bool *shifted)
{
    *shifted = false;
    if (size < 0)
        return nullptr;
    // The four spare bytes leave room for the shift below. Size 0 still allocates a block, so a
    // null result means failure.
    auto *block = static_cast<char *>(crtv_malloc(static_cast<size_t>(size) + 4));
    if (block == nullptr)
        return nullptr;
    // Envelope padding is worked out for data starting on an 8-byte boundary, so a block that
    // misses it is moved up by 4. The caller must keep the flag, or block_free gets the wrong
    // address.
    if (reinterpret_cast<uintptr_t>(block) % 8 != 0) {
        *shifted = true;
        return block + 4;
    }
    return block;
}

void block_free(char *data, bool shifted)
{
    if (data != nullptr)
        crtv_free(shifted ? data - 4 : data);
}

// Records only the shift. The caller stores the pointer and sets COLL_OWNS_DATA, and must have
// released an older owned block first, since its shift bit is overwritten here.
char *vlm_coll_data_alloc(vlm_collection_t *c, int32_t size)
{
    bool shifted = false;
    char *data = block_alloc(size, &shifted);
    if (data != nullptr)
        c->cl_flags = shifted ? c->cl_flags | data_shifted : c->cl_flags & ~data_shifted;
    return data;
}

// Borrowed data are left alone. cldata still holds the old address afterwards, so callers replace
// or clear it at once.
void free_owned_data(vlm_collection_t *c)
{
    if ((c->cl_flags & COLL_OWNS_DATA) != 0)
        block_free(c->cl_val.cldata, (c->cl_flags & data_shifted) != 0);
    c->cl_flags &= ~(COLL_OWNS_DATA | data_shifted);
}

int32_t pad_at(uintptr_t a)
{
    const auto r = static_cast<int32_t>((a + 3) % 8);
    // The result runs from 3 to 10 and puts the flags word on a multiple of 8. An address 0 past a
    // boundary gives 11 - 3 = 8; one 5 past gives 3, no padding at all.
    return r == 0 ? 3 : 11 - r;
}

// avail is the number of bytes that may be read; a negative value means an envelope in memory
// whose bounds are not checked.
int32_t read_envelope(const char *e, int32_t avail, envelope *out)
{
    *out = envelope{};
    if (avail >= 0 && avail < 3)
        return bad_data;
    const auto *u = reinterpret_cast<const unsigned char *>(e);
    // L is read as a signed 16-bit count, so one above 32767 turns negative and is refused by the
    // payload_len test below.
    out->L = static_cast<int16_t>((u[0] << 8) | u[1]);
    // A null envelope is three bytes without flags, hash or payload, so nothing further may be
    // read.
    if (u[2] == 1) {
        out->null = true;
        return 0;
    }
    // P is derived from where the envelope lies now, not from a stored value. One copied to an
    // address with a different remainder modulo 8 would be misread.
    out->P = pad_at(reinterpret_cast<uintptr_t>(e));
    if (avail >= 0 && (out->P + 8 > avail || out->L + 2 > avail))
        return bad_data;
    out->flags = get32(e + out->P);
    out->hash = get32(e + out->P + 4);
    out->payload = e + out->P + 8;
    // L leaves out its own two bytes: with L = 54 and P = 8 the envelope takes 56 bytes, 16 before
    // the payload and 40 in it.
    out->payload_len = out->L - out->P - 6;
    if (out->payload_len < 0)
        return bad_data;
    const uint32_t kind = out->flags & 0xF;
    // Records and pointers exist only in memory: in value data they are refused.
    if (avail >= 0 && (kind == kind_record || kind == kind_pointer))
        return bad_kind;
    return 0;
}

void vlm_coll_null_elem(char *e)
{
    if (e == nullptr)
        return;
    // L = 1 counts just the null flag, which makes three bytes in all.
    e[0] = 0;
    e[1] = 1;
    e[2] = 1;
}

// Rewrites an envelope at dst in the form kind asks for, and returns L + 2 or a negative error.
// The caller must provide the room at dst, including the padding that dst's address requires.
int32_t copy_envelope(const char *src, int32_t avail, char *dst, vlm_cltypeinfo_struct *ti,
                      int16_t typed, int32_t kind)
{
    envelope s{};
    int32_t rc = read_envelope(src, avail, &s);
    if (debug_word != 0)
        crtv_printf("in collcopy: srctype = %x, destype = %x\n", s.null ? 0u : s.flags & 0xF,
                    static_cast<unsigned>(kind));
    if (rc == bad_kind && debug_word != 0)
        crtv_printf("bad flag %d in collcopy\n", static_cast<int>(s.flags));
    if (rc != 0)
        return rc;
    if (s.null) {
        vlm_coll_null_elem(dst);
        return null_envelope;
    }
    const char *data = nullptr;
    int32_t len = 0;
    const vlm_collection_t *rec = nullptr;
    switch (s.flags & 0xF) {
    case kind_inline:
    case kind_inline2:
        data = s.payload;
        len = s.payload_len;
        break;
    case kind_record:
        rec = reinterpret_cast<const vlm_collection_t *>(s.payload);
        // For a record wanted as a record, data and len stay unset because the record is copied
        // whole further down.
        if (kind != kind_record) {
            data = rec->cl_val.cldata;
            len = rec->cl_datalen;
        }
        break;
    case kind_pointer:
        std::memcpy(&data, s.payload, sizeof data);
        len = s.payload_len;
        break;
    default:
        // An unknown kind is accepted only with env_no_count, and its payload is then taken as
        // plain bytes.
        if ((s.flags & env_no_count) == 0) {
            if (debug_word != 0)
                crtv_printf("bad flag %d in collcopy\n", static_cast<int>(s.flags));
            return bad_kind;
        }
        data = s.payload;
        len = s.payload_len;
        break;
    }
    if (kind != kind_inline && kind != kind_inline2 && kind != kind_record && kind != kind_pointer)
        return bad_kind;
    const int32_t P = pad_at(reinterpret_cast<uintptr_t>(dst));
    // L is a 16-bit count: data it cannot count would be cut short when read back.
    const int32_t counted = kind == kind_record ? static_cast<int32_t>(sizeof(vlm_collection_t)) : len;
    // Tested before the first write, so a value that is too long leaves dst unchanged.
    if (counted > max_envelope_count - P - 6)
        return bad_data;
    char *payload = dst + P + 8;
    int32_t payload_len = len;
    if (kind == kind_record) {
        vlm_collection_t made{};
        if (rec != nullptr && (s.flags & 0xF) == kind_record) {
            std::memcpy(&made, rec, sizeof made);
        } else {
            if (ti == nullptr) {
                if (debug_word != 0)
                    crtv_printf("missing typeinfo in collcopy\n");
                return bad_kind;
            }
            // The new record borrows data and does not own it, so the source bytes must outlive
            // the envelope.
            rc = vlm_coll_init(&made, ti, typed, const_cast<char *>(data), len);
            if (rc != 0)
                return rc;
        }
        std::memcpy(payload, &made, sizeof made);
        payload_len = static_cast<int32_t>(sizeof made);
    } else if (kind == kind_pointer) {
        // Only the address is the payload, while L still counts the data behind it. The returned
        // length is therefore not the space taken at dst.
        std::memcpy(payload, &data, sizeof data);
    } else if (len > 0) {
        std::memmove(payload, data, static_cast<size_t>(len));
    }
    // The header follows the payload because the two envelopes may overlap, and writing it first
    // could destroy payload bytes not yet moved. The flags and hash it needs are already held in
    // s.
    dst[2] = 0;
    std::memset(dst + 3, 0, static_cast<size_t>(P - 3));
    const int32_t L = payload_len + P + 6;
    dst[0] = static_cast<char>(L >> 8);
    dst[1] = static_cast<char>(L);
    put32(dst + P, static_cast<uint32_t>(kind) | (s.flags & env_no_count));
    put32(dst + P + 4, s.hash);
    return L + 2;
}

int32_t collcopy(const char *src, char *dst, vlm_cltypeinfo_struct *ti, int16_t typed,
                 int32_t kind)
{
    // With -1 the source is read without bounds, so pointer and record envelopes are accepted.
    return copy_envelope(src, -1, dst, ti, typed, kind);
}

} // namespace coll

using namespace coll;

extern "C" {

// The record is overwritten without releasing anything, so a live value must go through
// vlm_coll_free first. Both the description and data are borrowed, and typed selects which of the
// two description pointers is set.
int32_t vlm_coll_init(vlm_collection_t *c, vlm_cltypeinfo_struct *ti, int16_t typed, char *data,
                      int32_t len)
{
    if (c == nullptr || ti == nullptr)
        return bad_arg;
    *c = vlm_collection_t{};
    c->cl_typed = typed;
    if (typed != 0)
        c->cl_typeinfo = ti;
    else
        c->cl_svr_typeinfo = ti;
    c->cl_magic = magic;
    if (data != nullptr) {
        c->cl_val.cldata = data;
        c->cl_datalen = len;
        c->cl_len = len;
    }
    c->cl_isfixed = 1;
    c->cl_typelen = typelen_base + typelen_row * ti->clt_numrows;
    const vlm_typerow_struct *rows = ti->clt_rows;
    if (ti->clt_numrows <= 0)
        return no_row;
    if (code_of(rows[0].type) == SQLROW) {
        c->cl_isfixed = 0;
    } else if (ti->clt_numrows >= 2 && code_of(rows[1].type) == SQLROW) {
        c->cl_isfixed = 0;
        for (int32_t i = 2; i < ti->clt_numrows; ++i)
            elsize_add(c, &rows[i], true);
    } else if (ti->clt_numrows >= 2) {
        for (int32_t i = 1; i < ti->clt_numrows; ++i)
            elsize_add(c, &rows[i], false);
    } else if (code_of(rows[0].type) == SQLUDTVAR) {
        c->cl_isfixed = 0;
    } else if (code_of(rows[0].type) == SQLUDTFIXED) {
        c->cl_isfixed = 0;
        c->cl_elsize += rows[0].length;
    }
    // The count needs cl_isfixed and cl_elsize, so it has to come last. Twelve bytes with an
    // element size of 4 give a cardinality of 3.
    return data != nullptr ? vlm_coll_count(c) : 0;
}

int32_t vlm_coll_free(vlm_collection_t *c)
{
    if (c == nullptr)
        return bad_arg;
    // Open cursors are linked to this record, so it must not be cleared beneath them.
    if (c->cl_curs != nullptr)
        return cursors_open;
    free_owned_data(c);
    if ((c->cl_flags & COLL_OWNS_TYPEINFO) != 0) {
        if (c->cl_typeinfo != nullptr)
            crtv_free(c->cl_typeinfo);
        // Both pointers may name the same description, which must be freed only once.
        if (c->cl_svr_typeinfo != nullptr && c->cl_svr_typeinfo != c->cl_typeinfo)
            crtv_free(c->cl_svr_typeinfo);
    }
    for (vlm_changelog_struct *e = c->cl_log; e != nullptr;) {
        vlm_changelog_struct *next = e->ch_next;
        crtv_free(e);
        e = next;
    }
    *c = vlm_collection_t{};
    return 0;
}

int32_t vlm_coll_elem_type(vlm_collection_t *c)
{
    if (c == nullptr)
        return bad_arg;
    const vlm_typerow_struct *row = nullptr;
    if (vlm_coll_field_row(c, 0, &row) != 0 || row == nullptr)
        return bad_arg;
    return row->type & 0x78FF;
}

int32_t vlm_coll_elem_len(vlm_collection_t *c)
{
    if (c == nullptr || typeinfo_of(c) == nullptr)
        return bad_arg;
    if (!row_value(c)) {
        const vlm_typerow_struct *row = nullptr;
        if (vlm_coll_field_row(c, 0, &row) != 0 || row == nullptr)
            return bad_arg;
        return storage_len(row);
    }
    int32_t longest = 0;
    // A row value reports its longest field. The loop ends at the first number for which no field
    // row is found.
    for (int32_t n = 1;; ++n) {
        const vlm_typerow_struct *row = nullptr;
        if (vlm_coll_field_row(c, n, &row) != 0 || row == nullptr)
            return longest;
        const int32_t len = storage_len(row);
        longest = len > longest ? len : longest;
    }
}

// *out must be null or a crtv block on entry, since it is freed even if the call then fails. On
// success the caller owns the new description.
int32_t vlm_coll_elem_typeinfo(vlm_collection_t *c, vlm_cltypeinfo_struct **out, int32_t n)
{
    if (c == nullptr || out == nullptr)
        return bad_arg;
    if (*out != nullptr) {
        crtv_free(*out);
        *out = nullptr;
    }
    const vlm_cltypeinfo_struct *ti = typeinfo_of(c);
    if (ti == nullptr || ti->clt_numrows <= 0)
        return no_row;
    const vlm_typerow_struct *rows = ti->clt_rows;
    const int32_t numrows = ti->clt_numrows;
    int32_t first = 0;
    int32_t end = numrows;
    int32_t base = 0;
    if (code_of(rows[0].type) == SQLROW && rows[0].level_no == 0) {
        // For n = 0 the base is row 0 and the whole row type is copied; for n = 1 it is row 1, the
        // first field. Higher numbers are looked up by level, as nested fields add rows in
        // between.
        base = n;
        if (n > 1) {
            int32_t seen = 0;
            base = -1;
            for (int32_t i = 1; i < numrows; ++i)
                if (rows[i].level_no == 1 && ++seen == n) {
                    base = i;
                    break;
                }
            if (base < 0)
                return no_row;
        }
        if (base < 0 || base >= numrows)
            return no_row;
        first = base;
        end = base + 1;
        // The field's subtree is the run of deeper rows behind it. For row(a integer, b
        // set(integer)) and n = 2 that is rows 2 and 3.
        while (end < numrows && rows[end].level_no > rows[base].level_no)
            ++end;
        // A field with no rows below it is not nested and has no description of its own to return.
        if (end == base + 1)
            return no_row;
    } else if (code_of(rows[0].type) == SQLROW) {
        const int32_t level = rows[0].level_no + 1;
        int32_t seen = 0;
        first = -1;
        for (int32_t i = 1; i < numrows; ++i)
            if (rows[i].level_no == level && ++seen == n) {
                first = i;
                break;
            }
        if (first < 0)
            return no_row;
        end = first + 1;
        while (end < numrows && rows[end].level_no != rows[first].level_no)
            ++end;
        base = n;
    } else {
        // For a collection the element type is everything below row 0, whatever n is; n only
        // chooses the row the numbering is taken from.
        first = 1;
        base = n;
        if (numrows < 2)
            return no_row;
    }
    if (base < 0 || base >= numrows)
        base = first;
    const int32_t count_rows = end - first;
    // Sized for exactly the copied rows, so clt_numrows is the limit for any access to them.
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) +
                         sizeof(vlm_typerow_struct) * static_cast<size_t>(count_rows);
    auto *made = static_cast<vlm_cltypeinfo_struct *>(crtv_calloc(1, bytes));
    if (made == nullptr)
        return no_memory;
    made->clt_numrows = static_cast<int16_t>(count_rows);
    const vlm_typerow_struct &b = rows[base];
    for (int32_t i = 0; i < count_rows; ++i) {
        // A copy is renumbered and the source rows stay as they are. For a base row at level 1,
        // levels 1 and 2 become 0 and 1, which makes the result a description in its own right.
        vlm_typerow_struct r = rows[first + i];
        r.seqno = static_cast<int16_t>(r.seqno - b.seqno);
        r.level_no = static_cast<int16_t>(r.level_no - b.level_no);
        r.parent_no = static_cast<int16_t>(r.parent_no - b.parent_no);
        made->clt_rows[i] = r;
    }
    *out = made;
    return 0;
}

int32_t vlm_get_row_xid(vlm_collection_t *c, int32_t *numrows)
{
    if (c == nullptr || c->cl_svr_typeinfo == nullptr)
        return bad_arg;
    if (numrows != nullptr)
        *numrows = c->cl_svr_typeinfo->clt_numrows;
    return c->cl_svr_typeinfo->clt_numrows > 0 ? c->cl_svr_typeinfo->clt_rows[0].xid : bad_arg;
}

char *vlm_get_row_extended_name(vlm_collection_t *c)
{
    if (c == nullptr || c->cl_svr_typeinfo == nullptr || c->cl_svr_typeinfo->clt_numrows <= 0)
        return nullptr;
    // The name lies inside the description and is valid only as long as that is.
    return c->cl_svr_typeinfo->clt_rows[0].xtype_name;
}

// The count is returned for a null value too, so callers that must tell null from empty need
// isnull.
int32_t vlm_cl_card(vlm_collection_t *c, int32_t *isnull)
{
    if (c == nullptr)
        return no_record;
    if (isnull != nullptr)
        *isnull = (c->cl_flags & COLL_ISNULL) != 0 ? 1 : 0;
    return c->cl_cardinality;
}

} // extern "C"
