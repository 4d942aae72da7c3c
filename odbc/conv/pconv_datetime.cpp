// Parameter conversions into DATE, DATETIME and INTERVAL: date and time text (narrow or
// wide, the ODBC escape forms included), the ODBC date, time and timestamp structures, the
// server's own value bytes, and for INTERVAL its text (an interval escape goes through the
// statement engine's translator), the ODBC interval structures and single-field integers.
#include "conv/conv_routines.h"

#include "conv/pconv_steps.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "sql/sqlxlat.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"

#include "datetime.h"
#include "vlmdate.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The byte count, or without an octet length none (when not negative) or the narrow text's.
int32_t pdt_bytes(const cli_descrec *app, const void *data, int32_t none)
{
    // The text callers pass -1, so a missing length means a terminated text. The binary cases pass
    // a count of their own, because value bytes may hold a zero at which strlen would stop early.
    if (app->octet_length_ptr == nullptr)
        return none >= 0 ? none : (data != nullptr ? static_cast<int32_t>(std::strlen(static_cast<const char *>(data))) : 0);
    return cli_pconv_bytes(app, data);
}

// Character or wide data as narrow text (wide text through the driver's UTF-16 decoder).
SQLRETURN pdt_text(cli_stmt *stmt, const cli_descrec *app, const void *data, std::string *out, int32_t *warn)
{
    // This is a count of bytes for wide text too. The division below turns it into units and drops
    // an odd last byte, so 7 bytes give 3 units of two bytes.
    const int32_t n = pdt_bytes(app, data, -1);
    if (app->concise_type != SQL_C_WCHAR) {
        out->assign(static_cast<const char *>(data), static_cast<size_t>(n));
        return CLI_OK;
    }
    if (!cli_utf16_to_utf8(static_cast<const SQLWCHAR *>(data), n / static_cast<int32_t>(sizeof(SQLWCHAR)), *out,
                           true))
        return cli_pconv_fail(stmt, CLI_E_CAST, warn);
    return CLI_OK;
}

