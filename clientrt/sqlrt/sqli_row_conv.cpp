// One packed row of the row buffer into the application's host variables.  The common
// pairings are read straight from the row's bytes into the host variable; every other one
// goes through a typed value and the value library's store into host variables.
//
// The row's bytes came from the server: a column is located by the packed sizes of the
// columns before it and is read only when it lies whole inside its row, and the row never
// reaches past the row buffer.
#include "sqlrt/sqli_row_conv.h"

#include "core/bytes.h"
#include "core/layer_services.h"
#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "datetime.h"
#include "decimal.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "int8.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_blob.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqltypes.h"
#include "typed_value.h"
#include "vlmbytes.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

using namespace vlm_sql;

constexpr int32_t ind_max = 32767;         // indicators are 16-bit
constexpr int32_t value_too_wide = -1207;  // a cut value: a warning, not an error
constexpr int32_t warn_cut = 1;            // warning kinds of the diagnostics area
constexpr int32_t warn_count = 3;
constexpr int16_t row_runtime_allocated = 0x80;   // sqlflags: the runtime owns the item's data

int32_t ind_of_length(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, ind_max)); }

// What every column of one conversion shares.
struct row_conv_ctx {
    sqlitcb *s;
    int32_t flags;
    bool named;
    bool pad_varchar;
    bool blank_strings;     // string hosts take CHAR and VARCHAR values directly
    const sqli_xlat *xlat;  // the DBAPICODE translation, when on
    zq_cv_handle *cv;       // server-to-client code-set conversion, or null
    int32_t error = 0;      // the first error recorded
    bool alloc = false;     // (this item) the runtime grows an lvarchar host to its value
    _vlm_cursor *cursor = nullptr;   // the block whose row it is: TEXT/BYTE data is asked for
};

// One column's bytes in the row: len bytes at p, all inside the row.
struct row_column {
    const char *p;
    int32_t len;
    int32_t code;     // SQL type code
    int32_t length;   // length or precision word
};

int32_t row_fail(row_conv_ctx &x, int32_t code)
{
    _iqseterr_tcb(code, x.s->back);
    x.error = code;
    return code;
}

// After sqli_conv_text failed: it has recorded the thread's locale error.
int32_t row_conv_failed(row_conv_ctx &x)
{
    const int32_t e = get_lvxerrno_tcb(x.s->back);
    x.error = e != 0 ? e : LVX_CONV_EFAILED;
    return x.error;
}

bool row_is_text_code(int32_t code)
{
    return code == SQLCHAR || code == SQLNCHAR || code == SQLVARCHAR || code == SQLNVCHAR;
}

// Columns this conversion does not take: their values come with the collection forms.
bool row_column_elsewhere(int32_t code) { return code >= SQLSET && code <= SQLCOLLECTION; }

// Columns of the variable-length and boolean wire forms.
bool row_var_code(int32_t code)
{
    return code == SQLUDTVAR || code == SQLUDTFIXED || code == SQLLVARCHAR || code == SQLBOOL;
}

// The host of a variable-length or boolean form (its SQL or C code), or -1.
int32_t row_var_host(int32_t sqltype)
{
    if (sqltype < 0)
        return -1;
    const int32_t h = sqltype & 0xFF;
    if (row_var_code(h) || (h >= CLVARCHARTYPE && h <= CBOOLEANTYPE) || h == CLVARCHARPTRTYPE)
        return h;
    return -1;
}

bool row_lvarchar_host(int32_t h) { return h == SQLLVARCHAR || h == CLVARCHARTYPE; }

// The C host code behind a host type (the int host keeps its own code); -1 for none.
int32_t row_host_code(int32_t host)
{
    if (host == CINTTYPE)
        return CINTTYPE;
    // Only the SQL codes (0 to 50) have a C code of another number: they alone are looked up.
    const int32_t c = host >= 0 && host <= 50 ? rtoctype(host) : host;
    return c >= CCHARTYPE && c <= CLVARCHARPTRTYPE && c != 106 ? c : -1;
}

bool row_cobol_host(int32_t host) { return host >= 201 && host <= 242; }

// Hosts of the collection and row forms.
bool row_host_elsewhere(int32_t c) { return c == CCOLLECTIONTYPE || c == CROWTYPE; }

// The bytes a value of a fixed-size type takes in its packed form (0 for other types).
int32_t row_fixed_width(int32_t code)
{
    switch (code) {
    case SQLSMALLINT: return 2;
    case SQLINT: case SQLSERIAL: case SQLDATE: case SQLSMALLFLOAT: return 4;
    case SQLFLOAT: return 8;
    case SQLINT8: case SQLSERIAL8: return INT8_STORED_SIZE;
    case SQLBYTES: case SQLTEXT: return tblob_image_size;
    default: return 0;
    }
}

// The bytes the column takes at p, of the avail bytes left in the row; -1 when it reaches
// past the row, or when its length word gives a fixed-size type less room than its value.  A VARCHAR stored at its actual length takes that length and its length
// byte; *vlen gets a VARCHAR's value length (inside the column).
int32_t row_column_extent(const sqli_coldesc &d, const char *p, int64_t avail, bool pad_varchar,
                          int32_t *vlen)
{
    const int32_t code = d.cd_type & 0xFF;
    *vlen = 0;
    int64_t need = sqli_colpacklen(code, d.cd_length);
    if (row_column_elsewhere(code)) {
        // A collection or row image: its length word and the bytes it counts.
        if (avail < 4)
            return -1;
        need = 4 + static_cast<int64_t>(static_cast<uint32_t>(ldlong(p)));
    } else if (row_var_code(code)) {
        // The form's length is checked against the row before its data is read.
        if (avail < SQLI_UDT_HEADER)
            return -1;
        const int64_t dlen = static_cast<uint32_t>(ldlong(p + 1));
        need = SQLI_UDT_HEADER + dlen;
        *vlen = static_cast<int32_t>(std::min<int64_t>(dlen, INT32_MAX));
    } else if (code == SQLVARCHAR || code == SQLNVCHAR) {
        if (avail < 1)
            return -1;
        const int32_t max = d.cd_length & 0xFF;
        const int32_t actual = static_cast<unsigned char>(p[0]);
        if (pad_varchar) {
            // A value longer than its column is not one the server sends.
            if (max != 0 && actual > max)
                return -1;
            need = 1 + static_cast<int64_t>(actual);
            *vlen = actual;
        } else {
            *vlen = std::min(actual, max);
        }
    }
    if (need < row_fixed_width(code) || need > avail)
        return -1;
    return static_cast<int32_t>(need);
}

template <typename T> void row_store(char *h, T v) { std::memcpy(h, &v, sizeof v); }

// The host's text capacity for a CHAR value: the length less the terminator's byte, the
// whole length for fixchar hosts and named descriptors, the column's length when the host
// tells none.
int32_t row_char_capacity(int32_t hostlen, bool whole, int32_t clen)
{
    const int32_t cap = whole ? hostlen : hostlen - 1;
    return cap < 1 ? clen : cap;
}

