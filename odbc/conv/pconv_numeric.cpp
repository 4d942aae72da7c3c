// Parameter conversions into the numeric server types: INTEGER and SERIAL, SMALLINT, INT8
// and SERIAL8, SMALLFLOAT, FLOAT, DECIMAL and MONEY, and BOOLEAN, from each C type an
// application can bind for them.  Every routine follows one frame: a NULL indicator (or a
// length of -1) sends the type's NULL item without looking at the data; otherwise the value
// is converted into the server type's form by the rule of its C type and handed to the item
// writer.  Any error drops the unsent SQ_BIND message, so nothing of the failing row goes.
#include "conv/conv_routines.h"

#include "conv/pconv_steps.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"

#include "core/lvx_env.h"

#include "sqltypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Chooses the converter, the member of local, the length and the item writer in pn_convert. A new
// value here needs its own case there.
enum class target { integer, smallint, int8, smallfloat, flt, decimal, boolean };

// The work buffer of numeric text: at most 49 bytes of text.
constexpr int32_t TEXT_ROOM = 50;

// Room for one converted value of any target; only the members belonging to the target are used.
// All start at zero, so a NULL, which skips the conversion, hands the writer defined bytes.
struct local {
    int32_t i = 0;
    int16_t s = 0;
    vlm_int8_t i8{};
    float f = 0;
    double d = 0;
    dec_t dec{};
    unsigned char b = 0;
};

// Posts the message and returns the code of the posting, so a converter can end with it in one
// statement. It does not drop the pending message; pn_convert does that once the failure reaches
// it.
SQLRETURN pn_fail(cli_stmt *stmt, int32_t n, int32_t *warn) { return cli_post_error(&stmt->h, n, warn); }

// The locale the text of a DECIMAL or INT8 is read in: the wide calls' or the client's.
void pn_locale(cli_stmt *stmt)
{
    // A wide call uses the database context when there is one, and otherwise the client context
    // applies. With neither, the locale stays as it is. Every caller follows the conversion with
    // cli_use_conn_locale before it looks at the result, so a failed conversion does not leave
    // this locale set.
    cli_dbc *dbc = stmt->dbc;
    void *ctx = stmt->wide_call != 0 && dbc->db_lvx != nullptr ? dbc->db_lvx
                : dbc->conninfo != nullptr                     ? dbc->conninfo->client_lvx
                                                               : nullptr;
    if (ctx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(ctx));
}

bool pn_unsigned(int16_t ctype)
{
    // SQL_C_BIT counts as unsigned. pn_to_decimal uses the answer to pick the print format of an
    // integer.
    return ctype == SQL_C_ULONG || ctype == SQL_C_USHORT || ctype == SQL_C_UTINYINT || ctype == SQL_C_UBIGINT ||
           ctype == SQL_C_BIT;
}

// The ODBC interval types are numbered without gaps from the first to the last, so a range test
// covers them.
bool pn_is_interval(int16_t ctype) { return ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND; }

// The byte count of character or binary data: the octet length, or up to the terminator
// (in 16-bit units for wide text, counted as bytes).
int32_t pn_length(const cli_descrec *app, const void *data) { return cli_pconv_bytes(app, data); }

// Character data as a terminated text in the work buffer; 11066 for more than 49 bytes.
SQLRETURN pn_text(cli_stmt *stmt, const void *data, int32_t n, char *out, int32_t *warn)
{
    // The test must precede the copy, since out has just TEXT_ROOM bytes. With 49 bytes of text
    // the terminator lands in out[49], the last place; 50 bytes would leave no room for it.
    if (n >= TEXT_ROOM)
        return pn_fail(stmt, CLI_E_NULL_POINTER, warn);
    std::memcpy(out, data, static_cast<size_t>(n));
    out[n] = 0;
    return CLI_OK;
}