// The span of the canonical text "yyyy-mm-dd hh:mm:ss.fffff" a qualifier covers.
std::string pdt_span(const char *canonical, int32_t q)
{
    // The end offsets are indexed by the qualifier's end field, from the year at 0 to the fifth
    // fraction digit at 15. A qualifier of hour to second runs from 11 to 19 and picks the eight
    // characters "hh:mm:ss"; year to day runs from 0 to 10.
    static const int32_t ends[16] = {4, 4, 7, 7, 10, 10, 13, 13, 16, 16, 19, 21, 22, 23, 24, 25};
    const int32_t from = TU_START(q) == TU_YEAR ? 0 : TU_START(q) == TU_MONTH ? 5 : TU_START(q) == TU_DAY ? 8
                         : TU_START(q) == TU_HOUR ? 11 : TU_START(q) == TU_MINUTE ? 14 : 17;
    const int32_t to = ends[TU_END(q) & 0xF];
    const std::string s = canonical;
    // A text that stops before the wanted end, or a qualifier whose end is not after its start,
    // gives the whole text back. substr is then not asked for a span that is missing, and the
    // parse that follows decides whether the text will do.
    if (static_cast<int32_t>(s.size()) < to || to <= from)
        return s;
    return s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// Text of the qualifier's form into a DATETIME; 11027 (ODBC 2) or 11104 (ODBC 3) when it
// does not convert.
SQLRETURN pdt_dt_parse(cli_stmt *stmt, const char *text, int32_t q, dtime_t *out, int32_t *warn)
{
    *out = dtime_t{};
    // The qualifier has to be in place before dtcvasc runs, because dtcvasc reads the text against
    // the fields that dt_qual names. This is also why the structure is cleared first and not
    // afterwards.
    out->dt_qual = static_cast<int16_t>(q);
    cli_use_conn_locale(&stmt->h);
    if (dtcvasc(text, out) != 0)
        return cli_pconv_fail_v(stmt, CLI_E_DATETIME_TEXT, CLI_E_DATETIME_FORMAT, warn);
    return CLI_OK;
}

// Builds the DATETIME by the C type of the bound data. Text is brought to the canonical form and
// cut to its qualifier, the ODBC structures are printed as text, and both then go through
// pdt_dt_parse, so one parser judges every field value. Only binary data skips that parser and is
// copied as it stands.
SQLRETURN pdt_to_datetime(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, const void *data, dtime_t *out,
                          int32_t *warn)
{
    const int16_t c = app->concise_type;
    const bool as_time = impl->concise_type == SQL_TYPE_TIME;
    char text[64] = {};
    switch (c) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        std::string t;
        if (pdt_text(stmt, app, data, &t, warn) != CLI_OK)
            return CLI_ERROR;
        // The parser fills both the canonical text and the qualifier q. The two belong together:
        // pdt_span uses q to cut the text, and pdt_dt_parse uses the same q to read the piece.
        // Changing one without the other makes the text and the qualifier disagree.
        char canonical[64] = {};
        int32_t q = 0;
        const SQLRETURN rc = cli_parse_datetime_text(stmt, 0, as_time ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP, t.c_str(),
                                                     static_cast<int32_t>(t.size()), canonical, &q, 1, 1, warn);
        if (!cli_pconv_good(rc))
            return CLI_ERROR;
        return pdt_dt_parse(stmt, pdt_span(canonical, q).c_str(), q, out, warn);
    }
    case SQL_C_BINARY: {
        // Without an octet length a full dtime_t is assumed. A longer count is refused before the
        // copy, which would otherwise run past *out. A shorter one fills the front of the
        // structure and leaves the rest zero from the clearing.
        const int32_t n = pdt_bytes(app, data, static_cast<int32_t>(sizeof(dtime_t)));
        if (n > static_cast<int32_t>(sizeof(dtime_t)))
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        *out = dtime_t{};
        std::memcpy(out, data, static_cast<size_t>(n));
        return CLI_OK;
    }
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: {
        // The structure is copied into a local one, as in the other structure cases, so the
        // application's address need not be aligned for it.
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        if (as_time) {
            // A time of day only: a fraction cannot go.
            if (ts.fraction != 0 && !cli_pconv_good(cli_pconv_fail_v(stmt, CLI_E_VALUE_CUT, CLI_E_DATETIME_TEXT, warn)))
                return CLI_ERROR;
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", ts.hour, ts.minute, ts.second);
            return pdt_dt_parse(stmt, text, TU_DTENCODE(TU_HOUR, TU_SECOND), out, warn);
        }
        // The ODBC fraction counts billionths of a second, and five digits are the most a DATETIME
        // keeps. Dividing by 10000 turns 123456789 into 12345; a fraction of 50000000 becomes 5000
        // and prints as "05000", where the leading zero keeps its place value.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%05u", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, ts.second, static_cast<unsigned>(ts.fraction / 10000u));
        return pdt_dt_parse(stmt, text, TU_DTENCODE(TU_YEAR, TU_F5), out, warn);
    }
    case SQL_C_TIME: case SQL_C_TYPE_TIME: {
        SQL_TIME_STRUCT t;
        std::memcpy(&t, data, sizeof t);
        // The qualifier passed along must match the fields printed here. The DATETIME therefore
        // has hour to second only, with no date part filled in.
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        return pdt_dt_parse(stmt, text, TU_DTENCODE(TU_HOUR, TU_SECOND), out, warn);
    }
    case SQL_C_DATE: case SQL_C_TYPE_DATE: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, data, sizeof d);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        return pdt_dt_parse(stmt, text, TU_DTENCODE(TU_YEAR, TU_DAY), out, warn);
    }
    default:
        return cli_pconv_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Turns a calendar date into the server's day number. rmdyjul wants month, day, year in that
// order, and its nonzero result for a date that does not exist, such as 30 February, becomes the
// version-dependent datetime error.
SQLRETURN pdt_julian(cli_stmt *stmt, int32_t year, int32_t month, int32_t day, int32_t *out, int32_t *warn)
{
    const int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    if (rmdyjul(mdy, out) != 0)
        return cli_pconv_fail_v(stmt, CLI_E_DATETIME_TEXT, CLI_E_DATETIME_FORMAT, warn);
    return CLI_OK;
}

