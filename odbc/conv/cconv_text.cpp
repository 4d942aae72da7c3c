// Column conversions of character, date-time and interval values: CHAR, VARCHAR, NCHAR and
// NVARCHAR into every C type an application can bind for them (piece by piece for text and
// bytes), LVARCHAR and the types read as LVARCHAR text or as bytes, DATE, DATETIME and
// INTERVAL into their ODBC structures, integers and text, and the SQL_C_WCHAR forms of all
// of them.  Every routine follows the column frame: the reader of
// the type, a NULL as SQL_NULL_DATA, otherwise the indicator (0), the value and then the
// stored length.
//
// Wide buffers count bytes, as every caller of the interface passes them; character data is
// widened from the data source's code set through the translation library when one is
// loaded, otherwise from UTF-8 by the driver's own decoder, and a character is never split
// between two pieces.
#include "conv/conv_routines.h"

#include "conv/conv.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "genlib/dt_fields.h"
#include "vlmdate.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t E_RANGE = CLI_E_OUT_OF_RANGE;
constexpr size_t WCHAR_BYTES = sizeof(SQLWCHAR);

SQLRETURN tc_fail(cli_stmt *stmt, int32_t n, int32_t *warn) { return cli_post_error(&stmt->h, n, warn); }

void tc_null(cli_descrec *app)
{
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = SQL_NULL_DATA;
}

void tc_length(cli_descrec *app, SQLLEN n)
{
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = 0;
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = n;
}

SQLRETURN tc_store(cli_descrec *app, const void *bytes, int32_t n)
{
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = 0;
    if (app->data_ptr != nullptr)
        std::memcpy(app->data_ptr, bytes, static_cast<size_t>(n));
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = n;
    return CLI_OK;
}

bool is_varying(const cli_descrec *ird)
{
    const int32_t t = ird->server_type_word & 0xFF;
    return t == vlm_sql::SQLVARCHAR || t == vlm_sql::SQLNVCHAR;
}

bool keeps_blanks(const cli_stmt *stmt) { return stmt->dbc != nullptr && stmt->dbc->keep_varchar_blanks == 1; }

// The bytes a character column can hold: a VARCHAR's length byte allows 255.
int32_t char_width(const cli_descrec *ird)
{
    return is_varying(ird) ? 255 : ird->length_word & 0xFFFF;
}

bool is_interval_ctype(int16_t c) { return c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_MINUTE_TO_SECOND; }

// ---- widening ---------------------------------------------------------------------------------

// One UTF-8 character at s (n bytes left): its code point and length, or 0 for an invalid or
// incomplete sequence.
int32_t utf8_char(const unsigned char *s, int32_t n, uint32_t *cp)
{
    const unsigned char c = s[0];
    int32_t len = 0;
    uint32_t v = 0;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        v = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int32_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)))
        return 0;
    *cp = v;
    return len;
}

// UTF-8 into at most `cap` units (no terminator written): whole characters only.  The
// results of the translation library: 0, -21002 with what fits, -21000 at a bad sequence.
int32_t utf8_to_units(const char *in, int32_t *in_len, SQLWCHAR *out, int32_t cap, int32_t *units)
{
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    const int32_t n = *in_len;
    int32_t i = 0, u = 0;
    int32_t rc = 0;
    while (i < n) {
        uint32_t cp = 0;
        const int32_t len = utf8_char(s + i, n - i, &cp);
        if (len == 0) {
            rc = CLI_XLAT_BAD_CHAR;
            break;
        }
        const int32_t need = cp >= 0x10000 ? 2 : 1;
        if (u + need > cap) {
            rc = CLI_XLAT_FULL;
            break;
        }
        if (out != nullptr) {
            if (need == 2) {
                const uint32_t v = cp - 0x10000;
                out[u] = static_cast<SQLWCHAR>(0xD800 + (v >> 10));
                out[u + 1] = static_cast<SQLWCHAR>(0xDC00 + (v & 0x3FF));
            } else {
                out[u] = static_cast<SQLWCHAR>(cp);
            }
        }
        u += need;
        i += len;
    }
    *in_len = i;
    *units = u;
    return rc;
}

bool has_library(const cli_stmt *stmt) { return stmt->dbc != nullptr && stmt->dbc->xlat.module != nullptr; }

// Data-source text into a wide buffer of `bytes` bytes, two of them kept for the terminator,
// which follows the characters made.  *in_len: the bytes given, then the bytes consumed;
// *made: the bytes of wide text made.  0, or a result of the translation library.
int32_t widen_into(cli_stmt *stmt, const char *in, int32_t *in_len, SQLWCHAR *out, int32_t bytes, int32_t *made)
{
    *made = 0;
    if (bytes < static_cast<int32_t>(WCHAR_BYTES)) {
        const bool rest = *in_len > 0;
        *in_len = 0;
        return rest ? CLI_XLAT_FULL : 0;
    }
#if defined(CLI_WIDE)
    if (has_library(stmt)) {
        int32_t out_len = bytes;
        const int32_t rc = cli_dsn_to_wide(stmt->dbc, in, in_len, out, &out_len);
        *made = out_len;
        return rc;
    }
#else
    (void)stmt;
#endif
    const int32_t cap = bytes / static_cast<int32_t>(WCHAR_BYTES) - 1;
    int32_t units = 0;
    const int32_t rc = utf8_to_units(in, in_len, out, cap, &units);
    out[units] = 0;
    *made = units * static_cast<int32_t>(WCHAR_BYTES);
    return rc;
}