// Wide text narrowed into the work buffer; 11066 for 50 characters or more.  A character
// outside the number's own (ASCII) is left for the text check to refuse.
SQLRETURN pn_wide_text(cli_stmt *stmt, const void *data, int32_t bytes, char *out, int32_t *warn)
{
    // The size is tested twice because narrowing can lengthen the text. Twenty units pass this
    // first test, but if each becomes three bytes of UTF-8 the result has 60 bytes and is refused
    // by the second.
    const int32_t units = bytes / static_cast<int32_t>(sizeof(SQLWCHAR));
    if (units >= TEXT_ROOM)
        return pn_fail(stmt, CLI_E_NULL_POINTER, warn);
    std::string narrow;
    if (!cli_utf16_to_utf8(static_cast<const SQLWCHAR *>(data), units, narrow, true) ||
        narrow.size() >= static_cast<size_t>(TEXT_ROOM))
        return pn_fail(stmt, CLI_E_CAST, warn);
    // The extra byte copies the terminator, which the callers need for strlen and the text
    // conversions.
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return CLI_OK;
}

// Character or wide data as terminated text.
SQLRETURN pn_any_text(cli_stmt *stmt, const cli_descrec *app, const void *data, char *out, int32_t *warn)
{
    // The count is in bytes for wide text as well; pn_wide_text divides it into units itself.
    const int32_t n = pn_length(app, data);
    if (app->concise_type == SQL_C_WCHAR)
        return pn_wide_text(stmt, data, n, out, warn);
    return pn_text(stmt, data, n, out, warn);
}

// The text of a value checked as a number of the C type it is to become.
SQLRETURN pn_number_text(cli_stmt *stmt, const cli_descrec *app, const void *data, int16_t as, char *out,
                         int32_t *warn)
{
    if (pn_any_text(stmt, app, data, out, warn) != CLI_OK)
        return CLI_ERROR;
    // The number found by the check is not passed on; only the verdict counts. The caller converts
    // the text in out itself, to the type it needs.
    double v = 0;
    return cli_check_number_text(stmt, out, static_cast<int32_t>(std::strlen(out)), 0, as, &v, warn) != CLI_OK
               ? CLI_ERROR
               : CLI_OK;
}

// Takes the server type's own bytes. The length must be exactly size, so neither a short nor a
// long value is accepted, and out must have room for size bytes. Copying by bytes also means the
// application's address need not be aligned.
SQLRETURN pn_binary(cli_stmt *stmt, const cli_descrec *app, const void *data, int32_t size, void *out, int32_t *warn)
{
    if (pn_length(app, data) != size)
        return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
    std::memcpy(out, data, static_cast<size_t>(size));
    return CLI_OK;
}

// Accepts only 0 and 1. The error number is a parameter because the targets report a bad bit
// differently. *out is written before the test, so after a failure it holds the refused value and
// must not be used.
SQLRETURN pn_bit(cli_stmt *stmt, const void *data, int32_t refusal, int64_t *out, int32_t *warn)
{
    *out = cli_pconv_integer(data, SQL_C_BIT);
    if (*out != 0 && *out != 1)
        return pn_fail(stmt, refusal, warn);
    return CLI_OK;
}

// Turns the 8 bytes into the server's INT8 form, signed or unsigned by the C type. It has no
// failure of its own, so some callers ignore the result and pn_to_int8 returns it directly.
SQLRETURN pn_bigint(cli_stmt *stmt, const void *data, int16_t ctype, vlm_int8_t *out)
{
    (void)stmt;
    cli_bigint_to_int8(ctype == SQL_C_SBIGINT ? 1 : 0, static_cast<const unsigned char *>(data), out, 8);
    return CLI_OK;
}

// Copies the structure out of the application's buffer and reduces it to one 32-bit integer, which
// the integer targets then store like any other number.
SQLRETURN pn_interval(cli_stmt *stmt, const void *data, int32_t *out, int32_t *warn)
{
    SQL_INTERVAL_STRUCT iv;
    std::memcpy(&iv, data, sizeof iv);
    return cli_interval_struct_to_long(stmt, out, &iv, warn);
}

