// Column conversions of numeric values: INTEGER and SERIAL, SMALLINT, INT8 and SERIAL8,
// SMALLFLOAT, FLOAT, DECIMAL and MONEY, and BOOLEAN, into each C type an application can
// bind for them; and the bookmark column.  Every routine reads the value of the current row
// through its column reader, gives a NULL as SQL_NULL_DATA, and otherwise writes the
// indicator (0), the value and then the stored length, so that an indicator and length that
// share one location end up holding the length.
#include "conv/conv_routines.h"

#include "bind_describe.h"
#include "conv/values.h"
#include "fetch.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "sqltypes.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Converts a numeric column value into the C type the application bound. The exported cells are
// thin shells over one nc_from_ routine per kind of column, which reads the value, branches on the
// application record's concise type and ends in nc_store or nc_store_length. Wide text runs the
// narrow routine on a temporary record and widens its result. A value out of range is posted as an
// error before the indicator and length are written, while a dropped fraction is posted as a
// warning after the value is stored.
enum class src { integer, smallint, int8, smallfloat, flt, decimal };

// Holds the value as read, in the member that goes with its src kind: i for INTEGER and SMALLINT,
// i8 for INT8, d for both floating types and dec for DECIMAL.
struct value {
    int32_t i = 0;
    vlm_int8_t i8{};
    double d = 0;
    dec_t dec{};
};

constexpr int32_t E_RANGE = CLI_E_OUT_OF_RANGE;

// Returns the result of the posting, so a caller can post and leave in one statement.
SQLRETURN nc_fail(cli_stmt *stmt, int32_t n, int32_t *warn) { return cli_post_error(&stmt->h, n, warn); }

// Posts a warning and drops the result, so that a conversion that has stored its value still
// returns its own code.
void nc_note(cli_stmt *stmt, int32_t n, int32_t *warn) { (void)cli_post_error(&stmt->h, n, warn); }

// Reads the value; true for NULL (the indicator given SQL_NULL_DATA).
SQLRETURN nc_read(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, src kind, value *v, bool *null, int32_t *warn)
{
    // The reader reports NULL through len, which is tested below once the read has succeeded.
    SQLLEN len = 0;
    SQLRETURN rc = CLI_OK;
    switch (kind) {
    case src::integer: rc = cli_col_integer(stmt, &v->i, &len, ird, app, warn); break;
    case src::smallint: {
        // Read into a 16-bit variable and then widened: writing two bytes straight into v->i would
        // give a value that depends on byte order and loses the sign.
        int16_t s = 0;
        rc = cli_col_smallint(stmt, &s, &len, ird, app, warn);
        v->i = s;
        break;
    }
    case src::int8: rc = cli_col_int8(stmt, &v->i8, &len, ird, app, warn); break;
    case src::smallfloat: {
        // Widening float to double is exact, so nothing is lost by sharing the member d.
        float f = 0;
        rc = cli_col_smallfloat(stmt, &f, &len, ird, app, warn);
        v->d = f;
        break;
    }
    case src::flt: rc = cli_col_float(stmt, &v->d, &len, ird, app, warn); break;
    case src::decimal: rc = cli_col_decimal(stmt, &v->dec, &len, ird, app, warn); break;
    }
    // *null is not set on this path; the callers start it at false and test the return code first.
    if (rc != CLI_OK)
        return rc;
    *null = len == SQL_NULL_DATA;
    // A NULL changes only the indicator; the data buffer and the length location keep what they
    // held.
    if (*null && app->indicator_ptr != nullptr)
        *app->indicator_ptr = SQL_NULL_DATA;
    return CLI_OK;
}

// Indicator 0, the bytes, the length.
SQLRETURN nc_store(cli_descrec *app, const void *bytes, int32_t n)
{
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = 0;
    // Copies bytes rather than assigning, so the application's buffer needs no alignment. The
    // buffer length is not consulted here; n is the size of the C type or has been checked by the
    // caller.
    if (app->data_ptr != nullptr)
        std::memcpy(app->data_ptr, bytes, static_cast<size_t>(n));
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = n;
    return CLI_OK;
}

// For text already written into the buffer; n leaves out the terminator.
void nc_store_length(cli_descrec *app, int32_t n)
{
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = 0;
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = n;
}