// The bytes of wide text the data-source text makes, or SQL_NO_TOTAL when it does not
// convert.
SQLLEN wide_length(cli_stmt *stmt, const char *in, int32_t n)
{
    if (n <= 0)
        return 0;
    std::vector<SQLWCHAR> scratch(static_cast<size_t>(n) * 2 + 2);
    int32_t in_len = n, made = 0;
    const int32_t rc = widen_into(stmt, in, &in_len, scratch.data(),
                                  static_cast<int32_t>(scratch.size() * WCHAR_BYTES), &made);
    return rc == 0 && in_len == n ? made : SQL_NO_TOTAL;
}

SQLRETURN post_xlat(cli_stmt *stmt, int32_t rc, int32_t *warn)
{
    if (rc < CLI_XLAT_UNKNOWN || rc > CLI_XLAT_BAD_CHAR)
        rc = CLI_XLAT_UNKNOWN;
    return cli_post_server_error(&stmt->h, rc, nullptr, warn);
}

// ASCII text (dates, times, intervals and numbers) into a wide buffer of `bytes` bytes, cut to
// fit and terminated.
void widen_ascii(const char *text, SQLWCHAR *out, int32_t bytes)
{
    if (out == nullptr || bytes < static_cast<int32_t>(WCHAR_BYTES))
        return;
    const auto cap = static_cast<size_t>(bytes) / WCHAR_BYTES;
    cli_widen_ascii(out, cap, text);
}

// ---- the connection's lock ---------------------------------------------------------------------

struct conn_lock {
    plat_mutex *m = nullptr;
    bool held = false;
    explicit conn_lock(cli_stmt *stmt)
    {
        if (stmt->dbc == nullptr || stmt->dbc->h.lock == nullptr)
            return;
        m = stmt->dbc->h.lock;
        const int rc = plat_mutex_wait(m);
        held = rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
    }
    ~conn_lock()
    {
        if (held)
            plat_mutex_release(m);
    }
    bool ok() const { return m == nullptr || held; }
    conn_lock(const conn_lock &) = delete;
    conn_lock &operator=(const conn_lock &) = delete;
};

// ---- character columns -------------------------------------------------------------------------

// Reads the whole value of a character column, untranslated, into `value`, leaving the
// record's count of bytes already returned as it was.  -1 (error posted), or 0 with *null.
// LVARCHAR values and the other extended types read as bytes are at most this long.
constexpr int32_t VARBYTES_MOST = 65535;

bool is_blob(const cli_descrec *ird)
{
    const int32_t t = ird->server_type_word & 0xFF;
    return t == vlm_sql::SQLTEXT || t == vlm_sql::SQLBYTES;
}

bool is_extended(const cli_descrec *ird)
{
    const int32_t t = ird->server_type_word & 0xFF;
    return t != vlm_sql::SQLCHAR && t != vlm_sql::SQLVARCHAR && t != vlm_sql::SQLNCHAR && t != vlm_sql::SQLNVCHAR &&
           !is_blob(ird);
}

SQLRETURN whole_char_value(cli_stmt *stmt, cli_descrec *ird, std::string &value, bool *null, int32_t *warn)
{
    if (is_blob(ird)) {
        // TEXT: the whole value, asked for once while its pieces are read.
        const char *data = nullptr;
        int32_t size = 0;
        if (cli_blob_value(stmt, ird, &data, &size, null, warn) != CLI_OK)
            return CLI_ERROR;
        value.assign(data, static_cast<size_t>(*null ? 0 : size));
        return CLI_OK;
    }
    const bool extended = is_extended(ird);
    const int32_t width = extended ? VARBYTES_MOST : char_width(ird);
    std::vector<char> work(static_cast<size_t>(width) + 2, '\0');
    cli_descrec tmp{};
    SQLLEN len = 0;
    tmp.concise_type = SQL_C_BINARY;
    tmp.data_ptr = work.data();
    tmp.octet_length = width + 1;
    const int32_t returned = ird->returned;
    ird->returned = 0;
    const SQLRETURN rc = extended ? cli_col_udt_bytes(stmt, work.data(), &len, ird, &tmp, warn)
                                  : cli_col_char(stmt, work.data(), &len, ird, &tmp, warn);
    ird->returned = returned;
    if (rc == CLI_ERROR)
        return rc;
    *null = len == SQL_NULL_DATA;
    if (rc == SQL_NO_DATA || *null || len <= 0) {
        value.clear();
        return CLI_OK;
    }
    value.assign(work.data(), static_cast<size_t>(len > width ? width : len));
    return CLI_OK;
}

