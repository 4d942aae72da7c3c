// Input variables of an insert or a statement execution written as packed column data.
// A variable whose natural SQL type is the column's own is packed straight from the host
// object (the fast path of insert cursors); every other goes through a typed value.
#include <cstring>

#include "core/bytes.h"
#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "genlib/value_types.h"

namespace {

using namespace vlm_sql;

bool is_sql_text_code(int32_t c) { return c == SQLCHAR || c == SQLNCHAR || c == SQLVARCHAR || c == SQLNVCHAR; }
bool is_sql_varchar_code(int32_t c) { return c == SQLVARCHAR || c == SQLNVCHAR; }
// These hosts are left out of the risnull test in _sqhostpack when an indicator of 0 is present,
// so an empty text with such an indicator is sent as a text and not as a NULL.
bool is_host_text_type(int32_t c)
{
    return c == CCHARTYPE || c == CFIXCHARTYPE || c == CSTRINGTYPE || c == CVARCHARTYPE ||
           c == CLVARCHARTYPE;
}

// The length of a host text: its declared width for a fixed-width array, else up to its
// terminator (never beyond a declared length).
int32_t host_text_length(const sqlvar_struct *s, int32_t c)
{
    // A fixed-width array needs no terminator and keeps its trailing blanks: sqllen 20 gives 20
    // even when only 3 characters were set. A width of 0 or less gives an empty text.
    if (c == CFIXCHARTYPE)
        return s->sqllen > 0 ? s->sqllen : 0;
    if (s->sqllen > 0)
        return static_cast<int32_t>(strnlen(s->sqldata, static_cast<size_t>(s->sqllen)));
    // With no declared length the terminator is the only bound, so the host text must have one.
    return static_cast<int32_t>(std::strlen(s->sqldata));
}

// What the fast path did: packed the variable, met an error of its own, or left it to
// the general path.
enum class fast { done, failed, general };

// The two outcomes are reported differently. A nonzero status with done has already been recorded
// through _iqseterr_tcb, and _sqhostpack returns it as it is; a status with failed has not, and
// _sqhostpack still has to hand it to the insert cursor or the sqlca.
struct fast_result {
    fast how;
    int32_t status;   // for failed: the error; for done: 0 or a recorded sqlcode
};

// Runs only when the column type equals the host's natural type and sqldata is not null. The
// caller has already settled NULL from the indicator and the host value, so the cases here test
// only the flag. The meaning of cl depends on the type: a byte width for CHAR, a precision word
// for DECIMAL, a word whose low byte is the maximum for VARCHAR.
fast_result pack_natural(const sqlvar_struct *s, int32_t c, int32_t natural, bool null, char *out,
                      int32_t cl, alltcb *t)
{
    const char *h = s->sqldata;
    switch (natural) {
    case SQLCHAR: case SQLNCHAR: {
        // Besides having nothing to write, a width of 0 would make cl - 1 below wrap to a huge
        // size_t.
        if (cl <= 0)
            return {fast::done, 0};
        if (null) {
            // A NULL CHAR is a zero byte followed by blanks; for cl 5 that is one zero byte and
            // four blanks.
            out[0] = '\0';
            std::memset(out + 1, ' ', static_cast<size_t>(cl - 1));
            return {fast::done, 0};
        }
        int32_t len = host_text_length(s, c), fitted = 0;
        if (const int32_t rc = _sqtextfit(h, len, cl, &fitted, t); rc != 0)
            return {fast::done, rc};
        std::memcpy(out, h, static_cast<size_t>(fitted));
        // The fitted length is at most cl, so the subtraction cannot go negative. "abc" into
        // CHAR(5) copies 3 bytes and adds 2 blanks.
        std::memset(out + fitted, ' ', static_cast<size_t>(cl - fitted));
        return {fast::done, 0};
    }
    case SQLSMALLINT:
        packed_put_short(null ? -32768 : *reinterpret_cast<const int16_t *>(h), out);
        return {fast::done, 0};
    case SQLINT: case SQLSERIAL: case SQLDATE: {
        // INT32_MIN is the stored form of a NULL for these 4-byte types, so a NULL skips the host
        // read and goes straight to stlong.
        int64_t x = INT32_MIN;
        if (!null) {
            // The width read must follow the host type and not the column: a short or long host
            // can also arrive here with a 4-byte integer column.
            if (c == CSHORTTYPE)
                x = *reinterpret_cast<const int16_t *>(h);
            else if (c == CLONGTYPE)
                x = *reinterpret_cast<const long *>(h);
            else
                x = *reinterpret_cast<const int32_t *>(h);
            // A host long beyond the 4-byte range has no INTEGER form.
            if (x < INT32_MIN || x > INT32_MAX)
                return {fast::failed, packed_err::cannot_send};
        }
        stlong(static_cast<int32_t>(x), out);
        return {fast::done, 0};
    }
    case SQLFLOAT: {
        double d = 0;
        if (!null)
            std::memcpy(&d, h, sizeof d);
        // The value stays 0 for a NULL, and the separate flag is what marks it. The thread's float
        // mode chooses the exchange form of the bytes.
        stdblnull_peer(d, out, null ? 1 : 0, get_fltmode_tcb(t));
        return {fast::done, 0};
    }
    case SQLSMALLFLOAT: {
        float f = 0;
        if (!null)
            std::memcpy(&f, h, sizeof f);
        stfltnull_peer(f, out, null ? 1 : 0, get_fltmode_tcb(t));
        return {fast::done, 0};
    }
    case SQLDECIMAL: case SQLMONEY: {
        dec_t d;
        if (null) {
            DEC_SET_NULL(&d);
        } else {
            // The host variable stays as the program left it: the fitting works on a copy.
            std::memcpy(&d, h, sizeof d);
            // The record comes from the program and may hold anything, so its digit count is
            // checked against 0..DECSIZE before chkprec and stdecimal work with it.
            if (d.dec_ndgts < 0 || d.dec_ndgts > DECSIZE)
                return {fast::failed, packed_err::cannot_send};
            if (chkprec(&d, cl) != 0) {
                _iqseterr_tcb(value_err::decprec, t);
                // The error was recorded on the line before, hence done with a status; failed
                // would have it reported a second time.
                return {fast::done, value_err::decprec};
            }
        }
        stdecimal(&d, out, packed_decimal_bytes(cl));
        return {fast::done, 0};
    }
    case SQLVARCHAR: case SQLNVCHAR: {
        // Only the low byte of the length word is the column's maximum: a cl of 0x0A14 gives m =
        // 20.
        const int32_t m = cl & 0xFF;
        const bool raw = sqli_host_settings(t).varchar_mode != 0;
        auto *len_byte = reinterpret_cast<unsigned char *>(out);
        // A NULL VARCHAR is length 1 with a single zero byte as its text. The raw form ends there,
        // while the padded form clears all m bytes after the length byte.
        if (null) {
            *len_byte = 1;
            std::memset(out + 1, 0, static_cast<size_t>(raw ? 1 : m));
            return {fast::done, 0};
        }
        int32_t len = host_text_length(s, c), fitted = len;
        if (raw) {
            if (fitted > m)
                fitted = m;
        } else if (const int32_t rc = _sqtextfit(h, len, m, &fitted, t); rc != 0) {
            return {fast::done, rc};
        }
        packed_put_varchar(h, static_cast<size_t>(fitted), static_cast<size_t>(m), !raw, out);
        return {fast::done, 0};
    }
    case SQLINT8: case SQLSERIAL8: {
        vlm_int8_t x;
        if (null) {
            // The sign alone marks the NULL; the data words are cleared so that no uninitialised
            // memory reaches stint8.
            x.data[0] = x.data[1] = 0;
            x.sign = INT8_SIGN_NULL;
        } else {
            std::memcpy(&x, h, sizeof x);
        }
        stint8(&x, out);
        return {fast::done, 0};
    }
    case SQLUDTFIXED:
        stvardata(out, h, s->sqllen, null ? 1 : 0);
        return {fast::done, 0};
    case SQLLVARCHAR: case SQLUDTVAR: {
        // Other host types hold their characters in place and are measured as text. The two
        // excluded types hold a vlm_Varlena, whose length and data pointer are used instead.
        if (c != CLVARCHARPTRTYPE && c != CVARBINARYTYPE) {
            if (null) {
                stvardata(out, nullptr, 0, 1);
                return {fast::done, 0};
            }
            int32_t len = host_text_length(s, c), fitted = 0;
            if (const int32_t rc = _sqtextfit(h, len, lvarchar_pack_max, &fitted, t); rc != 0)
                return {fast::done, rc};
            stvardata(out, h, fitted, 0);
            return {fast::done, 0};
        }
        const auto *vl = reinterpret_cast<const vlm_Varlena *>(h);
        if (null) {
            stvardata(out, nullptr, 0, 1);
            return {fast::done, 0};
        }
        // A length of 0 with a null data pointer is accepted as an empty value; a negative length,
        // or a positive one without data, is refused before anything is written.
        if (vl->vl_len < 0 || (vl->vl_len > 0 && vl->vl_dat == nullptr))
            return {fast::failed, packed_err::cannot_send};
        stvardata(out, vl->vl_dat, vl->vl_len, 0);
        return {fast::done, 0};
    }
    case SQLBOOL:
        stvardata(out, h, 1, null ? 1 : 0);
        return {fast::done, 0};
    default:
        // Nothing has been written to out at this point, so the typed-value path can start afresh.
        return {fast::general, 0};
    }
}

// A char host's non-empty text that fits a VARCHAR or NVARCHAR column, packed as the
// typed-value path packs it: the length byte and the bytes, then NULs to the column's width
// unless the connection sends VARCHARs at their own length.  False, and nothing written, for
// every other case (an empty text is a NULL there, a longer one is cut by its rules).
bool pack_char_as_varchar(const sqlvar_struct *s, const int16_t *ind, char *out, int32_t cl, alltcb *t)
{
    const char *h = s->sqldata;
    if (h[0] == '\0' || (ind != nullptr && *ind < 0))
        return false;
    const bool own_length = sqli_host_settings(t).varchar_mode != 0;
    // At its own length a text is limited only by what the length byte can hold, 255; otherwise by
    // the column's maximum. With cl 20, "abc" becomes the byte 3, the three characters and 17
    // NULs, while a text of 25 bytes returns false.
    const size_t m = own_length ? 255 : static_cast<size_t>(cl & 0xFF);
    const size_t len = s->sqllen > 0 ? strnlen(h, static_cast<size_t>(s->sqllen)) : std::strlen(h);
    if (len > m)
        return false;
    packed_put_varchar(h, len, m, !own_length, out);
    return true;
}

} // namespace

