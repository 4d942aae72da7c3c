// The value routines the conversions share: date and time text in the ODBC forms, number
// text checked against its target, hexadecimal text of bytes, doubles formatted into a
// limited width, and the DECIMAL, INT8 and INTERVAL values against the ODBC numeric,
// interval, timestamp and 64-bit integer structures.
#include "conv/values.h"

#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "core/lvx_env.h"
#include "genlib/decimal_internal.h"
#include "genlib/int8_service.h"
#include "zq_numfmt.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A null statement, or one without an environment, counts as ODBC 3; false comes back only when
// the environment was set to SQL_OV_ODBC2. Callers use the answer to pick error numbers, and to
// decide whether a lost fraction in a parameter is an error.
bool odbc3_of(cli_stmt *stmt)
{
    const cli_env *env = stmt != nullptr ? cli_env_of(&stmt->h) : nullptr;
    return env == nullptr || env->odbc_version != SQL_OV_ODBC2;
}

// Posts the error; a parameter conversion's unsent message goes with it.
SQLRETURN value_error(cli_stmt *stmt, int32_t number, bool discard, int32_t *warn)
{
    if (discard)
        cli_msg_discard(stmt, warn);
    return cli_post_error(&stmt->h, number, warn);
}

} // namespace

// ---- date and time text ----------------------------------------------------------------------

SQLRETURN cli_parse_datetime_text(cli_stmt *stmt, int32_t column, int32_t target, const char *text, int32_t length,
                                  char *out_text, int32_t *out_qualifier, int32_t flag_b, int32_t flag_c,
                                  int32_t *warn)
{
    // A negative length, SQL_NTS among them, means the text ends at its zero byte; otherwise
    // exactly `length` bytes are read and no terminator is needed.
    const size_t n = length == SQL_NTS || length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    size_t end = n;
    // The escape forms {d '...'}, {t '...'} and {ts '...'}: the quoted value alone.
    if (i < n && text[i] == '{') {
        // The letters after the brace are skipped without being compared, so the escape's keyword
        // does not influence the target. From {ts '2024-01-02 03:04:05'} the range i to end covers
        // just the text between the quotes. A missing closing quote lets the range run to n. With
        // no opening quote at all, i stays on the brace and the loop below drops the brace and the
        // letters.
        size_t j = i + 1;
        while (j < n && text[j] == ' ')
            ++j;
        while (j < n && std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        while (j < n && text[j] == ' ')
            ++j;
        if (j < n && text[j] == '\'') {
            i = j + 1;
            end = i;
            while (end < n && text[end] != '\'')
                ++end;
        }
    }
    std::string value;
    int32_t dashes = 0, colons = 0, fraction = 0, lost = 0;
    bool in_fraction = false, has_fraction = false;
    // Rebuilds the text from digits and the four separators while counting what decides the
    // qualifier. Other characters are dropped without an error, so the counts and `value` describe
    // the filtered text, not the caller's.
    for (size_t k = i; k < end; ++k) {
        const char c = text[k];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (in_fraction) {
                // Five fraction digits are kept and the rest only counted. Nine digits, as in a
                // nanosecond fraction, leave lost at 4 and are truncated; a tenth makes it 5,
                // which the test after the conversion refuses.
                if (fraction >= 5) {
                    ++lost;
                    continue;
                }
                ++fraction;
            }
            value += c;
        } else if (c == ' ' || c == '-' || c == ':' || c == '.') {
            if (c == '-')
                ++dashes;
            else if (c == ':')
                ++colons;
            if (c == '.') {
                in_fraction = true;
                has_fraction = true;
            } else if (in_fraction && c != ' ') {
                // A dash or colon after the point ends the fraction, so later digits are copied
                // without the limit of five; a space does not end it.
                in_fraction = false;
            }
            value += c;
        }
    }
    // Pads a short fraction to the five places that the TU_F5 end unit stands for: "12:30:15.25"
    // becomes "12:30:15.25000". A point with no digit after it is left alone and does not select
    // TU_F5 below.
    if (has_fraction && fraction >= 1 && fraction <= 4)
        value.append(static_cast<size_t>(5 - fraction), '0');
    int32_t start_unit = TU_YEAR, end_unit = TU_DAY;
    if (target == SQL_TYPE_DATE && colons == 0) {
        end_unit = TU_DAY;
    } else {
        if (dashes == 0 && (target == SQL_TYPE_TIME || target == SQL_TYPE_TIMESTAMP))
            start_unit = TU_HOUR;
        // The separators alone give the end unit. For a timestamp target, "2024-01-02" has no
        // colon and gives year to day; "12:30" has no dash and one colon, giving hour to minute;
        // "2024-01-02 03:04:05" has two colons, giving year to second.
        end_unit = has_fraction && fraction > 0 ? TU_F5 : colons >= 2 ? TU_SECOND : colons == 1 ? TU_MINUTE : TU_DAY;
    }
    const int32_t q = TU_DTENCODE(start_unit, end_unit);
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(q);
    cli_use_conn_locale(&stmt->h);
    const bool discard = true;
    // The unit test comes first because text such as "12" for a time target gives hour to day,
    // which is no valid range and must not reach dtcvasc. A conversion that succeeds but yields a
    // null value is refused as well.
    if (start_unit > end_unit || dtcvasc(value.c_str(), &dt) != 0 || lost > 4 || DEC_IS_NULL(&dt.dt_dec)) {
        int32_t number = CLI_E_DATETIME_TEXT;
        if (odbc3_of(stmt) && (column != 0 || flag_b != 0 || flag_c != 0))
            number = column == 0 && flag_b != 0 && flag_c != 0 ? CLI_E_DATETIME_FORMAT : CLI_E_CAST;
        // Under ODBC 2, or for column 0 with both flags clear, the number stays
        // CLI_E_DATETIME_TEXT. Otherwise it is CLI_E_CAST, except that column 0 with both flags
        // set gives CLI_E_DATETIME_FORMAT.
        return value_error(stmt, number, discard, warn);
    }
    if (target == SQL_TYPE_DATE) {
        // A date needs a year written with four digits: "24-01-02" is refused here even if dtcvasc
        // accepted it. The size test keeps the index inside a short value.
        for (int32_t k = 0; k < 4; ++k)
            if (k >= static_cast<int32_t>(value.size()) || !std::isdigit(static_cast<unsigned char>(value[k])))
                return value_error(stmt, CLI_E_CAST, discard, warn);
    }
    // The canonical text of the value at its qualifier, completed to a whole timestamp.
    char base[DT_TEXT_SIZE] = {};
    if (dttoasc(&dt, base) != 0)
        return value_error(stmt, CLI_E_DATETIME_TEXT, discard, warn);
    // The letters hold the place of the missing date, so the hour still starts at offset 11, where
    // cli_text_to_timestamp looks for it. That routine skips characters that are not digits, so a
    // date read from them comes out as zeros.
    std::string out = start_unit == TU_HOUR ? "yyyy-mm-dd " : "";
    out += base;
    // Each suffix supplies the parts the qualifier lacks, so "2024-01-02" becomes "2024-01-02
    // 00:00:00.00000", 25 characters. A value that ends at TU_F5 needs nothing added.
    if (end_unit == TU_DAY)
        out += " 00:00:00.00000";
    else if (end_unit == TU_MINUTE)
        out += ":00.00000";
    else if (end_unit == TU_SECOND)
        out += ".00000";
    // The buffer's size is not passed in; the caller must provide room for the whole timestamp
    // text and its terminator, 26 bytes for the full form.
    std::memcpy(out_text, out.c_str(), out.size() + 1);
    if (out_qualifier != nullptr)
        *out_qualifier = q;
    // The text held a date although a time was asked for. Both outputs are already filled at this
    // point, so a column's caller has the complete text along with the returned code; for column 0
    // the unsent message is discarded too.
    if (target == SQL_TYPE_TIME && start_unit == TU_YEAR) {
        if (column != 0)
            return cli_post_error(&stmt->h, CLI_E_FRACTION_CUT, warn);
        return value_error(stmt, CLI_E_TIME_HAS_DATE, true, warn);
    }
    return CLI_OK;
}