void trim_blanks(std::string &s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// The first bytes of the value as text for a number, a date or an interval (at most `most`
// bytes, translated as for SQL_C_CHAR).  -1 (posted) or 0 with *null.
SQLRETURN char_text(cli_stmt *stmt, cli_descrec *ird, int32_t most, std::string &text, bool *null, int32_t *warn)
{
    // A TEXT value of the column being converted may be left to the deferred read.
    if (is_blob(ird)) {
        const SQLRETURN deferred = cli_blob_defer(stmt, ird, stmt->cur_app, warn);
        if (deferred != CLI_OK)
            return deferred;
    }
    // The whole value is read, so that no cut is reported, then its first bytes are kept.
    const int32_t room = (char_width(ird) > most ? char_width(ird) : most) * 4 + 1;
    std::vector<char> work(static_cast<size_t>(room) + 1, '\0');
    cli_descrec tmp{};
    SQLLEN len = 0;
    tmp.concise_type = SQL_C_DOUBLE;
    tmp.data_ptr = work.data();
    tmp.octet_length = room;
    const int32_t returned = ird->returned;
    ird->returned = 0;
    const SQLRETURN rc = cli_col_char(stmt, work.data(), &len, ird, &tmp, warn);
    ird->returned = returned;
    if (rc == CLI_ERROR)
        return rc;
    *null = len == SQL_NULL_DATA;
    text.assign(work.data());
    if (static_cast<int32_t>(text.size()) > most)
        text.resize(static_cast<size_t>(most));
    return CLI_OK;
}

using piece_reader = SQLRETURN (*)(cli_stmt *, void *, SQLLEN *, cli_descrec *, cli_descrec *, int32_t *);

// The next piece of a value into the application's buffer as the reader puts it there, its
// length (or NULL) reported.  As text (trim_to 0 or more) the buffer's text is ended by a 0,
// and a value that ends in the buffer loses its trailing blanks down to trim_to characters
// when trim says so; as bytes (trim_to -1) the piece stays as it is.
SQLRETURN piece_into(piece_reader read, cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, bool trim,
                     int32_t trim_to, int32_t *warn)
{
    SQLLEN len = 0;
    const SQLRETURN rc = read(stmt, app->data_ptr, &len, ird, app, warn);
    if (rc == CLI_ERROR || rc == SQL_NO_DATA || rc == CLI_BLOB_DEFERRED)
        return rc;
    if (len == SQL_NULL_DATA) {
        tc_null(app);
        return CLI_OK;
    }
    auto *out = static_cast<char *>(app->data_ptr);
    const int32_t buflen = app->octet_length;
    if (trim_to >= 0 && out != nullptr && buflen > 0) {
        if (len < buflen) {
            out[len] = '\0';
            if (trim)
                while (len > trim_to && out[len - 1] == ' ')
                    out[--len] = '\0';
        } else {
            out[buflen - 1] = '\0';
        }
    }
    tc_length(app, len);
    return rc;
}

SQLRETURN char_into_char(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return piece_into(cli_col_char, stmt, ird, app, is_varying(ird) && !keeps_blanks(stmt), 0, warn);
}

SQLRETURN char_into_binary(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return piece_into(cli_col_char, stmt, ird, app, false, -1, warn);
}

// SQL_C_WCHAR: the next piece of the value widened into the buffer.  The record's count of
// bytes already returned counts data-source bytes; the length reported is that of the wide
// text, or for a cut value that of the wide text still to come.
SQLRETURN char_into_wchar(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    conn_lock lock(stmt);
    if (!lock.ok())
        return tc_fail(stmt, CLI_E_LOCK, warn);
    if (is_blob(ird)) {
        const SQLRETURN deferred = cli_blob_defer(stmt, ird, app, warn);
        if (deferred != CLI_OK)
            return deferred;
    }
    const int16_t wide_before = stmt->wide_call;
    stmt->wide_call = 1;
    std::string value;
    bool null = false;
    const SQLRETURN rc = whole_char_value(stmt, ird, value, &null, warn);
    stmt->wide_call = wide_before;
    if (rc != CLI_OK)
        return rc;
    const int32_t returned = ird->returned;
    if (null) {
        if (returned != 0)
            return SQL_NO_DATA;
        ird->returned = 1;
        tc_null(app);
        return CLI_OK;
    }
#if !defined(CLI_WIDE)
    // The narrow driver has no wide translation: the value is turned into the client's code
    // set, and that text (UTF-8) is widened.
    if (has_library(stmt) && !value.empty()) {
        const auto n = static_cast<int32_t>(value.size());
        const int32_t cap = cli_xlat_expansion(stmt->dbc, n) + 1;
        std::vector<char> client(static_cast<size_t>(cap) + 1, '\0');
        int32_t in_len = n, out_len = cap;
        if (const int32_t xrc = cli_dsn_to_narrow(stmt->dbc, value.data(), &in_len, client.data(), &out_len); xrc != 0)
            return post_xlat(stmt, xrc, warn);
        value.assign(client.data(), static_cast<size_t>(out_len));
    }
#endif
    if (is_extended(ird)) {
        // Extended values lose their trailing blanks, the first character always kept.
        while (value.size() > 1 && value.back() == ' ')
            value.pop_back();
    } else if (is_varying(ird) && !keeps_blanks(stmt)) {
        trim_blanks(value);
    }
    if (stmt->max_length > 0 && static_cast<int32_t>(value.size()) > stmt->max_length)
        value.resize(static_cast<size_t>(stmt->max_length));
    auto *out = static_cast<SQLWCHAR *>(app->data_ptr);
    const int32_t bytes = app->octet_length;
    const auto n = static_cast<int32_t>(value.size());
    if (n == 0) {
        // An empty value is returned once.
        if (returned != 0)
            return SQL_NO_DATA;
        ird->returned = 1;
        if (out != nullptr && bytes >= static_cast<int32_t>(WCHAR_BYTES))
            out[0] = 0;
        tc_length(app, 0);
        return CLI_OK;
    }
    if (returned >= n)
        return SQL_NO_DATA;
    const char *rest = value.data() + returned;
    int32_t in_len = n - returned, made = 0;
    const int32_t xrc = out != nullptr ? widen_into(stmt, rest, &in_len, out, bytes, &made) : CLI_XLAT_FULL;
    if (out == nullptr)
        in_len = 0;
    if (xrc == 0) {
        ird->returned = n;
        tc_length(app, made);
        return CLI_OK;
    }
    if (xrc != CLI_XLAT_FULL)
        return post_xlat(stmt, xrc, warn);
    const SQLLEN whole = wide_length(stmt, rest, n - returned);
    ird->returned = returned + in_len;
    tc_length(app, whole);
    return tc_fail(stmt, CLI_E_VALUE_CUT, warn);
}

// A number from the first 49 bytes (for SQL_C_DOUBLE the column's size, at least 50).
SQLRETURN char_into_number(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    const int16_t c = app->concise_type;
    const int32_t most = c == SQL_C_DOUBLE ? (char_width(ird) > 50 ? char_width(ird) : 50) : 49;
    std::string text;
    bool null = false;
    if (const SQLRETURN rc = char_text(stmt, ird, most, text, &null, warn); rc != CLI_OK)
        return rc;
    if (null) {
        tc_null(app);
        return CLI_OK;
    }
    switch (c) {
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        cli_use_conn_locale(&stmt->h);
        trim_blanks(text);
        vlm_int8_t x{};
        if (vlm_int8cvasc(text.c_str(), static_cast<int32_t>(text.size()), &x) != 0 || x.sign == INT8_SIGN_NULL)
            return tc_fail(stmt, E_RANGE, warn);
        unsigned char b[8];
        if (cli_int8_to_bigint(stmt, c == SQL_C_SBIGINT ? 1 : 0, b, &x, warn) != CLI_OK)
            return CLI_ERROR;
        return tc_store(app, b, 8);
    }
    case SQL_C_NUMERIC: {
        cli_use_conn_locale(&stmt->h);
        trim_blanks(text);
        dec_t d{};
        if (deccvasc(text.c_str(), static_cast<int32_t>(text.size()), &d) != 0)
            return tc_fail(stmt, CLI_E_CAST, warn);
        unsigned char ps[2];
        cli_decimal_prec_bytes(&d, ps);
        SQL_NUMERIC_STRUCT num{};
        if (cli_decimal_to_numeric(&num, &d, ps[0], static_cast<int8_t>(ps[1])) != 0)
            return tc_fail(stmt, CLI_E_CAST, warn);
        return tc_store(app, &num, static_cast<int32_t>(sizeof num));
    }
    default:
        break;
    }
    double v = 0;
    if (const SQLRETURN rc = cli_check_number_text(stmt, text.c_str(), static_cast<int32_t>(text.size()), 1, c, &v,
                                                   warn);
        rc != CLI_OK)
        return rc;
    switch (c) {
    case SQL_C_FLOAT: {
        const auto f = static_cast<float>(v);
        return tc_store(app, &f, 4);
    }
    case SQL_C_DOUBLE:
        return tc_store(app, &v, 8);
    case SQL_C_LONG: case SQL_C_SLONG: {
        const auto x = static_cast<int32_t>(v);
        return tc_store(app, &x, 4);
    }
    case SQL_C_ULONG: {
        const auto x = static_cast<uint32_t>(v);
        return tc_store(app, &x, 4);
    }
    case SQL_C_SHORT: case SQL_C_SSHORT: {
        const auto x = static_cast<int16_t>(v);
        return tc_store(app, &x, 2);
    }
    case SQL_C_USHORT: {
        const auto x = static_cast<uint16_t>(v);
        return tc_store(app, &x, 2);
    }
    case SQL_C_UTINYINT: case SQL_C_BIT: {
        const auto x = static_cast<uint8_t>(v);
        return tc_store(app, &x, 1);
    }
    default: {
        const auto x = static_cast<int8_t>(v);
        return tc_store(app, &x, 1);
    }
    }
}