// Copies n server bytes to the host: through the DBAPICODE translation when it is on.
void row_copy_text(const row_conv_ctx &x, const char *from, char *to, int32_t n)
{
    if (n <= 0)
        return;
    if (x.xlat != nullptr && x.xlat->in != nullptr)
        x.xlat->in(from, to, n);
    else
        std::memcpy(to, from, static_cast<size_t>(n));
}

// CHAR and NCHAR into char, fixchar and (with blank strings) string hosts.  0 with *ind set,
// or the error recorded.
int32_t row_char(row_conv_ctx &x, const row_column &col, int32_t host, const sqlvar_struct &h,
                 int32_t *ind)
{
    char *out = h.sqldata;
    const int32_t clen = col.len;
    const bool fixchar = host == CFIXCHARTYPE;
    if (clen > 0 && col.p[0] == '\0') {
        out[0] = '\0';
        *ind = -1;
        return 0;
    }
    if (!fixchar && !x.named && h.sqllen == 1) {
        out[0] = '\0';
        *ind = ind_of_length(clen);
        return 0;
    }
    const int32_t cap = row_char_capacity(h.sqllen, fixchar || x.named, clen);
    if (x.cv != nullptr) {
        int32_t cut = 0;
        if (sqli_conv_text(x.cv, col.p, clen, out, cap, &cut, ' ', x.s) < 0)
            return row_conv_failed(x);
        if (cut != 0)
            *ind = ind_of_length(clen);
    } else {
        const int32_t take = std::min(clen, cap);
        row_copy_text(x, col.p, out, take);
        if (cap > take)
            std::memset(out + take, ' ', static_cast<size_t>(cap - take));
        if (cap < clen)
            *ind = ind_of_length(clen);
    }
    if (fixchar)
        return 0;
    int32_t end = cap;
    if (host == CSTRINGTYPE) {
        while (end > 1 && out[end - 1] == ' ')
            --end;
    }
    out[end] = '\0';
    return 0;
}

// VARCHAR and NVARCHAR into varchar and (with blank strings) string hosts.
int32_t row_varchar(row_conv_ctx &x, const row_column &col, int32_t vlen, int32_t host,
                    const sqlvar_struct &h, int32_t *ind)
{
    char *out = h.sqldata;
    const char *data = col.p + 1;
    if (vlen == 1 && data[0] == '\0') {
        out[0] = '\0';
        *ind = -1;
        return 0;
    }
    // An SQL VARCHAR host carries a length word: its maximum is the low byte.
    const int32_t hostlen = host == SQLVARCHAR || host == SQLNVCHAR ? h.sqllen & 0xFF : h.sqllen;
    const int32_t cap = hostlen <= 0 ? (col.length & 0xFF) : x.named ? hostlen : hostlen - 1;
    int32_t copied = 0;
    if (x.cv != nullptr) {
        int32_t cut = vlen > 0 ? 1 : 0;
        if (cap > 0) {
            copied = sqli_conv_text(x.cv, data, vlen, out, cap, &cut, '\0', x.s);
            if (copied < 0)
                return row_conv_failed(x);
        }
        if (cut != 0)
            *ind = ind_of_length(vlen);
    } else {
        copied = std::min(vlen, cap);
        row_copy_text(x, data, out, copied);
        if (vlen > cap)
            *ind = ind_of_length(vlen);
    }
    if (host == CSTRINGTYPE) {
        while (copied > 1 && out[copied - 1] == ' ')
            --copied;
    }
    out[copied] = '\0';
    return 0;
}

// VARCHAR and NVARCHAR into a char host, as the value library stores a VARCHAR value in
// one: the text blank-padded to the host's length less the terminator's byte, a NULL as the
// empty text with -1.  1 leaves the value to the general path: text of another code set, a
// value longer than the host takes (its cut keeps whole characters), a host of no room, a
// column whose bytes the value's loader would not take.
int32_t row_varchar_char(row_conv_ctx &x, const row_column &col, const sqlvar_struct &h, int32_t *ind)
{
    if (x.cv != nullptr || col.len < 1)
        return 1;
    // The value's length and room as the loader takes them.
    const int32_t max = col.length & 0xFF;
    int32_t len = static_cast<unsigned char>(col.p[0]);
    if (max != 0 && len >= max)
        len = max;
    if (1 + (x.pad_varchar || max == 0 ? len : max) > col.len)
        return 1;
    const char *data = col.p + 1;
    char *out = h.sqldata;
    if (len == 1 && data[0] == '\0') {
        out[0] = '\0';
        *ind = -1;
    } else {
        const int32_t room = h.sqllen - 1;
        if (room < 1 || len > room)
            return 1;
        if (len > 0)
            std::memcpy(out, data, static_cast<size_t>(len));
        std::memset(out + len, ' ', static_cast<size_t>(room - len));
        out[room] = '\0';
        *ind = 0;
    }
    set_toerrno_tcb(0, x.s->back);   // the conversion status, as the value library leaves it
    return 0;
}

// The numbers read straight into their hosts.  1 when the pairing is one of them (*ind set),
// 0 when it is not; a load error is recorded and returned.
int32_t row_number(row_conv_ctx &x, const row_column &col, int32_t host, const sqlvar_struct &h,
                   int32_t *ind)
{
    char *out = h.sqldata;
    const auto *u = reinterpret_cast<const unsigned char *>(col.p);
    switch (col.code) {
    case SQLSMALLINT: {
        if (host != SQLSMALLINT && host != CSHORTTYPE)
            return 0;
        const auto v = static_cast<int16_t>((u[0] << 8) | u[1]);
        row_store<short>(out, v);
        *ind = v == INT16_MIN ? -1 : 0;
        return 1;
    }
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE: {
        if (host != col.code && host != CLONGTYPE && host != CDATETYPE && host != CINTTYPE)
            return 0;
        const int32_t v = ldlong(col.p);
        // Each host keeps its own width: a long takes 8 bytes, an int and a date 4.
        if (host == CINTTYPE)
            row_store<int>(out, v);
        else if (host == CDATETYPE || host == SQLDATE)
            row_store<int32_t>(out, v);
        else
            row_store<long>(out, v);
        *ind = v == INT32_MIN ? -1 : 0;
        return 1;
    }
    case SQLFLOAT: {
        if (host != SQLFLOAT && host != CDOUBLETYPE)
            return 0;
        int16_t null = 0;
        const double v = lddblnull_peer(col.p, &null, get_fltmode_tcb(x.s->back));
        if (null != 0)
            rsetnull(CDOUBLETYPE, out);
        else
            row_store(out, v);
        *ind = null != 0 ? -1 : 0;
        return 1;
    }
    case SQLSMALLFLOAT: {
        if (host != SQLSMALLFLOAT && host != CFLOATTYPE)
            return 0;
        int16_t null = 0;
        const float v = ldfltnull_peer(col.p, &null, get_fltmode_tcb(x.s->back));
        if (null != 0)
            rsetnull(CFLOATTYPE, out);
        else
            row_store(out, v);
        *ind = null != 0 ? -1 : 0;
        return 1;
    }
    case SQLDECIMAL:
    case SQLMONEY: {
        if ((host != col.code && host != CDECIMALTYPE && host != CMONEYTYPE) || h.sqllen != col.length)
            return 0;
        dec_t d{};
        if (const int32_t rc = lddecimal(col.p, col.len, &d); rc != 0)
            return row_fail(x, rc);
        row_store(out, d);
        *ind = DEC_IS_NULL(&d) ? -1 : 0;
        return 1;
    }
    case SQLINT8:
    case SQLSERIAL8: {
        if (host != col.code && host != CINT8TYPE)
            return 0;
        vlm_int8_t v{};
        if (const int32_t rc = ldint8(col.p, &v); rc != 0)
            return row_fail(x, rc);
        row_store(out, v);
        *ind = INT8_IS_NULL(&v) ? -1 : 0;
        return 1;
    }
    default:
        return 0;
    }
}

