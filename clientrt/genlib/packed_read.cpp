// Packed server items loaded into typed values, and their display text.  One loader serves
// both the exported form, whose caller vouches for the bytes, and the bounded form of the
// statement runtime, which checks every length read from the data against the bytes
// present before it reads them.
#include <cstring>

#include "core/bytes.h"
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "genlib/value_types.h"

namespace {

using namespace vlm_sql;

// Turns one packed item into a typed value by choosing a loader from the low byte of its type
// word. Each loader works out the item's size, checks that size against the bytes available, and
// only then fills in the value and its NULL indicator. A row is loaded by stepping over each item
// by the size its loader reported. Text and variable values point into the packed buffer instead
// of copying it, so the buffer must outlive them. The exported entry points pass this constant as
// the available size, which makes every size check succeed.
constexpr size_t unbounded = static_cast<size_t>(-1);

// Bytes are read unsigned so that those of 0x80 and above are not sign-extended when combined or
// used as lengths.
const unsigned char *ubytes(const char *p) { return reinterpret_cast<const unsigned char *>(p); }

// The bytes an item needs and where it points; the loader checks `need` against what is
// there before it reads past its head.
struct load_state {
    const char *p;
    size_t avail;
    int32_t t;
    // Its meaning depends on the type: a byte count for CHAR, a maximum in the low byte for
    // VARCHAR, a precision or qualifier word for the decimal forms. Fixed-size types ignore it.
    int32_t n;
    value *v;
    // Set by the loader. On success it is the full size of the item, which packed_row_load uses to
    // find the next one.
    size_t need;
    // Nonzero when a VARCHAR takes only its length byte and actual text; zero when it fills its
    // declared maximum.
    int32_t varchar_actual;
};

// True when `count` bytes from the item's start are present.
bool item_fits(const load_state &s, size_t count) { return count <= s.avail; }

// The extended id is cleared unless the type is distinct or the loader asks to keep it, in which
// case the caller's v_xid stays in the value.
void set_loaded_type(load_state &s, bool keep_xid)
{
    s.v->v_type = static_cast<int16_t>(s.t);
    if (!keep_xid && (s.t & SQLDISTINCT) == 0)
        s.v->v_xid = 0;
}

[[gnu::always_inline]] inline int32_t load_char(load_state &s)
{
    const int32_t n = s.n < 0 ? 0 : s.n;
    s.need = static_cast<size_t>(n);
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    auto &vc = s.v->v_val.vchar;
    vc.vcp = const_cast<char *>(s.p);
    vc.vlen = n;
    vc.vflgs = 0;
    s.v->v_prec = 0;
    // NULL is a leading zero byte. A zero-length CHAR has no byte to test and is therefore never
    // NULL.
    s.v->v_ind = static_cast<int16_t>(n > 0 && s.p[0] == '\0' ? -1 : 0);
    return 0;
}

[[gnu::always_inline]] inline int32_t load_varchar(load_state &s)
{
    if (!item_fits(s, 1))
        return packed_err::bad_row;
    // With a maximum of 20, a length byte of 30 is cut to 20. With a length byte of 5, the item
    // takes 6 bytes when varchar_actual is set and 21 otherwise. A maximum of 0 means no limit,
    // and the length byte alone decides.
    const int32_t m = s.n & 0xFF;
    int32_t len = ubytes(s.p)[0];
    if (m != 0 && len >= m)
        len = m;
    s.need = 1 + static_cast<size_t>(s.varchar_actual != 0 || m == 0 ? len : m);
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    auto &vc = s.v->v_val.vchar;
    vc.vcp = const_cast<char *>(s.p + 1);
    vc.vlen = len;
    vc.vflgs = 0;
    s.v->v_prec = 0;
    // NULL is a length of 1 with a single zero byte, as pack_varchar writes it; a length of 0 is
    // an empty text.
    s.v->v_ind = static_cast<int16_t>(len == 1 && s.p[1] == '\0' ? -1 : 0);
    return 0;
}

[[gnu::always_inline]] inline int32_t load_smallint(load_state &s)
{
    s.need = 2;
    if (!item_fits(s, 2))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    // High byte first: FF FE gives -2, and 80 00 gives -32768, the value reserved for NULL.
    const auto x = static_cast<int16_t>((ubytes(s.p)[0] << 8) | ubytes(s.p)[1]);
    s.v->v_val.vint = x;
    s.v->v_prec = VALUE_PREC_SMALLINT;
    s.v->v_ind = static_cast<int16_t>(x == -32768 ? -1 : 0);
    return 0;
}

[[gnu::always_inline]] inline int32_t load_integer(load_state &s)
{
    s.need = 4;
    if (!item_fits(s, 4))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    const int32_t x = packed_get_long(s.p);
    s.v->v_val.vlng = x;
    s.v->v_prec = VALUE_PREC_INT;
    s.v->v_ind = static_cast<int16_t>(x == INT32_MIN ? -1 : 0);
    return 0;
}

int32_t load_int8(load_state &s)
{
    s.need = INT8_STORED_SIZE;
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    const int32_t rc = ldint8(s.p, &s.v->v_val.vint8);
    s.v->v_prec = VALUE_PREC_INT8;
    // The sign field carries NULL, so it can be read only after ldint8 has filled the value.
    s.v->v_ind = static_cast<int16_t>(s.v->v_val.vint8.sign == INT8_SIGN_NULL ? -1 : 0);
    return rc;
}

int32_t load_smallfloat(load_state &s)
{
    s.need = 4;
    if (!item_fits(s, 4))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    int16_t null = 0;
    s.v->v_val.vflo = ldfltnull_peer(s.p, &null, get_fltmode_tcb(rt_check_alltcb()));
    s.v->v_prec = VALUE_PREC_SMALLFLOAT;
    s.v->v_ind = static_cast<int16_t>(null != 0 ? -1 : 0);
    return 0;
}

int32_t load_float(load_state &s)
{
    s.need = 8;
    if (!item_fits(s, 8))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    int16_t null = 0;
    s.v->v_val.vdub = lddblnull_peer(s.p, &null, get_fltmode_tcb(rt_check_alltcb()));
    s.v->v_prec = VALUE_PREC_FLOAT;
    s.v->v_ind = static_cast<int16_t>(null != 0 ? -1 : 0);
    return 0;
}

[[gnu::always_inline]] inline int32_t load_decimal(load_state &s)
{
    const int32_t len = packed_decimal_bytes(s.n);
    s.need = static_cast<size_t>(len);
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    dec_t *d = &s.v->v_val.vdecstruct.vdec;
    int32_t rc = 0;
    // The common form is unpacked inline; lddecimal handles whatever that declines, and only it
    // can set a nonzero status here.
    if (!dec_unpack_plain(ubytes(s.p), len, d, &rc))
        rc = lddecimal(s.p, len, d);
    // The whole length word is kept. For DATETIME and INTERVAL this is the qualifier, which
    // pack_datetime compares with its target to skip a conversion.
    s.v->v_prec = static_cast<int16_t>(s.n);
    s.v->v_ind = static_cast<int16_t>(DEC_IS_NULL(d) ? -1 : 0);
    return rc;
}

int32_t load_blob(load_state &s)
{
    s.need = tblob_image_size;
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, false);
    tblobload(&s.v->v_val.vtblob, s.p);
    s.v->v_prec = 0;
    s.v->v_ind = static_cast<int16_t>((s.v->v_val.vtblob.tb_flags & 1) != 0 ? -1 : 0);
    return 0;
}