// A date, time or timestamp from the first 49 bytes of text.
SQLRETURN char_into_datetime(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t target, int32_t *warn)
{
    std::string text;
    bool null = false;
    if (const SQLRETURN rc = char_text(stmt, ird, 49, text, &null, warn); rc != CLI_OK)
        return rc;
    if (null) {
        tc_null(app);
        return CLI_OK;
    }
    trim_blanks(text);
    char canonical[64] = {};
    int32_t q = 0;
    if (const SQLRETURN rc = cli_parse_datetime_text(stmt, 1, target, text.c_str(), static_cast<int32_t>(text.size()),
                                                     canonical, &q, 0, 0, warn);
        rc != CLI_OK)
        return rc;
    SQL_TIMESTAMP_STRUCT ts{};
    cli_text_to_timestamp(canonical, target, &ts);
    if (target == SQL_TYPE_TIMESTAMP)
        return tc_store(app, &ts, static_cast<int32_t>(sizeof ts));
    if (target == SQL_TYPE_TIME) {
        const SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
        return tc_store(app, &t, static_cast<int32_t>(sizeof t));
    }
    const SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
    const int32_t end = TU_END(q);
    SQL_TIMESTAMP_STRUCT whole{};
    cli_text_to_timestamp(canonical, SQL_TYPE_TIMESTAMP, &whole);
    tc_store(app, &d, static_cast<int32_t>(sizeof d));
    if (end > TU_DAY && (whole.hour != 0 || whole.minute != 0 || whole.second != 0 || whole.fraction != 0))
        (void)tc_fail(stmt, CLI_E_FRACTION_CUT, warn);
    return CLI_OK;
}