// Reduces the bound value to a day number. Text is parsed first, a date structure goes straight to
// pdt_julian, and binary data is taken as the day number's own bytes. A timestamp must also have a
// valid time of day, even though only its date is kept.
SQLRETURN pdt_to_date(cli_stmt *stmt, cli_descrec *app, const void *data, int32_t *out, int32_t *warn)
{
    const int16_t c = app->concise_type;
    switch (c) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        std::string t;
        if (pdt_text(stmt, app, data, &t, warn) != CLI_OK)
            return CLI_ERROR;
        char canonical[64] = {};
        int32_t q = 0;
        if (!cli_pconv_good(cli_parse_datetime_text(stmt, 0, SQL_TYPE_DATE, t.c_str(), static_cast<int32_t>(t.size()),
                                                    canonical, &q, 1, 1, warn)))
            return CLI_ERROR;
        // The canonical text is split back into fields, because pdt_julian works on numbers. Only
        // year, month and day are used from the structure.
        SQL_TIMESTAMP_STRUCT ts{};
        cli_text_to_timestamp(canonical, SQL_TYPE_DATE, &ts);
        return pdt_julian(stmt, ts.year, ts.month, ts.day, out, warn);
    }
    case SQL_C_BINARY: {
        // A day number has four bytes, which is also the count assumed without an octet length. A
        // longer value is refused so that the copy stays inside *out, and a shorter one leaves the
        // remaining bytes zero.
        const int32_t n = pdt_bytes(app, data, 4);
        if (n > 4)
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        *out = 0;
        std::memcpy(out, data, static_cast<size_t>(n));
        return CLI_OK;
    }
    case SQL_C_DATE: case SQL_C_TYPE_DATE: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, data, sizeof d);
        return pdt_julian(stmt, d.year, d.month, d.day, out, warn);
    }
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        // The time of day is checked before it is dropped, since nothing later in this case would
        // notice an hour of 24. The fields are unsigned, so upper limits are enough.
        if (ts.hour > 23 || ts.minute > 59 || ts.second > 59)
            return cli_pconv_fail_v(stmt, CLI_E_DATETIME_TEXT, CLI_E_DATETIME_FORMAT, warn);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", ts.year, ts.month, ts.day);
        char canonical[64] = {};
        int32_t q = 0;
        // The printed date goes through the same parser as application text. Only the verdict
        // matters here: the canonical text and the qualifier are not used again, and the day
        // number comes from the structure's own fields below.
        if (!cli_pconv_good(cli_parse_datetime_text(
                stmt, 0, SQL_TYPE_DATE, text, static_cast<int32_t>(std::strlen(text)), canonical, &q, 1, 1, warn)))
            return CLI_ERROR;
        // The day number is stored before the dropped time is reported, so when that report is
        // only a warning *out already holds the value to send.
        const int16_t mdy[3] = {static_cast<int16_t>(ts.month), static_cast<int16_t>(ts.day), ts.year};
        if (rmdyjul(mdy, out) != 0)
            return cli_pconv_fail(stmt, CLI_E_DATETIME_TEXT, warn);
        // The time of day is dropped: a warning under ODBC 2 behaviour, an error under 3.
        if ((ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0) &&
            !cli_pconv_good(cli_pconv_fail_v(stmt, CLI_E_VALUE_CUT, CLI_E_DATETIME_TEXT, warn)))
            return CLI_ERROR;
        return CLI_OK;
    }
    default:
        return cli_pconv_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// ---- INTERVAL -----------------------------------------------------------------------------------

struct pdt_qual {
    // From 1 to 13 for a known interval type. With 0, an interval structure is sent in its own
    // qualifier instead of being converted.
    int32_t code;
    int32_t leading;
    int32_t fraction;
};

// The interval the parameter is declared as: its code, leading precision and fraction digits
// (the decimal digits given to SQLBindParameter, at most 5).
pdt_qual pdt_interval_of(const cli_descrec *impl)
{
    pdt_qual q{};
    q.code = impl->dt_code;
    // When the descriptor's code is out of range, the concise type supplies it: the interval types
    // lie from 101 to 113, so 110 gives 10. Any other type gives 0.
    if (q.code < 1 || q.code > 13)
        q.code = impl->concise_type > 100 && impl->concise_type <= 113 ? impl->concise_type - 100 : 0;
    // Two leading digits are the default when no precision is set. The fraction digits are held
    // within 0 to 5, so a scale of 7 gives 5 and a scale of -1 gives 0.
    q.leading = impl->dt_precision > 0 ? impl->dt_precision : 2;
    q.fraction = impl->scale < 0 ? 0 : impl->scale > 5 ? 5 : impl->scale;
    return q;
}