int32_t load_collection(load_state &s)
{
    if (!item_fits(s, 4))
        return packed_err::bad_row;
    const auto len = static_cast<uint32_t>(packed_get_long(s.p));
    s.need = 4 + static_cast<size_t>(len);
    // The explicit limit also rejects lengths with the top bit set in the unbounded form, where
    // item_fits cannot fail.
    if (len > 0x7FFFFFFF || !item_fits(s, s.need))
        return packed_err::bad_row;
    alltcb *root = rt_check_alltcb();
    // Tested before the value is touched, so this failure leaves *v as it was.
    if (root == nullptr)
        return value_err::notcb;
    set_loaded_type(s, true);
    vlm_collection_t *c = &s.v->v_val.vcollection;
    const int32_t rc = ldcollection(s.p, c, 1, get_srvflag_tcb(root), 1, nullptr);
    s.v->v_prec = 0;
    s.v->v_ind = static_cast<int16_t>((c->cl_flags & COLL_ISNULL) != 0 ? -1 : 0);
    return rc;
}

// The variable form (LVARCHAR, BOOLEAN, opaque types).
int32_t ldvardata(load_state &s)
{
    // The head is a flag byte, whose low bit means NULL, followed by a four-byte length. It must
    // be present before either is read.
    if (!item_fits(s, vardata_head))
        return packed_err::bad_row;
    const int32_t len = packed_get_long(s.p + 1);
    const bool null = (ubytes(s.p)[0] & 0x01) != 0;
    const bool boolean = (s.t & 0xFF) == SQLBOOL;
    // A BOOLEAN that is not NULL needs its one data byte, because its length is reported as 1
    // below whatever the head says.
    if (len < 0 || (boolean && !null && len < 1))
        return packed_err::bad_row;
    s.need = vardata_head + static_cast<size_t>(len);
    if (!item_fits(s, s.need))
        return packed_err::bad_row;
    set_loaded_type(s, true);
    auto &vc = s.v->v_val.vchar;
    vc.vcp = const_cast<char *>(s.p + vardata_head);
    // A NULL BOOLEAN may have no data byte at all, so v_ind must be checked before vcp is read.
    vc.vlen = boolean ? 1 : len;
    if ((s.t & 0xFF) == SQLLVARCHAR)
        s.v->v_prec = 0;
    s.v->v_ind = static_cast<int16_t>(null ? -1 : 0);
    return 0;
}