// ---- intervals -----------------------------------------------------------------------------------

int32_t app_leading(const cli_descrec *app) { return app->dt_precision; }

// The interval of the value in the application's interval type, as a structure with its
// fraction scaled to the application's precision.  0 or the posted error.
SQLRETURN interval_struct(cli_stmt *stmt, const intrvl_t &value, int32_t column_leading, cli_descrec *app,
                          SQL_INTERVAL_STRUCT *out, int32_t *warn)
{
    const int32_t code = app->concise_type - 100;
    // The application's interval type, its fields wide enough for any value, five fraction
    // digits.
    intrvl_t target{};
    target.in_qual = static_cast<int16_t>(cli_interval_code_qual(code, 9, 5));
    if (invextend(&value, &target) != 0)
        return tc_fail(stmt, E_RANGE, warn);
    if (cli_interval_to_struct(&target, out, target.in_qual) != 0)
        return tc_fail(stmt, E_RANGE, warn);
    if (const SQLRETURN rc = cli_interval_frac_scale(stmt, out, app->precision, 1, warn); rc != CLI_OK)
        return rc;
    const int32_t p = app_leading(app);
    if (p >= 0 && p <= 9 && p < column_leading && app->concise_type != SQL_C_DEFAULT) {
        SQLUINTEGER lead = 0;
        switch (out->interval_type) {
        case SQL_IS_YEAR: case SQL_IS_YEAR_TO_MONTH: lead = out->intval.year_month.year; break;
        case SQL_IS_MONTH: lead = out->intval.year_month.month; break;
        case SQL_IS_DAY: case SQL_IS_DAY_TO_HOUR: case SQL_IS_DAY_TO_MINUTE: case SQL_IS_DAY_TO_SECOND:
            lead = out->intval.day_second.day;
            break;
        case SQL_IS_HOUR: case SQL_IS_HOUR_TO_MINUTE: case SQL_IS_HOUR_TO_SECOND:
            lead = out->intval.day_second.hour;
            break;
        case SQL_IS_MINUTE: case SQL_IS_MINUTE_TO_SECOND: lead = out->intval.day_second.minute; break;
        default: lead = out->intval.day_second.second; break;
        }
        uint64_t limit = 1;
        for (int32_t i = 0; i < p; ++i)
            limit *= 10;
        if (lead > limit - 1)
            return tc_fail(stmt, E_RANGE, warn);
    }
    return CLI_OK;
}

SQLRETURN char_into_interval(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    std::string text;
    bool null = false;
    if (const SQLRETURN rc = char_text(stmt, ird, 49, text, &null, warn); rc != CLI_OK)
        return rc;
    if (null) {
        tc_null(app);
        return CLI_OK;
    }
    trim_blanks(text);
    intrvl_t value{};
    const int32_t code = app->concise_type - 100;
    const int32_t lead = app_leading(app) >= 1 && app_leading(app) <= 9 ? app_leading(app) : 9;
    if (cli_text_to_interval(code, lead, 5, text.c_str(), &value) != 0)
        return tc_fail(stmt, E_RANGE, warn);
    SQL_INTERVAL_STRUCT iv{};
    if (cli_interval_to_struct(&value, &iv, value.in_qual) != 0)
        return tc_fail(stmt, E_RANGE, warn);
    if (const SQLRETURN rc = cli_interval_frac_scale(stmt, &iv, app->precision, 1, warn); rc != CLI_OK)
        return rc;
    return tc_store(app, &iv, static_cast<int32_t>(sizeof iv));
}

// The text of a value into the buffer: `required` characters must fit (else 11025); what
// follows them may be cut with warning 11003, the length then telling the whole rest.
SQLRETURN text_out(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, const char *text, int32_t required,
                   int32_t *warn)
{
    const auto total = static_cast<int32_t>(std::strlen(text));
    const int32_t rest = total - ird->returned;
    if (rest > 0 && ird->returned == 0 && app->octet_length - 1 < required)
        return tc_fail(stmt, E_RANGE, warn);
    if (ird->returned > 0 && rest <= 0)
        return SQL_NO_DATA;
    SQLLEN len = 0;
    const SQLRETURN rc = cli_text_to_buffer(stmt, total, text, &len, 0, required, ird, app, warn);
    if (rc == CLI_ERROR)
        return rc;
    tc_length(app, len < rest ? rest : len);
    return rc;
}

// Characters of a text before its fraction.
int32_t before_fraction(const char *text)
{
    const char *dot = std::strchr(text, '.');
    return static_cast<int32_t>(dot != nullptr ? dot - text : std::strlen(text));
}