namespace {

// Reads `count` character positions, not `count` digits: anything that is no digit is passed over,
// and a zero byte ends the scan early. "05" gives 5 and "yyyy" gives 0. The caller must make sure
// that `at` is not beyond the terminator.
int32_t digits_at(const char *text, size_t at, size_t count)
{
    int32_t v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c == 0)
            break;
        if (std::isdigit(static_cast<unsigned char>(c)))
            v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

// Works by fixed offsets on the layout yyyy-mm-dd hh:mm:ss.fffff that cli_parse_datetime_text
// writes. A date target fills only the date fields and a time target only the time fields; the
// others keep what the caller had in them.
void cli_text_to_timestamp(const char *text, int32_t target, SQL_TIMESTAMP_STRUCT *out)
{
    const size_t n = std::strlen(text);
    if (target == SQL_TYPE_DATE || target == SQL_TYPE_TIMESTAMP) {
        out->year = static_cast<SQLSMALLINT>(digits_at(text, 0, 4));
        // The length test keeps digits_at from starting past the end of a shorter text; a part the
        // text does not reach is set to 0.
        out->month = static_cast<SQLUSMALLINT>(n > 5 ? digits_at(text, 5, 2) : 0);
        out->day = static_cast<SQLUSMALLINT>(n > 8 ? digits_at(text, 8, 2) : 0);
    }
    if (target == SQL_TYPE_TIME || target == SQL_TYPE_TIMESTAMP) {
        out->hour = static_cast<SQLUSMALLINT>(n > 11 ? digits_at(text, 11, 2) : 0);
        out->minute = static_cast<SQLUSMALLINT>(n > 14 ? digits_at(text, 14, 2) : 0);
        out->second = static_cast<SQLUSMALLINT>(n > 17 ? digits_at(text, 17, 2) : 0);
        // The five digits count hundred-thousandths of a second and the structure wants
        // nanoseconds, so ".25000" gives 25000 * 10000 = 250000000. This relies on the fraction
        // being padded to five places: a bare ".25" would be read as 25.
        out->fraction = static_cast<SQLUINTEGER>(n > 20 ? digits_at(text, 20, 5) : 0) * 10000u;
    }
}

// The fields run from the smallest unit up: fraction, second, minute, hour, day, month counted
// from 0, and year counted from 1900. Parts the qualifier does not cover get fixed substitutes, so
// the result still names a calendar day.
void cli_dtfields_to_timestamp(const int32_t *fields, SQL_TIMESTAMP_STRUCT *out, int32_t qualifier)
{
    std::memset(out, 0, sizeof *out);
    const int32_t start = TU_START(qualifier);
    const int32_t end = TU_END(qualifier);
    // A value without a year gets 1200; otherwise 124 becomes 2024.
    out->year = static_cast<SQLSMALLINT>(start != TU_YEAR ? 1200 : fields[6] + 1900);
    // The month is present only when the qualifier's range spans it. Year to year ends too early
    // and day to second starts too late, so both give 1.
    out->month = static_cast<SQLUSMALLINT>(start > TU_MONTH || end < TU_MONTH ? 1 : fields[5] + 1);
    // Unlike year and month, the day is judged by its value and not by the qualifier: zero means
    // absent.
    out->day = static_cast<SQLUSMALLINT>(fields[4] == 0 ? 1 : fields[4]);
    out->hour = static_cast<SQLUSMALLINT>(fields[3]);
    out->minute = static_cast<SQLUSMALLINT>(fields[2]);
    out->second = static_cast<SQLUSMALLINT>(fields[1]);
    // The incoming fraction is in microseconds, so 250000 becomes 250000000 nanoseconds.
    out->fraction = static_cast<SQLUINTEGER>(fields[0]) * 1000u;
}

// Appends to text already in the buffer, which needs room for up to six more characters when the
// fraction is below one second. Less than 10000 nanoseconds adds nothing, not even the point.
void cli_append_fraction(char *text, uint32_t nanoseconds)
{
    const unsigned long q = nanoseconds / 10000u;
    if (q == 0)
        return;
    char digits[16];
    // The zero padding keeps the place value: 50000000 nanoseconds give q = 5000, written "05000"
    // and trimmed to ".05". Without the padding it would come out as ".5".
    std::snprintf(digits, sizeof digits, "%05lu", q);
    size_t len = std::strlen(digits);
    while (len > 0 && digits[len - 1] == '0')
        digits[--len] = 0;
    std::strcat(text, ".");
    std::strcat(text, digits);
}

// ---- number text ----------------------------------------------------------------------------

SQLRETURN cli_check_number_text(cli_stmt *stmt, const char *text, int32_t length, int32_t column,
                                int32_t target_type, double *out_value, int32_t *warn)
{
    // Column 0 marks a parameter conversion. It makes the error paths discard the unsent message
    // and turns on the stricter rules for null values and lost fractions further down.
    const bool param = column == 0;
    // With a length given, the first zero byte must lie exactly at text[length]. An embedded zero
    // or a missing terminator is refused here, because strtod and the loops below depend on the
    // terminator.
    if (length >= 0 && std::memchr(text, 0, static_cast<size_t>(length) + 1) != text + length)
        return value_error(stmt, CLI_E_NULL_POINTER, param, warn);
    errno = 0;
    char *after = nullptr;
    double v = std::strtod(text, &after);
    // strtod reports ERANGE for underflow as well as overflow; the magnitude test keeps only
    // overflow here. An underflow such as "1e-400" reads as zero and is left to the zero check
    // below.
    const bool range_error = errno == ERANGE && std::fabs(v) > 1.0;
    // Nothing but spaces may follow the number, so "12 " passes and "12x" is refused. Empty text
    // passes this loop, reads as zero and fails the zero check.
    for (const char *p = after; *p != 0; ++p)
        if (*p != ' ')
            return value_error(stmt, CLI_E_CAST, param, warn);
    // The infinity test is needed besides the range test because strtod accepts the word "inf"
    // without setting errno.
    if (range_error || std::isinf(v))
        return value_error(stmt, CLI_E_OUT_OF_RANGE, param, warn);
    if (v == 0.0) {
        // A zero must be written as one: "0", "0.0", "-0e5"; anything else that reads as
        // zero is no number of this kind.
        const size_t n = std::strlen(text);
        if (n > 49)
            return value_error(stmt, CLI_E_NULL_POINTER, param, warn);
        bool zero = false;
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            // Only the mantissa counts: "0e5" has its zero before the exponent and passes, while
            // the zeros of "1e-400" come after the scan has stopped, so that text is refused as no
            // number.
            if (c == 'e' || c == 'E' || c == 'd' || c == 'D')
                break;
            if (c == '0')
                zero = true;
            else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-' && c != ' ')
                return value_error(stmt, CLI_E_OUT_OF_RANGE, param, warn);
        }
        if (!zero)
            return value_error(stmt, CLI_E_NUMBER_TEXT, param, warn);
    }
    if (target_type < -28 || target_type > 8)
        return value_error(stmt, CLI_E_NULL_POINTER, param, warn);
    // The bounds are inclusive and are whole numbers a double holds exactly, so the comparisons
    // below involve no rounding.
    double lo = 0, hi = 0;
    bool integral = true;
    switch (target_type) {
    case SQL_C_LONG: case SQL_C_SLONG:
        lo = -2147483648.0; hi = 2147483647.0;
        break;
    case SQL_C_SHORT: case SQL_C_SSHORT:
        lo = -32768.0; hi = 32767.0;
        break;
    case SQL_C_UTINYINT:
        lo = 0; hi = 255;
        break;
    case SQL_C_STINYINT: case SQL_C_TINYINT:
        lo = -128; hi = 127;
        break;
    case SQL_C_ULONG:
        lo = 0; hi = 4294967295.0;
        break;
    case SQL_C_USHORT:
        lo = 0; hi = 65535;
        break;
    case SQL_C_BIT:
        lo = 0; hi = 1;
        break;
    case SQL_C_FLOAT:
        if (std::fabs(v) > FLT_MAX)
            return value_error(stmt, CLI_E_OUT_OF_RANGE, param, warn);
        integral = false;
        break;
    // A type without its own case gets no range check here, and its value is handed on with its
    // fraction.
    default:
        integral = false;
        break;
    }
    if (integral) {
        // The fraction is removed before the range test, so 255.9 fits an unsigned byte as 255 and
        // -0.5 counts as zero, while 256 is refused.
        const double t = std::trunc(v);
        if (t < lo || t > hi)
            return value_error(stmt, CLI_E_OUT_OF_RANGE, param, warn);
        // The lowest 16- and 32-bit values are the server's NULL of those types.
        if (param && t == lo && (target_type == SQL_C_LONG || target_type == SQL_C_SLONG ||
                                 target_type == SQL_C_SHORT || target_type == SQL_C_SSHORT))
            return value_error(stmt, CLI_E_NUMBER_TEXT, param, warn);
        *out_value = t;
        // The truncated value is already stored, so 12.7 leaves 12 in *out_value whichever number
        // is posted. Columns, and parameters under ODBC 2, get CLI_E_FRACTION_CUT; an ODBC 3
        // parameter gets the other number and its message is discarded.
        if (t != v) {
            if (!param || !odbc3_of(stmt))
                return cli_post_error(&stmt->h, CLI_E_FRACTION_CUT, warn);
            return value_error(stmt, CLI_E_TIME_HAS_DATE, param, warn);
        }
        return CLI_OK;
    }
    *out_value = v;
    return CLI_OK;
}

