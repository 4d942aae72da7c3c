// PUT on an insert cursor: the checks of the cursor, the row image of the target columns
// built from the host variables inside the row buffer, the decision to send the batch, the
// report of the rows sent when a PUT fails; and the last SERIAL8 value of the thread.
#include "sqlrt/sqli_put.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_locale.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "int8.h"
#include "locator.h"
#include "oslib/crt_vector.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_blob.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"

#include <cstring>
#include <vector>

namespace {

using namespace vlm_sql;

enum : int32_t {
    E_NOCURSOR = -414,
    E_NOTOPEN = -413,
    E_NOTINSERT = -488,
    E_NODESC = -469,
    E_NOVALUES = -418,
    E_NODATA = -419,
    E_COUNT = -254,
    E_TYPE = -1820,
    E_BLOBCOL = -608,
    E_NOMEM = -406,
    E_CONV = -23103
};
enum : uint32_t { CAP_KWS = 0x4 };

// Room for the packed forms whose size comes with their data: the flag byte and the length.
constexpr int32_t var_head = 5;
// The longest text a value of a non-text type is packed as.
constexpr int32_t shown_max = 96;

bool blob_host(int32_t t) { return t == CLOCTYPE || t == CFILETYPE; }
bool text_host(int32_t t) { return t == CCHARTYPE || t == CFIXCHARTYPE || t == CSTRINGTYPE || t == CVARCHARTYPE; }
bool text_column(int32_t ct)
{
    const int32_t c = ct & 0xFF;
    return c == SQLCHAR || c == SQLVARCHAR || c == SQLNCHAR || c == SQLNVCHAR;
}
bool varchar_column(int32_t ct)
{
    const int32_t c = ct & 0xFF;
    return c == SQLVARCHAR || c == SQLNVCHAR;
}
// Whether a value type (as sqli_put_valtype gives it) carries a qualifier.
bool qualified_valtype(int32_t vt)
{
    const int32_t c = vt & 0xFF;
    return c == SQLDATETIME || c == SQLINTERVAL;
}
bool extended(int32_t type)
{
    const int32_t c = type & 0xFF;
    return (c > SQLSERIAL8 && c != SQLREFSER8) || (type & SQLDISTINCT) != 0;
}

int32_t be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<int32_t>((static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
                                (static_cast<uint32_t>(u[2]) << 8) | u[3]);
}

// Whether the column's field takes a size that comes with its data.
bool carried_size(const sqli_coldesc &col, bool varchar_flag)
{
    const int32_t c = col.cd_type & 0xFF;
    return (c >= SQLSET && c <= SQLCOLLECTION) || c == SQLUDTVAR || c == SQLUDTFIXED || c == SQLLVARCHAR ||
           c == SQLBOOL || (varchar_column(c) && varchar_flag);
}

// The size of a field whose size is fixed by the column.
int32_t fixed_field(const sqli_coldesc &col)
{
    const int32_t c = col.cd_type & 0xFF;
    const int32_t len = col.cd_length;
    switch (c) {
    case SQLDECIMAL: case SQLMONEY: case SQLDATETIME: case SQLINTERVAL:
        return packed_decimal_bytes(len);
    case SQLVARCHAR: case SQLNVCHAR:
        return (len & 0xFF) + 1;
    case SQLBYTES: case SQLTEXT:
        return tblob_image_size;
    default: {
        int32_t word = 0;
        return rtyppacklen(0, 0, c, 0, len, len, &word);
    }
    }
}

// The size of a packed field whose size comes with its data at p.
int32_t carried_field(const sqli_coldesc &col, const char *p)
{
    const int32_t c = col.cd_type & 0xFF;
    if (c >= SQLSET && c <= SQLCOLLECTION)
        return 4 + be32(p);
    if (c == SQLUDTVAR || c == SQLUDTFIXED || c == SQLLVARCHAR || c == SQLBOOL)
        return var_head + be32(p + 1);
    return static_cast<unsigned char>(p[0]) + 1;
}

// The indicator of a value: -1 for NULL (from its indicator variable), else 0.
int16_t indicator_of(const sqlvar_struct &v)
{
    if (v.sqlind != nullptr)
        return *v.sqlind < 0 ? -1 : 0;
    if (v.sqlidata != nullptr && v.sqlitype != 0) {
        int16_t ind = 0;
        _sqhostind(v.sqlitype, v.sqlidata, v.sqlilen, &ind);
        return ind < 0 ? -1 : 0;
    }
    return 0;
}

// The bytes of a text host variable: its declared length for a fixed-width text, else the
// string within the declared length (the whole string without one).
int32_t text_bytes(const sqlvar_struct &v)
{
    if (v.sqldata == nullptr)
        return 0;
    if ((v.sqltype & 0xFFFF) == CFIXCHARTYPE)
        return v.sqllen > 0 ? v.sqllen : 0;
    if (v.sqllen > 0)
        return static_cast<int32_t>(strnlen(v.sqldata, static_cast<size_t>(v.sqllen)));
    return static_cast<int32_t>(std::strlen(v.sqldata));
}

zq_cv_handle *to_db()
{
    if (sqli_xlat_get()->on != 0)
        return nullptr;
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr ? static_cast<zq_cv_handle *>(ctx->settings->cv_to_db)
                                                      : nullptr;
}

// The bytes of the text's last character that its length cuts off at the end: the start of
// that incomplete character, or n when the text ends on a whole character.
int32_t whole_end(const char *p, int32_t n)
{
    if (get_lvx_locale() == nullptr)
        lvx_init();
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr || loc->single_byte != 0)
        return n;
    int32_t *err = _zq_ext_errno(loc);
    const int32_t kept = err != nullptr ? *err : 0;
    int32_t at = 0;
    while (at < n) {
        if (err != nullptr)
            *err = 0;
        const int32_t len = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(p + at), n - at);
        if (len < 0 && err != nullptr && *err == ZQ_EINVAL)
            break;   // incomplete: the length ends inside it
        at += len > 0 ? len : 1;
    }
    if (err != nullptr)
        *err = kept;
    return at < n ? at : n;
}