// The standard text of an interval without the first field's leading blanks.
SQLRETURN interval_text(cli_stmt *stmt, const intrvl_t &value, std::string &out, int32_t *warn)
{
    char text[DT_TEXT_SIZE] = {};
    if (intoasc(&value, text) != 0) {
        cli_msg_discard(stmt, warn);
        return tc_fail(stmt, CLI_E_DATETIME_TEXT, warn);
    }
    const char *p = text;
    while (*p == ' ')
        ++p;
    out = p;
    return CLI_OK;
}

} // namespace

// ---- CHAR, VARCHAR, NCHAR and NVARCHAR -----------------------------------------------------------

// The cells of a family whose values are character text (CHAR and its kin, TEXT): every C
// type group read from the text.
#define CHAR_FAMILY_CELL(family, group, body) \
    SQLRETURN cli_cconv_##family##_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) { return body; }
#define CHAR_FAMILY_CELLS(family) \
    CHAR_FAMILY_CELL(family, char, char_into_char(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, binary, char_into_binary(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, wchar, char_into_wchar(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, numeric, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, long, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, short, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, float, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, double, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, tinyint, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, bigint, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, bit, char_into_number(s, i, a, w)) \
    CHAR_FAMILY_CELL(family, date, char_into_datetime(s, i, a, SQL_TYPE_DATE, w)) \
    CHAR_FAMILY_CELL(family, time, char_into_datetime(s, i, a, SQL_TYPE_TIME, w)) \
    CHAR_FAMILY_CELL(family, timestamp, char_into_datetime(s, i, a, SQL_TYPE_TIMESTAMP, w)) \
    CHAR_FAMILY_CELL(family, interval, char_into_interval(s, i, a, w))

CHAR_FAMILY_CELLS(char)

// ---- DATE --------------------------------------------------------------------------------------

namespace {

// The day number; false for NULL (the indicator set).
SQLRETURN read_date(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *day, bool *null, int32_t *warn)
{
    SQLLEN len = 0;
    const SQLRETURN rc = cli_col_integer(stmt, day, &len, ird, app, warn);
    if (rc != CLI_OK)
        return rc;
    *null = len == SQL_NULL_DATA;
    if (*null)
        tc_null(app);
    return CLI_OK;
}

SQLRETURN date_mdy(cli_stmt *stmt, int32_t day, int16_t mdy[3], int32_t *warn)
{
    if (rjulmdy(day, mdy) != 0)
        return tc_fail(stmt, CLI_E_DATETIME_TEXT, warn);
    return CLI_OK;
}

constexpr size_t DATE_TEXT = 40;

SQLRETURN date_text(cli_stmt *stmt, int32_t day, char *text, int32_t *warn)
{
    int16_t mdy[3] = {};
    if (const SQLRETURN rc = date_mdy(stmt, day, mdy, warn); rc != CLI_OK)
        return rc;
    std::snprintf(text, DATE_TEXT, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
    return CLI_OK;
}

SQLRETURN from_date(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    int32_t day = 0;
    bool null = false;
    if (const SQLRETURN rc = read_date(stmt, ird, app, &day, &null, warn); rc != CLI_OK || null)
        return rc;
    switch (app->concise_type) {
    case SQL_C_CHAR: {
        char text[DATE_TEXT];
        if (const SQLRETURN rc = date_text(stmt, day, text, warn); rc != CLI_OK)
            return rc;
        return text_out(stmt, ird, app, text, 10, warn);
    }
    case SQL_C_BINARY:
        if (app->octet_length < 4)
            return tc_fail(stmt, E_RANGE, warn);
        return tc_store(app, &day, 4);
    default: {
        int16_t mdy[3] = {};
        if (const SQLRETURN rc = date_mdy(stmt, day, mdy, warn); rc != CLI_OK)
            return rc;
        if (app->concise_type == SQL_C_TIMESTAMP || app->concise_type == SQL_C_TYPE_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts{};
            ts.year = mdy[2];
            ts.month = static_cast<SQLUSMALLINT>(mdy[0]);
            ts.day = static_cast<SQLUSMALLINT>(mdy[1]);
            return tc_store(app, &ts, static_cast<int32_t>(sizeof ts));
        }
        const SQL_DATE_STRUCT d{mdy[2], static_cast<SQLUSMALLINT>(mdy[0]), static_cast<SQLUSMALLINT>(mdy[1])};
        return tc_store(app, &d, static_cast<int32_t>(sizeof d));
    }
    }
}

// ---- DATETIME ----------------------------------------------------------------------------------

SQLRETURN read_datetime(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, dtime_t *dt, bool *null, int32_t *warn)
{
    SQLLEN len = 0;
    const SQLRETURN rc = cli_col_datetime(stmt, dt, &len, ird, app, warn);
    if (rc != CLI_OK)
        return rc;
    *null = len == SQL_NULL_DATA;
    if (*null)
        tc_null(app);
    return CLI_OK;
}

SQLRETURN datetime_text(cli_stmt *stmt, const dtime_t &dt, char *text, int32_t *warn)
{
    if (dttoasc(&dt, text) != 0) {
        cli_msg_discard(stmt, warn);
        return tc_fail(stmt, CLI_E_DATETIME_TEXT, warn);
    }
    return CLI_OK;
}

SQLRETURN from_datetime(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    dtime_t dt{};
    bool null = false;
    if (const SQLRETURN rc = read_datetime(stmt, ird, app, &dt, &null, warn); rc != CLI_OK || null)
        return rc;
    const int16_t c = app->concise_type;
    if (c == SQL_C_CHAR) {
        char text[DT_TEXT_SIZE + DT_DISPLAY_TEXT_SIZE] = {};
        if (const SQLRETURN rc = datetime_text(stmt, dt, text, warn); rc != CLI_OK)
            return rc;
        return text_out(stmt, ird, app, text, before_fraction(text), warn);
    }
    if (c == SQL_C_BINARY) {
        if (app->octet_length < static_cast<int32_t>(sizeof dt))
            return tc_fail(stmt, E_RANGE, warn);
        return tc_store(app, &dt, static_cast<int32_t>(sizeof dt));
    }
    int32_t fields[DTF_COUNT] = {};
    if (dttofields(fields, &dt.dt_dec, dt.dt_qual) != 0)
        return tc_fail(stmt, CLI_E_DATETIME_TEXT, warn);
    SQL_TIMESTAMP_STRUCT ts{};
    cli_dtfields_to_timestamp(fields, &ts, dt.dt_qual);
    if (c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP)
        return tc_store(app, &ts, static_cast<int32_t>(sizeof ts));
    if (c == SQL_C_TIME || c == SQL_C_TYPE_TIME) {
        const SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
        return tc_store(app, &t, static_cast<int32_t>(sizeof t));
    }
    const SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
    tc_store(app, &d, static_cast<int32_t>(sizeof d));
    if (ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0)
        (void)tc_fail(stmt, CLI_E_FRACTION_CUT, warn);
    return CLI_OK;
}

// ---- INTERVAL ----------------------------------------------------------------------------------

SQLRETURN from_interval(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    dtime_t raw{};
    bool null = false;
    if (const SQLRETURN rc = read_datetime(stmt, ird, app, &raw, &null, warn); rc != CLI_OK || null)
        return rc;
    intrvl_t value{};
    value.in_qual = raw.dt_qual;
    value.in_dec = raw.dt_dec;
    const int32_t q = value.in_qual;
    const int16_t c = app->concise_type;
    if (c == SQL_C_CHAR || c == SQL_C_BINARY) {
        std::string text;
        if (const SQLRETURN rc = interval_text(stmt, value, text, warn); rc != CLI_OK)
            return rc;
        if (c == SQL_C_CHAR)
            return text_out(stmt, ird, app, text.c_str(), before_fraction(text.c_str()), warn);
        // As wide characters.
        SQLWCHAR wide[51] = {};
        const int32_t n = cli_widen_ascii(wide, 51, text.c_str());
        const int32_t bytes = n * static_cast<int32_t>(WCHAR_BYTES);
        if (app->octet_length < bytes)
            return tc_fail(stmt, E_RANGE, warn);
        return tc_store(app, wide, bytes);
    }
    const int32_t lead = TU_LEN(q) - (TU_END(q) - TU_START(q));
    if (is_interval_ctype(c)) {
        SQL_INTERVAL_STRUCT iv{};
        if (const SQLRETURN rc = interval_struct(stmt, value, lead, app, &iv, warn); rc != CLI_OK)
            return rc;
        return tc_store(app, &iv, static_cast<int32_t>(sizeof iv));
    }
    // Integers: the count of a single-field interval.
    int32_t x = 0;
    if (const SQLRETURN rc = cli_interval_to_long(stmt, &value, q, cli_qual_interval_code(q), &x, warn); rc != CLI_OK)
        return rc;
    switch (c) {
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG:
        return tc_store(app, &x, 4);
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: {
        const auto s = static_cast<uint16_t>(x);
        return tc_store(app, &s, 2);
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t x8{};
        vlm_int8cvlong(x, &x8);
        unsigned char b[8];
        if (cli_int8_to_bigint(stmt, c == SQL_C_SBIGINT ? 1 : 0, b, &x8, warn) != CLI_OK)
            return CLI_ERROR;
        return tc_store(app, b, 8);
    }
    default: {
        const bool bad = c == SQL_C_BIT ? (x < 0 || x > 1) : c == SQL_C_UTINYINT ? (x < 0 || x > 255)
                                                                                 : (x < -128 || x > 127);
        if (bad)
            return tc_fail(stmt, E_RANGE, warn);
        const auto u = static_cast<uint8_t>(x);
        return tc_store(app, &u, 1);
    }
    }
}

// SQL_C_WCHAR of a date, datetime or interval: the SQL_C_CHAR text built in a narrow work
// buffer of as many bytes as the wide buffer holds characters, then widened; the lengths are
// bytes of wide text.
SQLRETURN widened_text(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, cli_convfn narrow, int32_t *warn)
{
    const int32_t chars = app->octet_length > 0 ? app->octet_length / static_cast<int32_t>(WCHAR_BYTES) : 0;
    std::vector<char> work(static_cast<size_t>(chars) + 1, '\0');
    cli_descrec tmp = *app;
    SQLLEN ind = 0;
    SQLLEN len = 0;
    tmp.data_ptr = work.data();
    tmp.octet_length = chars;
    tmp.indicator_ptr = &ind;
    tmp.octet_length_ptr = &len;
    tmp.concise_type = SQL_C_CHAR;
    const SQLRETURN rc = narrow(stmt, ird, &tmp, warn);
    if (rc == CLI_ERROR || rc == SQL_NO_DATA)
        return rc;
    if (ind == SQL_NULL_DATA) {
        tc_null(app);
        return rc;
    }
    widen_ascii(work.data(), static_cast<SQLWCHAR *>(app->data_ptr), app->octet_length);
    tc_length(app, len * static_cast<SQLLEN>(WCHAR_BYTES));
    return rc;
}

} // namespace

SQLRETURN cli_cconv_date_char(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) { return from_date(s, i, a, w); }
SQLRETURN cli_cconv_date_date(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) { return from_date(s, i, a, w); }
SQLRETURN cli_cconv_date_timestamp(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return from_date(s, i, a, w);
}
SQLRETURN cli_cconv_date_binary(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return from_date(s, i, a, w);
}
SQLRETURN cli_cconv_date_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return widened_text(s, i, a, cli_cconv_date_char, w);
}

#define DATETIME_CELL(group) \
    SQLRETURN cli_cconv_datetime_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return from_datetime(s, i, a, w); }
DATETIME_CELL(char)
DATETIME_CELL(date)
DATETIME_CELL(time)
DATETIME_CELL(timestamp)
DATETIME_CELL(binary)
#undef DATETIME_CELL
SQLRETURN cli_cconv_datetime_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return widened_text(s, i, a, cli_cconv_datetime_char, w);
}

#define INTERVAL_CELL(group) \
    SQLRETURN cli_cconv_interval_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return from_interval(s, i, a, w); }
