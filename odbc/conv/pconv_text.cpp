// Parameter conversions of values that are not text into the character server types (CHAR,
// VARCHAR, NCHAR and NVARCHAR), and of every C type into TEXT and BYTE.  A number, date or
// time becomes its text: checked against the parameter's column size for the character
// types, written into the parameter's spool file for TEXT.  TEXT and BYTE items are
// placeholders; their data follow the statement's SQ_BIND (proto/blob_send.cpp), from the
// application's buffer or from the spool file, as the routine leaves it in the IPD record.
#include "conv/conv_routines.h"

#include "conv/pconv_steps.h"
#include "conv/values.h"
#include "params.h"
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "core/lvx_env.h"
#include "datetime.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ptx_spooled(const cli_descrec *impl) { return impl->spool_file != nullptr && impl->spool_file[0] != '\0'; }

// The parameter's column size: the most characters (or bytes) the server column takes; 0
// when the application gave none.
int32_t ptx_col_size(const cli_descrec *impl)
{
    return impl->length > 0 ? impl->length : (impl->precision > 0 ? impl->precision : 0);
}

// The length limit of character, binary and wide data against the column size (units: bytes,
// or for wide text 16-bit units, a surrogate pair kept whole): cut, with warning 11003 under
// ODBC 2 behaviour, error 11023 under ODBC 3.
SQLRETURN ptx_limit(cli_stmt *stmt, const cli_descrec *impl, const cli_descrec *app, const void *data,
                    int32_t *bytes, int32_t limit, int32_t *warn)
{
    if (limit <= 0)
        return CLI_OK;
    if (app->concise_type == SQL_C_WCHAR) {
        int32_t units = *bytes / static_cast<int32_t>(sizeof(SQLWCHAR));
        if (units <= limit)
            return CLI_OK;
        units = limit;
        const auto *w = static_cast<const SQLWCHAR *>(data);
        if (units > 0 && w[units - 1] >= 0xD800 && w[units - 1] <= 0xDBFF)
            --units;
        *bytes = units * static_cast<int32_t>(sizeof(SQLWCHAR));
    } else {
        if (*bytes <= limit)
            return CLI_OK;
        *bytes = limit;
    }
    (void)impl;
    return cli_pconv_fail_v(stmt, CLI_E_VALUE_CUT, CLI_E_TIME_HAS_DATE, warn);
}

void ptx_locale(cli_stmt *stmt)
{
    cli_dbc *dbc = stmt->dbc;
    void *ctx = stmt->wide_call != 0 && dbc->db_lvx != nullptr ? dbc->db_lvx
                : dbc->conninfo != nullptr                     ? dbc->conninfo->client_lvx
                                                               : nullptr;
    if (ctx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(ctx));
}

// The text a value that is not character data takes for a character or TEXT parameter.
// `text_target`: the TEXT rules (no precision test; BIT refused with 11025; %G formats).
// `fits`: whether the text is to be tested against the precision by the caller (11025/11023).
struct ptx_text {
    std::string s;
    bool test_precision = true;
};

SQLRETURN ptx_time_check(cli_stmt *stmt, int32_t hour, int32_t minute, int32_t second, int32_t *warn)
{
    if (hour > 23 || minute > 59 || second > 59)
        return cli_pconv_fail(stmt, CLI_E_DATETIME_TEXT, warn);
    return CLI_OK;
}

// Date and time text validated by the date-time parser (the canonical form comes back; the
// caller keeps its own text).
SQLRETURN ptx_validate(cli_stmt *stmt, int32_t target, const std::string &text, int32_t *warn)
{
    char canonical[64] = {};
    int32_t q = 0;
    return cli_parse_datetime_text(stmt, 0, target, text.c_str(), static_cast<int32_t>(text.size()), canonical, &q, 1,
                                   1, warn);
}