// A floating value for an integer target of the range lo..hi, whose lowest value is the
// server's NULL: truncated toward zero, a dropped fraction noted.
SQLRETURN pn_float_to_int(cli_stmt *stmt, double v, double lo, double hi, int64_t *out, int32_t *warn)
{
    // NaN needs its own test, as every comparison with it is false and it would pass the other
    // two. The limits apply before truncation, so 32767.5 is refused for SMALLINT although its
    // whole part would fit.
    if (std::isnan(v) || v > hi || v < lo)
        return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
    // The lowest value itself is refused, because the server would read it as NULL. Truncation
    // cannot produce it later: for SMALLINT, -32767.9 becomes -32767.
    if (v == lo)
        return pn_fail(stmt, CLI_E_NUMBER_TEXT, warn);
    const double t = std::trunc(v);
    // The posting's result is ignored on purpose, so the value still goes with its fraction noted:
    // 2.7 is sent as 2.
    if (t != v)
        (void)pn_fail(stmt, CLI_E_VALUE_CUT, warn);
    *out = static_cast<int64_t>(t);
    return CLI_OK;
}

// INTEGER (lo -2^31) and SMALLINT (lo -32768) values.
SQLRETURN pn_to_int(cli_stmt *stmt, cli_descrec *app, const void *data, bool small, int64_t *out, int32_t *warn)
{
    const int16_t ctype = app->concise_type;
    // The limits are doubles so that pn_float_to_int can compare with them directly. Both ranges
    // are exact in a double, and the casts back to int64_t below lose nothing.
    const double lo = small ? -32768.0 : -2147483648.0;
    const double hi = small ? 32767.0 : 2147483647.0;
    switch (ctype) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        char text[TEXT_ROOM];
        // The text is checked as a number of the target's own C type. No range test follows atol,
        // so the check in pn_number_text is what guards the target's range.
        if (pn_number_text(stmt, app, data, small ? SQL_C_SHORT : SQL_C_LONG, text, warn) != CLI_OK)
            return CLI_ERROR;
        *out = std::atol(text);
        return CLI_OK;
    }
    case SQL_C_BINARY: {
        // The bytes go into a variable of the target's exact width first, so that widening to
        // int64_t keeps the sign. Reading two bytes straight into *out would not.
        if (small) {
            int16_t v = 0;
            if (pn_binary(stmt, app, data, 2, &v, warn) != CLI_OK)
                return CLI_ERROR;
            *out = v;
        } else {
            int32_t v = 0;
            if (pn_binary(stmt, app, data, 4, &v, warn) != CLI_OK)
                return CLI_ERROR;
            *out = v;
        }
        // Any bit pattern of the right size is in range, so only the lowest value has to be
        // refused: sent as it is, it would arrive as NULL.
        return *out == static_cast<int64_t>(lo) ? pn_fail(stmt, CLI_E_NUMBER_TEXT, warn) : CLI_OK;
    }
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: {
        *out = cli_pconv_integer(data, ctype);
        // The 64-bit value allows an unsigned input to be compared properly: 3000000000 is seen as
        // too large for INTEGER and not as a negative number. The lowest value passes this test
        // and is refused on the next line with its own error.
        if (*out > static_cast<int64_t>(hi) || *out < static_cast<int64_t>(lo))
            return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        return *out == static_cast<int64_t>(lo) ? pn_fail(stmt, CLI_E_NUMBER_TEXT, warn) : CLI_OK;
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t v{};
        pn_bigint(stmt, data, ctype, &v);
        // Each width has its own narrowing function, and its nonzero result is the range test.
        // Nothing is cut silently.
        if (small) {
            int16_t s = 0;
            if (vlm_int8toint2(&v, &s) != 0)
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            *out = s;
        } else {
            int32_t l = 0;
            if (vlm_int8toint4(&v, &l) != 0)
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            *out = l;
        }
        return CLI_OK;
    }
    // Widening a float to double is exact, so both floating types can share the same limits and
    // the same truncation rule.
    case SQL_C_FLOAT: { float f; std::memcpy(&f, data, 4); return pn_float_to_int(stmt, f, lo, hi, out, warn); }
    case SQL_C_DOUBLE: { double d; std::memcpy(&d, data, 8); return pn_float_to_int(stmt, d, lo, hi, out, warn); }
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT:
        *out = cli_pconv_integer(data, ctype);
        return CLI_OK;
    case SQL_C_BIT:
        return pn_bit(stmt, data, CLI_E_CAST, out, warn);
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, data, sizeof n);
        int32_t v = 0;
        if (cli_numeric_to_long(stmt, &n, &v, small ? 1 : 2, warn) != CLI_OK)
            return CLI_ERROR;
        *out = v;
        return CLI_OK;
    }
    default:
        if (pn_is_interval(ctype)) {
            int32_t v = 0;
            if (pn_interval(stmt, data, &v, warn) != CLI_OK)
                return CLI_ERROR;
            if (small && (v < -32768 || v > 32767))
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            *out = v;
            return CLI_OK;
        }
        return pn_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Converts to INT8 and SERIAL8. Unlike the other integer targets it has no cases for SHORT,