// ---- hexadecimal ----------------------------------------------------------------------------

namespace {

int32_t hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Returns 0 on success and 1 on a bad digit, leaving *out untouched. The second character is
// looked at only when the first is a digit, so a pair that begins at the terminator is not read
// past it.
int32_t cli_hex_pair(const char *pair, unsigned char *out)
{
    const int32_t hi = hex_digit(pair[0]);
    const int32_t lo = hi < 0 ? -1 : hex_digit(pair[1]);
    if (hi < 0 || lo < 0)
        return 1;
    *out = static_cast<unsigned char>(hi * 16 + lo);
    return 0;
}

// `length` counts text characters, and out receives half as many bytes. An odd last digit is
// ignored. A bad pair ends the conversion with no report, and the remaining bytes of out stay as
// they were.
void cli_hex_to_bytes(const char *text, unsigned char *out, int32_t length)
{
    for (int32_t i = 0; i + 1 < length; i += 2)
        if (cli_hex_pair(text + i, out + i / 2) != 0)
            return;
}

// out needs 2 * count + 1 characters. The terminator is written even when count is zero or
// negative, which gives an empty string.
void cli_bytes_to_hex(const unsigned char *data, char *out, int32_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0xF];
    }
    out[2 * (count > 0 ? count : 0)] = 0;
}

// ---- doubles as text ------------------------------------------------------------------------

namespace {

// The decimal point of the current locale: what the language library writes between the
// digits of 0.5.
std::string locale_point()
{
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    char buf[32] = {};
    if (loc == nullptr || zq_mbsfnum(loc, buf, sizeof buf - 1, "%.1f", 0.5) < 3)
        return ".";
    std::string t = buf;
    // Takes whatever stands between the zero and the five, so "0,5" gives a = 0, b = 2 and the
    // point ",". A point of several bytes is returned whole. If the digits are not found in that
    // order, "." is used.
    const size_t a = t.find('0');
    const size_t b = t.rfind('5');
    if (a == std::string::npos || b == std::string::npos || b <= a + 1)
        return ".";
    return t.substr(a + 1, b - a - 1);
}

} // namespace

// The result is assembled apart and copied at the end, so `out` and `text` may be the same buffer.
// `out` must have room for the text with each point replaced, which can be longer than the
// original when the locale's point has more than one byte.
void cli_localize_point(char *out, const char *text)
{
    const std::string point = locale_point();
    std::string r;
    for (const char *p = text; *p != 0; ++p) {
        if (*p == '.')
            r += point;
        else
            r += *p;
    }
    std::memcpy(out, r.c_str(), r.size() + 1);
}