// A conversion buffer that lives for one column.
struct row_buffer {
    char *p = nullptr;
    row_buffer() = default;
    row_buffer(const row_buffer &) = delete;
    row_buffer &operator=(const row_buffer &) = delete;
    ~row_buffer() { crtv_free_if(p); }
};

// Any other pairing: the column loaded into a typed value (text put into the client's code
// set first), then stored into the host variable by the value library.
int32_t row_through_value(row_conv_ctx &x, const row_column &col, sqlvar_struct &h, int32_t *ind)
{
    value v{};
    if (const int32_t rc = packed_load(col.p, static_cast<size_t>(col.len), col.code, col.length,
                                       &v, nullptr, x.pad_varchar ? 1 : 0);
        rc != 0)
        return row_fail(x, rc);
    row_buffer conv;
    if (x.cv != nullptr && row_is_text_code(col.code) && v.v_ind >= 0 && v.v_val.vchar.vlen > 0) {
        const int32_t size = lvx_conv_outlen(x.cv, v.v_val.vchar.vlen);
        if (size < 0)
            return row_fail(x, LVX_CONV_EFAILED);
        conv.p = static_cast<char *>(crtv_malloc(static_cast<size_t>(size) + 1));
        if (conv.p == nullptr)
            return row_fail(x, ROW_E_NOMEM);
        int32_t cut = 0;
        const int32_t n = sqli_conv_text(x.cv, v.v_val.vchar.vcp, v.v_val.vchar.vlen, conv.p, size,
                                         &cut, '\0', x.s);
        if (n < 0)
            return row_conv_failed(x);
        v.v_val.vchar.vcp = conv.p;
        v.v_val.vchar.vlen = n;
    }
    int16_t got = 0;
    const int32_t rc = _sqvalhost_tcb(&v, &h, &got, x.s->back);
    if (rc == value_too_wide) {
        *ind = got > 0 ? got : 1;
        return 0;
    }
    if (rc != 0)
        return row_fail(x, rc);
    *ind = got;
    return 0;
}

int32_t row_convert_one(row_conv_ctx &x, const row_column &col, int32_t vlen, sqlvar_struct &h,
                        int32_t *ind);

// The variable-length and boolean forms: a column of one into its host, a built-in column
// into an lvarchar host as text, an LVARCHAR column into any other host as CHAR text.  1
// when the pairing is none of these.
int32_t row_var_forms(row_conv_ctx &x, const row_column &col, int32_t vlen, sqlvar_struct &h, int32_t *ind)
{
    const int32_t vhost = row_var_host(h.sqltype);
    const bool vcol = row_var_code(col.code);
    if (vhost >= 0) {
        if (vcol) {
            const bool alloc = row_lvarchar_host(vhost) && x.alloc;
            const int32_t rc = sqli_udt_to_host(col.p, col.len, vhost, h, alloc, sqli_text_in{x.cv, x.xlat}, ind, x.s);
            if (rc != 0)
                x.error = rc;
            return rc;
        }
        // A built-in column goes into an lvarchar host as text, within the host's length; a
        // host the runtime sizes first grows to the column's display width.
        if (!row_lvarchar_host(vhost))
            return row_fail(x, ROW_E_HOSTTYPE);
        if (x.alloc) {
            const int32_t width = rtypwidth(col.code, col.length);
            if (int32_t rc = sqli_host_grow(h, static_cast<int64_t>(std::max(width, 0)) + 1, x.s); rc != 0) {
                x.error = rc;
                return rc;
            }
        }
        if (h.sqldata == nullptr || h.sqllen < 1)
            return row_fail(x, ROW_E_HOSTTYPE);
        // Its terminator stays inside that length, in a named descriptor too.
        sqlvar_struct as_char = h;
        as_char.sqltype = CCHARTYPE;
        const bool named = x.named;
        x.named = false;
        const int32_t rc = row_convert_one(x, col, vlen, as_char, ind);
        x.named = named;
        return rc;
    }
    if (col.code == SQLLVARCHAR) {
        static const char null_char[1] = {'\0'};
        const bool null = (col.p[0] & 1) != 0;
        const row_column text = null ? row_column{null_char, 1, SQLCHAR, 1}
                                     : row_column{col.p + SQLI_UDT_HEADER, vlen, SQLCHAR, vlen};
        if (!null && vlen == 0) {
            // An empty value: no bytes to read, an empty text.
            static const char blank[1] = {' '};
            return row_convert_one(x, row_column{blank, 1, SQLCHAR, 1}, 0, h, ind);
        }
        return row_convert_one(x, text, 0, h, ind);
    }
    if (vcol)
        return row_fail(x, ROW_E_HOSTTYPE);
    return 1;
}

// A TEXT or BYTE column: its data is asked for now, into the locator or the named file.
int32_t row_blob(row_conv_ctx &x, const row_column &col, int32_t host, sqlvar_struct &h, int32_t *ind)
{
    int32_t rc;
    if (host == CLOCTYPE || host == SQLBYTES || host == SQLTEXT)
        rc = _sqg_blob(col.p, col.code, col.len, reinterpret_cast<loc_t *>(h.sqldata), ind, x.s, x.cursor);
    else if (host == CFILETYPE)
        rc = sqli_blob_getfile(col.p, col.len, h.sqldata, h.sqllen, ind, col.code, x.s, x.cursor);
    else
        return row_fail(x, ROW_E_BLOB);
    if (rc != 0) {
        x.error = sqli_sqlcode(x.s) < 0 ? sqli_sqlcode(x.s) : ROW_E_BADROW;
        return x.error;
    }
    return 0;
}