// One item by its type code.  A switch rather than a table of routines: the loaders of the
// common types are built into it, and the state of the item stays in registers.
inline int32_t load_dispatch(load_state &s)
{
    // The mask drops flag bits such as SQLNOTNULLABLE and SQLDISTINCT, which set_loaded_type still
    // sees in the full word.
    switch (s.t & 0xFF) {
    case SQLCHAR: case SQLNCHAR:
        return load_char(s);
    case SQLVARCHAR: case SQLNVCHAR:
        return load_varchar(s);
    case SQLSMALLINT:
        return load_smallint(s);
    case SQLINT: case SQLSERIAL: case SQLDATE:
        return load_integer(s);
    case SQLINT8: case SQLSERIAL8:
        return load_int8(s);
    case SQLSMALLFLOAT:
        return load_smallfloat(s);
    case SQLFLOAT:
        return load_float(s);
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: case SQLINTERVAL:
        return load_decimal(s);
    case SQLBYTES: case SQLTEXT:
        return load_blob(s);
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW:
        return load_collection(s);
    case SQLUDTVAR: case SQLUDTFIXED: case SQLLVARCHAR: case SQLBOOL:
        return ldvardata(s);
    default:
        return packed_err::no_form;
    }
}

int32_t load_item(const char *p, size_t avail, int32_t t, int32_t n, value *v, size_t *used,
                  int32_t varchar_actual)
{
    load_state s{p, avail, t, n, v, 0, varchar_actual};
    const int32_t rc = load_dispatch(s);
    // A type without a loader leaves *used as it was (no loader answers -1285).
    if (used != nullptr && rc != packed_err::no_form)
        *used = s.need;
    return rc;
}

} // namespace

int32_t packed_load(const char *p, size_t avail, int32_t t, int32_t n, value *v, size_t *used,
                    int32_t varchar_actual)
{
    // A null pointer with no bytes is let through: a CHAR of length 0 loads from it, and the other
    // types fail their own size check.
    if (p == nullptr && avail > 0)
        return packed_err::bad_row;
    return load_item(p, avail, t, n, v, used, varchar_actual);
}

int32_t packed_row_load(const char *row, size_t row_len, const packed_column *cols,
                        int32_t count, value *out, int32_t varchar_actual)
{
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *p = row != nullptr ? row + at : nullptr;
        if (p == nullptr && row_len > 0)
            return packed_err::bad_row;
        // The subtraction cannot wrap, since a loader succeeds only when its size fits in what
        // remained, keeping `at` within row_len.
        load_state s{p, row_len - at, cols[i].type, cols[i].len, &out[i], 0, varchar_actual};
        // The first failure ends the row; values of earlier columns stay loaded in `out`.
        if (const int32_t rc = load_dispatch(s); rc != 0)
            return rc;
        // Items lie back to back without padding: an INTEGER followed by a VARCHAR holding 5
        // bytes, with varchar_actual set, moves `at` to 4 and then to 10.
        at += s.need;
    }
    return 0;
}

// Loads the packed item at p of type word t and length word n into *v.
extern "C" VLM_API int32_t rdataval(const char *p, int32_t t, int32_t n, value *v)
{
    return load_item(p, unbounded, t, n, v, nullptr, 1);
}

// The display text of the packed item at p in a field of `width` bytes.
extern "C" VLM_API int32_t rdatastr(const char *p, int32_t t, int32_t n, char *out, int32_t width,
                                    int32_t left)
{
    // Zeroed first because loaders leave some fields alone, such as v_xid for collections and
    // v_prec for opaque types.
    value v{};
    if (const int32_t rc = rdataval(p, t, n, &v); rc != 0)
        return rc;
    return rvalstr(&v, out, width, left);
}