// The thread's scratch areas of one PUT: a converted or mended text, a row of varying size.
struct put_scratch {
    std::vector<char> text;
    std::vector<char> row;
    std::vector<int64_t> bounds;   // field_bound() of each value of the row
};
put_scratch &scratch()
{
    thread_local put_scratch s;
    return s;
}

// One row being built.
struct row_build {
    _vlm_cursor *c;
    sqlitcb *s;
    bool varchar_flag;
    bool typed;           // the value-type list is in use
    int32_t blobs = 0;    // non-NULL TEXT/BYTE values of the row
};

// The check of one value against the type recorded for its position: v may take the
// recorded length for the time of the row.  0, or -1 with the error reported.
int32_t check_recorded(row_build &b, sqlvar_struct &v, const sqlvar_struct &r, bool null)
{
    const int32_t vt = sqli_put_valtype(v.sqltype);
    if (extended(vt) || extended(r.sqltype)) {
        const auto same = [](const char *x, const char *y) {
            return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
        };
        if ((vt & 0xFF) != (r.sqltype & 0xFF) || !same(v.sqltypename, r.sqltypename) ||
            !same(v.sqlownername, r.sqlownername)) {
            sqli_put_fail_x(b.c, E_TYPE, b.s);
            return -1;
        }
        return 0;
    }
    const bool text = sqli_is_strtype(v.sqltype) != 0;
    if (!text && !qualified_valtype(vt))
        return 0;
    if (text && v.sqllen == 0 && v.sqldata != nullptr)
        v.sqllen = static_cast<int32_t>(std::strlen(v.sqldata));
    if (v.sqllen == r.sqllen)
        return 0;
    if (null) {
        v.sqllen = r.sqllen;
        return 0;
    }
    const int32_t c = vt & 0xFF;
    if (text && varchar_column(c) && v.sqllen >= 256 && r.sqllen == 255)
        return 0;
    sqli_put_fail_x(b.c, E_TYPE, b.s);
    return -1;
}