INTERVAL_CELL(char)
INTERVAL_CELL(binary)
INTERVAL_CELL(interval)
INTERVAL_CELL(long)
INTERVAL_CELL(short)
INTERVAL_CELL(tinyint)
INTERVAL_CELL(bit)
INTERVAL_CELL(bigint)
#undef INTERVAL_CELL
SQLRETURN cli_cconv_interval_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return widened_text(s, i, a, cli_cconv_interval_char, w);
}

// ---- LVARCHAR and the types read as LVARCHAR text or as bytes -------------------------------

namespace {

// SQL_C_CHAR: the next piece, translated; a value that ends in the buffer loses its trailing
// blanks (its first character always kept).
SQLRETURN varbytes_into_char(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return piece_into(cli_col_varbytes, stmt, ird, app, true, 1, warn);
}

SQLRETURN varbytes_into_binary(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return piece_into(cli_col_udt_bytes, stmt, ird, app, false, -1, warn);
}

} // namespace

SQLRETURN cli_cconv_udt(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    if (app->concise_type == SQL_C_CHAR)
        return varbytes_into_char(stmt, ird, app, warn);
    // Row and collection values go to binary buffers as the client's own values, which are
    // not built: refused rather than handed out as their wire bytes.
    if (cli_server_family(ird->server_type_word) == cli_sfamily::sf_rowcoll)
        return tc_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    return varbytes_into_binary(stmt, ird, app, warn);
}