// TINYINT, BIT or FLOAT, so those are refused as restricted types, in step with the cells defined
// for int8 at the end.
SQLRETURN pn_to_int8(cli_stmt *stmt, cli_descrec *app, const void *data, vlm_int8_t *out, int32_t *warn)
{
    const int16_t ctype = app->concise_type;
    switch (ctype) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        char text[TEXT_ROOM];
        // The plain text is enough here, without the number check, because vlm_int8cvasc judges
        // the text itself while it converts.
        if (pn_any_text(stmt, app, data, text, warn) != CLI_OK)
            return CLI_ERROR;
        pn_locale(stmt);
        const int32_t rc = vlm_int8cvasc(text, static_cast<int32_t>(std::strlen(text)), out);
        // The connection's locale is put back before rc is examined, so the error path restores it
        // too.
        cli_use_conn_locale(&stmt->h);
        return rc != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_BINARY: {
        // The record is 12 bytes: the low half at 0, the high half at 4 and the sign at 8. Bytes
        // 10 and 11 are not read. The fields are copied one by one, so the result does not rest on
        // how vlm_int8_t is laid out in memory.
        unsigned char raw[12];
        if (pn_binary(stmt, app, data, 12, raw, warn) != CLI_OK)
            return CLI_ERROR;
        // The record's fields: two unsigned 32-bit halves (low, high) and the sign.
        uint32_t lo = 0, hi = 0;
        int16_t sign = 0;
        std::memcpy(&lo, raw, 4);
        std::memcpy(&hi, raw + 4, 4);
        std::memcpy(&sign, raw + 8, 2);
        out->data[0] = lo;
        out->data[1] = hi;
        out->sign = sign;
        return CLI_OK;
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT:
        return pn_bigint(stmt, data, ctype, out);
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
        const int64_t v = cli_pconv_integer(data, ctype);
        // vlm_int8cvlong is given a 32-bit value, so a larger unsigned input has to be stopped
        // before the cast, which would turn 3000000000 into a negative number. The lowest 32-bit
        // value is refused as well, being the integer NULL.
        if (v > INT32_MAX)
            return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        if (v == INT32_MIN)
            return pn_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        return vlm_int8cvlong(static_cast<int32_t>(v), out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_DOUBLE: {
        double d;
        std::memcpy(&d, data, 8);
        return vlm_int8cvdbl(d, out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, data, sizeof n);
        return cli_numeric_to_int8(stmt, &n, out, warn);
    }
    default:
        if (pn_is_interval(ctype)) {
            int32_t v = 0;
            if (pn_interval(stmt, data, &v, warn) != CLI_OK)
                return CLI_ERROR;
            return vlm_int8cvlong(v, out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
        }
        return pn_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Goes by way of DECIMAL. If the first step fails the second is skipped, so dectodbl does not see
// an unfinished decimal. Both run under the locale set just above, which is put back before the
// result is reported.
SQLRETURN pn_numeric_to_double(cli_stmt *stmt, const void *data, double *out, int32_t *warn)
{
    SQL_NUMERIC_STRUCT n;
    std::memcpy(&n, data, sizeof n);
    dec_t d{};
    pn_locale(stmt);
    const bool bad = cli_numeric_to_decimal(&n, &d, n.scale) != 0 || dectodbl(&d, out) != 0;
    cli_use_conn_locale(&stmt->h);
    return bad ? pn_fail(stmt, CLI_E_TIME_HAS_DATE, warn) : CLI_OK;
}

// FLOAT and SMALLFLOAT values as a double.
SQLRETURN pn_to_real(cli_stmt *stmt, cli_descrec *app, const void *data, bool small, double *out, int32_t *warn)
{
    // Both floating targets yield a double here, and pn_convert narrows it for SMALLFLOAT.
    // Whatever range test SMALLFLOAT needs therefore has to happen in this function, before that
    // cast.
    const int16_t ctype = app->concise_type;
    switch (ctype) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        char text[TEXT_ROOM];
        if (pn_number_text(stmt, app, data, small ? SQL_C_FLOAT : SQL_C_DOUBLE, text, warn) != CLI_OK)
            return CLI_ERROR;
        *out = std::atof(text);
        return CLI_OK;
    }
    case SQL_C_BINARY:
        // SMALLFLOAT takes exactly four bytes, read as a float and then widened. FLOAT takes
        // exactly eight, copied straight into *out.
        if (small) {
            float f = 0;
            if (pn_binary(stmt, app, data, 4, &f, warn) != CLI_OK)
                return CLI_ERROR;
            *out = f;
            return CLI_OK;
        }
        return pn_binary(stmt, app, data, 8, out, warn);
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT:
        *out = static_cast<double>(cli_pconv_integer(data, ctype));
        return CLI_OK;
    case SQL_C_BIT: {
        int64_t v = 0;
        if (pn_bit(stmt, data, small ? CLI_E_CAST : CLI_E_NUMBER_TEXT, &v, warn) != CLI_OK)
            return CLI_ERROR;
        *out = static_cast<double>(v);
        return CLI_OK;
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t v{};
        pn_bigint(stmt, data, ctype, &v);
        // For SMALLFLOAT the value passes through a float, so that vlm_int8toflt does the range
        // test for the narrower type.
        if (small) {
            float f = 0;
            if (vlm_int8toflt(&v, &f) != 0)
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            *out = f;
            return CLI_OK;
        }
        return vlm_int8todbl(&v, out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_FLOAT: { float f; std::memcpy(&f, data, 4); *out = f; return CLI_OK; }
    case SQL_C_DOUBLE: {
        double d;
        std::memcpy(&d, data, 8);
        if (small) {
            // A SMALLFLOAT must lie within the normal range of a float in size. Infinity fails the
            // upper limit and 1e-40 the lower one, while zero is let through by its own test. A
            // FLOAT target takes the double without these tests.
            const double m = std::fabs(d);
            if (std::isnan(d) || m > 3.4028235e38 || (m != 0 && m < 1.1754944e-38))
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        }
        *out = d;
        return CLI_OK;
    }
    case SQL_C_NUMERIC:
        return pn_numeric_to_double(stmt, data, out, warn);
    default:
        return pn_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Integer text of a C value into a DECIMAL; 11026 when it does not convert.
SQLRETURN pn_int_to_decimal(cli_stmt *stmt, int64_t v, bool no_sign, dec_t *out, int32_t *warn)
{
    // The longest 64-bit number has 20 characters with its sign, so 32 bytes are enough. The
    // no_sign flag decides how the 64 bits are read: with %llu the top bit counts as a digit value
    // and not as a minus.
    char text[32];
    if (no_sign)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    pn_locale(stmt);
    const int32_t rc = deccvasc(text, static_cast<int32_t>(std::strlen(text)), out);
    cli_use_conn_locale(&stmt->h);
    return rc != 0 ? pn_fail(stmt, CLI_E_NUMBER_TEXT, warn) : CLI_OK;
}

// Converts to DECIMAL and MONEY, and also serves parameters marked described_float, for which the
// binary layout and one error number differ. Integers go through text, while floating values,
// bigints and numeric structures have direct conversions.
SQLRETURN pn_to_decimal(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, const void *data, dec_t *out,
                        int32_t *warn)
{
    const int16_t ctype = app->concise_type;
    switch (ctype) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        char text[TEXT_ROOM];
        if (pn_any_text(stmt, app, data, text, warn) != CLI_OK)
            return CLI_ERROR;
        pn_locale(stmt);
        int32_t rc = deccvasc(text, static_cast<int32_t>(std::strlen(text)), out);
        // Only this error leads to a second attempt; any other failure of deccvasc is reported as
        // out of range below. The locale set above stays in force for rstod and is put back
        // afterwards.
        if (rc == -1213) {
            // Not DECIMAL text: perhaps a floating number in exponent form.
            double v = 0;
            const int32_t frc = rstod(text, &v);
            if (frc == 0)
                rc = deccvdbl(v, out) != 0 ? -1 : 0;
            else
                rc = frc == -1223 ? -1 : -2;
            cli_use_conn_locale(&stmt->h);
            if (rc == -2)
                return pn_fail(stmt, CLI_E_NUMBER_TEXT, warn);
            return rc != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
        }
        cli_use_conn_locale(&stmt->h);
        return rc != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_BINARY: {
        const int32_t n = pn_length(app, data);
        // For a parameter described as floating, the bytes are a float or a double and not a
        // decimal. SQL_REAL needs exactly four bytes and the other types eight; any other length
        // is refused.
        if (impl->described_float != 0) {
            double v = 0;
            if (impl->concise_type == SQL_REAL && n == 4) {
                float f;
                std::memcpy(&f, data, 4);
                v = f;
            } else if (impl->concise_type != SQL_REAL && n == 8) {
                std::memcpy(&v, data, 8);
            } else {
                return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            }
            return deccvdbl(v, out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
        }
        // Otherwise the bytes must be a whole dec_t. It is copied into a local one first, so
        // deccopy works on an aligned structure.
        if (n != static_cast<int32_t>(sizeof(dec_t)))
            return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        dec_t d;
        std::memcpy(&d, data, sizeof d);
        deccopy(&d, out);
        return CLI_OK;
    }
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT:
        return pn_int_to_decimal(stmt, cli_pconv_integer(data, ctype), pn_unsigned(ctype), out, warn);
    case SQL_C_BIT: {
        int64_t v = 0;
        if (pn_bit(stmt, data, CLI_E_NUMBER_TEXT, &v, warn) != CLI_OK)
            return CLI_ERROR;
        // The bit is known to be 0 or 1 by now, so printing it unsigned is exact.
        return pn_int_to_decimal(stmt, v, true, out, warn);
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t v{};
        pn_bigint(stmt, data, ctype, &v);
        return vlm_int8todec(&v, out) != 0 ? pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn) : CLI_OK;
    }
    case SQL_C_DOUBLE: {
        double d;
        std::memcpy(&d, data, 8);
        // The failure is a range error for a parameter described as floating and a number error
        // for a true decimal.
        if (deccvdbl(d, out) != 0)
            return pn_fail(stmt, impl->described_float != 0 ? CLI_E_OUT_OF_RANGE : CLI_E_NUMBER_TEXT, warn);
        return CLI_OK;
    }
    case SQL_C_FLOAT: {
        float f;
        std::memcpy(&f, data, 4);
        return deccvflt(f, out) != 0 ? pn_fail(stmt, CLI_E_NUMBER_TEXT, warn) : CLI_OK;
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, data, sizeof n);
        pn_locale(stmt);
        const int32_t rc = cli_numeric_to_decimal(&n, out, n.scale);
        cli_use_conn_locale(&stmt->h);
        // An overflow is separated from the other failures so that the application can tell a
        // number too large from one that did not convert.
        if (rc == CLI_VALUE_OVERFLOW)
            return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        return rc != 0 ? pn_fail(stmt, CLI_E_TIME_HAS_DATE, warn) : CLI_OK;
    }
    default:
        return pn_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Accepts three C types: a bit, narrow text and a single byte. Wide text has no case and is
// refused as a restricted type.
SQLRETURN pn_to_boolean(cli_stmt *stmt, cli_descrec *app, const void *data, unsigned char *out, int32_t *warn)
{
    switch (app->concise_type) {
    case SQL_C_BIT: {
        int64_t v = 0;
        if (pn_bit(stmt, data, CLI_E_NUMBER_TEXT, &v, warn) != CLI_OK)
            return CLI_ERROR;
        *out = static_cast<unsigned char>(v);
        return CLI_OK;
    }
    case SQL_C_CHAR: {
        // Only the first character is looked at, so "true" and "t" both give 1. An empty text
        // yields a zero character, which matches none of the four accepted ones and is refused.
        // Reading the data only when the length is positive keeps an empty value from being
        // touched.
        const char c = pn_length(app, data) > 0 ? *static_cast<const char *>(data) : 0;
        if (c == '0' || c == 'f')
            *out = 0;
        else if (c == '1' || c == 't')
            *out = 1;
        else
            return pn_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        return CLI_OK;
    }
    case SQL_C_BINARY:
        // Exactly one byte is taken, and it must be 0 or 1. *out is written before that test, but
        // pn_convert calls the writer only after CLI_OK, so a refused byte is not sent.
        if (pn_length(app, data) != 1)
            return pn_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        *out = *static_cast<const unsigned char *>(data);
        return *out > 1 ? pn_fail(stmt, CLI_E_NUMBER_TEXT, warn) : CLI_OK;
    default:
        return pn_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Runs one parameter through its converter and its item writer. Each case has the same order:
// convert unless NULL, set the length, then write only if the conversion returned CLI_OK.
SQLRETURN pn_convert(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, target t, int32_t *warn)
{
    const SQLLEN null_len = SQL_NULL_DATA;
    const bool null = cli_pconv_null(app);
    const void *data = app->data_ptr;
    // A missing data address matters only for a value that is not NULL. This early return has to
    // drop the pending message itself, since it does not reach the common exit at the end.
    if (!null && data == nullptr) {
        cli_msg_discard(stmt, warn);
        return pn_fail(stmt, CLI_E_NULL_POINTER, warn);
    }
    local v;
    SQLLEN len = 0;
    SQLRETURN rc = CLI_OK;
    // lp keeps the address of len, so each case must set len before its writer runs. For a NULL it
    // points at null_len instead, and the value of len has no effect.
    const SQLLEN *lp = null ? &null_len : &len;
    switch (t) {
    case target::integer: {
        int64_t x = 0;
        if (!null)
            rc = pn_to_int(stmt, app, data, false, &x, warn);
        // The cast keeps the value, because pn_to_int has already held it within the target's
        // range. After a failure the result may be meaningless, but it is not written.
        v.i = static_cast<int32_t>(x);
        len = 4;
        if (rc == CLI_OK)
            rc = cli_bind_integer(stmt, &v.i, lp, impl, app, warn);
        break;
    }
    case target::smallint: {
        int64_t x = 0;
        if (!null)
            rc = pn_to_int(stmt, app, data, true, &x, warn);
        v.s = static_cast<int16_t>(x);
        len = 2;
        if (rc == CLI_OK)
            rc = cli_bind_smallint(stmt, &v.s, lp, impl, app, warn);
        break;
    }
    case target::int8:
        if (!null)
            rc = pn_to_int8(stmt, app, data, &v.i8, warn);
        // The size of an INT8 item, the same 12 bytes that the binary case of pn_to_int8 expects.
        len = 12;
        if (rc == CLI_OK)
            rc = cli_bind_int8(stmt, &v.i8, lp, impl, app, warn);
        break;
    case target::smallfloat:
        if (!null)
            rc = pn_to_real(stmt, app, data, true, &v.d, warn);
        // The converter works in double, so the value is narrowed here, and the writer gets the
        // four-byte member and not v.d.
        v.f = static_cast<float>(v.d);
        len = 4;
        if (rc == CLI_OK)
            rc = cli_bind_smallfloat(stmt, &v.f, lp, impl, app, warn);
        break;
    case target::flt:
        if (!null)
            rc = pn_to_real(stmt, app, data, false, &v.d, warn);
        len = 8;
        if (rc == CLI_OK)
            rc = cli_bind_float(stmt, &v.d, lp, impl, app, warn);
        break;
    case target::decimal:
        if (!null)
            rc = pn_to_decimal(stmt, impl, app, data, &v.dec, warn);
        len = static_cast<SQLLEN>(sizeof(dec_t));
        if (rc == CLI_OK)
            rc = cli_bind_decimal(stmt, &v.dec, lp, impl, app, warn);
        break;
    case target::boolean:
        if (!null)
            rc = pn_to_boolean(stmt, app, data, &v.b, warn);
        len = 1;
        if (rc == CLI_OK)
            rc = cli_bind_boolean(stmt, &v.b, lp, impl, app, warn);
        break;
    }
    // A writer's CLI_INFO counts as success and is returned as CLI_OK. Anything else drops the
    // pending message, whether the converter or the writer failed.
    if (rc != CLI_OK && rc != CLI_INFO) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

} // namespace

// Defines one routine per pair of server family and C type group. The group is only part of the
// name; the converter reads the actual type from the application descriptor.
#define PN_CELL(family, group, tgt) \
    SQLRETURN cli_pconv_##family##_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return pn_convert(s, i, a, target::tgt, w); }
// The six groups that all the families below share.
#define PN_FAMILY(family, tgt) \
    PN_CELL(family, char, tgt) PN_CELL(family, wchar, tgt) PN_CELL(family, numeric, tgt) \
    PN_CELL(family, long, tgt) PN_CELL(family, bigint, tgt) PN_CELL(family, binary, tgt)
// The groups that INT8 goes without, except for double, which it adds as a single cell.
#define PN_SMALL_TYPES(family, tgt) \
    PN_CELL(family, short, tgt) PN_CELL(family, float, tgt) PN_CELL(family, double, tgt) \
    PN_CELL(family, tinyint, tgt) PN_CELL(family, bit, tgt)

// These cells must agree with the cases of the converters. Interval cells exist for INTEGER,
// SMALLINT and INT8 only, because pn_to_real and pn_to_decimal refuse interval structures. The
// FLOAT family uses flt as its target, since float is a keyword and cannot name an enumerator.
PN_FAMILY(integer, integer) PN_SMALL_TYPES(integer, integer) PN_CELL(integer, interval, integer)
PN_FAMILY(smallint, smallint) PN_SMALL_TYPES(smallint, smallint) PN_CELL(smallint, interval, smallint)
PN_FAMILY(int8, int8) PN_CELL(int8, double, int8) PN_CELL(int8, interval, int8)
PN_FAMILY(smallfloat, smallfloat) PN_SMALL_TYPES(smallfloat, smallfloat)
PN_FAMILY(float, flt) PN_SMALL_TYPES(float, flt)
PN_FAMILY(decimal, decimal) PN_SMALL_TYPES(decimal, decimal)

SQLRETURN cli_pconv_boolean_char(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    // BOOLEAN has just three routines, written out singly, one for each C type that pn_to_boolean
    // accepts.
    return pn_convert(s, i, a, target::boolean, w);
}

SQLRETURN cli_pconv_boolean_binary(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return pn_convert(s, i, a, target::boolean, w);
}

SQLRETURN cli_pconv_boolean_bit(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return pn_convert(s, i, a, target::boolean, w);
}

#undef PN_CELL
#undef PN_FAMILY
#undef PN_SMALL_TYPES