// Sets *fitted only when it returns 0. In ANSI mode a text that is too long is an error, recorded
// here, so callers pass the code on without recording it again. Otherwise the text is shortened
// and the result is still 0: the caller learns of the cut only by comparing *fitted with n.
int32_t _sqtextfit(const char *p, int32_t n, int32_t width, int32_t *fitted, alltcb *t)
{
    if (n <= width) {
        *fitted = n;
        return 0;
    }
    if (sqli_host_settings(t).ansi != 0) {
        _iqseterr_tcb(packed_err::ansi_cut, t);
        return packed_err::ansi_cut;
    }
    *fitted = mb_whole_prefix(p, n, width < 0 ? 0 : width);
    return 0;
}

// Returns the number of packed bytes and puts the matching length word into *out. The two differ
// for some types: a VARCHAR with n = 300 gives the word 255 and 256 bytes, one being the length
// byte. For DECIMAL and DATETIME the word is a precision or qualifier from which the bytes are
// computed.
int32_t rtyppacklen(int32_t df, int32_t dt, int32_t t, int32_t dl, int32_t n, int32_t w,
                    int32_t *out)
{
    const int32_t c = t & 0xFF;
    if (df != 0 && dt == t) {
        if (c == SQLDECIMAL || c == SQLMONEY) {
            *out = dl;
            return packed_decimal_bytes(dl);
        }
        // For these types the described length dl is ignored even when the types agree; the switch
        // below works from n or w instead.
        const bool table = is_sql_text_code(c) || c == SQLDATETIME || c == SQLINTERVAL ||
                           (c >= SQLSET && c <= SQLCOLLECTION);
        if (!table) {
            *out = dl;
            return dl;
        }
    }
    switch (c) {
    case SQLCHAR: case SQLNCHAR: *out = n; return n;
    case SQLSMALLINT: *out = 2; return 2;
    case SQLINT: case SQLSMALLFLOAT: case SQLSERIAL: case SQLDATE: *out = 4; return 4;
    case SQLFLOAT: *out = 8; return 8;
    case SQLDECIMAL: case SQLMONEY: *out = 0x20FF; return packed_decimal_bytes(0x20FF);
    case SQLDATETIME: case SQLINTERVAL: *out = w; return packed_decimal_bytes(w);
    case SQLBYTES: case SQLTEXT: *out = tblob_image_size; return tblob_image_size;
    case SQLVARCHAR: case SQLNVCHAR: {
        const int32_t m = n < 255 ? n : 255;
        *out = m;
        return m + 1;
    }
    case SQLINT8: case SQLSERIAL8: *out = INT8_STORED_SIZE; return INT8_STORED_SIZE;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
    case SQLUDTVAR: case SQLUDTFIXED: case SQLLVARCHAR: case SQLBOOL:
        *out = 0;
        return 0;
    default:
        // *out is left untouched, so the word the caller put there beforehand stands.
        return 0;
    }
}