// A text value for a text column: converted into the database code set into a buffer of
// the column's size, or, without a conversion, a last character cut by the declared length
// mended with blanks.  v then points at the scratch copy.  0, or -1 with the error reported.
int32_t prepare_text(row_build &b, sqlvar_struct &v, const sqli_coldesc &col)
{
    const int32_t n = text_bytes(v);
    std::vector<char> &buf = scratch().text;
    if (zq_cv_handle *cv = to_db(); cv != nullptr && n > 0) {
        const int32_t size = varchar_column(col.cd_type) ? (col.cd_length & 0xFF) : col.cd_length;
        if (size <= 0)
            return 0;
        buf.assign(static_cast<size_t>(size) + 4, '\0');
        int32_t cut = 0;
        const int32_t got = lvx_conv_into(cv, v.sqldata, &n, buf.data(), size, &cut);
        if (got < 0) {
            sqli_put_fail_x(b.c, E_CONV, b.s);
            return -1;
        }
        v.sqltype = CFIXCHARTYPE;
        v.sqllen = got > 0 ? got : (n < size ? n : size);
        v.sqldata = buf.data();
        return 0;
    }
    if (n <= 0)
        return 0;
    const int32_t whole = whole_end(v.sqldata, n);
    if (whole >= n)
        return 0;
    buf.assign(static_cast<size_t>(n) + 1, '\0');
    std::memcpy(buf.data(), v.sqldata, static_cast<size_t>(whole));
    std::memset(buf.data() + whole, ' ', static_cast<size_t>(n - whole));
    v.sqldata = buf.data();
    if ((v.sqltype & 0xFFFF) != CFIXCHARTYPE)
        v.sqllen = n + 1;
    return 0;
}

// The image a collection or row host's value takes, at the thread's identifier width,
// once its changes are materialised; -1 for another host, or a value that cannot be.
int64_t collection_bound(const sqlvar_struct &v)
{
    const int32_t t = v.sqltype & 0xFF;
    const int32_t c = t <= 50 ? rtoctype(t) : t;
    if (c != CCOLLECTIONTYPE && c != CROWTYPE)
        return -1;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return -1;
    auto *value = reinterpret_cast<vlm_collection_t *>(v.sqldata);
    const bool null = value == nullptr || (v.sqlind != nullptr && *v.sqlind < 0);
    if (!null && sqli_cl_presend(value) != 0)
        return -1;
    return sqli_coll_image_size(null ? nullptr : value, get_srvflag_tcb(root) > 0 ? 1 : 0);
}

// The most a value may take in a field whose size comes with its data; -1 when such a
// column cannot take it here.
int64_t carried_bound(const sqli_coldesc &col, const sqlvar_struct &v, bool varchar_flag)
{
    const int32_t c = col.cd_type & 0xFF;
    if (varchar_column(c) && varchar_flag)
        return 1 + 255 + 1;
    if (c >= SQLSET && c <= SQLCOLLECTION)
        return collection_bound(v);
    const int32_t t = v.sqltype & 0xFFFF;
    if (text_host(t))
        return var_head + static_cast<int64_t>(text_bytes(v)) + 1;
    if (t == CBOOLEANTYPE || t < CCHARTYPE || (t >= CSHORTTYPE && t <= CINT8TYPE && t != CLOCTYPE && t != CFILETYPE))
        return var_head + shown_max;
    return -1;
}

// The most a value may take in its field: its carried bound or the column's fixed size
// (negative when such a column cannot take it here).
int64_t field_bound(const sqli_coldesc &col, const sqlvar_struct &v, bool varchar_flag)
{
    return carried_size(col, varchar_flag) ? carried_bound(col, v, varchar_flag) : fixed_field(col);
}