// The ODBC interval C types are 100 plus the interval code: SQL_C_INTERVAL_YEAR, 101, gives 1.
int32_t nc_interval_code(int16_t ctype) { return ctype - 100; }

// An integer value in range of the C type, or 11025.
SQLRETURN nc_integer_out(cli_stmt *stmt, cli_descrec *app, int64_t x, int32_t *warn)
{
    const int16_t c = app->concise_type;
    switch (c) {
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
        // The comparison is made in 64 bits, so one test covers both the signed and the unsigned
        // limits without wrapping.
        if (c == SQL_C_ULONG ? (x < 0 || x > UINT32_MAX) : (x < INT32_MIN || x > INT32_MAX))
            return nc_fail(stmt, E_RANGE, warn);
        // The signed and unsigned types share the same four bytes: -1 is stored as 0xFFFFFFFF,
        // which a SQL_C_SLONG reads back as -1.
        const uint32_t u = static_cast<uint32_t>(x);
        return nc_store(app, &u, 4);
    }
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: {
        if (c == SQL_C_USHORT ? (x < 0 || x > 65535) : (x < -32768 || x > 32767))
            return nc_fail(stmt, E_RANGE, warn);
        const uint16_t u = static_cast<uint16_t>(x);
        return nc_store(app, &u, 2);
    }
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_BIT: {
        // Plain SQL_C_TINYINT is treated as signed: 200 fits SQL_C_UTINYINT but is out of range
        // for SQL_C_TINYINT and SQL_C_STINYINT.
        const bool bad = c == SQL_C_BIT ? (x < 0 || x > 1) : c == SQL_C_UTINYINT ? (x < 0 || x > 255)
                                                                                 : (x < -128 || x > 127);
        if (bad)
            return nc_fail(stmt, E_RANGE, warn);
        const uint8_t u = static_cast<uint8_t>(x);
        return nc_store(app, &u, 1);
    }
    default:
        return nc_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Integer text into the buffer: at most buffer-length bytes, the last forced to NUL; a text
// that does not fit is 11025 with what fits left in the buffer.
SQLRETURN nc_text_out(cli_stmt *stmt, cli_descrec *app, const char *text, int32_t *warn)
{
    const auto n = static_cast<int32_t>(std::strlen(text));
    const int32_t room = app->octet_length;
    auto *out = static_cast<char *>(app->data_ptr);
    if (room > 0 && out != nullptr) {
        // With room 4 and the text "12345", k is 3 and the buffer ends up holding "123" and the
        // terminator.
        const int32_t k = n < room - 1 ? n : room - 1;
        std::memcpy(out, text, static_cast<size_t>(k));
        out[k] = '\0';
    }
    // Tested after the copy, so the cut text is in the buffer when the error is posted. A room of
    // 0 fails here for any text, and the length is not stored.
    if (n > room - 1)
        return nc_fail(stmt, E_RANGE, warn);
    nc_store_length(app, n);
    return CLI_OK;
}

// Binary bytes of a fixed-size value: a shorter buffer gets what fits (partial) or nothing.
SQLRETURN nc_binary_out(cli_stmt *stmt, cli_descrec *app, const void *bytes, int32_t n, bool partial, int32_t *warn)
{
    // The callers pass partial as true for INTEGER and SMALLINT and false for the other types.
    // Either way a short buffer is an error, and the indicator and length stay unwritten.
    if (app->octet_length < n) {
        if (partial && app->data_ptr != nullptr && app->octet_length > 0)
            std::memcpy(app->data_ptr, bytes, static_cast<size_t>(app->octet_length));
        return nc_fail(stmt, E_RANGE, warn);
    }
    return nc_store(app, bytes, n);
}

SQLRETURN nc_bigint_out(cli_stmt *stmt, cli_descrec *app, const vlm_int8_t *x, int32_t *warn)
{
    unsigned char out[8];
    // The flag is 1 for the signed target and 0 for SQL_C_UBIGINT. On failure nothing reaches the
    // application's buffer.
    if (cli_int8_to_bigint(stmt, app->concise_type == SQL_C_SBIGINT ? 1 : 0, out, x, warn) != CLI_OK)
        return CLI_ERROR;
    return nc_store(app, out, 8);
}

SQLRETURN nc_numeric_from_dec(cli_stmt *stmt, cli_descrec *app, const dec_t *d, int32_t *warn)
{
    unsigned char ps[2];
    // Fills ps[0] with the precision and ps[1] with the scale of this value.
    cli_decimal_prec_bytes(d, ps);
    cli_use_conn_locale(&stmt->h);
    SQL_NUMERIC_STRUCT n{};
    // The scale is read as a signed byte, so 0xFF means -1.
    if (cli_decimal_to_numeric(&n, d, ps[0], static_cast<int8_t>(ps[1])) != 0)
        return nc_fail(stmt, E_RANGE, warn);
    return nc_store(app, &n, static_cast<int32_t>(sizeof n));
}

// Turns a whole number into the interval structure of the bound type. The structure is built
// locally and copied only when the conversion succeeds.
SQLRETURN nc_interval_from_long(cli_stmt *stmt, cli_descrec *app, int32_t x, int32_t *warn)
{
    SQL_INTERVAL_STRUCT iv{};
    if (cli_long_to_interval_struct(stmt, x, &iv, nc_interval_code(app->concise_type), warn) != CLI_OK)
        return CLI_ERROR;
    return nc_store(app, &iv, static_cast<int32_t>(sizeof iv));
}

// Text of a double: the whole buffer cleared, then 7 or 15 significant digits.
SQLRETURN nc_double_text(cli_stmt *stmt, cli_descrec *app, double d, bool real, int32_t *warn)
{
    auto *out = static_cast<char *>(app->data_ptr);
    // Checked before the buffer is cleared, since clearing needs both a pointer and a positive
    // length.
    if (out == nullptr || app->octet_length <= 0)
        return nc_fail(stmt, E_RANGE, warn);
    std::memset(out, 0, static_cast<size_t>(app->octet_length));
    // Goes in as the size of the buffer and comes back as the length of the text, which is then
    // stored.
    int32_t len = app->octet_length;
    const int32_t before = *warn;
    const SQLRETURN rc = cli_double_to_text(stmt, d, &len, out, 1, real ? SQL_REAL : SQL_DOUBLE, warn);
    if (rc != CLI_OK)
        return rc;
    (void)before;
    nc_store_length(app, len);
    return CLI_OK;
}

// ---- INTEGER, SERIAL and SMALLINT ----------------------------------------------------------

SQLRETURN nc_from_integer(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, bool smallint, int32_t *warn)
{
    value v;
    bool null = false;
    // A NULL returns CLI_OK here, as nc_read has already set the indicator.
    if (const SQLRETURN rc = nc_read(stmt, ird, app, smallint ? src::smallint : src::integer, &v, &null, warn);
        rc != CLI_OK || null)
        return rc;
    const int16_t c = app->concise_type;
    switch (c) {
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        // The two column types use different library calls, but any 32-bit value fits the 8-byte
        // type.
        vlm_int8_t x{};
        if (smallint)
            vlm_int8cvint(v.i, &x);
        else
            vlm_int8cvlong(v.i, &x);
        return nc_bigint_out(stmt, app, &x, warn);
    }
    case SQL_C_FLOAT: {
        // A float holds 24 significant bits, so larger integers may be rounded without a warning:
        // 16777217 becomes 16777216.
        const auto f = static_cast<float>(v.i);
        return nc_store(app, &f, 4);
    }
    case SQL_C_DOUBLE: {
        // Exact, since a double represents every 32-bit integer.
        const auto d = static_cast<double>(v.i);
        return nc_store(app, &d, 8);
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n{};
        cli_long_to_numeric(v.i, &n);
        return nc_store(app, &n, static_cast<int32_t>(sizeof n));
    }
    case SQL_C_CHAR: {
        // The longest text, "-2147483648", takes 11 characters and a terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", v.i);
        return nc_text_out(stmt, app, text, warn);
    }
    case SQL_C_BINARY: {
        if (smallint) {
            // Narrowed back, so that the application gets the two bytes of the column's own type
            // rather than the widened four.
            const auto s = static_cast<int16_t>(v.i);
            return nc_binary_out(stmt, app, &s, 2, true, warn);
        }
        return nc_binary_out(stmt, app, &v.i, 4, true, warn);
    }
    default:
        // The interval types have consecutive codes from YEAR to MINUTE_TO_SECOND, so a range test
        // covers them.
        if (c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            return nc_interval_from_long(stmt, app, v.i, warn);
        return nc_integer_out(stmt, app, v.i, warn);
    }
}

// ---- INT8 and SERIAL8 ------------------------------------------------------------------------

SQLRETURN nc_from_int8(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    value v;
    bool null = false;
    if (const SQLRETURN rc = nc_read(stmt, ird, app, src::int8, &v, &null, warn); rc != CLI_OK || null)
        return rc;
    const int16_t c = app->concise_type;
    switch (c) {
    case SQL_C_CHAR: {
        char field[24];
        // At most 23 characters are asked for, which leaves the last place of field for the
        // terminator set below.
        if (vlm_int8toasc(&v.i8, field, 23) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        field[23] = '\0';
        // Blanks in front are stepped over here and those behind are removed below, so nc_text_out
        // measures only the number itself.
        const char *p = field;
        while (*p == ' ')
            ++p;
        char text[24];
        std::snprintf(text, sizeof text, "%s", p);
        // The test against the start of the text ends the loop even when nothing but blanks was
        // there.
        for (char *e = text + std::strlen(text); e > text && e[-1] == ' ';)
            *--e = '\0';
        return nc_text_out(stmt, app, text, warn);
    }
    case SQL_C_BINARY:
        // Gives the internal vlm_int8_t structure as it stands, whole or not at all, and not an
        // 8-byte integer; SQL_C_SBIGINT is the type for that.
        return nc_binary_out(stmt, app, &v.i8, static_cast<int32_t>(sizeof v.i8), false, warn);
    case SQL_C_ULONG: {
        int32_t x = 0;
        // The sign is tested first because a negative value has no unsigned form; after that, x
        // serves only as the four bytes to store.
        if (v.i8.sign < 0 || cli_int8_to_int4(&v.i8, &x) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        return nc_store(app, &x, 4);
    }
    case SQL_C_LONG: case SQL_C_SLONG: {
        int32_t x = 0;
        if (vlm_int8tolong(&v.i8, &x) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        return nc_store(app, &x, 4);
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT:
        return nc_bigint_out(stmt, app, &v.i8, warn);
    case SQL_C_DOUBLE: {
        double d = 0;
        if (vlm_int8todbl(&v.i8, &d) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        return nc_store(app, &d, 8);
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n{};
        cli_int8_to_numeric(stmt, &n, &v.i8);
        return nc_store(app, &n, static_cast<int32_t>(sizeof n));
    }
    default:
        // SQL_C_SHORT, SQL_C_TINYINT, SQL_C_BIT and SQL_C_FLOAT are among the types that fall
        // through to the restricted-type error; the cells of INT8 have no group for them.
        if (c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
            int32_t x = 0;
            // The value has to fit 32 bits before the interval conversion can take it.
            if (vlm_int8tolong(&v.i8, &x) != 0)
                return nc_fail(stmt, E_RANGE, warn);
            return nc_interval_from_long(stmt, app, x, warn);
        }
        return nc_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// ---- SMALLFLOAT and FLOAT ----------------------------------------------------------------------

// A floating or DECIMAL value stored as an integer C type: the range test on the value, the
// stored value truncated toward zero, a dropped fraction a warning (frac_warning).
SQLRETURN nc_real_to_integer(cli_stmt *stmt, cli_descrec *app, double d, bool bit_any_fraction, int32_t frac_warning,
                          int32_t *warn)
{
    const int16_t c = app->concise_type;
    // The limits are whole numbers of at most 32 bits, which a double holds exactly, so the
    // comparisons below are exact too.
    double lo = 0, hi = 0;
    switch (c) {
    case SQL_C_ULONG: lo = 0; hi = 4294967295.0; break;
    case SQL_C_LONG: case SQL_C_SLONG: lo = -2147483648.0; hi = 2147483647.0; break;
    case SQL_C_USHORT: lo = 0; hi = 65535; break;
    case SQL_C_SHORT: case SQL_C_SSHORT: lo = -32768; hi = 32767; break;
    case SQL_C_UTINYINT: lo = 0; hi = 255; break;
    case SQL_C_TINYINT: case SQL_C_STINYINT: lo = -128; hi = 127; break;
    case SQL_C_BIT: lo = 0; hi = 1; break;
    default: return nc_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
    // NaN compares false with both limits and would pass the range test, after which its
    // conversion to an integer would be undefined.
    if (std::isnan(d))
        return nc_fail(stmt, E_RANGE, warn);
    // Truncating before the range test lets 255.9 into SQL_C_UTINYINT as 255, and -0.5 as 0.
    // SQL_C_BIT tests d itself and refuses -0.5.
    const double t = std::trunc(d);
    // SQL_C_BIT refuses from 2 on; the other types refuse a truncated value beyond them.
    const bool bad = c == SQL_C_BIT ? (d < 0 || d >= 2) : (t < lo || t > hi);
    if (bad)
        return nc_fail(stmt, E_RANGE, warn);
    // The && binds tighter than the ?:, so the first test is used only for SQL_C_BIT with
    // bit_any_fraction set. A value of 1.5 is stored as 1 and counts as dropped.
    const bool dropped = bit_any_fraction && c == SQL_C_BIT ? (d != 0 && d != 1) : t != d;
    // The range test above makes this cast well defined; nc_integer_out then chooses the width of
    // the stored value.
    const SQLRETURN rc = nc_integer_out(stmt, app, static_cast<int64_t>(t), warn);
    // The warning is posted only once the value has been stored, and rc stays CLI_OK.
    if (rc == CLI_OK && dropped)
        nc_note(stmt, frac_warning, warn);
    return rc;
}

SQLRETURN nc_from_float(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, bool small, int32_t *warn)
{
    value v;
    bool null = false;
    if (const SQLRETURN rc = nc_read(stmt, ird, app, small ? src::smallfloat : src::flt, &v, &null, warn);
        rc != CLI_OK || null)
        return rc;
    const int16_t c = app->concise_type;
    switch (c) {
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t x{};
        // SMALLFLOAT has its own conversion call, although its value is carried in a double.
        if ((small ? vlm_int8cvflt(v.d, &x) : vlm_int8cvdbl(v.d, &x)) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        return nc_bigint_out(stmt, app, &x, warn);
    }
    case SQL_C_FLOAT: {
        const double m = std::fabs(v.d);
        // Only a FLOAT column can lie outside the range of a float. 1e39 is too large and 1e-40 is
        // below the smallest normal float, so both are refused, while 0 passes. A SMALLFLOAT came
        // from a float and needs no test.
        if (!small && (m > 3.4028235e38 || (m != 0 && m < 1.1754944e-38)))
            return nc_fail(stmt, E_RANGE, warn);
        const auto f = static_cast<float>(v.d);
        return nc_store(app, &f, 4);
    }
    case SQL_C_DOUBLE:
        return nc_store(app, &v.d, 8);
    case SQL_C_NUMERIC: {
        dec_t d{};
        // Goes through a decimal, so floating columns share the precision and scale handling of
        // DECIMAL ones.
        if (deccvdbl(v.d, &d) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        return nc_numeric_from_dec(stmt, app, &d, warn);
    }
    case SQL_C_CHAR:
        return nc_double_text(stmt, app, v.d, small, warn);
    case SQL_C_BINARY: {
        if (small) {
            // Back to the column's own four bytes; exact, because the value started as a float.
            const auto f = static_cast<float>(v.d);
            return nc_binary_out(stmt, app, &f, 4, false, warn);
        }
        return nc_binary_out(stmt, app, &v.d, 8, false, warn);
    }
    default:
        // The remaining C types are sorted out by nc_real_to_integer, which refuses those that are
        // not integers.
        return nc_real_to_integer(stmt, app, v.d, true, CLI_E_FRACTION_CUT, warn);
    }
}

// ---- DECIMAL and MONEY ----------------------------------------------------------------------------

SQLRETURN nc_decimal_text(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, const dec_t *d, int32_t *warn)
{
    cli_use_conn_locale(&stmt->h);
    char text[48] = {};
    if (dectoasc(d, text, 34, -1) != 0)
        return nc_fail(stmt, CLI_E_NUMBER_TEXT, warn);
    // Closes the text behind the 34 characters asked for; cutting at the first blank then removes
    // any padding.
    text[34] = '\0';
    if (char *blank = std::strchr(text, ' '); blank != nullptr)
        *blank = '\0';
    const char *p = text;
    auto *out = static_cast<char *>(app->data_ptr);
    if (out == nullptr || app->octet_length <= 0)
        return nc_fail(stmt, E_RANGE, warn);
    // The low byte of the length word is the scale: 0x0A00 has scale 0 and 0x0A02 has scale 2.
    const bool scale0 = (ird->length_word & 0xFF) == 0;
    // Shared by both ways of building the text. For scale 0 it cuts at the decimal separator, a
    // point or a comma, so "12.0" becomes "12"; the length is measured after that cut.
    auto finish = [&](char *s) {
        if (scale0) {
            for (char *q = s; *q != '\0'; ++q)
                if (*q == '.' || *q == ',') {
                    *q = '\0';
                    break;
                }
        }
        nc_store_length(app, static_cast<int32_t>(std::strlen(s)));
        return CLI_OK;
    };
    // The strict comparison leaves room for the terminator: a text of 7 characters needs a buffer
    // of 8.
    if (static_cast<int32_t>(std::strlen(p)) < app->octet_length) {
        std::memcpy(out, p, std::strlen(p) + 1);
        return finish(out);
    }
    // The full text does not fit, so the value is written again from a double with fewer
    // significant digits, which may be short enough.
    double x = 0;
    if (dectodbl(d, &x) != 0)
        return nc_fail(stmt, E_RANGE, warn);
    std::memset(out, 0, static_cast<size_t>(app->octet_length));
    int32_t len = app->octet_length;
    // Only a column described as floating and as SQL_REAL gets the shorter REAL form.
    const bool real = ird->described_float != 0 && ird->concise_type == SQL_REAL;
    const SQLRETURN rc = cli_double_to_text(stmt, x, &len, out, 1, real ? SQL_REAL : SQL_DOUBLE, warn);
    if (rc != CLI_OK)
        return rc;
    // The text is measured again here, so the length from the conversion is not used.
    return finish(out);
}

SQLRETURN nc_from_decimal(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    value v;
    bool null = false;
    if (const SQLRETURN rc = nc_read(stmt, ird, app, src::decimal, &v, &null, warn); rc != CLI_OK || null)
        return rc;
    const int16_t c = app->concise_type;
    auto as_double = [&](double *out) { return dectodbl(&v.dec, out) == 0; };
    switch (c) {
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        unsigned char ps[2];
        // Taken for the scale in ps[1], which tells after the conversion whether a fraction was
        // there.
        cli_decimal_prec_bytes(&v.dec, ps);
        vlm_int8_t x{};
        if (vlm_int8cvdec(&v.dec, &x) != 0)
            return nc_fail(stmt, E_RANGE, warn);
        const SQLRETURN rc = nc_bigint_out(stmt, app, &x, warn);
        // A scale of 0 means no fraction, and 0xFF is not taken for one either. A value of scale
        // 2, such as 12.50, gets the warning.
        if (rc == CLI_OK && ps[1] != 0 && ps[1] != 0xFF)
            nc_note(stmt, CLI_E_FRACTION_CUT, warn);
        return rc;
    }
    case SQL_C_FLOAT: {
        double d = 0;
        if (!as_double(&d))
            return nc_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        if (std::fabs(d) > 3.4028235e38)
            return nc_fail(stmt, E_RANGE, warn);
        const auto f = static_cast<float>(d);
        return nc_store(app, &f, 4);
    }
    case SQL_C_DOUBLE: {
        double d = 0;
        if (!as_double(&d))
            return nc_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        return nc_store(app, &d, 8);
    }
    case SQL_C_NUMERIC:
        return nc_numeric_from_dec(stmt, app, &v.dec, warn);
    case SQL_C_CHAR:
        return nc_decimal_text(stmt, ird, app, &v.dec, warn);
    case SQL_C_BINARY: {
        // A column described as floating is read as a decimal, but its binary form is the float or
        // double it is described as. Other columns give the dec_t structure as it stands.
        if (ird->described_float != 0) {
            double d = 0;
            if (!as_double(&d))
                return nc_fail(stmt, E_RANGE, warn);
            if (ird->concise_type == SQL_REAL) {
                const auto f = static_cast<float>(d);
                return nc_binary_out(stmt, app, &f, 4, false, warn);
            }
            return nc_binary_out(stmt, app, &d, 8, false, warn);
        }
        return nc_binary_out(stmt, app, &v.dec, static_cast<int32_t>(sizeof v.dec), false, warn);
    }
    default: {
        double d = 0;
        if (!as_double(&d))
            return nc_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        // Unsigned 16- and 32-bit targets report a dropped fraction as a cut value.
        const bool cut_as_truncation = c == SQL_C_USHORT || c == SQL_C_ULONG;
        // The unsigned targets take values above -1 (whose fraction is dropped to 0).
        if ((c == SQL_C_USHORT || c == SQL_C_ULONG) && d <= -1)
            return nc_fail(stmt, E_RANGE, warn);
        // For SQL_C_ULONG, -0.5 passes the test above, is stored as 0 and posts CLI_E_VALUE_CUT;
        // for SQL_C_LONG the same value posts CLI_E_FRACTION_CUT.
        return nc_real_to_integer(stmt, app, d, false, cut_as_truncation ? CLI_E_VALUE_CUT : CLI_E_FRACTION_CUT,
                               warn);
    }
    }
}

// ---- BOOLEAN ---------------------------------------------------------------------------------

SQLRETURN nc_from_boolean(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, bool as_text, int32_t *warn)
{
    unsigned char b = 0;
    SQLLEN len = 0;
    if (const SQLRETURN rc = cli_col_boolean(stmt, &b, &len, ird, app, warn); rc != CLI_OK)
        return rc;
    // Handled here because nc_read has no kind for BOOLEAN.
    if (len == SQL_NULL_DATA) {
        if (app->indicator_ptr != nullptr)
            *app->indicator_ptr = SQL_NULL_DATA;
        return CLI_OK;
    }
    // A byte other than 0 or 1 is refused rather than folded to true.
    if (b > 1)
        return nc_fail(stmt, E_RANGE, warn);
    if (as_text) {
        // The text is one digit and its terminator, so at least two bytes are needed.
        if (app->octet_length < 2 || app->data_ptr == nullptr)
            return nc_fail(stmt, E_RANGE, warn);
        const char text[2] = {static_cast<char>('0' + b), '\0'};
        std::memcpy(app->data_ptr, text, 2);
        nc_store_length(app, 1);
        return CLI_OK;
    }
    return nc_store(app, &b, 1);
}

} // namespace

// The cells of the matrix: each routine tells the C types of its group apart by the
// application record's concise type.
#define INTEGER_CELL(group) \
    SQLRETURN cli_cconv_integer_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_integer(s, i, a, false, w); } \
    SQLRETURN cli_cconv_smallint_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_integer(s, i, a, true, w); }
// Each use defines two functions, here cli_cconv_integer_char and cli_cconv_smallint_char. The
// group only forms the name; the bodies are the same for every group.
INTEGER_CELL(char)
INTEGER_CELL(numeric)
INTEGER_CELL(long)
INTEGER_CELL(short)
INTEGER_CELL(float)
INTEGER_CELL(double)
INTEGER_CELL(interval)
INTEGER_CELL(tinyint)
INTEGER_CELL(bigint)
INTEGER_CELL(bit)
INTEGER_CELL(binary)
#undef INTEGER_CELL

#define INT8_CELL(group) \
    SQLRETURN cli_cconv_int8_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_int8(s, i, a, w); }
INT8_CELL(char)
INT8_CELL(numeric)
INT8_CELL(long)
INT8_CELL(double)
INT8_CELL(interval)
INT8_CELL(bigint)
INT8_CELL(binary)
#undef INT8_CELL

#define REAL_CELL(group) \
    SQLRETURN cli_cconv_float_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_float(s, i, a, false, w); } \
    SQLRETURN cli_cconv_smallfloat_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_float(s, i, a, true, w); } \
    SQLRETURN cli_cconv_decimal_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_from_decimal(s, i, a, w); }
REAL_CELL(char)
REAL_CELL(numeric)
REAL_CELL(long)
REAL_CELL(short)
REAL_CELL(float)
REAL_CELL(double)
REAL_CELL(tinyint)
REAL_CELL(bigint)
REAL_CELL(bit)
REAL_CELL(binary)
#undef REAL_CELL

// SQL_C_WCHAR: the SQL_C_CHAR text of the value built in a narrow work buffer, then
// widened.  The buffer length and the stored length count bytes, as for every other wide
// buffer of the interface, so that a buffer is never written past its length.
namespace {

SQLRETURN nc_widened(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, cli_convfn narrow, int32_t *warn)
{
    // Whole characters only: with a 2-byte SQLWCHAR, a buffer of 21 bytes gives 10.
    const int32_t chars = app->octet_length > 0 ? app->octet_length / static_cast<int32_t>(sizeof(SQLWCHAR)) : 0;
    // One byte more than the narrow routine is told about, and at least two in all, so the zeroed
    // buffer stays terminated for strlen even when chars is 0.
    std::vector<char> work(static_cast<size_t>(chars > 0 ? chars : 1) + 1, '\0');
    // A copy pointed at local storage, so the narrow routine cannot touch the application's
    // buffer, indicator or length. Its concise type has to become SQL_C_CHAR, because the routine
    // branches on it.
    cli_descrec tmp = *app;
    SQLLEN ind = 0;
    SQLLEN len = 0;
    tmp.data_ptr = work.data();
    tmp.octet_length = chars;
    tmp.indicator_ptr = &ind;
    tmp.octet_length_ptr = &len;
    tmp.concise_type = SQL_C_CHAR;
    const SQLRETURN rc = narrow(stmt, ird, &tmp, warn);
    // Tested before the text is copied, so a NULL leaves the application's buffer as it was.
    if (ind == SQL_NULL_DATA) {
        if (app->indicator_ptr != nullptr)
            *app->indicator_ptr = SQL_NULL_DATA;
        return rc;
    }
    auto *out = static_cast<SQLWCHAR *>(app->data_ptr);
    const auto n = static_cast<int32_t>(std::strlen(work.data()));
    // Done before rc is looked at, so a text that was cut with an error still reaches the
    // application, as it does for SQL_C_CHAR.
    if (out != nullptr && chars > 0) {
        const int32_t k = n < chars - 1 ? n : chars - 1;
        for (int32_t i = 0; i < k; ++i)
            out[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>(work[static_cast<size_t>(i)]));
        out[k] = 0;
    }
    if (rc != CLI_OK)
        return rc;
    // Stored in bytes without the terminator: 5 characters of 2 bytes give 10.
    nc_store_length(app, n * static_cast<int32_t>(sizeof(SQLWCHAR)));
    return CLI_OK;
}

} // namespace

#define WIDE_CELL(family) \
    SQLRETURN cli_cconv_##family##_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return nc_widened(s, i, a, cli_cconv_##family##_char, w); }
// The macro passes the matching _char cell to nc_widened, so each wide cell follows any change
// made to its narrow one.
WIDE_CELL(smallint)
WIDE_CELL(integer)
WIDE_CELL(int8)
WIDE_CELL(float)
WIDE_CELL(smallfloat)
WIDE_CELL(decimal)
#undef WIDE_CELL

SQLRETURN cli_cconv_boolean_char(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return nc_from_boolean(stmt, ird, app, true, warn);
}

// Gives the same single byte, 0 or 1, as the SQL_C_BIT cell below.
SQLRETURN cli_cconv_boolean_binary(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return nc_from_boolean(stmt, ird, app, false, warn);
}

SQLRETURN cli_cconv_boolean_bit(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return nc_from_boolean(stmt, ird, app, false, warn);
}

SQLRETURN cli_conv_bookmark(cli_stmt *stmt, cli_descrec *, cli_descrec *app, int32_t *warn)
{
    // Only a binary buffer has a length of its own to check; the other types are taken to hold the
    // four bytes.
    if (app->concise_type == SQL_C_BINARY && app->octet_length < 4)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    // A static cursor marks a row by server_row, other cursors by its place in the rowset counted
    // from 1, so index 0 gives 1.
    const int32_t mark = stmt->cursor_type == SQL_CURSOR_STATIC ? stmt->server_row : stmt->rowset_index + 1;
    return nc_store(app, &mark, 4);
}