// A collection or row column into its host variable's value: a ROW column needs a row
// host and a collection column a collection host (-1818), an image that does not read is
// -408 with the value untouched, and a value of another type than the host declares -1818
// (a NULL carries no type rows, so it differs from no declared type).
int32_t row_collection(row_conv_ctx &x, const row_column &col, int32_t host, sqlvar_struct &h, int32_t *ind)
{
    const int32_t c = host >= 0 && host <= 50 ? rtoctype(host) : host;
    if (c != (col.code == SQLROW ? CROWTYPE : CCOLLECTIONTYPE))
        return row_fail(x, ROW_E_COLLTYPE);
    auto *v = reinterpret_cast<vlm_collection_t *>(h.sqldata);
    const sqli_connection *conn = sqli_cur_conn(x.s);
    const int32_t wide = conn != nullptr && (conn->caps & SQLI_CAP_LONGID) != 0 ? 1 : 0;
    const int32_t rc = ldcollection(col.p, v, 1, wide, 1, nullptr);
    if (rc != 0)
        return row_fail(x, rc == ROW_E_NOMEM ? ROW_E_NOMEM : ROW_E_BADROW);
    const bool null = (v->cl_flags & COLL_ISNULL) != 0;
    if (!null && sqli_cl_typematch(v->cl_typeinfo, v->cl_svr_typeinfo) != 0)
        return row_fail(x, ROW_E_COLLTYPE);
    *ind = null ? -1 : 0;
    return 0;
}

// One column into one host item.  0 with *ind set, or the error (recorded).
int32_t row_convert_one(row_conv_ctx &x, const row_column &col, int32_t vlen, sqlvar_struct &h,
                        int32_t *ind)
{
    if (const int32_t rc = row_var_forms(x, col, vlen, h, ind); rc != 1)
        return rc;
    // The low byte of an SQL type word is its code; C and COBOL host codes are below 256.
    const int32_t host = sqli_row_host_code(h.sqltype);
    if (col.code == SQLBYTES || col.code == SQLTEXT)
        return row_blob(x, col, host, h, ind);
    if (row_column_elsewhere(col.code))
        return row_collection(x, col, host, h, ind);
    const bool cobol = row_cobol_host(host);
    const int32_t c = cobol ? -1 : row_host_code(host);
    if (!cobol && (c < 0 || row_host_elsewhere(c)))
        return row_fail(x, ROW_E_HOSTTYPE);
    switch (col.code) {
    case SQLCHAR:
    case SQLNCHAR:
        if (host == SQLCHAR || host == SQLNCHAR || host == CCHARTYPE || host == CFIXCHARTYPE ||
            (host == CSTRINGTYPE && x.blank_strings))
            return row_char(x, col, host, h, ind);
        break;
    case SQLVARCHAR:
    case SQLNVCHAR:
        if (host == SQLVARCHAR || host == SQLNVCHAR || host == CVARCHARTYPE ||
            (host == CSTRINGTYPE && x.blank_strings))
            return row_varchar(x, col, vlen, host, h, ind);
        if (c == CCHARTYPE && row_varchar_char(x, col, h, ind) == 0)
            return 0;
        break;
    default:
        if (const int32_t rc = row_number(x, col, host, h, ind); rc != 0)
            return rc < 0 ? rc : 0;
        break;
    }
    return row_through_value(x, col, h, ind);
}

// The indicator of a converted column: to the indicator, else the indicator variable; a cut
// value warns.  0 or the error recorded.
int32_t row_indicate(row_conv_ctx &x, sqlvar_struct &h, int32_t ind)
{
    if (ind > 0) {
        if (sqlca_s *ca = x.s->sqlca; ca != nullptr) {
            ca->sqlwarn.sqlwarn0 = 'W';
            ca->sqlwarn.sqlwarn1 = 'W';
        }
        sqli_diag_warn_tcb(warn_cut, x.s->back);
    }
    if (h.sqlind != nullptr) {
        row_store(reinterpret_cast<char *>(h.sqlind), static_cast<int16_t>(ind));
        return 0;
    }
    if (h.sqlidata != nullptr) {
        if (const int32_t rc = _sqindhost(ind, h.sqlitype, h.sqlidata, h.sqlilen); rc != 0)
            return row_fail(x, rc);
        return 0;
    }
    if (ind == -1 && (x.flags & SQLI_ROW_NULLCHECK) != 0)
        return row_fail(x, ROW_E_NOIND);
    return 0;
}

// The next row of a fetch array: each host variable and its indicator step on by their size.
int32_t row_step_array(row_conv_ctx &x, sqlvar_struct &h)
{
    const int32_t size = sqli_hostsize(h.sqltype, h.sqllen);
    if (size < 1)
        return row_fail(x, ROW_E_HOSTTYPE);
    h.sqldata += size;
    if (h.sqlind != nullptr) {
        ++h.sqlind;
    } else if (h.sqlidata != nullptr) {
        const int32_t isize = sqli_hostsize(h.sqlitype, h.sqlilen);
        if (isize < 1)
            return row_fail(x, ROW_E_HOSTTYPE);
        h.sqlidata += isize;
    }
    return 0;
}

// The bytes of the current row present in the buffer.
int64_t row_bytes(const _vlm_cursor *c)
{
    const char *row = c->_SQCtuple;
    const char *base = c->_SQCtbuf;
    if (row == nullptr || base == nullptr || row < base || row - base >= c->_SQCtbsize)
        return 0;
    int64_t size = c->_SQCtsize;
    if (c->_SQCcl_num != 0) {
        const vlm_cl_tupinfo *t = c->_SQCcl_tupleinfo;
        size = t != nullptr && t->last >= 0 && t->last <= t->capacity ? t->sizes[t->last] : 0;
    }
    return std::clamp<int64_t>(size, 0, c->_SQCtbsize - (row - base));
}

} // namespace

namespace {

// The negotiated entry paired with output item i, when the cursor negotiated its types.
const sqlvar_struct *row_negotiated(const _vlm_cursor *c, int32_t i)
{
    if ((c->_SQCflags & SQC_RETTYPE_SENT) == 0 || c->_SQCrettype == nullptr || i >= c->_SQCnrettype)
        return nullptr;
    return &c->_SQCrettype[i];
}

// Column i as its bytes come in the row: a collection or row column asked for as LVARCHAR
// comes as the LVARCHAR form of its literal text, any other column as it is described.
const sqli_coldesc &row_wire_column(const _vlm_cursor *c, int32_t i, const sqli_coldesc &d, sqli_coldesc *as_text)
{
    if (!row_column_elsewhere(d.cd_type & 0xFF))
        return d;
    const sqlvar_struct *r = row_negotiated(c, i);
    if (r == nullptr || (r->sqltype & 0xFF) != SQLLVARCHAR)
        return d;
    *as_text = d;
    as_text->cd_type = static_cast<int16_t>(SQLLVARCHAR | (d.cd_type & SQLNOTNULLABLE));
    as_text->cd_length = 0;
    return *as_text;
}

} // namespace