// Packs one value into its field at out (room bytes there); *used gets the field's size.
// bound, when not -2, is field_bound() of the value as given, worked out by the caller.
// 0, or -1 with the error reported.
int32_t pack_value(row_build &b, const sqlvar_struct &item, const sqli_coldesc &col, int32_t pos,
                   char *out, int64_t room, int32_t *used, int64_t bound = -2)
{
    sqlvar_struct v = item;   // lengths taken for this row only stay here
    const int16_t ind = indicator_of(v);
    const int32_t host = v.sqltype & 0xFFFF;
    if (v.sqldata == nullptr && ind >= 0) {
        sqli_put_fail_x(b.c, E_NODATA, b.s);
        return -1;
    }
    bool null = v.sqldata == nullptr || ind < 0;
    if (b.typed && pos < b.c->_SQCnrettype && check_recorded(b, v, b.c->_SQCrettype[pos], null) != 0)
        return -1;
    const int32_t ctype = col.cd_type & 0xFF;
    if (blob_host(host)) {
        if (ctype != SQLBYTES && ctype != SQLTEXT) {
            sqli_put_fail_x(b.c, E_BLOBCOL, b.s);
            return -1;
        }
        if (room < tblob_image_size) {
            sqli_put_fail_x(b.c, E_TYPE, b.s);
            return -1;
        }
        tblob tb{};
        if (host == CLOCTYPE && v.sqldata != nullptr) {
            const auto *loc = reinterpret_cast<const loc_t *>(v.sqldata);
            if ((loc->loc_oflags & VLM_LOC_SERVER_FLAG) != 0)
                tb.tb_flags = 16;
            null = null || loc->loc_indicator == -1;
        }
        if (null)
            tb.tb_flags = static_cast<int16_t>(tb.tb_flags | 1);
        else
            ++b.blobs;
        tblobstore(&tb, out);
        *used = tblob_image_size;
        return 0;
    }
    const bool carried = carried_size(col, b.varchar_flag);
    // A fixed size depends on the column alone; a carried bound on the value as checked.
    const int64_t need = carried        ? carried_bound(col, v, b.varchar_flag)
                         : bound != -2  ? bound
                                        : fixed_field(col);
    if (need < 0) {
        sqli_put_fail_x(b.c, SQLI_E_UNBUILT, b.s);
        return -1;
    }
    if (need > room) {
        // Only a description that does not fit its own row gets here.
        sqli_put_fail_x(b.c, E_TYPE, b.s);
        return -1;
    }
    if (!null && text_host(host) && text_column(ctype) && prepare_text(b, v, col) != 0)
        return -1;
    if (_sqhostpack(b.c, &v, out, col.cd_type, col.cd_length, b.s->back, 0, 0, 0) != 0)
        return -1;
    const int32_t size = carried ? carried_field(col, out) : static_cast<int32_t>(need);
    if (size < 0 || size > need) {
        sqli_put_fail_x(b.c, E_TYPE, b.s);
        return -1;
    }
    *used = size;
    return 0;
}

// The decisions of an insert cursor's common pairings, kept from one PUT to the next while
// the cursor's columns, its recorded value types, the host items and the connection's
// VARCHAR form are what they were made with.  A kept pairing packs its value as pack_value
// would, without the checks whose outcome the decision already knows; a value it cannot
// take (NULL text, a cut, a conversion, a failing check) goes through pack_value.
enum : uint8_t { put_kept_general = 0, put_kept_int4, put_kept_decimal, put_kept_char_varchar };

// What a pairing's decision read of its item, its column (when the row has one for it) and
// the position's recorded value type (when there is one).
struct put_kept_key {
    int16_t hosttype = 0;   // the item's type word
    int32_t hostlen = 0;    // its length
    uint8_t marks = 0;      // 1: an indicator variable; 2: an indicator of another type
    int32_t coltype = 0;    // the column's type word
    int32_t collen = 0;     // its length word
    int16_t rectype = 0;    // the recorded value type
    int32_t reclen = 0;     // its length
    bool operator==(const put_kept_key &) const = default;
};

struct put_kept_column {
    put_kept_key key;
    uint8_t kind = 0;
    int32_t size = 0;   // the field's size (the most it may take when the size is carried)
};

struct put_kept_row {
    const _vlm_cursor *cursor = nullptr;
    const void *fields = nullptr;
    const sqlvar_struct *recorded = nullptr;
    int32_t nrecorded = 0;
    bool varchar_flag = false;
    bool checks = true;   // an item is a float, a collection or a row: check_values runs
    std::vector<put_kept_column> cols;
};

put_kept_row &kept_put_row()
{
    thread_local put_kept_row k;
    return k;
}

uint8_t put_item_marks(const sqlvar_struct &v)
{
    return static_cast<uint8_t>((v.sqlind != nullptr ? 1 : 0) | (v.sqlind == nullptr && v.sqlidata != nullptr ? 2 : 0));
}

// Whether check_values has anything to check in an item of that type.
bool put_item_checked(int32_t type)
{
    const int32_t t = type & 0xFFFF;
    const int32_t code = static_cast<uint16_t>(type) & 0xFF;
    return t == CCOLLECTIONTYPE || t == CROWTYPE || code == SQLFLOAT || code == SQLSMALLFLOAT ||
           code == CFLOATTYPE || code == CDOUBLETYPE;
}