// Packs a typed value either as the column's type or, when own is set, under the value's own type.
// It may change flags in *v. A failure is stored as the thread's conversion status and returned;
// _sqhostpack does the reporting.
int32_t _sqvalpack(value *v, char *out, int32_t ct, int32_t cl, int32_t df, int32_t dt,
                   int32_t dl, int32_t hl, alltcb *t)
{
    const int32_t cc = ct & 0xFF;
    const int32_t vt = v->v_type & 0xFF;
    const bool opaque_v = vt == SQLUDTVAR || vt == SQLUDTFIXED || vt == SQLBOOL;
    bool own = false;
    // A collection, opaque or BOOL column takes the value's own type whenever the two differ: an
    // INTEGER value for a BOOL column is packed as INTEGER. For an ordinary column such as
    // INTEGER, a CHAR value keeps own false and is packed as the column's type.
    if ((cc >= SQLSET && cc <= SQLROW) || cc == SQLUDTVAR || cc == SQLUDTFIXED || cc == SQLBOOL)
        own = vt != cc;
    else if (cc == SQLLVARCHAR)
        own = vt > SQLSERIAL8 && vt != SQLREFSER8;
    else
        own = opaque_v;
    const bool varchar_mode = sqli_host_settings(t).varchar_mode != 0;
    const bool raw = is_sql_varchar_code(cc) && varchar_mode;
    int32_t pack_type = ct & ~SQLNOTNULLABLE;
    int32_t word = cl;
    if (own || raw) {
        const bool own_length = is_sql_varchar_code(vt) && varchar_mode;
        int32_t len = 0;
        // A NULL counts as length 1 because its packed form is one zero byte, as in pack_natural.
        if (own_length || raw)
            len = v->v_ind < 0 ? 1 : v->v_val.vchar.vlen;
        else
            len = is_sql_text_code(vt) ? hl : v->v_val.vchar.vlen;
        if (is_sql_text_code(vt) || own_length)
            v->v_val.vchar.vflgs = static_cast<int16_t>(v->v_val.vchar.vflgs | VCHAR_NULLFILL);
        // Only the word is wanted here, not the returned byte count. In raw mode a CHAR value of
        // 300 bytes gets the word 300, which the limit below brings down to 255 because the column
        // is a VARCHAR.
        rtyppacklen(df, dt, v->v_type, dl, len, v->v_prec, &word);
        if (own)
            pack_type = v->v_type & ~SQLNOTNULLABLE;
        // A VARCHAR length word holds at most 255: a longer text is cut, never wrapped.
        if (is_sql_varchar_code(pack_type & 0xFF) && word > 255)
            word = 255;
    }
    // The column's not-null flag is carried over even when the type sent is the value's own.
    const int32_t rc = rvaldata(v, out, pack_type | (ct & SQLNOTNULLABLE), word);
    if (rc != 0)
        set_toerrno_tcb(rc, t);
    return rc;
}