int32_t sqli_row_column_at(const _vlm_cursor *cursor, int32_t index, const char **p, sqlitcb *s)
{
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    if (fields == nullptr || index < 0 || index >= cursor->_SQCnfields || cursor->_SQCtuple == nullptr)
        return -1;
    const sqli_connection *conn = sqli_cur_conn(s);
    const bool pad = conn != nullptr && conn->pad_varchar != 0;
    const char *row = cursor->_SQCtuple;
    const int64_t len = row_bytes(cursor);
    int64_t at = 0;
    for (int32_t i = 0; i <= index; ++i) {
        int32_t vlen = 0;
        sqli_coldesc as_text;
        const int32_t used = row_column_extent(row_wire_column(cursor, i, fields[i], &as_text), row + at, len - at,
                                               pad, &vlen);
        if (used < 0)
            return -1;
        if (i == index) {
            *p = row + at;
            return used;
        }
        at += used;
    }
    return -1;
}

namespace {

zq_cv_handle *row_conv_from_db()
{
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr
               ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
               : nullptr;
}

// The context of a conversion with the thread's connection and text settings as they stand
// now (blank_strings: the thread's blank-strings setting).
[[gnu::always_inline]] inline row_conv_ctx row_ctx_of(sqlitcb *s, int32_t flags, bool blank_strings,
                                                      _vlm_cursor *cursor)
{
    const sqli_connection *conn = sqli_cur_conn(s);
    const sqli_xlat *xlat = sqli_xlat_get();
    row_conv_ctx x{s, flags, (flags & SQLI_ROW_NAMED) != 0, conn != nullptr && conn->pad_varchar != 0,
                   blank_strings, xlat->on != 0 ? xlat : nullptr, xlat->on != 0 ? nullptr : row_conv_from_db()};
    x.cursor = cursor;
    return x;
}

constexpr int16_t row_no_terminator = 0x100;   // sqlflags: a text length sent without its terminator

bool row_opaque_code(int32_t code) { return code == SQLUDTVAR || code == SQLUDTFIXED || code == SQLBOOL; }

// An opaque binary or BOOLEAN column into a host that is none of the variable-length
// hosts: the server sends it in the host's type.  COBOL items are announced in the
// column's own type, and collection and row hosts wait for the collection forms.
bool row_in_host_type(int32_t code, const sqlvar_struct &h)
{
    if (!row_opaque_code(code) || row_var_host(h.sqltype) >= 0)
        return false;
    const int32_t host = sqli_row_host_code(h.sqltype);
    if (row_cobol_host(host))
        return false;
    const int32_t c = row_host_code(host);
    return c >= 0 && !row_host_elsewhere(c);
}

// The column of such a pairing as it comes in the host's type, at p with avail bytes left
// in the row: *col its bytes, type and length word (*vlen a VARCHAR's value length), *as
// the host as the conversion takes it.  A DATETIME or INTERVAL host's qualifier and length
// are reconciled first.  0, or the error recorded: -1820 for a qualifier and a length that
// differ, -408 for a column past the row's end.
int32_t row_host_typed(row_conv_ctx &x, const sqlvar_struct &h, const sqlvar_struct *r, const char *p,
                       int64_t avail, row_column *col, int32_t *vlen, sqlvar_struct *as)
{
    int16_t word = 0;
    sqli_bind_wiretype(h.sqltype, h.sqldata, &word, 0, h.sqlxid, x.s);
    const int32_t c = row_host_code(h.sqltype & 0xFF);
    const int32_t code = c == CDECIMALTYPE ? SQLDECIMAL : static_cast<uint16_t>(word) & 0xFF;
    *as = h;
    int32_t qual = 0;
    if (code == SQLDATETIME || code == SQLINTERVAL) {
        // The qualifier leads both records.
        static_assert(offsetof(dtime_t, dt_qual) == 0 && offsetof(intrvl_t, in_qual) == 0);
        int16_t q = 0;
        std::memcpy(&q, h.sqldata, sizeof q);
        if (q == 0)
            q = static_cast<int16_t>(h.sqllen);
        else if (h.sqllen != 0 && h.sqllen != q)
            return row_fail(x, ROW_E_RETTYPE);
        std::memcpy(h.sqldata, &q, sizeof q);
        as->sqllen = q;
        qual = q;
    }
    const bool shorter = (r != nullptr && (r->sqlflags & row_no_terminator) != 0) ||
                         (h.sqlflags & row_no_terminator) != 0;
    const int32_t n = std::max<int32_t>(as->sqllen - (shorter ? 1 : 0), 0);
    int32_t length = 0;
    const int32_t size = rtyppacklen(0, 0, code, 0, n, qual, &length);
    if (size < 0 || size > avail)
        return row_fail(x, ROW_E_BADROW);
    *col = row_column{p, size, code, length};
    *vlen = (code == SQLVARCHAR || code == SQLNVCHAR) && size > 0
                ? std::min<int32_t>(static_cast<unsigned char>(p[0]), length & 0xFF)
                : 0;
    return 0;
}

} // namespace

bool sqli_rettype_match(const sqlvar_struct &r, const sqlvar_struct &h, int32_t coltype, bool alloc,
                        sqlitcb *s)
{
    if (r.sqlitype == 1)
        return sqli_rettype_check(r, h, alloc, s);
    const int32_t code = coltype & 0xFF;
    const int32_t vhost = row_var_host(h.sqltype);
    if (vhost >= 0)
        return row_lvarchar_host(vhost) && (!row_var_code(code) || code == SQLLVARCHAR);
    const int32_t host = sqli_row_host_code(h.sqltype);
    if (row_cobol_host(host))
        return true;
    return !row_opaque_code(code) && !row_host_elsewhere(row_host_code(host));
}