// The kept kind of column i and its item, as pack_value would decide it.
uint8_t put_kept_kind(const row_build &b, const sqlvar_struct &v, const sqli_coldesc &col, int32_t i)
{
    if (put_item_marks(v) == 2 || (v.sqltype & ~0xFF) != 0)
        return put_kept_general;
    const int32_t host = v.sqltype;
    const int32_t ct = col.cd_type;
    if (b.typed && i < b.c->_SQCnrettype) {
        const sqlvar_struct &r = b.c->_SQCrettype[i];
        if (extended(r.sqltype))
            return put_kept_general;
        if (host == CCHARTYPE && (v.sqllen <= 0 || v.sqllen != r.sqllen))
            return put_kept_general;
    }
    if ((host == CINTTYPE && ct == SQLINT) || (host == CDATETYPE && ct == SQLDATE))
        return put_kept_int4;
    if ((host == CDECIMALTYPE && ct == SQLDECIMAL) || (host == CMONEYTYPE && ct == SQLMONEY))
        return put_kept_decimal;
    if (host == CCHARTYPE && v.sqllen > 0 && (ct == SQLVARCHAR || ct == SQLNVCHAR))
        return put_kept_char_varchar;
    return put_kept_general;
}

// The key of item i of a row whose items past `limit` have no column, with nrecorded
// recorded value types.
put_kept_key put_key_of(const sqlvar_struct &item, int32_t i, const sqli_coldesc *cols, int32_t limit,
                        const sqlvar_struct *recorded, int32_t nrecorded)
{
    put_kept_key k;
    k.hosttype = item.sqltype;
    k.hostlen = item.sqllen;
    k.marks = put_item_marks(item);
    if (i < limit) {
        k.coltype = cols[i].cd_type;
        k.collen = cols[i].cd_length;
    }
    if (i < nrecorded) {
        k.rectype = recorded[i].sqltype;
        k.reclen = recorded[i].sqllen;
    }
    return k;
}

// The kept decisions for this row's items: made again when anything they were made with
// differs.
const put_kept_row &put_kept_for(const row_build &b, int32_t count, const sqlvar_struct *items,
                                 const sqli_coldesc *cols, int32_t limit)
{
    put_kept_row &k = kept_put_row();
    const _vlm_cursor *c = b.c;
    const sqlvar_struct *recorded = b.typed ? c->_SQCrettype : nullptr;
    const int32_t nrecorded = b.typed ? c->_SQCnrettype : 0;
    bool same = k.cursor == c && k.fields == c->_SQCfields && k.recorded == recorded && k.nrecorded == nrecorded &&
                k.varchar_flag == b.varchar_flag && static_cast<int32_t>(k.cols.size()) == count;
    for (int32_t i = 0; same && i < count; ++i)
        same = k.cols[static_cast<size_t>(i)].key == put_key_of(items[i], i, cols, limit, recorded, nrecorded);
    if (same)
        return k;
    k.cursor = c;
    k.fields = c->_SQCfields;
    k.recorded = recorded;
    k.nrecorded = nrecorded;
    k.varchar_flag = b.varchar_flag;
    k.checks = false;
    k.cols.assign(static_cast<size_t>(count), put_kept_column{});
    for (int32_t i = 0; i < count; ++i) {
        put_kept_column &kc = k.cols[static_cast<size_t>(i)];
        kc.key = put_key_of(items[i], i, cols, limit, recorded, nrecorded);
        k.checks = k.checks || put_item_checked(items[i].sqltype);
        if (i >= limit)
            continue;
        kc.kind = put_kept_kind(b, items[i], cols[i], i);
        if (kc.kind != put_kept_general)
            kc.size = static_cast<int32_t>(field_bound(cols[i], items[i], b.varchar_flag));
    }
    return k;
}

// Packs the value of a kept pairing at out (room bytes there): the field's size, or -1 when
// the value goes through pack_value (nothing reported).
int32_t pack_kept(const row_build &b, const put_kept_column &kc, const sqlvar_struct &v, char *out, int64_t room)
{
    const char *h = v.sqldata;
    if (h == nullptr || kc.size > room)
        return -1;
    const bool null_ind = v.sqlind != nullptr && *v.sqlind < 0;
    switch (kc.kind) {
    case put_kept_int4:
        packed_put_long(null_ind ? INT32_MIN : *reinterpret_cast<const int32_t *>(h), out);
        return kc.size;
    case put_kept_decimal: {
        dec_t d;
        if (null_ind || ((v.sqlind == nullptr || *v.sqlind == 0) && risnull(kc.key.hosttype, h) != 0)) {
            DEC_SET_NULL(&d);
        } else {
            std::memcpy(&d, h, sizeof d);
            if (d.dec_ndgts < 0 || d.dec_ndgts > DECSIZE || chkprec(&d, kc.key.collen) != 0)
                return -1;
        }
        stdecimal(&d, out, kc.size);
        return kc.size;
    }
    case put_kept_char_varchar: {
        if (null_ind || h[0] == '\0' || to_db() != nullptr)
            return -1;
        const size_t len = strnlen(h, static_cast<size_t>(kc.key.hostlen));
        const size_t m = b.varchar_flag ? 255 : static_cast<size_t>(kc.key.collen & 0xFF);
        if (len > m || whole_end(h, static_cast<int32_t>(len)) != static_cast<int32_t>(len))
            return -1;
        const int32_t text_end = packed_put_varchar(h, len, m, !b.varchar_flag, out);
        return b.varchar_flag ? text_end : kc.size;
    }
    default:
        return -1;
    }
}