// The value part of an interval escape, translated by the statement engine on a statement of
// its own: the text between the first '(' and the next ')'.
bool pdt_escape_value(cli_stmt *stmt, const std::string &text, std::string *out)
{
    // A separate statement keeps the translation out of the buffer that holds the caller's SQL
    // text, and the local w keeps its warnings away from the caller's. Once allocated, the
    // statement is dropped on success and failure alike.
    SQLHANDLE h = nullptr;
    int32_t w = 0;
    if (cli_stmt_alloc(stmt->dbc, &h, &w) != CLI_OK || h == nullptr)
        return false;
    auto *tmp = static_cast<cli_stmt *>(h);
    int32_t len = static_cast<int32_t>(text.size());
    bool ok = cli_translate_sql(&tmp->h, stmt->dbc, tmp, text.c_str(), &len, &w) != CLI_ERROR &&
              tmp->sql.buf != nullptr;
    if (ok) {
        // The translated text is copied, and the value is cut from the copy. Without a '(' the
        // search for ')' is skipped and close stays npos, so a missing bracket of either kind
        // makes the function fail. A translation such as "x(12-3)y" yields "12-3".
        const std::string translated(tmp->sql.buf, static_cast<size_t>(tmp->sql.len > 0 ? tmp->sql.len : 0));
        const size_t open = translated.find('(');
        const size_t close = open == std::string::npos ? open : translated.find(')', open + 1);
        ok = close != std::string::npos;
        if (ok)
            *out = translated.substr(open + 1, close - open - 1);
    }
    (void)cli_stmt_free(tmp, SQL_DROP, &w);
    return ok;
}

// Reads interval text, plain or in escape form. The text is taken by value because it is edited
// here: leading blanks go first, so that the test for '{' sees the first real character, and an
// escape is then replaced by the value inside it.
SQLRETURN pdt_interval_text(cli_stmt *stmt, const pdt_qual &q, std::string text, intrvl_t *out, int32_t *warn)
{
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ')
        ++lead;
    text.erase(0, lead);
    if (!text.empty() && text[0] == '{') {
        std::string value;
        if (!pdt_escape_value(stmt, text, &value))
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        text = value;
    }
    if (cli_text_to_interval(q.code, q.leading, q.fraction, text.c_str(), out) != 0)
        return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
    return CLI_OK;
}

// Builds the INTERVAL by C type. Text and binary data end in pdt_interval_text, integers become
// the single field of the declared interval, and interval structures are converted to the declared
// qualifier. The declared form in q steers all of these, and only the binary case changes it.
SQLRETURN pdt_to_interval(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, const void *data, intrvl_t *out,
                          int32_t *warn)
{
    const int16_t c = app->concise_type;
    pdt_qual q = pdt_interval_of(impl);
    switch (c) {
    case SQL_C_CHAR: case SQL_C_WCHAR: {
        std::string t;
        if (pdt_text(stmt, app, data, &t, warn) != CLI_OK)
            return CLI_ERROR;
        return pdt_interval_text(stmt, q, t, out, warn);
    }
    case SQL_C_BINARY: {
        // Wide interval text, at most 50 characters; the leading precision is that of its
        // first run of digits, the fraction digits the declared decimal digits.
        int32_t units = pdt_bytes(app, data, 0) / static_cast<int32_t>(sizeof(SQLWCHAR));
        if (units > 50)
            units = 50;
        std::string t;
        if (!cli_utf16_to_utf8(static_cast<const SQLWCHAR *>(data), units, t, true))
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        const size_t first = t.find_first_of("0123456789");
        if (first != std::string::npos) {
            size_t end = first;
            while (end < t.size() && t[end] >= '0' && t[end] <= '9')
                ++end;
            // The text "123 04:05" gives a leading precision of 3, which replaces the declared one
            // for this value. If there are no digits, the declared precision stays.
            q.leading = static_cast<int32_t>(end - first);
        }
        return pdt_interval_text(stmt, q, t, out, warn);
    }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: {
        vlm_int8_t v{};
        // The 8 bytes are read as signed or unsigned by the flag, then narrowed to 32 bits, the
        // width cli_long_to_interval is given. A value that does not fit is refused here and not
        // cut.
        cli_bigint_to_int8(c == SQL_C_SBIGINT ? 1 : 0, static_cast<const unsigned char *>(data), &v, 8);
        int32_t l = 0;
        if (vlm_int8toint4(&v, &l) != 0)
            return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
        if (cli_long_to_interval(stmt, l, q.code, q.leading, q.fraction, out, warn) != CLI_OK) {
            cli_msg_discard(stmt, warn);
            return CLI_ERROR;
        }
        return CLI_OK;
    }
    case SQL_C_BIT: case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT:
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
        const int64_t v = cli_pconv_integer(data, c);
        if (c == SQL_C_BIT && v != 0 && v != 1)
            return cli_pconv_fail(stmt, CLI_E_NUMBER_TEXT, warn);
        if (cli_long_to_interval(stmt, static_cast<int32_t>(v), q.code, q.leading, q.fraction, out, warn) != CLI_OK) {
            cli_msg_discard(stmt, warn);
            return CLI_ERROR;
        }
        return CLI_OK;
    }
    default:
        // The ODBC interval types are numbered without gaps, so two comparisons cover them all.
        // Every C type not handled above or here is refused.
        if (c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
            SQL_INTERVAL_STRUCT s;
            std::memcpy(&s, data, sizeof s);
            intrvl_t whole{};
            if (cli_struct_to_interval(&s, &whole, q.leading) != 0)
                return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            if (q.code == 0) {
                *out = whole;
                return CLI_OK;
            }
            // The value goes as the interval the parameter is declared as.
            out->in_qual = static_cast<int16_t>(cli_interval_code_qual(q.code, q.leading, q.fraction));
            if (invextend(&whole, out) != 0)
                return cli_pconv_fail(stmt, CLI_E_OUT_OF_RANGE, warn);
            return CLI_OK;
        }
        return cli_pconv_fail(stmt, CLI_E_RESTRICTED_TYPE, warn);
    }
}