SQLRETURN ptx_value_text(cli_stmt *stmt, const cli_descrec *impl, const cli_descrec *app, const void *data,
                         bool text_target, ptx_text *out, int32_t *warn)
{
    const int16_t c = app->concise_type;
    char buf[80] = {};
    switch (c) {
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
        const int64_t v = cli_pconv_integer(data, c);
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        out->s = buf;
        out->test_precision = !text_target;
        return CLI_OK;
    }
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_BIT: {
        const int64_t v = cli_pconv_integer(data, c);
        if (c == SQL_C_BIT && v != 0 && v != 1)
            return cli_pconv_fail(stmt, text_target ? CLI_E_OUT_OF_RANGE : CLI_E_CAST, warn);
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        out->s = buf;
        out->test_precision = false;
        return CLI_OK;
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t v{};
        cli_bigint_to_int8(c == SQL_C_SBIGINT ? 1 : 0, static_cast<const unsigned char *>(data), &v, 8);
        char field[51] = {};
        ptx_locale(stmt);
        const int32_t rc = vlm_int8toasc(&v, field, 50);
        cli_use_conn_locale(&stmt->h);
        if (rc != 0)
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        field[50] = 0;
        const char *p = field;
        while (*p == ' ')
            ++p;
        std::string t = p;
        const size_t blank = t.find(' ');
        if (blank != std::string::npos)
            t.resize(blank);
        out->s = t;
        out->test_precision = !text_target;
        return CLI_OK;
    }
    case SQL_C_FLOAT: case SQL_C_DOUBLE: {
        double v = 0;
        if (c == SQL_C_FLOAT) {
            float f;
            std::memcpy(&f, data, 4);
            v = f;
        } else {
            std::memcpy(&v, data, 8);
        }
        out->test_precision = false;
        if (text_target) {
            std::snprintf(buf, sizeof buf, "%-.*G", c == SQL_C_FLOAT ? 7 : 15, v);
            out->s = buf;
            return CLI_OK;
        }
        const int32_t size = ptx_col_size(impl);
        int32_t room = size > 0 && size < 64 ? size + 1 : 64;
        const SQLRETURN rc = cli_double_to_text(stmt, v, &room, buf, 0, c, warn);
        if (!cli_pconv_good(rc))
            return rc;
        out->s.assign(buf, static_cast<size_t>(room));
        return rc;
    }
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, data, sizeof n);
        dec_t d{};
        char field[51] = {};
        ptx_locale(stmt);
        const bool bad = cli_numeric_to_decimal(&n, &d, n.scale) != 0 || dectoasc(&d, field, 50, -1) != 0;
        cli_use_conn_locale(&stmt->h);
        if (bad)
            return cli_pconv_fail(stmt, CLI_E_TIME_HAS_DATE, warn);
        std::string t(field, 50);
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        size_t lead = 0;
        while (lead < t.size() && t[lead] == ' ')
            ++lead;
        t.erase(0, lead);
        // "12.0" reads "12": a lone zero after the point goes with the point.
        if (t.size() >= 2 && t[t.size() - 1] == '0' && (t[t.size() - 2] == '.' || t[t.size() - 2] == ','))
            t.resize(t.size() - 2);
        out->s = t;
        out->test_precision = !text_target;
        return CLI_OK;
    }
    case SQL_C_DATE: case SQL_C_TYPE_DATE: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, data, sizeof d);
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        out->s = buf;
        out->test_precision = !text_target;
        return ptx_validate(stmt, SQL_TYPE_DATE, out->s, warn);
    }
    case SQL_C_TIME: case SQL_C_TYPE_TIME: {
        SQL_TIME_STRUCT t;
        std::memcpy(&t, data, sizeof t);
        if (ptx_time_check(stmt, t.hour, t.minute, t.second, warn) != CLI_OK)
            return CLI_ERROR;
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        out->s = buf;
        out->test_precision = !text_target;
        return CLI_OK;
    }
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        const int32_t size = ptx_col_size(impl);
        if (!text_target && size > 0 && (size < 16 || (size < 19 && ts.second != 0)))
            return cli_pconv_fail_v(stmt, CLI_E_OUT_OF_RANGE, CLI_E_TIME_HAS_DATE, warn);
        if (text_target || ts.second != 0 || ts.fraction != 0) {
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", ts.year, ts.month, ts.day, ts.hour,
                          ts.minute, ts.second);
            cli_append_fraction(buf, ts.fraction);
        } else {
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", ts.year, ts.month, ts.day, ts.hour, ts.minute);
        }
        out->s = buf;
        out->test_precision = false;
        if (ptx_validate(stmt, SQL_TYPE_TIMESTAMP, out->s, warn) != CLI_OK)
            return CLI_ERROR;
        // Only the fraction can be longer than the column: it is cut.
        if (!text_target && size > 0 && static_cast<int32_t>(out->s.size()) > size) {
            out->s.resize(static_cast<size_t>(size));
            if (!out->s.empty() && out->s.back() == '.')
                out->s.pop_back();
            return cli_pconv_fail_v(stmt, CLI_E_VALUE_CUT, CLI_E_TIME_HAS_DATE, warn);
        }
        return CLI_OK;
    }
    default:
        if (c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
            // An interval structure as the text of its fields.
            SQL_INTERVAL_STRUCT iv;
            std::memcpy(&iv, data, sizeof iv);
            intrvl_t value{};
            if (cli_struct_to_interval(&iv, &value, 9) != 0)
                return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            char text[DT_TEXT_SIZE + 8] = {};
            if (intoasc(&value, text) != 0)
                return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            std::string t = text;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            size_t lead = 0;
            while (lead < t.size() && t[lead] == ' ')
                ++lead;
            t.erase(0, lead);
            // The sign position holds a blank for a positive value; a negative one keeps '-'
            // directly before its first digit.
            std::string compact;
            for (size_t i = 0; i < t.size(); ++i)
                if (!(t[i] == ' ' && (i == 0 || t[i - 1] == '-')))
                    compact += t[i];
            // A fraction of zeros says nothing.
            const size_t point = compact.rfind('.');
            if (point != std::string::npos && compact.find_first_not_of('0', point + 1) == std::string::npos)
                compact.resize(point);
            out->s = compact;
            out->test_precision = !text_target;
            return CLI_OK;
        }
        return cli_pconv_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// A value that is not text for a character parameter.