SQLRETURN cli_cconv_udt_wchar(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    return char_into_wchar(stmt, ird, app, warn);
}

// ---- TEXT and BYTE -------------------------------------------------------------------------------
//
// TEXT is character data read through the TEXT and BYTE reader: the character routines serve
// it.  BYTE goes to binary buffers as its bytes, to character buffers as upper-case
// hexadecimal text (two digits a byte, a piece never splitting a byte's pair).

namespace {

SQLRETURN byte_into_hex(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, bool wide, int32_t *warn)
{
    const SQLRETURN deferred = cli_blob_defer(stmt, ird, app, warn);
    if (deferred != CLI_OK)
        return deferred;
    const int32_t unit = wide ? static_cast<int32_t>(WCHAR_BYTES) : 1;
    const int32_t buflen = app->octet_length;
    // The bytes whose digits fit with the terminator.
    const int32_t room = buflen >= unit ? (buflen / unit - 1) / 2 : 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(room > 0 ? room : 1));
    cli_descrec tmp = *app;
    tmp.concise_type = SQL_C_BINARY;
    tmp.data_ptr = bytes.data();
    tmp.octet_length = room;
    SQLLEN len = 0;
    const SQLRETURN rc = cli_col_blob(stmt, bytes.data(), &len, ird, &tmp, warn);
    if (rc == CLI_ERROR || rc == SQL_NO_DATA)
        return rc;
    if (len == SQL_NULL_DATA) {
        tc_null(app);
        return CLI_OK;
    }
    const int32_t got = len < room ? static_cast<int32_t>(len) : room;
    std::string hex(static_cast<size_t>(got) * 2 + 1, '\0');
    cli_bytes_to_hex(bytes.data(), hex.data(), got);
    if (app->data_ptr != nullptr && buflen >= unit) {
        if (wide)
            widen_ascii(hex.c_str(), static_cast<SQLWCHAR *>(app->data_ptr), buflen);
        else
            std::memcpy(app->data_ptr, hex.c_str(), static_cast<size_t>(got) * 2 + 1);
    }
    tc_length(app, len * 2 * unit);
    return rc;
}

} // namespace

CHAR_FAMILY_CELLS(text)
#undef CHAR_FAMILY_CELLS
#undef CHAR_FAMILY_CELL
SQLRETURN cli_cconv_byte_binary(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return char_into_binary(s, i, a, w);
}
SQLRETURN cli_cconv_byte_char(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return byte_into_hex(s, i, a, false, w);
}
SQLRETURN cli_cconv_byte_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return byte_into_hex(s, i, a, true, w);
}