// Tries the direct copy first, then the CHAR to VARCHAR shortcut, then the typed value. Returns 0
// when packed, -1 for an error reported at the end, or the status pack_natural has already
// recorded.
int32_t _sqhostpack(void *cursor, sqlvar_struct *s, char *out, int32_t ct, int32_t cl, alltcb *t,
                    int32_t df, int32_t dt, int32_t dl)
{
    const int32_t type = s->sqltype & 0xFF;
    int32_t err = 0;
    // COBOL types skip both shortcuts and reach _sqhostval_tcb, which sends them to the COBOL
    // layer.
    if (type < 200) {
        int32_t natural = -1, c = type;
        if (type == CINTTYPE) {
            natural = SQLINT;
        } else if (type >= CCHARTYPE && type <= CLVARCHARPTRTYPE) {
            natural = rtosqltype(type);
        } else if (type <= 50) {
            natural = type;
            c = rtoctype(type);
        }
        // A type code that falls in none of the ranges above keeps natural at -1 and is refused
        // without trying the typed-value path.
        if (natural < 0 || c < 0) {
            err = packed_err::cannot_send;
        } else if (s->sqldata != nullptr && ct == natural) {
            // _sqhostind_tcb leaves its output alone when it cannot read the variable, so the 0
            // set here then counts as not NULL.
            int16_t scratch = 0;
            const int16_t *ind = s->sqlind;
            if (ind == nullptr && s->sqlidata != nullptr) {
                _sqhostind_tcb(s->sqlitype, s->sqlidata, s->sqlilen, &scratch, t);
                ind = &scratch;
            }
            // A negative indicator means NULL. An indicator of 0 does not rule it out: a number
            // host holding its type's null value is still NULL, but a text host is not examined.
            // With no indicator, risnull decides for every host type.
            const bool null = ind != nullptr ? (*ind < 0 || (*ind == 0 && !is_host_text_type(c) && risnull(c, s->sqldata) != 0))
                                             : risnull(c, s->sqldata) != 0;
            const fast_result r = pack_natural(s, c, natural, null, out, cl, t);
            if (r.how == fast::done)
                return r.status;
            if (r.how == fast::failed)
                err = r.status;
        } else if (s->sqldata != nullptr && c == CCHARTYPE && (ct == SQLVARCHAR || ct == SQLNVCHAR)) {
            int16_t scratch = 0;
            const int16_t *ind = s->sqlind;
            if (ind == nullptr && s->sqlidata != nullptr) {
                _sqhostind_tcb(s->sqlitype, s->sqlidata, s->sqlilen, &scratch, t);
                ind = &scratch;
            }
            if (pack_char_as_varchar(s, ind, out, cl, t))
                return 0;
        }
    }
    // err is still 0 when no shortcut applied or one declined without writing; after a failure
    // this path is skipped so that the first error is the one reported.
    if (err == 0) {
        value v{};
        if (_sqhostval_tcb(s, &v, t) != 0)
            err = packed_err::cannot_send;
        else
            err = _sqvalpack(&v, out, ct, cl, df, dt, dl, s->sqllen, t);
        if (err == 0)
            return 0;
    }
    // The error goes with the insert cursor's rows when there is one; otherwise into the
    // sqlca, so that the caller's -1 has its reason.
    if (cursor != nullptr)
        sqli_put_fail(cursor, err, t);
    else
        _iqseterr_tcb(err, t);
    return -1;
}