// Chooses the converter, the value's size and the item writer in pdt_convert.
enum class pdt_target { date, datetime, interval };

// The common frame of every routine in this file: convert the value into a local variable, then
// hand it to the writer of the server type. A NULL skips the conversion but still reaches the
// writer, which then gets a zeroed value and the NULL length.
SQLRETURN pdt_convert(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, pdt_target t, int32_t *warn)
{
    const SQLLEN null_len = SQL_NULL_DATA;
    const bool null = cli_pconv_null(app);
    const void *data = app->data_ptr;
    // A missing data address is an error only for a value that is not NULL, so the NULL test has
    // to come first.
    if (!null && data == nullptr)
        return cli_pconv_fail(stmt, CLI_E_NULL_POINTER, warn);
    SQLLEN len = 0;
    // lp holds the address of len, not its value. Each case sets len before it calls the writer,
    // and the writer sees that size through lp.
    const SQLLEN *lp = null ? &null_len : &len;
    SQLRETURN rc = CLI_OK;
    switch (t) {
    case pdt_target::date: {
        int32_t day = 0;
        if (!null)
            rc = pdt_to_date(stmt, app, data, &day, warn);
        len = 4;
        if (cli_pconv_good(rc))
            rc = cli_bind_date(stmt, &day, lp, impl, app, warn);
        break;
    }
    case pdt_target::datetime: {
        dtime_t dt{};
        if (!null)
            rc = pdt_to_datetime(stmt, impl, app, data, &dt, warn);
        len = static_cast<SQLLEN>(sizeof dt);
        if (cli_pconv_good(rc))
            rc = cli_bind_datetime(stmt, &dt, lp, impl, app, warn);
        break;
    }
    case pdt_target::interval: {
        intrvl_t iv{};
        if (!null)
            rc = pdt_to_interval(stmt, impl, app, data, &iv, warn);
        len = static_cast<SQLLEN>(sizeof iv);
        if (cli_pconv_good(rc))
            rc = cli_bind_interval(stmt, &iv, lp, impl, app, warn);
        break;
    }
    }
    // A failure of the conversion and one of the writer both arrive here, so the pending message
    // is dropped in one place.
    if (!cli_pconv_good(rc)) {
        cli_msg_discard(stmt, warn);
        return CLI_ERROR;
    }
    return CLI_OK;
}

} // namespace

// The group names the C type only in the routine's name. The body does not pass it on, because the
// converters read the type from the application descriptor.
#define PDT_CELL(family, group, tgt) \
    SQLRETURN cli_pconv_##family##_##group(cli_stmt *s, cli_descrec *i, cli_descrec *a, int32_t *w) \
    { return pdt_convert(s, i, a, pdt_target::tgt, w); }

// DATE has no time cell, which agrees with pdt_to_date: a time structure has no case there and is
// refused.
PDT_CELL(date, char, date) PDT_CELL(date, date, date) PDT_CELL(date, timestamp, date) PDT_CELL(date, binary, date)
PDT_CELL(datetime, char, datetime) PDT_CELL(datetime, date, datetime) PDT_CELL(datetime, time, datetime)
PDT_CELL(datetime, timestamp, datetime) PDT_CELL(datetime, binary, datetime)
PDT_CELL(interval, char, interval) PDT_CELL(interval, long, interval) PDT_CELL(interval, short, interval)
PDT_CELL(interval, interval, interval) PDT_CELL(interval, tinyint, interval) PDT_CELL(interval, bigint, interval)
PDT_CELL(interval, bit, interval) PDT_CELL(interval, binary, interval)
#if defined(CLI_WIDE)
PDT_CELL(date, wchar, date) PDT_CELL(datetime, wchar, datetime) PDT_CELL(interval, wchar, interval)
#endif

#undef PDT_CELL