SQLRETURN ptx_char_from_value(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn)
{
    const SQLLEN null_len = SQL_NULL_DATA;
    if (cli_pconv_null(app)) {
        if (cli_pconv_good(cli_bind_char(stmt, nullptr, &null_len, impl, app, warn)))
            return CLI_OK;
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    if (app->data_ptr == nullptr)
        return cli_pconv_fail(stmt, CLI_E_NULL_POINTER, warn);
    ptx_text t;
    SQLRETURN rc = ptx_value_text(stmt, impl, app, app->data_ptr, false, &t, warn);
    if (!cli_pconv_good(rc))
        return CLI_ERROR;
    const int32_t size = ptx_col_size(impl);
    if (t.test_precision && size > 0 && static_cast<int32_t>(t.s.size()) > size)
        return cli_pconv_fail_v(stmt, CLI_E_OUT_OF_RANGE, CLI_E_TIME_HAS_DATE, warn);
    const SQLLEN n = static_cast<SQLLEN>(t.s.size());
    const SQLRETURN put = cli_bind_char(stmt, t.s.c_str(), &n, impl, app, warn);
    if (!cli_pconv_good(put)) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

// ---- TEXT and BYTE ----------------------------------------------------------------------------

// The placeholder item and the record's note of where the data come from.
SQLRETURN ptx_blob_item(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t source, int32_t *warn)
{
    const SQLLEN null_len = SQL_NULL_DATA, some = 0;
    impl->conv_state = source;
    const SQLRETURN rc = cli_bind_blob(stmt, nullptr, source == CLI_BLOB_NONE ? &null_len : &some, impl, app, warn);
    if (!cli_pconv_good(rc)) {
        impl->conv_state = CLI_BLOB_NONE;
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

// Converted data for the spool file: refused when the parameter holds a spool file already.
SQLRETURN ptx_spool(cli_stmt *stmt, cli_descrec *impl, const void *data, int32_t n, int32_t *warn)
{
    if (ptx_spooled(impl))
        return cli_pconv_fail(stmt, CLI_E_LOCK, warn);
    const int16_t wide_before = stmt->wide_call;
    // The data are in the data source's code set (or bytes) already: not translated again.
    stmt->wide_call = 1;
    const SQLRETURN rc = cli_spool_param(stmt, impl, data, n, warn);
    stmt->wide_call = wide_before;
    if (rc != CLI_OK) {
        cli_spool_remove(impl);
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

// Hexadecimal text into the spool file as bytes, 100 digits at a time.
SQLRETURN ptx_spool_hex(cli_stmt *stmt, cli_descrec *impl, const char *text, int32_t n, int32_t *warn)
{
    if ((n & 1) != 0)
        return cli_pconv_fail(stmt, CLI_E_CAST, warn);
    for (int32_t i = 0; i < n; ++i) {
        unsigned char ignored = 0;
        if ((i & 1) == 0 && cli_hex_pair(text + i, &ignored) != 0)
            return cli_pconv_fail(stmt, CLI_E_CAST, warn);
    }
    if (ptx_spooled(impl))
        return cli_pconv_fail(stmt, CLI_E_LOCK, warn);
    if (n == 0)
        return ptx_spool(stmt, impl, "", 0, warn);
    unsigned char bytes[50];
    for (int32_t at = 0; at < n; at += 100) {
        const int32_t digits = n - at < 100 ? n - at : 100;
        cli_hex_to_bytes(text + at, bytes, digits);
        const int16_t wide_before = stmt->wide_call;
        stmt->wide_call = 1;
        const SQLRETURN rc = cli_spool_param(stmt, impl, bytes, digits / 2, warn);
        stmt->wide_call = wide_before;
        if (rc != CLI_OK) {
            cli_spool_remove(impl);
            cli_msg_discard(stmt, warn);
            return CLI_ERROR;
        }
    }
    return CLI_OK;
}

#if defined(CLI_WIDE)
// Wide text in the data source's code set.
SQLRETURN ptx_wide_to_dsn(cli_stmt *stmt, const void *data, int32_t bytes, std::string *out, int32_t *warn)
{
    out->clear();
    if (bytes == 0)
        return CLI_OK;
    int32_t out_len = bytes * 2 + 4;
    out->resize(static_cast<size_t>(out_len));
    int32_t in_len = bytes;
    const int16_t wide_before = stmt->wide_call;
    stmt->wide_call = 1;
    const int32_t x = cli_wide_to_dsn(stmt->dbc, data, &in_len, out->data(), &out_len);
    stmt->wide_call = wide_before;
    if (x != 0) {
        cli_msg_discard(stmt, warn);
        return cli_post_server_error(&stmt->h, x, nullptr, warn);
    }
    out->resize(static_cast<size_t>(out_len));
    return CLI_OK;
}
#endif

SQLRETURN ptx_blob(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, bool byte_target, int32_t *warn)
{
    if (cli_pconv_null(app)) {
        cli_spool_remove(impl);
        return ptx_blob_item(stmt, impl, app, CLI_BLOB_NONE, warn);
    }
    // Pieces put by SQLPutData are in the spool file already (none: an empty value).
    if (cli_pconv_at_exec(app))
        return ptx_blob_item(stmt, impl, app, ptx_spooled(impl) ? CLI_BLOB_SPOOL : CLI_BLOB_EMPTY, warn);
    const void *data = app->data_ptr;
    if (data == nullptr)
        return cli_pconv_fail(stmt, CLI_E_NULL_POINTER, warn);
    const int16_t c = app->concise_type;
    const int32_t size = ptx_col_size(impl);
    SQLRETURN cut = CLI_OK;
    if (c == SQL_C_BINARY || (!byte_target && (c == SQL_C_CHAR || c == SQL_C_WCHAR))) {
        // The data go from the application's buffer, cut to the column size.
        int32_t n = cli_pconv_bytes(app, data);
        cut = ptx_limit(stmt, impl, app, data, &n, size, warn);
        if (!cli_pconv_good(cut))
            return CLI_ERROR;
        if (ptx_blob_item(stmt, impl, app, CLI_BLOB_APP, warn) != CLI_OK)
            return CLI_ERROR;
        return CLI_OK;
    }
    if (byte_target && (c == SQL_C_CHAR || c == SQL_C_WCHAR)) {
        // Hexadecimal text: two digits a byte.
        int32_t n = cli_pconv_bytes(app, data);
        std::string narrow;
        const char *text = static_cast<const char *>(data);
#if defined(CLI_WIDE)
        if (c == SQL_C_WCHAR) {
            if (ptx_wide_to_dsn(stmt, data, n, &narrow, warn) != CLI_OK)
                return CLI_ERROR;
            text = narrow.c_str();
            n = static_cast<int32_t>(narrow.size());
        }
#endif
        if (size > 0 && size <= INT32_MAX / 2 && n > size * 2) {
            n = size * 2;
            cut = cli_pconv_fail_v(stmt, CLI_E_VALUE_CUT, CLI_E_TIME_HAS_DATE, warn);
            if (!cli_pconv_good(cut))
                return CLI_ERROR;
        }
        if (ptx_spool_hex(stmt, impl, text, n, warn) != CLI_OK)
            return CLI_ERROR;
        return ptx_blob_item(stmt, impl, app, CLI_BLOB_SPOOL, warn);
    }
    if (byte_target)
        return cli_pconv_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    ptx_text t;
    const SQLRETURN rc = ptx_value_text(stmt, impl, app, data, true, &t, warn);
    if (!cli_pconv_good(rc))
        return CLI_ERROR;
    if (ptx_spool(stmt, impl, t.s.data(), static_cast<int32_t>(t.s.size()), warn) != CLI_OK)
        return CLI_ERROR;
    return ptx_blob_item(stmt, impl, app, CLI_BLOB_SPOOL, warn);
}

} // namespace

// Text from values that are not text.
#define PTX_CHAR_CELL(group) \
    SQLRETURN cli_pconv_char_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return ptx_char_from_value(s, i, a, w); }
PTX_CHAR_CELL(numeric) PTX_CHAR_CELL(long) PTX_CHAR_CELL(short) PTX_CHAR_CELL(float) PTX_CHAR_CELL(double)
PTX_CHAR_CELL(date) PTX_CHAR_CELL(time) PTX_CHAR_CELL(timestamp) PTX_CHAR_CELL(interval) PTX_CHAR_CELL(tinyint)
PTX_CHAR_CELL(bigint) PTX_CHAR_CELL(bit)
#undef PTX_CHAR_CELL

// SQL_C_BINARY into a character type: the bytes as they are.
SQLRETURN cli_pconv_char_binary(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return cli_pconv_char_char(s, i, a, w);
}

#define PTX_TEXT_CELL(group) \
    SQLRETURN cli_pconv_text_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return ptx_blob(s, i, a, false, w); }
PTX_TEXT_CELL(char) PTX_TEXT_CELL(numeric) PTX_TEXT_CELL(long) PTX_TEXT_CELL(short)
PTX_TEXT_CELL(float) PTX_TEXT_CELL(double) PTX_TEXT_CELL(date) PTX_TEXT_CELL(time) PTX_TEXT_CELL(timestamp)
PTX_TEXT_CELL(tinyint) PTX_TEXT_CELL(bigint) PTX_TEXT_CELL(bit) PTX_TEXT_CELL(binary) PTX_TEXT_CELL(interval)
#if defined(CLI_WIDE)
PTX_TEXT_CELL(wchar)
#endif
#undef PTX_TEXT_CELL

SQLRETURN cli_pconv_byte_char(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) { return ptx_blob(s, i, a, true, w); }
SQLRETURN cli_pconv_byte_binary(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w)
{
    return ptx_blob(s, i, a, true, w);
}
#if defined(CLI_WIDE)
SQLRETURN cli_pconv_byte_wchar(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) { return ptx_blob(s, i, a, true, w); }
#endif