// Sends the batch and completes its round trip.  False when the cursor is gone or the
// sending failed (the error is in the sqlca).
bool send_batch(_vlm_cursor *c, sqlitcb *s)
{
    if (sqli_put_flush(c, s) != 0)
        return false;
    if (!sqli_exchange(c, s))
        return false;
    return sqli_sqlcode(s) >= 0;
}

// Makes the row buffer at least need bytes, in steps of SQLI_PUT_BUF_STEP, new bytes zeroed.
bool grow_buffer(_vlm_cursor *c, int64_t need, sqlitcb *s)
{
    if (c->_SQCtbuf != nullptr && need <= c->_SQCtbsize)
        return true;
    const int64_t size = (need + SQLI_PUT_BUF_STEP - 1) / SQLI_PUT_BUF_STEP * SQLI_PUT_BUF_STEP;
    if (need < 0 || size > INT32_MAX) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return false;
    }
    const int64_t used = c->_SQCtbuf != nullptr && c->_SQCtuple != nullptr ? c->_SQCtuple - c->_SQCtbuf : 0;
    const int64_t have = c->_SQCtbuf != nullptr ? c->_SQCtbsize : 0;
    void *p = crtv_realloc(c->_SQCtbuf, static_cast<size_t>(size));
    if (p == nullptr) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return false;
    }
    c->_SQCtbuf = static_cast<char *>(p);
    std::memset(c->_SQCtbuf + have, 0, static_cast<size_t>(size - have));
    c->_SQCtbsize = static_cast<int32_t>(size);
    c->_SQCtuple = c->_SQCtbuf + used;
    return true;
}

// The checks of the collection and row host variables and of the float values.
int32_t check_values(int32_t count, sqlvar_struct *items, sqlitcb *s)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = items[i].sqltype & 0xFFFF;
        if (t == CCOLLECTIONTYPE || t == CROWTYPE) {
            if (int32_t rc = sqli_cl_chkbind(count, items, s); rc != 0)
                return rc;
            break;
        }
    }
    return sqli_chkfloat(count, items, s);
}

// PUT after the sqlca was cleared: steps from the cursor checks on.
int32_t put_checked(_vlm_cursor *c, sqlda *values, sqlitcb *s)
{
    if (c == nullptr) {
        _iqseterr_tcb(E_NOCURSOR, s->back);
        return sqli_sqlcode(s);
    }
    const bool insert = c->_SQCstmttype == SQC_STMT_INSERT;
    if ((c->_SQCflags & SQC_OPEN) == 0) {
        _iqseterr_tcb(insert || c->_SQCopen_state != 1 ? E_NOTOPEN : E_NOTINSERT, s->back);
        return sqli_sqlcode(s);
    }
    if (!insert) {
        _iqseterr_tcb(E_NOTINSERT, s->back);
        return sqli_sqlcode(s);
    }
    int32_t count = c->_SQCnibind;
    sqlvar_struct *items = c->_SQCibind;
    if (values != nullptr && values->sqld > 0) {
        count = values->sqld;
        items = values->sqlvar;
    }
    if (sqli_sqlcode(s) < 0)
        return sqli_sqlcode(s);
    if (c->_SQCnfields == 0) {
        if (++c->_SQCtcount >= SQLI_PUT_COUNT_MAX)
            send_batch(c, s);
        return sqli_sqlcode(s);
    }
    if (count <= 0 || items == nullptr) {
        sqli_put_fail_x(c, E_NOVALUES, s);
        return sqli_sqlcode(s);
    }
    const sqli_connection *conn = sqli_cur_conn(s);
    if (conn != nullptr && (conn->caps & CAP_KWS) != 0) {
        if (count != c->_SQCnfields) {
            _iqseterr_tcb(E_COUNT, s->back);
            return sqli_sqlcode(s);
        }
        if ((c->_SQCflags & SQC_RETTYPE_SENT2) == 0) {
            if (sqli_curs_rettypes(c, s, count, items, 0) != 0)
                return sqli_sqlcode(s);
            c->_SQCflags |= SQC_RETTYPE_SENT2;
        }
    }
    return sqli_put_addrow(c, count, items, s);
}

} // namespace