namespace {

// plan_number takes row_number's general switch; plan_decimal and the integer kinds after
// it are its most common pairings, read and stored without it.
enum : uint8_t {
    plan_general = 0,
    plan_number,
    plan_varchar_char,
    plan_decimal,  // DECIMAL or MONEY into a decimal host of its length
    plan_small,    // SMALLINT into a short
    plan_int,      // INTEGER, SERIAL or DATE into an int
    plan_int32,    // the same into a date host (4 bytes)
    plan_long      // the same into a long or the column's own code (8 bytes)
};

// Whether every one of n pairings reads straight from the row.
bool row_cols_direct(const sqli_row_plan::column *cols, int32_t n)
{
    return std::all_of(cols, cols + n, [](const sqli_row_plan::column &pc) { return pc.kind != plan_general; });
}

// The integer kind of a pairing row_number takes, or plan_number.
uint8_t row_integer_kind(int32_t code, int32_t host)
{
    switch (code) {
    case SQLSMALLINT: return plan_small;
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE:
        if (host == CINTTYPE)
            return plan_int;
        if (host == CDATETYPE || host == SQLDATE)
            return plan_int32;
        return plan_long;
    case SQLDECIMAL:
    case SQLMONEY: return plan_decimal;
    default: return plan_number;
    }
}

// Whether row_number reads a column of that code and length word into a host of that code.
bool row_number_takes(int32_t code, int32_t length, int32_t host, int32_t hostlen)
{
    switch (code) {
    case SQLSMALLINT: return host == SQLSMALLINT || host == CSHORTTYPE;
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE: return host == code || host == CLONGTYPE || host == CDATETYPE || host == CINTTYPE;
    case SQLFLOAT: return host == SQLFLOAT || host == CDOUBLETYPE;
    case SQLSMALLFLOAT: return host == SQLSMALLFLOAT || host == CFLOATTYPE;
    case SQLDECIMAL:
    case SQLMONEY: return (host == code || host == CDECIMALTYPE || host == CMONEYTYPE) && hostlen == length;
    case SQLINT8:
    case SQLSERIAL8: return host == code || host == CINT8TYPE;
    default: return false;
    }
}

// The plan of one column and its host: the general conversion unless every check the
// general path makes of the pair comes out the same way on every row of the batch.
sqli_row_plan::column row_plan_column(const _vlm_cursor *cursor, int32_t i, const sqli_coldesc &d,
                                      const sqlvar_struct &h, bool blank_strings, bool array)
{
    sqli_row_plan::column pc{plan_general, 0, 0, 0, 0};
    const int32_t code = d.cd_type & 0xFF;
    if (h.sqltype < 0 || h.sqldata == nullptr || row_var_host(h.sqltype) >= 0 || row_var_code(code))
        return pc;
    const int32_t host = h.sqltype & 0xFF;
    const int32_t c = row_host_code(host);
    if (row_cobol_host(host) || c < 0 || row_host_elsewhere(c))
        return pc;
    // A negotiated entry that asks for the full check is made row after row.
    if (const sqlvar_struct *r = row_negotiated(cursor, i); r != nullptr && r->sqlitype == 1)
        return pc;
    if (array) {
        // The steps from row to row.
        pc.hsize = sqli_hostsize(h.sqltype, h.sqllen);
        if (pc.hsize < 1)
            return pc;
        if (h.sqlind == nullptr && h.sqlidata != nullptr) {
            pc.isize = sqli_hostsize(h.sqlitype, h.sqlilen);
            if (pc.isize < 1)
                return pc;
        }
    }
    pc.host = host;
    if (row_number_takes(code, d.cd_length, host, h.sqllen)) {
        pc.need = sqli_colpacklen(code, d.cd_length);
        if (pc.need >= row_fixed_width(code))
            pc.kind = row_integer_kind(code, host);
    } else if ((code == SQLVARCHAR || code == SQLNVCHAR) && c == CCHARTYPE && host != SQLVARCHAR &&
               host != SQLNVCHAR && host != CVARCHARTYPE && !(host == CSTRINGTYPE && blank_strings)) {
        pc.kind = plan_varchar_char;
        pc.need = sqli_colpacklen(code, d.cd_length);   // its room when not sent at its length
    }
    return pc;
}

// An integer column of one of the integer kinds at p stored into its host: its indicator,
// 0 or -1 for the NULL form (a number is never cut).
inline int32_t row_store_integer(uint8_t kind, const char *p, sqlvar_struct &h)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (kind == plan_small) {
        const auto sv = static_cast<int16_t>((u[0] << 8) | u[1]);
        row_store<short>(h.sqldata, sv);
        return sv == INT16_MIN ? -1 : 0;
    }
    // ldlong's reading, in line.
    const auto v = static_cast<int32_t>(uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | u[3]);
    if (kind == plan_int)
        row_store<int>(h.sqldata, v);
    else if (kind == plan_int32)
        row_store<int32_t>(h.sqldata, v);
    else
        row_store<long>(h.sqldata, v);
    return v == INT32_MIN ? -1 : 0;
}

// The indicator of a planned column's value: a number is never cut, nor a text that
// reaches its host whole, so 0 or -1 go straight to the indicator.
inline void row_planned_indicate(row_conv_ctx &x, sqlvar_struct &h, int32_t ind)
{
    if (ind <= 0 && h.sqlind != nullptr)
        row_store(reinterpret_cast<char *>(h.sqlind), static_cast<int16_t>(ind));
    else
        row_indicate(x, h, ind);
}

// A planned column's host stepped on to the next row of a fetch array.
inline void row_planned_step(const row_conv_ctx &x, const sqli_row_plan::column &pc, sqlvar_struct &h)
{
    if ((x.flags & SQLI_ROW_ARRAY_NEXT) != 0) {
        h.sqldata += pc.hsize;
        if (h.sqlind != nullptr)
            ++h.sqlind;
        else if (h.sqlidata != nullptr)
            h.sqlidata += pc.isize;
    }
}

// row_planned_column of the kinds other than the integers.
int32_t row_planned_other(row_conv_ctx &x, const sqli_row_plan::column &pc, const sqli_coldesc &d,
                          sqlvar_struct &h, const char *p, int64_t avail)
{
    const int32_t code = d.cd_type & 0xFF;
    // The column's bytes, as row_column_extent takes them: a VARCHAR sent at its actual
    // length takes that length and its length byte, one longer than its column is not taken.
    int32_t used = pc.need;
    if (pc.kind == plan_varchar_char && x.pad_varchar) {
        const int32_t max = d.cd_length & 0xFF;
        const int32_t actual = avail < 1 ? -1 : static_cast<unsigned char>(p[0]);
        used = actual < 0 || (max != 0 && actual > max) ? -1 : 1 + actual;
    }
    if (used < 0 || used > avail) {
        row_fail(x, ROW_E_BADROW);
        return -1;
    }
    row_planned_step(x, pc, h);
    x.alloc = false;
    int32_t ind = 0;
    if (pc.kind >= plan_small) {
        ind = row_store_integer(pc.kind, p, h);
    } else if (pc.kind == plan_decimal) {
        // What row_number makes of the pairing the plan found it takes.
        dec_t v{};
        if (const int32_t rc = lddecimal(p, used, &v); rc != 0) {
            row_fail(x, rc);
            return -1;
        }
        row_store(h.sqldata, v);
        ind = DEC_IS_NULL(&v) ? -1 : 0;
    } else {
        const row_column col{p, used, code, d.cd_length};
        if (pc.kind == plan_number) {
            if (row_number(x, col, pc.host, h, &ind) < 0)
                return -1;
        } else if (row_varchar_char(x, col, h, &ind) != 0 && row_through_value(x, col, h, &ind) != 0) {
            return -1;
        }
    }
    row_planned_indicate(x, h, ind);
    return x.error == 0 ? used : -1;
}

