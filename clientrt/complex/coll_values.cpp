// Value lists of the client-side INSERT and UPDATE statements: each value checked against
// the type row it fills, converted to that row's storage form, nested constructors built in
// temporary values, and the elements inserted or replaced through the element operations.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "complex/coll_cursor.h"
#include "complex/coll_stmt.h"
#include "complex/coll_value.h"
#include "datetime.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlda.h"
#include "sqlrt/sqli_diag.h"
#include "vlmcoll.h"

using namespace vlm_sql;

namespace coll_stmt {

namespace {

constexpr int16_t code_row_host = 123;
constexpr int32_t code_cboolean = 122;
// An envelope buffer: 8-byte aligned and large enough for the data-pointer form.
struct env_buf {
    alignas(8) char bytes[32];
};

int32_t low(uint32_t type) { return static_cast<int32_t>(type & 0xFF); }
// The range test relies on the type codes from SQLSET to SQLROW being consecutive. nested_code
// reaches one kind further, to SQLCOLLECTION, which can describe a slot but does not open a
// constructor.
bool ctor(int16_t t) { return t >= SQLSET && t <= SQLROW; }
bool nested_code(int32_t c) { return c >= SQLSET && c <= SQLCOLLECTION; }
// Entries of these types carry a pointer to a vlm_collection_t in litaddr, which eval and
// field_bytes cast back. Their type sits in that value, so the table checks pass over them.
bool host_value(int16_t t) { return t == SQLCOLLECTION || t == code_row_host; }
bool text_type(int16_t t) { return t == SQLCHAR || t == SQLVARCHAR; }

// The subtree of row i ends before the returned row.
int32_t subtree_end(const vlm_cltypeinfo_struct *ti, int32_t i)
{
    // Rows lie in preorder, so a row's descendants are the following rows with a higher level
    // number. With levels 0, 1, 2, 2, 1 the subtree of row 1 covers rows 1 to 3 and the result is
    // 4.
    int32_t e = i + 1;
    while (e < ti->clt_numrows && ti->clt_rows[e].level_no > ti->clt_rows[i].level_no)
        ++e;
    return e;
}

bool row_target(const vlm_cltypeinfo_struct *ti)
{
    // A ROW in row 0 means the value itself is a row and the rows at level 1 are its fields.
    // Otherwise the value is a collection and row 1 describes its element.
    return ti->clt_numrows > 0 && low(ti->clt_rows[0].type) == SQLROW && ti->clt_rows[0].level_no == 0;
}

// The entry after one value: a constructor with everything up to its matching -1, or one
// entry.
vlm_literal *value_after(vlm_literal *e, const vlm_literal *end)
{
    // The entry is read before any comparison with end, so e must point at a readable entry.
    if (!ctor(e->littype))
        return e + 1;
    // Depth rises at each constructor and falls at each end entry. For ROW, 1, separator, SET, 2,
    // end, end it goes 1, 2, 1, 0, and the entry after the last end is returned.
    int32_t depth = 0;
    for (; e < end; ++e) {
        if (ctor(e->littype))
            ++depth;
        else if (e->littype == lit_end_ctor && --depth == 0)
            return e + 1;
    }
    // A constructor without its matching end entry takes the rest of the table.
    return const_cast<vlm_literal *>(end);
}

// Conversion buffers of one operation, freed when it ends.
struct buffers {
    // Converted bytes are handed on as plain pointers, so this list has to outlive the element
    // operations that use them. Nested evaluations share the list of the outer call.
    std::vector<std::unique_ptr<char[]>> held;
    char *take(size_t n)
    {
        // The buffer is zero-filled and one byte longer than asked. A failed allocation leaves a
        // null entry in the list, and the caller sees the null pointer.
        held.emplace_back(new (std::nothrow) char[n + 1]());
        return held.back().get();
    }
};

// A temporary value described by the subtree of a slot row: row 0 the slot, typed.
struct subvalue {
    vlm_collection_t c{};
    vlm_cltypeinfo_struct *ti = nullptr;
    subvalue() = default;
    subvalue(const subvalue &) = delete;
    subvalue &operator=(const subvalue &) = delete;
    ~subvalue()
    {
        // A null ti means make did not get as far as initialising c, so there is nothing to
        // release. Otherwise the value goes first, because it was initialised with this type
        // description.
        if (ti != nullptr) {
            vlm_coll_free(&c);
            std::free(ti);
        }
    }
    int32_t make(const vlm_cltypeinfo_struct *from, int32_t slot)
    {
        const int32_t end = subtree_end(from, slot);
        const int32_t n = end - slot;
        // The description is one block, the header followed by n rows, so a single free releases
        // it.
        const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + sizeof(vlm_typerow_struct) * static_cast<size_t>(n);
        ti = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
        if (ti == nullptr)
            return e_nomem;
        ti->clt_numrows = static_cast<int16_t>(n);
        const vlm_typerow_struct &base = from->clt_rows[slot];
        for (int32_t i = 0; i < n; ++i) {
            vlm_typerow_struct r = from->clt_rows[slot + i];
            r.seqno = static_cast<int16_t>(r.seqno - base.seqno);
            // Levels are counted from the slot so that the copy reads like a top-level
            // description: levels 1, 2, 2 become 0, 1, 1. row_target and the field lookup depend
            // on the first row being at level 0.
            r.level_no = static_cast<int16_t>(r.level_no - base.level_no);
            r.parent_no = static_cast<int16_t>(r.parent_no - base.parent_no);
            ti->clt_rows[i] = r;
        }
        // The third argument marks the value as typed. Positive results of the call count as
        // success; a negative one is returned, and the destructor still cleans up.
        const int32_t rc = vlm_coll_init(&c, ti, 1, nullptr, 0);
        return rc < 0 ? rc : 0;
    }
};

// A value's envelope for insertion: its length.
int32_t wrap(vlm_collection_t *v, env_buf *env, int32_t *len)
{
    // A missing value and one flagged as NULL both become the 3-byte null envelope.
    if (v == nullptr || (v->cl_flags & COLL_ISNULL) != 0) {
        coll::vlm_coll_null_elem(env->bytes);
        *len = coll::null_envelope;
        return 0;
    }
    // Logged changes have to be merged into the data before the envelope is built, since the
    // envelope points at data instead of holding it. For the same reason v must stay alive until
    // the element operation has used the envelope.
    if (const int32_t rc = vlm_coll_tuple(v); rc < 0)
        return rc;
    if (vlm_coll_set_nested_coll(v, env->bytes) != 0)
        return e_nomem;
    *len = coll::pointer_envelope;
    return 0;
}

} // namespace

// SQLCHAR is type 0, so the type alone cannot mark the end of a table. Length and address must be
// zero as well.
bool is_end(const vlm_literal &e) { return e.littype == 0 && e.litlen == 0 && e.litaddr == nullptr; }

int32_t table_count(const vlm_literal *table)
{
    // The terminator is not counted, so table + count points at it and serves as the end pointer
    // throughout. A null table counts as empty.
    int32_t n = 0;
    while (table != nullptr && !is_end(table[n]))
        ++n;
    return n;
}

namespace {

int32_t typecompat(uint32_t slot_type, int16_t e)
{
    // Host collections, host rows and NULL pass for any slot. A NULL for a NOT NULL scalar is
    // refused later, in conv_value.
    if (e == SQLCOLLECTION || e == code_row_host || e == lit_null)
        return 0;
    // This is a coarse test: constructors must match the slot's kind exactly, and opaque types do
    // not mix with built-in ones. A LIST for a SET slot gives e_types, while text for an INTEGER
    // slot passes and is left to the conversion.
    const int32_t s = low(slot_type);
    const bool sn = nested_code(s);
    const bool en = nested_code(e);
    if (sn && en)
        return s == e ? 0 : e_types;
    if (sn != en)
        return e_types;
    const bool so = s == SQLUDTVAR || s == SQLUDTFIXED;
    const bool eo = e == SQLUDTVAR || e == SQLUDTFIXED;
    return so != eo ? e_types : 0;
}

// The row after the present field's subtree: the next field.
int32_t next_field(const vlm_cltypeinfo_struct *ti, int32_t slot) { return subtree_end(ti, slot); }

// The check of a list against its slots (mode 0 a statement's outer list, mode 1 one
// constructor, whose end entry is returned through stop).
int32_t check_types(const vlm_cltypeinfo_struct *ti, int32_t slot, vlm_literal *e, vlm_literal **stop,
                    vlm_literal *end, int32_t mode)
{
    if (slot >= ti->clt_numrows)
        return e_too_many;
    bool row_list = false;
    int32_t limit = ti->clt_numrows;
    // A leading constructor is matched against the slot itself. The walk then moves one row down,
    // to its first field or its element, and may not leave the slot's subtree.
    if (ctor(e->littype)) {
        if (const int32_t rc = typecompat(ti->clt_rows[slot].type, e->littype); rc != 0)
            return rc;
        row_list = e->littype == SQLROW;
        limit = subtree_end(ti, slot);
        ++slot;
        ++e;
    }
    while (e < end) {
        const int16_t t = e->littype;
        if (t == lit_end_ctor) {
            vlm_literal *after = e;
            while (after < end && after->littype == lit_end_ctor)
                ++after;
            // The constructor's own end entry is consumed here, so the caller resumes at the entry
            // behind it. Mode 1 therefore needs a non-null stop.
            if (mode == 1) {
                *stop = e + 1;
                return 0;
            }
            if (after < end && slot + 1 >= ti->clt_numrows)
                return e_too_many;
            return 0;
        }
        if (t == lit_field_sep) {
            // Moving to the next field jumps over all rows nested in the present one. With fields
            // at rows 1 and 4 and a nested type in rows 2 and 3, the slot goes from 1 to 4.
            slot = next_field(ti, slot);
            if (slot >= limit)
                return e_too_many;
        } else if (t == lit_item_sep) {
            // In a collection an item separator leaves the slot unchanged, because all elements
            // share one type row. In a ROW it ends the list, and stop is left on the separator
            // itself.
            if (row_list) {
                if (mode == 1) {
                    *stop = e;
                    return 0;
                }
                return 0;
            }
        } else if (ctor(t)) {
            vlm_literal *inner = nullptr;
            if (const int32_t rc = check_types(ti, slot, e, &inner, end, 1); rc != 0)
                return rc;
            // The recursive call has already moved past the inner constructor, so the increment at
            // the bottom of the loop must be skipped.
            e = inner;
            continue;
        } else if (!host_value(t)) {
            if (const int32_t rc = typecompat(ti->clt_rows[slot].type, t); rc != 0)
                return rc;
        }
        ++e;
    }
    if (stop != nullptr)
        *stop = e;
    return 0;
}

// The field rows: level 1 of a ROW value, level 2 of a collection of ROWs.
int32_t field_level(const vlm_cltypeinfo_struct *ti) { return row_target(ti) ? 1 : 2; }

size_t name_len(const vlm_namelist &n)
{
    // The length is bounded by the array, so a name that fills it needs no terminator. Trailing
    // blanks do not count: "ab" followed by three blanks has length 2.
    size_t len = strnlen(n.name, sizeof n.name);
    while (len > 0 && n.name[len - 1] == ' ')
        --len;
    return len;
}

bool name_is(const vlm_typerow_struct &r, const vlm_namelist &n)
{
    // The comparison is exact, including case. A row without a field name matches nothing.
    const size_t len = name_len(n);
    return r.fieldnmlen > 0 && static_cast<size_t>(r.fieldnmlen) == len && std::memcmp(r.fieldname, n.name, len) == 0;
}

// The field row a name matches among the rows of the level given (at most), or -1.
int32_t find_field(const vlm_cltypeinfo_struct *ti, const vlm_namelist &n, int32_t level, int32_t *pos)
{
    // Two numbers come out of the search: the row index and, through pos, the field's ordinal from
    // 1. With levels 0, 1, 2, 1 the second field is row 3 but has pos 2, which is what cursor
    // positioning needs.
    int32_t seen = 0;
    for (int32_t i = 1; i < ti->clt_numrows; ++i) {
        const vlm_typerow_struct &r = ti->clt_rows[i];
        if (r.level_no > level)
            continue;
        if (r.level_no == level)
            ++seen;
        if (r.level_no == level && name_is(r, n)) {
            if (pos != nullptr)
                *pos = seen;
            return i;
        }
    }
    return -1;
}

int32_t check_names(const vlm_cltypeinfo_struct *ti, const vlm_namelist *names, vlm_literal *first,
                    vlm_literal *end)
{
    // Names and values are paired in order, a whole constructor counting as one value. Two names
    // with three values, or three names with two, both give e_pairs. Nothing is changed in the
    // target, so callers run this before they store anything.
    const int32_t level = field_level(ti);
    vlm_literal *e = first;
    for (const vlm_namelist *n = names; n->name[0] != 0; ++n) {
        const int32_t f = find_field(ti, *n, level, nullptr);
        if (f < 0)
            return e_no_name;
        while (e < end && (e->littype == lit_field_sep || e->littype == lit_item_sep))
            ++e;
        if (e >= end)
            return e_pairs;
        if (ctor(e->littype)) {
            vlm_literal *stop = nullptr;
            // The constructor is checked against the field's own row, and stop comes back behind
            // its end entry, ready for the next name.
            if (const int32_t rc = check_types(ti, f, e, &stop, end, 1); rc != 0)
                return rc;
            e = stop;
        } else {
            if (!host_value(e->littype))
                if (const int32_t rc = typecompat(ti->clt_rows[f].type, e->littype); rc != 0)
                    return rc;
            ++e;
        }
    }
    while (e < end && (e->littype == lit_field_sep || e->littype == lit_item_sep))
        ++e;
    return e < end ? e_pairs : 0;
}

// The NULL of a scalar slot written into buf: the packed form of a NULL value of its type.
int32_t null_of(int32_t code, char *buf, int32_t len)
{
    // These types keep their NULL in a variable-length header, so it is written with stvardata
    // instead of as a packed value.
    switch (code) {
    case SQLUDTVAR:
    case SQLUDTFIXED:
    case SQLLVARCHAR:
    case SQLBOOL:
        stvardata(buf, nullptr, 0, 1);
        return 0;
    default:
        break;
    }
    if (nested_code(code) || code > SQLSERIAL8)
        return 0;
    // An indicator of -1 makes rvaldata write the NULL representation of the type.
    value v{};
    v.v_type = static_cast<int16_t>(code);
    v.v_ind = -1;
    v.v_prec = static_cast<int16_t>(len);
    return rvaldata(&v, buf, code, len);
}

const char text_true[] = "t";
const char text_false[] = "f";

// One value converted for its slot: the bytes and their length.
int32_t conv_value(buffers &list, vlm_literal &e, vlm_typerow_struct *slot, char **out, int32_t *outlen,
                   int16_t typed)
{
    // The slot's code is read here and again further down as code, because the step for opaque
    // slots may replace the type in between.
    const int32_t s = low(slot->type);
    // Boolean texts: the entry (a working copy) points at the stored letter.
    if (text_type(e.littype) && (s == SQLBOOL || s == code_cboolean) && e.litaddr != nullptr) {
        // A boolean may arrive as a byte 0 or 1 under a character type and is turned into the text
        // "f" or "t", with length 2 for the letter and its terminator. The entry can be converted
        // again later, since neither letter is a byte 0 or 1.
        if (e.litaddr[0] == 0) {
            e.litaddr = const_cast<char *>(text_false);
            e.litlen = 2;
        } else if (e.litaddr[0] == 1 && (e.litlen <= 1 || e.litaddr[1] == 0)) {
            e.litaddr = const_cast<char *>(text_true);
            e.litlen = 2;
        }
    }
    int32_t L = static_cast<uint16_t>(slot->length);
    // Text longer than the slot raises a warning and the conversion still goes ahead: 12 bytes for
    // a CHAR(10) slot warn but do not fail here.
    if (text_type(e.littype) && e.litlen > L && s != SQLLVARCHAR && s != SQLBOOL)
        sqli_diag_warn(1);
    if (typed != 0 && (s == SQLUDTVAR || s == SQLUDTFIXED) && e.littype != lit_null) {
        // An opaque slot takes over the type of the value, and its length if the type is fixed.
        // The flag bits in the high byte, such as NOT NULL, are kept. This writes into the owner's
        // type description, so values handled later see the changed row.
        slot->type = static_cast<uint16_t>((slot->type & 0xFF00) | (e.littype & 0xFF));
        if (e.littype == SQLUDTFIXED && e.litlen != 0)
            slot->length = e.litlen;
        L = static_cast<uint16_t>(slot->length);
    }
    const int32_t code = low(slot->type);
    const bool header = code == SQLUDTVAR || code == SQLUDTFIXED || code == SQLLVARCHAR || code == SQLBOOL;
    if (L == 0 && slot->type != SQLLVARCHAR && !(e.littype == lit_null && header))
        return e_nomem;
    int32_t size = 0;
    int32_t rlen = 0;
    if (header) {
        // M is the room for data, to which 5 bytes are added. A constant of length 4, terminator
        // included, in an LVARCHAR slot of 100 gives M = 3 and 8 bytes. A NULL takes 5. With no
        // declared length a value of length 20 gives M = 21 and 26 bytes.
        int32_t M = L;
        if (e.littype == lit_null)
            M = 0;
        else if (e.literal == 1 && e.litlen < L)
            M = e.litlen - 1;
        else if (code == SQLLVARCHAR && L == 0)
            M = e.litlen + 1;
        if (M < 0)
            M = 0;
        size = rlen = M + 5;
    } else if (code == SQLVARCHAR || code == SQLNVCHAR) {
        // The low byte of a VARCHAR length is the maximum size; the high byte holds the reserved
        // minimum. For 0x0A14 the maximum is 20, so rlen is 21 with the length byte and the buffer
        // gets 22.
        size = (L & 0xFF) + 2;
        rlen = (L & 0xFF) + 1;
    } else {
        // The buffer follows the size the type needs in memory, while rlen stays the slot's stored
        // length.
        size = rtypmsize(code, L);
        rlen = L;
    }
    if (size <= 0)
        size = 1;
    char *buf = list.take(static_cast<size_t>(size));
    if (buf == nullptr)
        return e_nomem;
    int32_t rc = 0;
    if (e.littype == lit_null) {
        // The flag sits above the low byte of the type word, so the test uses the whole word and
        // not code.
        if ((slot->type & SQLNOTNULLABLE) != 0)
            return e_not_null;
        rc = null_of(code, buf, rlen);
    } else if (e.litqual != 0 && (code == SQLDATETIME || code == SQLINTERVAL) &&
               (e.littype == SQLDATETIME || e.littype == SQLINTERVAL)) {
        // A qualified DATETIME or INTERVAL arrives as text. It is parsed under its own qualifier
        // first and only then converted to the slot's, so the two qualifiers may differ.
        if (e.littype == SQLDATETIME) {
            dtime_t d{};
            d.dt_qual = e.litqual;
            if ((rc = dtcvasc(e.litaddr, &d)) == 0)
                rc = _sqhostdata(&d, SQLDATETIME, e.litqual, buf, code, rlen, 0);
        } else {
            intrvl_t d{};
            d.in_qual = e.litqual;
            if ((rc = incvasc(e.litaddr, &d)) == 0)
                rc = _sqhostdata(&d, SQLINTERVAL, e.litqual, buf, code, rlen, 0);
        }
    } else if (e.literal == 1) {
        // The constant's text without its terminator.
        const auto n = static_cast<int32_t>(e.litaddr != nullptr ? strnlen(e.litaddr, static_cast<size_t>(e.litlen > 0 ? e.litlen : 0)) : 0);
        // A constant is passed on as character data whatever its littype, and _sqhostdata converts
        // the text to the slot's type.
        rc = _sqhostdata(e.litaddr, SQLCHAR, n, buf, code, rlen, 0);
    } else {
        // A 4-byte INTEGER host variable is an int, not the C long the SQL type reads as.
        const int32_t from = (e.littype == SQLINT || e.littype == SQLSERIAL) && e.litlen == 4 ? CINTTYPE : e.littype;
        rc = _sqhostdata(e.litaddr, from, e.litlen, buf, code, rlen, (e.litqual & 0x1000) != 0 ? 1 : 0);
    }
    if (rc != 0)
        return rc;
    // A VARCHAR element holds its length byte and the bytes it counts, not the full width.
    if (code == SQLVARCHAR || code == SQLNVCHAR)
        rlen = 1 + static_cast<unsigned char>(buf[0]);
    *out = buf;
    *outlen = rlen;
    return 0;
}

int32_t eval(vlm_collection_t *F, bool into_target, vlm_literal *e, vlm_literal **stop, vlm_literal *end,
             int32_t position, buffers &list);

int32_t insert_into(vlm_collection_t *F, char *bytes, int32_t len, int32_t position)
{
    // A no_elem result counts as success here, so callers can treat any nonzero return as an
    // error.
    const int32_t rc = vlm_coll_insert(F, bytes, len, position);
    return rc == coll::no_elem ? 0 : rc;
}

int32_t eval(vlm_collection_t *F, bool into_target, vlm_literal *e, vlm_literal **stop, vlm_literal *end,
             int32_t position, buffers &list)
{
    // Evaluation walks the table once and inserts each value into F as it is met. Nested
    // constructors are built by recursion in temporary values and inserted as envelopes. An error
    // returns at once, with the values inserted before it left in F.
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(F);
    if (ti == nullptr)
        return e_no_typeinfo;
    const bool is_row = row_target(ti);
    // The position applies to the target alone; inside temporary values the elements are appended
    // in table order.
    const int32_t pos = into_target ? position : 0;
    // Row 0 describes F itself, so values start at row 1, the first field of a ROW or the element
    // row of a collection.
    int32_t slot = is_row ? 1 : 1;
    // A constructor in front of its own list (and a ROW target's outer ROW) is passed over.
    if (e < end && ctor(e->littype) && (!into_target || is_row))
        ++e;
    // When F is a collection target, a leading constructor has not been passed over: it is the
    // first element and is built below as a nested value.
    while (e < end) {
        const int16_t t = e->littype;
        if (t == lit_end_ctor) {
            ++e;
            break;
        }
        // The separator is left unconsumed, as check_types does for a ROW, so the caller finds it
        // at stop.
        if (t == lit_item_sep && is_row)
            break;
        if (slot >= ti->clt_numrows)
            return e_too_many;
        vlm_typerow_struct *row = &ti->clt_rows[slot];
        if (t == lit_field_sep) {
            // A separator moves the slot, not the value before it. A ROW list thus needs a
            // separator between fields, and a value without one would go to the same slot.
            slot = next_field(ti, slot);
            ++e;
            continue;
        }
        if (t == lit_item_sep) {
            ++e;
            continue;
        }
        if (t == lit_placeholder)
            return e_pairs;
        if (ctor(t)) {
            // The temporary value must stay in scope until insert_into returns, because the
            // envelope points at its data.
            subvalue sub;
            if (const int32_t rc = sub.make(ti, slot); rc != 0)
                return rc;
            vlm_literal *after = nullptr;
            if (const int32_t rc = eval(&sub.c, false, e, &after, end, 0, list); rc != 0)
                return rc;
            env_buf env;
            int32_t len = 0;
            if (const int32_t rc = wrap(&sub.c, &env, &len); rc != 0)
                return rc;
            if (const int32_t rc = insert_into(F, env.bytes, len, pos); rc != 0)
                return rc;
            e = after;
            continue;
        }
        // A NULL for a nested slot takes this path, as it needs a null envelope. A NULL for a
        // scalar slot falls through to conv_value.
        if (host_value(t) || (t == lit_null && nested_code(low(row->type)))) {
            env_buf env;
            int32_t len = 0;
            if (const int32_t rc = wrap(t == lit_null ? nullptr : reinterpret_cast<vlm_collection_t *>(e->litaddr),
                                        &env, &len);
                rc != 0)
                return rc;
            if (const int32_t rc = insert_into(F, env.bytes, len, pos); rc != 0)
                return rc;
            ++e;
            continue;
        }
        char *bytes = nullptr;
        int32_t len = 0;
        if (const int32_t rc = conv_value(list, *e, row, &bytes, &len, F->cl_typed); rc != 0)
            return rc;
        if (const int32_t rc = insert_into(F, bytes, len, pos); rc != 0)
            return rc;
        ++e;
    }
    if (stop != nullptr)
        *stop = e;
    // A temporary value is materialised for its envelope; the target keeps its changes
    // logged until it is read whole or sent (materialising it after every statement would
    // copy all its elements each time).
    if (into_target)
        return 0;
    const int32_t rc = vlm_coll_tuple(F);
    return rc < 0 ? rc : 0;
}

// One field's new bytes from the value at e (moved past it).
int32_t field_bytes(vlm_collection_t *owner, int32_t slot, vlm_literal *&e, vlm_literal *end, buffers &list,
                    env_buf *env, std::unique_ptr<subvalue> &keep, char **bytes, int32_t *len)
{
    // For a nested field the result lies in env and may point into the value held by keep. The
    // caller owns both and has to keep them until the bytes are stored.
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(owner);
    vlm_typerow_struct *row = &ti->clt_rows[slot];
    if (nested_code(low(row->type))) {
        if (ctor(e->littype)) {
            keep = std::make_unique<subvalue>();
            if (const int32_t rc = keep->make(ti, slot); rc != 0)
                return rc;
            vlm_literal *after = nullptr;
            if (const int32_t rc = eval(&keep->c, false, e, &after, end, 0, list); rc != 0)
                return rc;
            e = after;
            if (const int32_t rc = wrap(&keep->c, env, len); rc != 0)
                return rc;
        } else if (e->littype == lit_null || host_value(e->littype)) {
            if (const int32_t rc = wrap(e->littype == lit_null ? nullptr : reinterpret_cast<vlm_collection_t *>(e->litaddr),
                                        env, len);
                rc != 0)
                return rc;
            ++e;
        } else {
            return e_types;
        }
        *bytes = env->bytes;
        return 0;
    }
    const int32_t rc = conv_value(list, *e, row, bytes, len, owner->cl_typed);
    // The entry is passed even when the conversion fails; the caller gives up on the error anyway.
    ++e;
    return rc;
}

void skip_seps(vlm_literal *&e, const vlm_literal *end)
{
    while (e < end && (e->littype == lit_field_sep || e->littype == lit_item_sep))
        ++e;
}

// Column-list INSERT: one value per field in field order (NULL for fields not named),
// behind a ROW constructor, evaluated into the target.
int32_t insert_cols(const vlm_namelist *names, vlm_collection_t *target, vlm_literal *table, int32_t count,
                    buffers &list)
{
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
    const int32_t level = field_level(ti);
    vlm_literal *end = table + count;
    // The value of each name.
    struct range {
        // A field row and the half-open run of table entries that gives its value. A constructor
        // is kept whole, from its first entry to its end entry.
        int32_t field;
        vlm_literal *from, *to;
    };
    std::vector<range> given;
    vlm_literal *e = table;
    for (const vlm_namelist *n = names; n->name[0] != 0; ++n) {
        skip_seps(e, end);
        // check_names has already accepted the list, so each name finds its field and has a value
        // waiting at e.
        const int32_t f = find_field(ti, *n, level, nullptr);
        vlm_literal *to = value_after(e, end);
        given.push_back({f, e, to});
        e = to;
    }
    // The statement's values are rebuilt as a full ROW constructor in field order. For fields a,
    // b, c and a column list (c, a) with values 3, 1 the table becomes ROW, 1, separator, NULL,
    // separator, 3, end.
    std::vector<vlm_literal> made;
    made.push_back({nullptr, SQLROW, 0, 0, 1});
    bool first = true;
    for (int32_t i = 1; i < ti->clt_numrows; ++i) {
        if (ti->clt_rows[i].level_no != level)
            continue;
        if (!first)
            made.push_back({nullptr, lit_field_sep, lit_field_sep, 0, 0});
        first = false;
        const range *r = nullptr;
        // The search runs through the whole list, so if a name was given twice the last value
        // counts.
        for (const range &g : given)
            if (g.field == i)
                r = &g;
        if (r != nullptr)
            made.insert(made.end(), r->from, r->to);
        else
            made.push_back({nullptr, lit_null, 0, 0, 0});
    }
    made.push_back({nullptr, lit_end_ctor, 0, 0, 0});
    made.push_back({nullptr, 0, 0, 0, 0});
    // The pointer is taken once the table is complete, since adding entries could move it. It
    // points at the terminator, as in a table from a statement.
    vlm_literal *mend = made.data() + made.size() - 1;
    if (row_target(ti))
        return eval(target, true, made.data(), nullptr, mend, 0, list);
    // A collection of ROWs: one ROW element appended.
    subvalue sub;
    // Row 1 is the ROW element. In the copy its fields move from level 2 to level 1, and eval
    // passes over the ROW constructor in front of them.
    if (const int32_t rc = sub.make(ti, 1); rc != 0)
        return rc;
    if (const int32_t rc = eval(&sub.c, false, made.data(), nullptr, mend, 0, list); rc != 0)
        return rc;
    env_buf env;
    int32_t len = 0;
    if (const int32_t rc = wrap(&sub.c, &env, &len); rc != 0)
        return rc;
    if (const int32_t rc = insert_into(target, env.bytes, len, 0); rc != 0)
        return rc;
    const int32_t rc = vlm_coll_tuple(target);
    return rc < 0 ? rc : 0;
}

// Replaces the named fields of a value (a ROW value, or a ROW element loaded into one)
// with the table's values; the cursor given is open on it.
int32_t set_fields(vlm_collection_t *v, const vlm_namelist *names, vlm_literal *table, vlm_literal *end,
                   buffers &list)
{
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(v);
    // Fields are replaced through a cursor, in the order of the names, so the value is changed in
    // place and fields not named keep their contents.
    coll::temp_cursor cur(v);
    if (cur.rc() != 0)
        return cur.rc();
    vlm_literal *e = table;
    for (const vlm_namelist *n = names; n->name[0] != 0 && e < end; ++n) {
        int32_t pos = 0;
        // The field level is taken relative to row 0, and pos receives the ordinal the cursor
        // needs.
        const int32_t f = find_field(ti, *n, ti->clt_rows[0].level_no + 1, &pos);
        if (f < 0)
            return e_no_name;
        skip_seps(e, end);
        if (e >= end)
            return e_pairs;
        env_buf env;
        // Declared inside the loop, a nested value lives until its field has been updated and is
        // released before the next name.
        std::unique_ptr<subvalue> keep;
        char *bytes = nullptr;
        int32_t len = 0;
        if (const int32_t rc = field_bytes(v, f, e, end, list, &env, keep, &bytes, &len); rc != 0)
            return rc;
        // The cursor is put one short so that the next fetch returns the field: for the second
        // field pos is 2 and the cursor goes to 1. A no_elem here is passed over, since the fetch
        // below reports a missing field.
        if (int32_t rc = vlm_coll_pos(v, cur.get(), pos - 1); rc != 0 && rc != coll::no_elem)
            return rc;
        char *at = nullptr;
        int32_t at_len = 0;
        if (const int32_t rc = vlm_coll_next(v, cur.get(), &at, &at_len); rc != 0)
            return rc == coll::no_elem ? e_no_name : rc;
        // The update works on the cursor's current row, so the field just fetched is made current.
        cur.get()->cur_row = at;
        if (const int32_t rc = vlm_coll_update(v, cur.get(), bytes, len); rc < 0)
            return rc;
    }
    return 0;
}

int32_t update_rowval(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table, vlm_literal *end,
                      buffers &list)
{
    // Separators between the outer values become field separators, changed in the caller's table.
    // Stepping with value_after leaves those inside constructors alone: in 1, separator, SET(2, 3)
    // the one between 2 and 3 stays an item separator.
    for (vlm_literal *e = table; e < end; e = value_after(e, end))
        if (e->littype == lit_item_sep)
            e->littype = e->litlen = lit_field_sep;
    if (names == nullptr || names[0].name[0] == 0)
        return e_no_name;
    if (target->cl_typed != 0)
        if (const int32_t rc = check_names(coll::typeinfo_of(target), names, table, end); rc != 0)
            return rc;
    if (const int32_t rc = set_fields(target, names, table, end, list); rc != 0)
        return rc;
    const int32_t rc = vlm_coll_tuple(target);
    return rc < 0 ? rc : 0;
}

// Fields of the ROW element under the cursor replaced by name.
int32_t update_rowelem(vlm_collection_t *target, char *elem, vlm_coll_cur_struct *cur, const vlm_namelist *names,
                       vlm_literal *table, vlm_literal *end, buffers &list)
{
    if (names == nullptr || names[0].name[0] == 0)
        return e_no_name;
    vlm_cltypeinfo_struct *eti = nullptr;
    if (const int32_t rc = vlm_coll_elem_typeinfo(target, &eti, 0); rc != 0)
        return rc;
    // The element is loaded into a value of its own, its fields are replaced there, and the result
    // is written back as one element. Each step runs while rc is not negative, so every failure
    // still reaches the release at the end.
    vlm_collection_t local{};
    int32_t rc = vlm_coll_init(&local, eti, 1, nullptr, 0);
    if (rc >= 0)
        rc = vlm_coll_put_coll(&local, elem);
    if (rc >= 0)
        rc = check_names(eti, names, table, end);
    if (rc >= 0)
        rc = set_fields(&local, names, table, end, list);
    if (rc >= 0) {
        env_buf env;
        int32_t len = 0;
        rc = wrap(&local, &env, &len);
        // The update must come before the local value is freed, as the envelope points at its
        // data.
        if (rc >= 0)
            rc = vlm_coll_update(target, cur, env.bytes, len);
    }
    // The value goes before the type description it was initialised with.
    vlm_coll_free(&local);
    crtv_free(eti);
    return rc < 0 ? rc : 0;
}

} // namespace

int32_t insert_values(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table, int32_t position)
{
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
    if (ti == nullptr || ti->clt_numrows <= 0)
        return e_no_typeinfo;
    const int32_t count = table_count(table);
    vlm_literal *end = table + count;
    buffers list;
    // With a column list the values are matched by name and position is not used. Without one they
    // are taken in table order.
    if (names != nullptr && names[0].name[0] != 0) {
        if (const int32_t rc = check_names(ti, names, table, end); rc != 0)
            return rc;
        return insert_cols(names, target, table, count, list);
    }
    // The table of a ROW target is checked from the ROW itself, row 0; that of a collection from
    // its element, row 1.
    const int32_t first = row_target(ti) ? 0 : 1;
    if (count > 0)
        if (const int32_t rc = check_types(ti, first, table, nullptr, end, 0); rc != 0)
            return rc;
    return eval(target, true, table, nullptr, end, position, list);
}

int32_t update_all(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table)
{
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
    if (ti == nullptr || ti->clt_numrows <= 0)
        return e_no_typeinfo;
    const int32_t count = table_count(table);
    vlm_literal *end = table + count;
    buffers list;
    // With neither data nor logged changes there is nothing to replace, so the update becomes an
    // insert. If row 1 is a nested type the names are dropped and the values go in by order.
    if (target->cl_val.cldata == nullptr && target->cl_log == nullptr) {
        const bool nested_elem = ti->clt_numrows > 1 && nested_code(low(ti->clt_rows[1].type));
        return insert_values(target, nested_elem ? nullptr : names, table, 0);
    }
    if (row_target(ti))
        return update_rowval(target, names, table, end, list);
    if (ti->clt_numrows < 2 || count == 0)
        return e_pairs;
    vlm_typerow_struct *elem_row = &ti->clt_rows[1];
    const int32_t ecode = low(elem_row->type);
    coll::temp_cursor cur(target);
    if (cur.rc() != 0)
        return cur.rc();
    // Elements of a SET are unique, so giving all of them one value leaves a single element: {1,
    // 2, 3} set to 5 becomes {5}. The old elements are deleted and the value inserted once,
    // instead of updating one by one into duplicates.
    if (low(ti->clt_rows[0].type) == SQLSET && !nested_code(ecode)) {
        if (const int32_t rc = vlm_coll_delete(target, cur.get(), 1); rc < 0)
            return rc;
        char *bytes = nullptr;
        int32_t len = 0;
        if (const int32_t rc = conv_value(list, table[0], elem_row, &bytes, &len, target->cl_typed); rc != 0)
            return rc;
        if (const int32_t rc = insert_into(target, bytes, len, 0); rc != 0)
            return rc;
        const int32_t rc = vlm_coll_tuple(target);
        return rc < 0 ? rc : 0;
    }
    // The new value, made once.
    std::unique_ptr<subvalue> sub;
    // The same bytes are stored in each element, so the envelope and the nested value behind it
    // are declared outside the loop and outlive it.
    env_buf env;
    char *bytes = nullptr;
    int32_t len = 0;
    // No common value can be prepared for ROW elements, because the fields not named differ from
    // element to element.
    if (ecode == SQLROW) {
        // Fields by name, element by element.
    } else if (nested_code(ecode)) {
        vlm_literal *e = table;
        if (const int32_t rc = field_bytes(target, 1, e, end, list, &env, sub, &bytes, &len); rc != 0)
            return rc;
    } else if (const int32_t rc = conv_value(list, table[0], elem_row, &bytes, &len, target->cl_typed); rc != 0) {
        return rc;
    }
    for (;;) {
        char *at = nullptr;
        int32_t at_len = 0;
        int32_t rc = vlm_coll_next(target, cur.get(), &at, &at_len);
        if (rc == coll::no_elem)
            break;
        if (rc != 0)
            return rc;
        if (ecode == SQLROW) {
            cur.get()->cur_row = at;
            // The same table is evaluated again for each element. The buffers of every pass stay
            // in list until the whole update ends.
            rc = update_rowelem(target, at, cur.get(), names, table, end, list);
        } else {
            rc = vlm_coll_update(target, cur.get(), bytes, len);
        }
        if (rc < 0)
            return rc;
    }
    // The logged updates are merged into the data once, after the last element.
    const int32_t rc = vlm_coll_tuple(target);
    return rc < 0 ? rc : 0;
}

int32_t update_curr(vlm_collection_t *target, const vlm_namelist *names, vlm_literal *table, vlm_cursor_t *block)
{
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
    if (ti == nullptr || ti->clt_numrows < 2)
        return e_no_typeinfo;
    if (block == nullptr)
        return -404;
    const int32_t count = table_count(table);
    vlm_literal *end = table + count;
    buffers list;
    vlm_typerow_struct *elem_row = &ti->clt_rows[1];
    const int32_t ecode = low(elem_row->type);
    // The cursor must already stand on an element from an earlier fetch; for ROW elements its
    // cur_row is read directly as the element to change.
    vlm_coll_cur_struct *cur = &block->_SQCcollcur;
    int32_t rc = 0;
    if (ecode == SQLROW) {
        rc = update_rowelem(target, static_cast<char *>(cur->cur_row), cur, names, table, end, list);
    } else if (count == 0) {
        rc = e_pairs;
    } else if (nested_code(ecode)) {
        env_buf env;
        // The nested value shares this scope with the update, so the envelope still points at live
        // data when the element is replaced.
        std::unique_ptr<subvalue> sub;
        char *bytes = nullptr;
        int32_t len = 0;
        vlm_literal *e = table;
        rc = field_bytes(target, 1, e, end, list, &env, sub, &bytes, &len);
        if (rc == 0)
            rc = vlm_coll_update(target, cur, bytes, len);
    } else {
        char *bytes = nullptr;
        int32_t len = 0;
        rc = conv_value(list, table[0], elem_row, &bytes, &len, target->cl_typed);
        if (rc == 0)
            rc = vlm_coll_update(target, cur, bytes, len);
    }
    // As in insert_into, no_elem is reported as success. The target is not materialised here,
    // unlike in update_all.
    return rc == coll::no_elem ? 0 : rc;
}

} // namespace coll_stmt