namespace {

bool has_digit(const std::string &t)
{
    for (char c : t)
        if (std::isdigit(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// The fixed form cut to `room` characters (a trailing point dropped).
std::string fixed_form(double value, int32_t digits, int32_t room)
{
    // The largest double has 309 digits before the point; with a sign, the point and up to 15
    // decimals it stays well inside 512 characters.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-.*f", digits, value);
    std::string t = buf;
    // The cut takes characters from the right with no regard to the point: 123456 with room for
    // three becomes "123". Judging whether such a text is still usable is left to
    // cli_double_to_text.
    if (static_cast<int32_t>(t.size()) > room)
        t.resize(static_cast<size_t>(room > 0 ? room : 0));
    if (!t.empty() && t.back() == '.')
        t.pop_back();
    return t;
}

// The exponent form with its exponent as "E%-d" and the mantissa cut to leave it room.
std::string exponent_form(double value, int32_t digits, int32_t room)
{
    char buf[64];
    // One digit stands before the point, so digits - 1 decimals give `digits` significant digits
    // in total.
    std::snprintf(buf, sizeof buf, "%-.*E", digits - 1, value);
    std::string t = buf;
    const size_t e = t.find('E');
    // Infinity and NaN are printed without an exponent and so have no such form.
    if (e == std::string::npos)
        return "";
    char exp[16];
    // Rewriting the exponent drops its plus sign and padding zeros, E+05 to E5 and E-07 to E-7,
    // which leaves more room for the mantissa.
    std::snprintf(exp, sizeof exp, "E%-d", std::atoi(t.c_str() + e + 1));
    std::string mantissa = t.substr(0, e);
    // The exponent is kept whole and the mantissa pays for the space. For 1.234567E10 in six
    // characters, "E10" takes three, leaving "1.2" and the result "1.2E10".
    const int32_t keep = room - static_cast<int32_t>(std::strlen(exp));
    if (keep < 1)
        return "";
    if (static_cast<int32_t>(mantissa.size()) > keep)
        mantissa.resize(static_cast<size_t>(keep));
    if (!mantissa.empty() && mantissa.back() == '.')
        mantissa.pop_back();
    // With very little room a negative number may keep only its minus sign, which is no number.
    if (!has_digit(mantissa))
        return "";
    return mantissa + exp;
}

} // namespace

SQLRETURN cli_double_to_text(cli_stmt *stmt, double value, int32_t *in_out_length, char *out, int32_t column,
                             int32_t type, int32_t *warn)
{
    const bool param = column == 0;
    // Seven significant digits for the four-byte type and fifteen for everything else.
    const int32_t digits = type == SQL_REAL || type == SQL_C_FLOAT ? 7 : 15;
    // A finite value beyond the float range is an error, while an infinity passes this test.
    if (digits == 7 && std::fabs(value) > FLT_MAX && !std::isinf(value))
        return value_error(stmt, CLI_E_OUT_OF_RANGE, param, warn);
    // *in_out_length comes in as the buffer size with the terminator and goes out as the length of
    // the text written. On the error paths that write no text it is left unchanged.
    const int32_t room = *in_out_length - 1;
    char g[64];
    std::snprintf(g, sizeof g, "%-.*G", digits, value);
    std::string text = g;
    if (static_cast<int32_t>(text.size()) > room) {
        // Neither form fits whole: the one whose text reads back nearer the value.
        const double shown = std::strtod(g, nullptr);
        // A fixed form that was cut down to no digits, a lone minus for instance, is treated as
        // absent.
        const std::string f = has_digit(fixed_form(value, digits, room)) ? fixed_form(value, digits, room) : "";
        const std::string e = exponent_form(value, digits, room);
        if (f.empty() && e.empty())
            return value_error(stmt, CLI_E_NUMBER_TEXT, param, warn);
        // HUGE_VAL makes an absent form lose against a present one; on a tie the fixed form wins.
        // For 3.14159 in four characters the forms are "3.14" and "3E0", and the fixed one is
        // nearer. The distance is taken from the rounded full text, not from the raw value.
        const double fe = f.empty() ? HUGE_VAL : std::fabs(std::strtod(f.c_str(), nullptr) - shown);
        const double ee = e.empty() ? HUGE_VAL : std::fabs(std::strtod(e.c_str(), nullptr) - shown);
        text = fe <= ee ? f : e;
        const double back = std::strtod(text.c_str(), nullptr);
        if (std::trunc(back) != std::trunc(shown)) {
            // The integral part is lost.
            if (param) {
                cli_msg_discard(stmt, warn);
                return cli_post_error_v(&stmt->h, &stmt->h, CLI_E_TIME_HAS_DATE, CLI_E_OUT_OF_RANGE, warn);
            }
            return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
        }
        // Only fraction digits were lost. For an ODBC 3 parameter that is an error and nothing is
        // written; otherwise the shortened text is delivered together with CLI_E_VALUE_CUT.
        if (param && odbc3_of(stmt))
            return value_error(stmt, CLI_E_TIME_HAS_DATE, true, warn);
        cli_localize_point(out, text.c_str());
        *in_out_length = static_cast<int32_t>(std::strlen(out));
        return cli_post_error(&stmt->h, CLI_E_VALUE_CUT, warn);
    }
    if (room < 1)
        return value_error(stmt, CLI_E_NUMBER_TEXT, param, warn);
    // The point is localized last, since the strtod comparisons above work on the text before that
    // step. The length is then measured on `out` because the locale's point may change it.
    cli_localize_point(out, text.c_str());
    *in_out_length = static_cast<int32_t>(std::strlen(out));
    return CLI_OK;
}

// ---- DECIMAL precision words ----------------------------------------------------------------

int32_t cli_decimal_prec(const dec_t *value) { return decprecscale(value); }

void cli_decimal_prec_bytes(const dec_t *value, unsigned char *out)
{
    // Splits the word from decprecscale by shifting, high byte first, so the order of the two
    // bytes does not depend on the host.
    const int32_t w = decprecscale(value);
    out[0] = static_cast<unsigned char>((w >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(w & 0xFF);
}

// ---- 64-bit integers ------------------------------------------------------------------------

void cli_bigint_to_int8(int32_t is_signed, const unsigned char *bytes, vlm_int8_t *out, int32_t length)
{
    // The input is least significant byte first. Longer input is limited to its first eight bytes,
    // and a length of zero or less gives a positive zero.
    if (length > 8)
        length = 8;
    uint64_t v = 0;
    for (int32_t i = length - 1; i >= 0; --i)
        v = (v << 8) | bytes[i];
    bool negative = false;
    // The top bit of the last byte is the sign. For the single byte 0xFE the upper bits are filled
    // with ones and the negation gives 2, stored with the negative sign. The fill is skipped at
    // eight bytes because shifting a 64-bit value by 64 is undefined.
    if (is_signed != 0 && length > 0 && (bytes[length - 1] & 0x80) != 0) {
        if (length < 8)
            v |= ~uint64_t{0} << (8 * length);
        negative = true;
        v = 0 - v;
    }
    // The target holds a magnitude in two 32-bit halves, low half first, with the sign kept apart.
    out->data[0] = static_cast<uint32_t>(v);
    out->data[1] = static_cast<uint32_t>(v >> 32);
    out->sign = static_cast<int16_t>(negative ? INT8_SIGN_NEG : INT8_SIGN_POS);
}

SQLRETURN cli_int8_to_bigint(cli_stmt *stmt, int32_t is_signed, void *out, const vlm_int8_t *value, int32_t *warn)
{
    const uint64_t mag = int8_mag(value);
    // A zero with a negative sign counts as plain zero, so it is accepted for an unsigned target.
    const bool negative = value->sign < 0 && mag != 0;
    const uint64_t limit = uint64_t{1} << 63;
    if (is_signed == 0) {
        if (negative)
            return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
        // memcpy is used because `out` is an untyped pointer whose alignment is not known here.
        std::memcpy(out, &mag, sizeof mag);
        return CLI_OK;
    }
    // Two's complement reaches one further on the negative side: a magnitude of exactly 2^63 is
    // allowed for a negative value and refused for a positive one.
    if ((!negative && mag >= limit) || (negative && mag > limit))
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    const uint64_t bits = negative ? 0 - mag : mag;
    std::memcpy(out, &bits, sizeof bits);
    return CLI_OK;
}

// ---- SQL_NUMERIC_STRUCT ---------------------------------------------------------------------

namespace {

// Decimal digits of a magnitude, at least 1.
int32_t digit_count(unsigned __int128 v)
{
    int32_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Clears the whole array first, then writes at most `bytes` bytes, least significant first. Higher
// bits of mag are not written, so the caller chooses `bytes` wide enough for its source type.
void put_magnitude(SQL_NUMERIC_STRUCT *out, unsigned __int128 mag, int32_t bytes)
{
    std::memset(out->val, 0, sizeof out->val);
    for (int32_t i = 0; i < bytes && i < SQL_MAX_NUMERIC_LEN; ++i) {
        out->val[i] = static_cast<SQLCHAR>(mag & 0xFF);
        mag >>= 8;
    }
}

// *used_bytes is the position of the highest byte that is not zero, plus one, and 0 for a zero
// value. Bytes 0x10, 0x27 followed by zeros give 10000 with two bytes used, which lets callers
// refuse a value by its width.
unsigned __int128 get_magnitude(const SQL_NUMERIC_STRUCT *n, int32_t *used_bytes)
{
    unsigned __int128 v = 0;
    int32_t used = 0;
    for (int32_t i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) {
        if (used == 0 && n->val[i] != 0)
            used = i + 1;
        v = (v << 8) | n->val[i];
    }
    *used_bytes = used;
    return v;
}

// The largest DECIMAL: 32 nines.
constexpr unsigned __int128 decimal_max()
{
    unsigned __int128 v = 0;
    for (int i = 0; i < 32; ++i)
        v = v * 10 + 9;
    return v;
}

// The exponent must not exceed 38, since 10^39 no longer fits 128 bits. cli_numeric_to_decimal
// tests its scale before each call.
unsigned __int128 pow10(int32_t k)
{
    unsigned __int128 v = 1;
    for (int32_t i = 0; i < k; ++i)
        v *= 10;
    return v;
}

} // namespace

void cli_long_to_numeric(int32_t value, SQL_NUMERIC_STRUCT *out)
{
    // Negating in unsigned arithmetic also works for the lowest int32_t, giving 2147483648, where
    // a signed negation would overflow. In the ODBC structure a sign of 1 is positive and 0
    // negative.
    const uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    out->sign = value < 0 ? 0 : 1;
    out->scale = 0;
    put_magnitude(out, mag, 4);
    out->precision = static_cast<SQLCHAR>(digit_count(mag));
}

void cli_int8_to_numeric(cli_stmt *, SQL_NUMERIC_STRUCT *out, const vlm_int8_t *value)
{
    const uint64_t mag = int8_mag(value);
    // A negative zero is written with the positive sign. The unnamed statement argument is not
    // used.
    out->sign = value->sign < 0 && mag != 0 ? 0 : 1;
    out->scale = 0;
    put_magnitude(out, mag, 8);
    out->precision = static_cast<SQLCHAR>(digit_count(mag));
}

SQLRETURN cli_numeric_to_long(cli_stmt *stmt, const SQL_NUMERIC_STRUCT *numeric, int32_t *out, int32_t kind,
                              int32_t *warn)
{
    // Any scale other than 0 is refused, even when the value itself would be whole, such as 100
    // with scale 2.
    if (numeric->scale != 0)
        return cli_post_error(&stmt->h, CLI_E_TIME_HAS_DATE, warn);
    int32_t used = 0;
    const unsigned __int128 mag = get_magnitude(numeric, &used);
    if (used > 4)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    int64_t limit = 0;
    // Kind 1 limits the value to 16 bits, kinds 2 and 6 to 32 bits; other kinds are refused
    // whatever the number is.
    if (kind == 1)
        limit = 32767;
    else if (kind == 2 || kind == 6)
        limit = 2147483647;
    else
        return cli_post_error(&stmt->h, CLI_E_RESTRICTED_TYPE, warn);
    // The lowest values are the server's NULL and are no value.
    if (mag > static_cast<unsigned __int128>(limit))
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    // The limit test has already bounded the magnitude, so neither cast nor the negation can
    // overflow. Every sign value other than 1 counts as negative.
    const auto m = static_cast<int64_t>(mag);
    *out = static_cast<int32_t>(numeric->sign == 1 ? m : -m);
    return CLI_OK;
}

SQLRETURN cli_numeric_to_int8(cli_stmt *stmt, const SQL_NUMERIC_STRUCT *numeric, vlm_int8_t *out, int32_t *warn)
{
    if (numeric->scale != 0)
        return cli_post_error(&stmt->h, CLI_E_TIME_HAS_DATE, warn);
    int32_t used = 0;
    const unsigned __int128 mag = get_magnitude(numeric, &used);
    // Eight bytes, and no more than an INT8 holds.
    if (used > 8 || mag > int8_max_mag)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    // int8_set receives the sign as a flag that is true for negative, the reverse of the
    // structure's convention.
    int8_set(out, numeric->sign != 1, static_cast<uint64_t>(mag));
    return CLI_OK;
}

int32_t cli_decimal_to_numeric(SQL_NUMERIC_STRUCT *out, const dec_t *value, int32_t precision, int32_t scale)
{
    // The scale must fit the signed byte that holds it. Failures are reported through the return
    // value alone: nothing is posted, and precision, scale and sign may already be set in `out`.
    if (scale < -128 || scale > 127)
        return CLI_VALUE_OVERFLOW;
    out->precision = static_cast<SQLCHAR>(precision);
    out->scale = static_cast<SQLSCHAR>(scale);
    out->sign = value->dec_pos == DEC_POS_NEG ? 0 : 1;
    // The value's digits as an integer D and a power of ten: value = D * 10^p; times
    // 10^scale, the fraction left truncated.
    unsigned __int128 d = 0;
    // Each DECIMAL digit is a base-100 pair: 123.45 is stored as 1, 23, 45 with exponent 2 and
    // gives d = 12345.
    for (int32_t i = 0; i < value->dec_ndgts && i < DECSIZE; ++i)
        d = d * 100 + static_cast<unsigned char>(value->dec_dgts[i]);
    // Continuing with 123.45, p = 2 * (2 - 3) + scale. Scale 2 gives p = 0 and leaves 12345; scale
    // 1 gives p = -1, and one division leaves 1234.
    int32_t p = 2 * (value->dec_exp - value->dec_ndgts) + scale;
    if (value->dec_ndgts == 0)
        p = 0;
    const unsigned __int128 max = decimal_max();
    if (p < 0) {
        for (; p < 0 && d != 0; ++p)
            d /= 10;
    } else {
        for (; p > 0 && d != 0; --p) {
            // Testing against max / 10 before multiplying keeps d within the 32 nines at every
            // step, so the 128-bit product cannot wrap. The loops also stop once d is 0, since a
            // large exponent would change nothing.
            if (d > max / 10)
                return CLI_VALUE_OVERFLOW;
            d *= 10;
        }
    }
    if (d > max)
        return CLI_VALUE_OVERFLOW;
    // Groups of 24 bits, least significant first.
    std::memset(out->val, 0, sizeof out->val);
    for (int32_t at = 0; d != 0; at += 3) {
        if (at >= SQL_MAX_NUMERIC_LEN)
            return CLI_VALUE_OVERFLOW;
        // 12345 is 0x3039 and fits one group, which puts 0x39 in val[0] and 0x30 in val[1].
        const auto group = static_cast<uint32_t>(d % 16777216u);
        d /= 16777216u;
        for (int32_t k = 0; k < 3; ++k) {
            const auto byte = static_cast<SQLCHAR>((group >> (8 * k)) & 0xFF);
            if (at + k >= SQL_MAX_NUMERIC_LEN) {
                if (byte != 0)
                    return CLI_VALUE_OVERFLOW;
                continue;
            }
            out->val[at + k] = byte;
        }
    }
    return 0;
}

int32_t cli_numeric_to_decimal(const SQL_NUMERIC_STRUCT *numeric, dec_t *out, int32_t scale)
{
    // The scale applied is the argument; the scale stored in the structure is not read here.
    if (scale < -128 || scale > 127)
        return CLI_VALUE_OVERFLOW;
    int32_t used = 0;
    const unsigned __int128 mag = get_magnitude(numeric, &used);
    // The integer part after the scale must be a DECIMAL's.
    unsigned __int128 whole = mag;
    // Above 38 the quotient is known to be 0, as no 128-bit magnitude reaches 10^39, and pow10
    // would overflow. For a negative scale the size is tested by dividing the limit, which avoids
    // a product that might not fit.
    if (scale > 0)
        whole = scale > 38 ? 0 : mag / pow10(scale);
    else if (scale < 0 && mag != 0 && (-scale > 32 || mag > decimal_max() / pow10(-scale)))
        return CLI_VALUE_OVERFLOW;
    if (whole > decimal_max())
        return CLI_VALUE_OVERFLOW;
    // A 128-bit magnitude has at most 39 digits, collected here in reverse order. The do-while
    // form yields one "0" for a zero magnitude.
    char digits[48];
    int32_t n = 0;
    unsigned __int128 v = mag;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0);
    std::string text = numeric->sign == 1 ? "" : "-";
    for (int32_t i = n - 1; i >= 0; --i)
        text += digits[i];
    // The scale travels as an exponent: magnitude 12345 with scale 2 becomes "12345E-2", or
    // 123.45, and a scale of -3 becomes "E3".
    if (scale != 0)
        text += "E" + std::to_string(-scale);
    if (deccvasc(text.c_str(), static_cast<int32_t>(text.size()), out) != 0)
        return CLI_VALUE_OVERFLOW;
    return 0;
}

// ---- intervals ------------------------------------------------------------------------------

int32_t cli_qual_interval_code(int32_t qualifier)
{
    // Translates a qualifier's start and end units into the ODBC interval code, with 0 for a
    // combination that has none, such as month to day.
    const int32_t s = TU_START(qualifier);
    const int32_t e = TU_END(qualifier);
    // The fraction units lie above TU_SECOND, so a qualifier that starts at seconds or within the
    // fraction is a seconds interval. For the same reason the cases below accept any end from
    // TU_SECOND upward.
    if (s >= TU_SECOND)
        return SQL_IS_SECOND;
    switch (s) {
    case TU_YEAR: return e == TU_YEAR ? SQL_IS_YEAR : e == TU_MONTH ? SQL_IS_YEAR_TO_MONTH : 0;
    case TU_MONTH: return e == TU_MONTH ? SQL_IS_MONTH : 0;
    case TU_DAY:
        return e == TU_DAY ? SQL_IS_DAY : e == TU_HOUR ? SQL_IS_DAY_TO_HOUR : e == TU_MINUTE ? SQL_IS_DAY_TO_MINUTE
               : e >= TU_SECOND                                                             ? SQL_IS_DAY_TO_SECOND
                                                                                            : 0;
    case TU_HOUR:
        return e == TU_HOUR ? SQL_IS_HOUR : e == TU_MINUTE ? SQL_IS_HOUR_TO_MINUTE : e >= TU_SECOND ? SQL_IS_HOUR_TO_SECOND : 0;
    case TU_MINUTE: return e == TU_MINUTE ? SQL_IS_MINUTE : e >= TU_SECOND ? SQL_IS_MINUTE_TO_SECOND : 0;
    default: return 0;
    }
}

int32_t cli_interval_code_qual(int32_t code, int32_t leading_precision, int32_t fraction_digits)
{
    // The fraction units follow TU_SECOND one per digit, so adding the digit count gives the end
    // unit; zero digits end at whole seconds.
    const int32_t sec = TU_SECOND + fraction_digits;
    // Row code - 1 holds the start and end unit of an ODBC interval code. An end of -1 marks the
    // codes that run to seconds, where `sec` is put in.
    static const int32_t units[13][2] = {
        {TU_YEAR, TU_YEAR}, {TU_MONTH, TU_MONTH}, {TU_DAY, TU_DAY}, {TU_HOUR, TU_HOUR}, {TU_MINUTE, TU_MINUTE},
        {TU_SECOND, -1}, {TU_YEAR, TU_MONTH}, {TU_DAY, TU_HOUR}, {TU_DAY, TU_MINUTE}, {TU_DAY, -1},
        {TU_HOUR, TU_MINUTE}, {TU_HOUR, -1}, {TU_MINUTE, -1},
    };
    if (code < 1 || code > 13)
        return 0;
    const int32_t start = units[code - 1][0];
    const int32_t end = units[code - 1][1] < 0 ? sec : units[code - 1][1];
    // The first argument is the total number of digits. The units are numbered so that their
    // difference counts the digits after the leading field: day to second with three leading and
    // two fraction digits gives 3 + 2 + 2 + 2 + 2 = 11.
    return TU_ENCODE(end - start + leading_precision, start, end);
}

int32_t cli_interval_to_struct(const intrvl_t *value, SQL_INTERVAL_STRUCT *out, int32_t qualifier)
{
    std::memset(out, 0, sizeof *out);
    const int32_t code = cli_qual_interval_code(qualifier);
    out->interval_type = static_cast<SQLINTERVAL>(code);
    // A null interval returns success with only interval_type set and the other members zero.
    if (DEC_IS_NULL(&value->in_dec))
        return 0;
    char text[DT_TEXT_SIZE] = {};
    const int32_t rc = intoasc(value, text);
    if (rc != 0)
        return rc;
    const char *p = text;
    while (*p == ' ')
        ++p;
    // The minus is stepped over so the fields are read as plain magnitudes; the sign is taken from
    // the decimal after the fields are filled.
    if (*p == '-')
        ++p;
    // Without fraction digits in the qualifier the text has no point, so the shorter formats are
    // used. The fraction is stored as the integer written: ".25000" gives 25000, while two-digit
    // ".25" gives 25.
    const bool frac = TU_END(qualifier) > TU_SECOND;
    // The zeros stand in for any field that sscanf does not reach.
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    auto &ym = out->intval.year_month;
    auto &ds = out->intval.day_second;
    switch (code) {
    case SQL_IS_YEAR: std::sscanf(p, "%d", &a); ym.year = static_cast<SQLUINTEGER>(a); break;
    case SQL_IS_MONTH: std::sscanf(p, "%d", &a); ym.month = static_cast<SQLUINTEGER>(a); break;
    case SQL_IS_DAY: std::sscanf(p, "%d", &a); ds.day = static_cast<SQLUINTEGER>(a); break;
    case SQL_IS_HOUR: std::sscanf(p, "%d", &a); ds.hour = static_cast<SQLUINTEGER>(a); break;
    case SQL_IS_MINUTE: std::sscanf(p, "%d", &a); ds.minute = static_cast<SQLUINTEGER>(a); break;
    case SQL_IS_SECOND:
        std::sscanf(p, frac ? "%d.%d" : "%d", &a, &b);
        ds.second = static_cast<SQLUINTEGER>(a);
        ds.fraction = static_cast<SQLUINTEGER>(b);
        break;
    case SQL_IS_YEAR_TO_MONTH:
        std::sscanf(p, "%d-%d", &a, &b);
        ym.year = static_cast<SQLUINTEGER>(a);
        ym.month = static_cast<SQLUINTEGER>(b);
        break;
    case SQL_IS_DAY_TO_HOUR:
        std::sscanf(p, "%d %d", &a, &b);
        ds.day = static_cast<SQLUINTEGER>(a);
        ds.hour = static_cast<SQLUINTEGER>(b);
        break;
    case SQL_IS_DAY_TO_MINUTE:
        std::sscanf(p, "%d %d:%d", &a, &b, &c);
        ds.day = static_cast<SQLUINTEGER>(a);
        ds.hour = static_cast<SQLUINTEGER>(b);
        ds.minute = static_cast<SQLUINTEGER>(c);
        break;
    case SQL_IS_DAY_TO_SECOND:
        std::sscanf(p, frac ? "%d %d:%d:%d.%d" : "%d %d:%d:%d", &a, &b, &c, &d, &e);
        ds.day = static_cast<SQLUINTEGER>(a);
        ds.hour = static_cast<SQLUINTEGER>(b);
        ds.minute = static_cast<SQLUINTEGER>(c);
        ds.second = static_cast<SQLUINTEGER>(d);
        ds.fraction = static_cast<SQLUINTEGER>(e);
        break;
    case SQL_IS_HOUR_TO_MINUTE:
        std::sscanf(p, "%d:%d", &a, &b);
        ds.hour = static_cast<SQLUINTEGER>(a);
        ds.minute = static_cast<SQLUINTEGER>(b);
        break;
    case SQL_IS_HOUR_TO_SECOND:
        std::sscanf(p, frac ? "%d:%d:%d.%d" : "%d:%d:%d", &a, &b, &c, &d);
        ds.hour = static_cast<SQLUINTEGER>(a);
        ds.minute = static_cast<SQLUINTEGER>(b);
        ds.second = static_cast<SQLUINTEGER>(c);
        ds.fraction = static_cast<SQLUINTEGER>(d);
        break;
    case SQL_IS_MINUTE_TO_SECOND:
        std::sscanf(p, frac ? "%d:%d.%d" : "%d:%d", &a, &b, &c);
        ds.minute = static_cast<SQLUINTEGER>(a);
        ds.second = static_cast<SQLUINTEGER>(b);
        ds.fraction = static_cast<SQLUINTEGER>(c);
        break;
    default:
        return 0;
    }
    out->interval_sign = value->in_dec.dec_pos == DEC_POS_NEG ? SQL_TRUE : SQL_FALSE;
    return 0;
}

int32_t cli_struct_to_interval(const SQL_INTERVAL_STRUCT *value, intrvl_t *out, int32_t leading_precision)
{
    // A precision outside 0 to 9 is replaced by 9, the widest leading field used here.
    if (leading_precision < 0 || leading_precision > 9)
        leading_precision = 9;
    // Each entry is a format for making a format. With precision 3, "%%0%dd %%02d" turns into
    // "%03d %02d", and 12 days 5 hours then print as "012 05". The order of the conversions must
    // match the arguments in the switch below.
    static const char *const templates[13] = {
        "%%0%dd", "%%0%dd", "%%0%dd", "%%0%dd", "%%0%dd", "%%0%dd.%%05d", "%%0%dd-%%02d", "%%0%dd %%02d",
        "%%0%dd %%02d:%%02d", "%%0%dd %%02d:%%02d:%%02d.%%05d", "%%0%dd:%%02d", "%%0%dd:%%02d:%%02d.%%05d",
        "%%0%dd:%%02d.%%05d",
    };
    const int32_t code = value->interval_type;
    if (code < 1 || code > 13)
        return -1;
    char fmt[64];
    std::snprintf(fmt, sizeof fmt, templates[code - 1], leading_precision);
    const auto &ym = value->intval.year_month;
    const auto &ds = value->intval.day_second;
    char body[96];
    switch (code) {
    case 1: std::snprintf(body, sizeof body, fmt, ym.year); break;
    case 2: std::snprintf(body, sizeof body, fmt, ym.month); break;
    case 3: std::snprintf(body, sizeof body, fmt, ds.day); break;
    case 4: std::snprintf(body, sizeof body, fmt, ds.hour); break;
    case 5: std::snprintf(body, sizeof body, fmt, ds.minute); break;
    case 6: std::snprintf(body, sizeof body, fmt, ds.second, ds.fraction); break;
    case 7: std::snprintf(body, sizeof body, fmt, ym.year, ym.month); break;
    case 8: std::snprintf(body, sizeof body, fmt, ds.day, ds.hour); break;
    case 9: std::snprintf(body, sizeof body, fmt, ds.day, ds.hour, ds.minute); break;
    case 10: std::snprintf(body, sizeof body, fmt, ds.day, ds.hour, ds.minute, ds.second, ds.fraction); break;
    case 11: std::snprintf(body, sizeof body, fmt, ds.hour, ds.minute); break;
    case 12: std::snprintf(body, sizeof body, fmt, ds.hour, ds.minute, ds.second, ds.fraction); break;
    default: std::snprintf(body, sizeof body, fmt, ds.minute, ds.second, ds.fraction); break;
    }
    std::string text = value->interval_sign != 0 ? "-" : "";
    text += body;
    // The qualifier must be in place before incvasc reads the text by it. Its five fraction digits
    // match the %05d of the templates, so the structure's fraction is taken as
    // hundred-thousandths: 25000 stands for .25.
    out->in_qual = static_cast<int16_t>(cli_interval_code_qual(code, leading_precision, 5));
    return incvasc(text.c_str(), out);
}

int32_t cli_text_to_interval(int32_t code, int32_t leading_precision, int32_t fraction_digits, const char *text,
                             intrvl_t *out)
{
    static const char *const formats[13][2] = {
        {"%Y", "%Y"}, {"%m", "%m"}, {"%d", "%d"}, {"%H", "%H"}, {"%M", "%M"}, {"%S%F5", "%S"},
        {"%Y-%m", "%Y-%m"}, {"%d %H", "%d %H"}, {"%d %H:%M", "%d %H:%M"},
        {"%d %H:%M:%S%F5", "%d %H:%M:%S"}, {"%H:%M", "%H:%M"}, {"%H:%M:%S%F5", "%H:%M:%S"},
        {"%M:%S%F5", "%M:%S"},
    };
    if (code < 1 || code > 13)
        return -1;
    // A point in the text selects the format with a fraction part. For codes without seconds both
    // columns are the same.
    const bool point = std::strchr(text, '.') != nullptr;
    out->in_qual = static_cast<int16_t>(cli_interval_code_qual(code, leading_precision, fraction_digits));
    const int32_t rc = incvfmtasc(text, formats[code - 1][point ? 0 : 1], out);
    if (rc != 0)
        return rc;
    const char *p = text;
    while (*p == ' ')
        ++p;
    // The sign is put on after the conversion, from the first character that is no space. A value
    // without digits is zero and stays as it is, so no negative zero arises.
    if (*p == '-' && out->in_dec.dec_ndgts != 0)
        out->in_dec.dec_pos = DEC_POS_NEG;
    return 0;
}

SQLRETURN cli_interval_to_long(cli_stmt *stmt, const intrvl_t *value, int32_t qualifier, int32_t code, int32_t *out,
                               int32_t *warn)
{
    // Codes 1 to 6 are the intervals with a single field; one with several fields has no single
    // integer value.
    if (code < 1 || code > 6)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    // The qualifier is replaced in a copy, so the caller's interval keeps its own.
    intrvl_t v = *value;
    v.in_qual = static_cast<int16_t>(qualifier);
    char text[DT_TEXT_SIZE] = {};
    if (intoasc(&v, text) != 0)
        return cli_post_error(&stmt->h, CLI_E_INTERVAL_TEXT, warn);
    errno = 0;
    // strtol skips leading spaces and stops at the point, so a seconds text of "12.50000" gives
    // 12, and no warning is posted for the fraction.
    const long x = std::strtol(text, nullptr, 10);
    // Where long has 32 bits ERANGE catches the overflow; where it has 64 the two comparisons do.
    if (errno == ERANGE || x > INT32_MAX || x < INT32_MIN)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    *out = static_cast<int32_t>(x);
    return CLI_OK;
}

SQLRETURN cli_long_to_interval(cli_stmt *stmt, int32_t value, int32_t code, int32_t leading_precision,
                               int32_t fraction_digits, intrvl_t *out, int32_t *warn)
{
    if (code < 1 || code > 6)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    // The number goes through the text routine, which also handles the minus sign. It contains no
    // point, so the format without a fraction is chosen. Whatever code that routine fails with,
    // the caller sees CLI_E_OUT_OF_RANGE.
    if (cli_text_to_interval(code, leading_precision, fraction_digits, text, out) != 0)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    return CLI_OK;
}

namespace {

// Returns a pointer into the caller's structure, or null for a code with several fields or an
// unknown one; both callers use the null as their check of the code.
SQLUINTEGER *single_field(SQL_INTERVAL_STRUCT *s, int32_t code)
{
    switch (code) {
    case SQL_IS_YEAR: return &s->intval.year_month.year;
    case SQL_IS_MONTH: return &s->intval.year_month.month;
    case SQL_IS_DAY: return &s->intval.day_second.day;
    case SQL_IS_HOUR: return &s->intval.day_second.hour;
    case SQL_IS_MINUTE: return &s->intval.day_second.minute;
    case SQL_IS_SECOND: return &s->intval.day_second.second;
    default: return nullptr;
    }
}

} // namespace

SQLRETURN cli_long_to_interval_struct(cli_stmt *stmt, int32_t value, SQL_INTERVAL_STRUCT *out, int32_t code,
                                      int32_t *warn)
{
    // Cleared before the code is checked, so a refused code leaves a zeroed structure behind.
    std::memset(out, 0, sizeof *out);
    SQLUINTEGER *field = single_field(out, code);
    if (field == nullptr)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    out->interval_type = static_cast<SQLINTERVAL>(code);
    // The field is unsigned, so the sign is kept apart and the field takes the magnitude; -5
    // becomes SQL_TRUE and 5. The unsigned negation also covers the lowest int32_t.
    out->interval_sign = value < 0 ? SQL_TRUE : SQL_FALSE;
    *field = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return CLI_OK;
}

SQLRETURN cli_interval_struct_to_long(cli_stmt *stmt, int32_t *out, const SQL_INTERVAL_STRUCT *value, int32_t *warn)
{
    // single_field takes a structure that may be changed, so the constant input is copied first.
    SQL_INTERVAL_STRUCT copy = *value;
    const SQLUINTEGER *field = single_field(&copy, value->interval_type);
    if (field == nullptr || *field > static_cast<SQLUINTEGER>(INT32_MAX))
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    // The magnitude is at most INT32_MAX, so negating it cannot overflow; the lowest int32_t is
    // therefore refused rather than produced.
    const auto m = static_cast<int32_t>(*field);
    *out = value->interval_sign != 0 ? -m : m;
    return CLI_OK;
}

SQLRETURN cli_interval_frac_scale(cli_stmt *stmt, SQL_INTERVAL_STRUCT *value, int32_t digit_index, int32_t column,
                                  int32_t *warn)
{
    // digit_index is the number of fraction digits wanted from a five-digit fraction. Indexes 1 to
    // 4 divide, 5 keeps the value and 6 to 10 multiply: 25000 becomes 25 at index 2 and 250000000
    // at index 9. Entry 0 is a filler, since index 0 clears the fraction without using it.
    static const uint32_t factors[11] = {0, 10000, 1000, 100, 10, 1, 10, 100, 1000, 10000, 100000};
    const int32_t code = value->interval_type;
    // Only intervals that end in seconds have a fraction; others return unchanged, as does an
    // index outside the table.
    if (code != SQL_IS_SECOND && code != SQL_IS_DAY_TO_SECOND && code != SQL_IS_HOUR_TO_SECOND &&
        code != SQL_IS_MINUTE_TO_SECOND)
        return CLI_OK;
    if (digit_index < 0 || digit_index > 10)
        return CLI_OK;
    SQLUINTEGER &f = value->intval.day_second.fraction;
    if (digit_index == 0) {
        f = 0;
    } else if (digit_index <= 4) {
        const uint32_t k = factors[digit_index];
        const bool lost = f % k != 0;
        // The shortened fraction is stored before the loss is reported, so 25001 at index 2 leaves
        // 25 in the structure along with the posted error.
        f /= k;
        if (lost) {
            if (column != 0)
                return cli_post_error(&stmt->h, CLI_E_FRACTION_CUT, warn);
            return cli_post_error(&stmt->h, CLI_E_DATETIME_TEXT, warn);
        }
    } else if (digit_index <= 9) {
        f *= factors[digit_index];
    } else if (digit_index == 10) {
        // 42949 * 100000 = 4294900000 still fits 32 bits, while 42950 * 100000 would exceed
        // 4294967295.
        if (f >= 42950)
            return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
        f *= factors[10];
    }
    return CLI_OK;
}