// One planned column of the row at p (avail bytes left): its bytes taken, its host
// stepped to the row, the value converted and indicated.  The bytes it took, or -1 with
// the error recorded.  An integer that lies whole in the row is stored here.
inline int32_t row_planned_column(row_conv_ctx &x, const sqli_row_plan::column &pc, const sqli_coldesc &d,
                                  sqlvar_struct &h, const char *p, int64_t avail)
{
    if (pc.kind < plan_small || pc.need > avail)
        return row_planned_other(x, pc, d, h, p, avail);
    row_planned_step(x, pc, h);
    x.alloc = false;
    row_planned_indicate(x, h, row_store_integer(pc.kind, p, h));
    return x.error == 0 ? pc.need : -1;
}

int32_t row_to_host(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out, int32_t flags,
                    const sqli_row_plan::column *plan, sqlitcb *s);

// The n planned columns of the row at the cursor's current row into their items, in turn,
// until one fails (its error recorded in x).
[[gnu::always_inline]] inline void row_planned_columns(row_conv_ctx &x, const sqli_row_plan::column *cols, int32_t n,
                                                       sqlvar_struct *items)
{
    const auto *fields = static_cast<const sqli_coldesc *>(x.cursor->_SQCfields);
    const char *row = x.cursor->_SQCtuple;
    const int64_t row_len = row_bytes(x.cursor);
    int64_t at = 0;
    for (int32_t i = 0; i < n && x.error == 0; ++i) {
        const int32_t used = row_planned_column(x, cols[i], fields[i], items[i], row + at, row_len - at);
        if (used < 0)
            break;
        at += used;
    }
}

// One row of a batch whose plan reads every column straight from the row (as many items as
// the cursor has columns): what row_to_host does for such a row, with what the batch shares
// taken from the plan rather than looked up again.
int32_t row_to_host_direct(_vlm_cursor *cursor, sqlvar_struct *items, int32_t flags, const sqli_row_plan &plan,
                           sqlitcb *s)
{
    row_conv_ctx x{s, flags, (flags & SQLI_ROW_NAMED) != 0, plan.pad_varchar, plan.blank_strings, plan.xlat,
                   plan.cv};
    x.cursor = cursor;
    row_planned_columns(x, plan.cols, plan.n, items);
    return x.error;
}

// One row outside fetch arrays through kept pairings that all read straight from the row
// (as many items as the cursor has columns): what row_to_host does for such a row, with no
// pairing decided again.
int32_t row_to_host_kept_direct(_vlm_cursor *cursor, sqlvar_struct *items, int32_t flags, const sqli_row_kept &kept,
                                sqlitcb *s)
{
    row_conv_ctx x = row_ctx_of(s, flags, kept.blank_strings, cursor);
    row_planned_columns(x, kept.cols, kept.n, items);
    if ((x.flags & SQLI_ROW_COUNTS_DIFFER) != 0 && sqli_host_settings(s->back).ansi != 0)
        row_fail(x, ROW_E_COUNT);
    return x.error;
}

// The cursor's negotiated entries, as row_negotiated pairs them with the output items: *n
// of them at the result, or null.
const sqlvar_struct *row_negotiated_list(const _vlm_cursor *c, int32_t *n)
{
    *n = 0;
    if ((c->_SQCflags & SQC_RETTYPE_SENT) == 0 || c->_SQCrettype == nullptr)
        return nullptr;
    *n = c->_SQCnrettype;
    return c->_SQCrettype;
}

// What the pairing of column i and its host read (rett: the negotiated entries, nrett of
// them): the key it is kept under.
inline sqli_row_kept::key row_kept_key(const sqlvar_struct *rett, int32_t nrett, int32_t i,
                                       const sqli_coldesc &d, const sqlvar_struct &h)
{
    const uint64_t marks = (h.sqldata != nullptr ? 1u : 0u) | (i < nrett && rett[i].sqlitype == 1 ? 2u : 0u);
    const uint64_t coltype = static_cast<uint16_t>(d.cd_type);
    const uint64_t hosttype = static_cast<uint16_t>(h.sqltype);
    const uint64_t collen = static_cast<uint32_t>(d.cd_length);
    const uint64_t hostlen = static_cast<uint32_t>(h.sqllen);
    return sqli_row_kept::key{coltype | hosttype << 16 | marks << 32, collen | hostlen << 32};
}

// Whether the kept pairings were decided from the columns and hosts as they stand.
bool row_kept_holds(const sqli_row_kept &kept, const _vlm_cursor *cursor, const sqli_coldesc *fields,
                    const sqlvar_struct *items, int32_t count, bool blank_strings)
{
    if (kept.n != count || kept.blank_strings != blank_strings)
        return false;
    int32_t nrett = 0;
    const sqlvar_struct *rett = row_negotiated_list(cursor, &nrett);
    for (int32_t i = 0; i < count; ++i) {
        const sqli_row_kept::key now = row_kept_key(rett, nrett, i, fields[i], items[i]);
        const sqli_row_kept::key &was = kept.keys[i];
        // One test for the whole key: every field is compared, none skipped.
        if (((now.types ^ was.types) | (now.lengths ^ was.lengths)) != 0)
            return false;
    }
    return true;
}

// Whether rows of the cursor into those items can take pairings decided ahead: the counts
// agree and a plan holds them.
bool row_plannable(const _vlm_cursor *cursor, const sqli_coldesc *fields, const sqlvar_struct *items,
                   int32_t count)
{
    return fields != nullptr && items != nullptr && count == cursor->_SQCnfields && count > 0 &&
           count <= sqli_row_plan::max_columns;
}

// Decides the pairing of each of the count columns into cols; false, with nothing to keep,
// when a TEXT or BYTE column is among them (its data is asked for during the conversion,
// row by row).
bool row_plan_columns(const _vlm_cursor *cursor, const sqli_coldesc *fields, const sqlvar_struct *items,
                      int32_t count, bool blank_strings, bool array, sqli_row_plan::column *cols)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = fields[i].cd_type & 0xFF;
        if (code == SQLBYTES || code == SQLTEXT)
            return false;
    }
    for (int32_t i = 0; i < count; ++i)
        cols[i] = row_plan_column(cursor, i, fields[i], items[i], blank_strings, array);
    return true;
}

} // namespace

void sqli_row_plan_make(const _vlm_cursor *cursor, int32_t count, const sqlvar_struct *items, int32_t flags,
                        sqlitcb *s, sqli_row_plan *plan)
{
    plan->n = 0;
    plan->direct = false;
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    if (!row_plannable(cursor, fields, items, count) || (flags & SQLI_ROW_ARRAY) == 0)
        return;
    const bool blank_strings = (s->flags & SQLI_FLAG_BLANK_NOT_NULL) != 0;
    if (!row_plan_columns(cursor, fields, items, count, blank_strings, true, plan->cols))
        return;
    plan->n = count;
    const row_conv_ctx x = row_ctx_of(s, flags, blank_strings, nullptr);
    plan->pad_varchar = x.pad_varchar;
    plan->blank_strings = blank_strings;
    plan->xlat = x.xlat;
    plan->cv = x.cv;
    plan->direct = row_cols_direct(plan->cols, count);
}