int32_t sqli_put_addrow(_vlm_cursor *c, int32_t count, sqlvar_struct *items, sqlitcb *s)
{
    const sqli_connection *conn = sqli_cur_conn(s);
    row_build b{c, s, conn != nullptr && conn->pad_varchar != 0, c->_SQCrettype != nullptr && c->_SQCnrettype > 0};
    const auto *cols = static_cast<const sqli_coldesc *>(c->_SQCfields);
    const int32_t n = c->_SQCnfields;
    int32_t limit = count < n ? count : n;
    if (b.typed && c->_SQCnrettype < limit)
        limit = c->_SQCnrettype;
    const put_kept_row *kept = cols != nullptr && count > 0 && items != nullptr ? &put_kept_for(b, count, items, cols, limit) : nullptr;
    if ((kept == nullptr || kept->checks) && check_values(count, items, s) != 0)
        return sqli_sqlcode(s);
    if (cols == nullptr) {
        _iqseterr_tcb(E_TYPE, s->back);
        return sqli_sqlcode(s);
    }
    const bool varying = c->_SQCcl_num > 0;
    // A value of a kept pairing is packed by pack_kept, any other (or one it leaves) by
    // pack_value.
    // The kept pairing of value i, or null for one pack_value decides.
    const auto kept_column = [&](int32_t i) -> const put_kept_column * {
        const put_kept_column *kc = kept != nullptr ? &kept->cols[static_cast<size_t>(i)] : nullptr;
        return kc != nullptr && kc->kind != put_kept_general ? kc : nullptr;
    };
    const auto pack = [&](int32_t i, char *out, int64_t room, int32_t *used, int64_t bound) {
        if (const put_kept_column *kc = kept_column(i); kc != nullptr) {
            const int32_t got = pack_kept(b, *kc, items[i], out, room);
            if (got >= 0) {
                *used = got;
                return 0;
            }
        }
        return pack_value(b, items[i], cols[i], i, out, room, used, bound);
    };

    if (!varying) {
        if (c->_SQCtsize <= 0) {
            _iqseterr_tcb(E_TYPE, s->back);
            return sqli_sqlcode(s);
        }
        // A full buffer (a failed send left the rows) goes first; a buffer smaller than one
        // row grows to hold it.
        if (c->_SQCtcount <= 0 && sqli_put_waiting(c) > 0 && !send_batch(c, s))
            return sqli_sqlcode(s);
        if (!grow_buffer(c, (c->_SQCtuple != nullptr && c->_SQCtbuf != nullptr ? c->_SQCtuple - c->_SQCtbuf : 0) +
                                c->_SQCtsize, s))
            return sqli_sqlcode(s);
        char *row = c->_SQCtuple;
        int64_t at = 0;
        for (int32_t i = 0; i < limit; ++i) {
            int32_t used = 0;
            if (pack(i, row + at, c->_SQCtsize - at, &used, -2) != 0)
                return sqli_sqlcode(s);
            at += used;
        }
        c->_SQCtuple = row + c->_SQCtsize;
        const int32_t slots = c->_SQCtbsize / c->_SQCtsize;
        const int32_t left = slots - sqli_put_waiting(c);
        c->_SQCtcount = static_cast<int16_t>(left < 0 ? 0 : left < INT16_MAX ? left : INT16_MAX);
    } else {
        // The row is built aside at its own size, then placed behind the rows held.
        put_scratch &sc = scratch();
        std::vector<char> &row = sc.row;
        sc.bounds.resize(static_cast<size_t>(limit > 0 ? limit : 0));
        int64_t bound = 0;
        for (int32_t i = 0; i < limit; ++i) {
            const put_kept_column *kc = kept_column(i);
            const int64_t one = kc != nullptr ? kc->size : field_bound(cols[i], items[i], b.varchar_flag);
            sc.bounds[static_cast<size_t>(i)] = one;
            bound += one < 0 ? 0 : one;
        }
        if (bound > INT32_MAX / 2) {
            _iqseterr_tcb(E_NOMEM, s->back);
            return sqli_sqlcode(s);
        }
        row.assign(static_cast<size_t>(bound) + 8, '\0');
        int64_t at = 0;
        for (int32_t i = 0; i < limit; ++i) {
            int32_t used = 0;
            if (pack(i, row.data() + at, bound - at, &used, sc.bounds[static_cast<size_t>(i)]) != 0)
                return sqli_sqlcode(s);
            at += used;
        }
        const int64_t held = c->_SQCtbuf != nullptr && c->_SQCtuple != nullptr ? c->_SQCtuple - c->_SQCtbuf : 0;
        if (sqli_put_waiting(c) > 0 && held + at > c->_SQCtbsize && !send_batch(c, s))
            return sqli_sqlcode(s);
        const int64_t start = c->_SQCtbuf != nullptr && c->_SQCtuple != nullptr ? c->_SQCtuple - c->_SQCtbuf : 0;
        if (!grow_buffer(c, start + at, s) || sqli_tupinfo_grow(c, s) != 0)
            return sqli_sqlcode(s);
        std::memcpy(c->_SQCtuple, row.data(), static_cast<size_t>(at));
        vlm_cl_tupinfo *t = c->_SQCcl_tupleinfo;
        t->sizes[++t->last] = static_cast<int32_t>(at);
        t->total += static_cast<int32_t>(at);
        c->_SQCtuple += at;
        if (c->_SQCtcount < INT16_MAX)
            ++c->_SQCtcount;
    }

    if (b.blobs == 0 && (varying || c->_SQCtcount > 0))
        return sqli_sqlcode(s);
    if (sqli_put_flush(c, s) != 0)
        return sqli_sqlcode(s);
    int32_t blob_rc = 0;
    if (b.blobs > 0)
        blob_rc = sqli_blob_sendlist(count, items, s);   // after the rows, without SQ_BBIND
    // The rows go even when their TEXT/BYTE data could not: the round trip is completed
    // first and the failure reported after.
    if (!sqli_exchange(c, s))
        return sqli_sqlcode(s);
    if (blob_rc != 0 && sqli_sqlcode(s) >= 0)
        sqli_put_fail_x(c, blob_rc, s);
    return sqli_sqlcode(s);
}

void sqli_put_fail_x(_vlm_cursor *c, int32_t err, sqlitcb *s)
{
    const int32_t rows = c != nullptr ? sqli_put_waiting(c) : 0;
    if (rows > 0) {
        if (sqli_put_flush(c, s) != 0 || !sqli_exchange(c, s))
            return;
    }
    if (sqli_sqlcode(s) < 0)
        return;
    _iqseterr_tcb(err, s->back);
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = rows;
}

void sqli_put_fail(void *cursor, int32_t err, alltcb *t)
{
    if (t == nullptr || t->sqli == nullptr)
        return;
    sqli_put_fail_x(static_cast<_vlm_cursor *>(cursor), err, t->sqli);
}

int32_t sqli_put_row(_vlm_cursor *c, sqlda *values, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return put_checked(c, values, s);
}

extern "C" {

VLM_API int32_t sqli_curs_put(int32_t, vlm_cursor_t *cursor, sqlda *values, const char *desc_name)
{
    alltcb *t = rt_check_alltcb();
    sqlitcb *s = nullptr;
    if (int32_t rc = sqli_stmt_call_begin(t, &s); rc != 0)
        return rc;
    if (cursor != nullptr && cursor->_SQCiscollstmt != 0) {
        return sqli_cl_put(cursor, values, desc_name, s);
    }
    if (desc_name != nullptr) {
        values = sqli_desc_lookup(desc_name, s);
        if (values == nullptr) {
            _iqseterr_tcb(E_NODESC, s->back);
            return sqli_sqlcode(s);
        }
    }
    return put_checked(cursor, values, s);
}

VLM_API void vlm_getserial8(vlm_int8_t *out)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || t->sqli == nullptr || out == nullptr)
        return;
    vlm_int8copy(&t->sqli->last_serial8, out);
}

} // extern "C"