int32_t sqli_row_to_host_planned(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t flags,
                                 const sqli_row_plan &plan, sqlitcb *s)
{
    if (plan.direct && plan.n == count && s != nullptr && cursor != nullptr && items != nullptr &&
        cursor->_SQCfields != nullptr && cursor->_SQCnfields == count)
        return row_to_host_direct(cursor, items, flags, plan, s);
    return row_to_host(cursor, count, items, nullptr, flags, plan.n == count ? plan.cols : nullptr, s);
}

int32_t sqli_row_to_host_kept(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                              int32_t flags, sqli_row_kept *kept, bool *through_kept, sqlitcb *s)
{
    *through_kept = false;
    if (s == nullptr || cursor == nullptr)
        return -1;
    if (out != nullptr) {
        count = out->sqld;
        items = out->sqlvar;
    }
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    if (kept == nullptr || !row_plannable(cursor, fields, items, count) ||
        (flags & (SQLI_ROW_ARRAY | SQLI_ROW_GENERAL)) != 0)
        return row_to_host(cursor, count, items, nullptr, flags, nullptr, s);
    const bool blank_strings = (s->flags & SQLI_FLAG_BLANK_NOT_NULL) != 0;
    if (!row_kept_holds(*kept, cursor, fields, items, count, blank_strings)) {
        kept->n = 0;
        if (!row_plan_columns(cursor, fields, items, count, blank_strings, false, kept->cols))
            return row_to_host(cursor, count, items, nullptr, flags, nullptr, s);
        int32_t nrett = 0;
        const sqlvar_struct *rett = row_negotiated_list(cursor, &nrett);
        for (int32_t i = 0; i < count; ++i)
            kept->keys[i] = row_kept_key(rett, nrett, i, fields[i], items[i]);
        kept->blank_strings = blank_strings;
        kept->direct = row_cols_direct(kept->cols, count);
        kept->n = count;
    }
    *through_kept = true;
    if (kept->direct)
        return row_to_host_kept_direct(cursor, items, flags, *kept, s);
    return row_to_host(cursor, count, items, nullptr, flags, kept->cols, s);
}

int32_t sqli_row_to_host(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                         int32_t flags, sqlitcb *s)
{
    return row_to_host(cursor, count, items, out, flags, nullptr, s);
}

namespace {

int32_t row_to_host(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out, int32_t flags,
                    const sqli_row_plan::column *plan, sqlitcb *s)
{
    if (s == nullptr || cursor == nullptr)
        return -1;
    if (out != nullptr) {
        count = out->sqld;
        items = out->sqlvar;
    }
    count = std::max(count, 0);
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    const int32_t nfields = fields != nullptr ? std::max<int32_t>(cursor->_SQCnfields, 0) : 0;

    row_conv_ctx x = row_ctx_of(s, flags, (s->flags & SQLI_FLAG_BLANK_NOT_NULL) != 0, cursor);
    if (count != nfields) {
        x.flags |= SQLI_ROW_COUNTS_DIFFER;
        if (sqlca_s *ca = s->sqlca; ca != nullptr) {
            ca->sqlwarn.sqlwarn0 = 'W';
            ca->sqlwarn.sqlwarn3 = 'W';
        }
        sqli_diag_warn_tcb(warn_count, s->back);
    }
    const int32_t n = std::min(count, nfields);
    if (n > 0 && items == nullptr)
        row_fail(x, ROW_E_NODATA);

    const char *row = cursor->_SQCtuple;
    const int64_t row_len = row_bytes(cursor);
    int64_t at = 0;
    for (int32_t i = 0; i < n && x.error == 0; ++i) {
        sqli_coldesc as_text;
        const sqli_coldesc &d = row_wire_column(cursor, i, fields[i], &as_text);
        sqlvar_struct &h = items[i];
        // Without a batch's plan the column's pairing is decided here, for this row.
        const sqli_row_plan::column pc =
            plan != nullptr                       ? plan[i]
            : (x.flags & SQLI_ROW_GENERAL) != 0 ? sqli_row_plan::column{plan_general, 0, 0, 0, 0}
                                                  : row_plan_column(cursor, i, d, h, x.blank_strings,
                                                                    (x.flags & SQLI_ROW_ARRAY) != 0);
        if (pc.kind != plan_general) {
            const int32_t used = row_planned_column(x, pc, d, h, row + at, row_len - at);
            if (used < 0)
                break;
            at += used;
            continue;
        }
        const int32_t code = d.cd_type & 0xFF;
        const bool blob = code == SQLBYTES || code == SQLTEXT;
        // A column that comes in its host's type takes the room of that type.
        const bool host_typed = row_in_host_type(code, h);
        int32_t vlen = 0;
        const int32_t used = host_typed ? 0 : row_column_extent(d, row + at, row_len - at, x.pad_varchar, &vlen);
        if (used < 0) {
            row_fail(x, ROW_E_BADROW);
            break;
        }
        row_column col{row + at, used, code, d.cd_length};
        at += used;
        if (blob && (x.flags & SQLI_ROW_ARRAY) != 0)
            continue;   // the blob batch of the fetch array delivers them
        // An lvarchar host the runtime fills may come without a buffer: one is made for it.
        const int32_t vhost = row_var_host(h.sqltype);
        x.alloc = row_lvarchar_host(vhost) && (s->lvar_mode != 0 || x.named) &&
                  (h.sqldata == nullptr || (h.sqlflags & row_runtime_allocated) != 0);
        if (h.sqldata == nullptr && !x.alloc) {
            row_fail(x, ROW_E_NODATA);
            break;
        }
        if ((x.flags & SQLI_ROW_ARRAY_NEXT) != 0 && h.sqldata != nullptr && row_step_array(x, h) != 0)
            break;
        const sqlvar_struct *r = row_negotiated(cursor, i);
        // The host must still be what was negotiated for it.
        if (r != nullptr && !sqli_rettype_match(*r, h, code, x.alloc, s)) {
            row_fail(x, ROW_E_RETTYPE);
            break;
        }
        int32_t ind = 0;
        if (host_typed) {
            sqlvar_struct as;
            if (row_host_typed(x, h, r, row + at, row_len - at, &col, &vlen, &as) != 0)
                break;
            at += col.len;
            if (row_convert_one(x, col, vlen, as, &ind) != 0)
                break;
        } else if (row_convert_one(x, col, vlen, h, &ind) != 0) {
            break;
        }
        row_indicate(x, h, ind);
    }
    if ((x.flags & SQLI_ROW_COUNTS_DIFFER) != 0 && sqli_host_settings(s->back).ansi != 0)
        row_fail(x, ROW_E_COUNT);
    return x.error;
}

} // namespace
