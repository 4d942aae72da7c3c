// DATETIME and INTERVAL text in the standard layout (2000-01-31 23:59:59.000, 5 10:00:00):
// written from a value's pairs and read field by field.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "vlmdate.h"

#include <cstring>
#include <string>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_space(const char *p)
{
    while (is_space(*p))
        ++p;
    return p;
}

// The separator written before a field, by unit.
char separator_before(int32_t unit)
{
    switch (unit) {
    case TU_MONTH:
    case TU_DAY: return '-';
    case TU_HOUR: return ' ';
    case TU_MINUTE:
    case TU_SECOND: return ':';
    default: return '.';
    }
}

// The separator that must follow a field, by unit.
char separator_after(int32_t unit)
{
    switch (unit) {
    case TU_YEAR:
    case TU_MONTH: return '-';
    case TU_DAY: return ' ';
    case TU_HOUR:
    case TU_MINUTE: return ':';
    default: return '.';
    }
}

// A qualifier word whose digit count leaves its first field without a digit (as one read
// from packed data may be) has no layout: the fields would be read from before the digits.
bool digits_cover_fields(int32_t q) { return TU_START(q) > TU_SECOND || first_field_digits(q) >= 1; }

// Writes the standard layout of pairs for q (without a sign position) into out; its length.
int32_t write_layout(const uint8_t *p, int32_t q, char *out)
{
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    int32_t n = 0;
    int32_t at = 0;
    const auto digits2 = [&](int32_t v) {
        out[n++] = static_cast<char>('0' + v / 10);
        out[n++] = static_cast<char>('0' + v % 10);
    };
    if (f <= TU_SECOND) {
        const int32_t ff = first_field_digits(q);
        const int32_t fpairs = (ff + 1) / 2;
        for (int32_t i = 0; i < fpairs; ++i) {
            if (i == 0 && (ff & 1) != 0)
                out[n++] = static_cast<char>('0' + p[0] % 10);
            else
                digits2(p[i]);
        }
        at = fpairs;
        for (int32_t u = f + 2; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2) {
            out[n++] = separator_before(u);
            digits2(p[at++]);
        }
    }
    if (l > TU_SECOND) {
        out[n++] = '.';
        for (int32_t k = 0; k < l - TU_SECOND; ++k) {
            const int32_t pair = p[at + k / 2];
            out[n++] = static_cast<char>('0' + (k % 2 == 0 ? pair / 10 : pair % 10));
        }
    }
    out[n] = '\0';
    return n;
}

struct scanned {
    uint8_t pairs[DT_PAIRS] = {};
    int32_t year_digits = 4;   // of a DATETIME starting at YEAR
    bool has_month = false;
    bool has_day = false;
};

// Reads the standard layout for q from p (white space skipped before); 0 or the error, with
// the position after the value in *end.
int32_t scan_layout(const char *p, int32_t q, bool datetime, scanned *s, const char **end)
{
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    int32_t at = 0;
    if (f > TU_SECOND) {
        while (*p == '0')
            ++p;
        if (is_digit(*p))
            return DT_E_FIELD;
        if (*p != '.')
            return -1271;
    } else {
        const int32_t ff = first_field_digits(q);
        const char *start = p;
        while (is_digit(*p))
            ++p;
        const auto n = static_cast<int32_t>(p - start);
        if (n > ff)
            return DT_E_QUALDIGITS;
        if (n == 0)
            return DT_E_QUALREAD;
        // The field padded with zeros on the left; a DATETIME year of one or two digits
        // takes its century later.  A valid qualifier gives the field 24 digits at most.
        char digits[32];
        const int32_t width = datetime && f == TU_YEAR && n <= 2 ? 4 : ff;
        std::memset(digits, '0', static_cast<size_t>(width));
        std::memcpy(digits + width - n, start, static_cast<size_t>(n));
        if (datetime && f == TU_YEAR)
            s->year_digits = n;
        const int32_t fpairs = (ff + 1) / 2;
        // Pairs from the right end of the field.
        for (int32_t i = fpairs - 1, k = width; i >= 0; --i) {
            int32_t v = 0;
            if (k > 0)
                v = digits[--k] - '0';
            if (k > 0)
                v += 10 * (digits[--k] - '0');
            s->pairs[i] = static_cast<uint8_t>(v);
        }
        at = fpairs;
        int32_t u = f;
        const int32_t last_whole = l < TU_SECOND ? l : TU_SECOND;
        while (u < last_whole || (u == last_whole && l > TU_SECOND)) {
            // The separator after the field.
            const char want = separator_after(u);
            if (*p != want) {
                if (want == ' ' && is_space(*p)) {
                    // any white space separates the day from the hour
                } else {
                    return is_digit(*p) ? DT_E_FIELD : DT_E_QUALREAD;
                }
            }
            ++p;
            if (u == last_whole)
                break;
            u += 2;
            p = skip_space(p);
            const char *fs = p;
            int32_t v = 0;
            while (is_digit(*p) && p - fs < 2)
                v = v * 10 + (*p++ - '0');
            if (p == fs)
                return DT_E_QUALREAD;
            s->pairs[at++] = static_cast<uint8_t>(v);
            if (u == TU_MONTH)
                s->has_month = true;
            if (u == TU_DAY)
                s->has_day = true;
        }
        if (f == TU_MONTH)
            s->has_month = true;
        if (f == TU_DAY)
            s->has_day = true;
    }
    if (l > TU_SECOND) {
        if (f > TU_SECOND)
            ++p;   // the "."
        int32_t k = 0;
        while (is_digit(*p) && k < l - TU_SECOND) {
            const int32_t d = *p++ - '0';
            s->pairs[at + k / 2] = static_cast<uint8_t>(s->pairs[at + k / 2] + (k % 2 == 0 ? 10 * d : d));
            ++k;
        }
    }
    *end = p;
    return 0;
}

int32_t read_value(const char *text, dec_t *out, int32_t q, bool datetime)
{
    if (chkqual(datetime ? DT_KIND_DATETIME : DT_KIND_INTERVAL, q) != 0)
        return DT_E_QUALIFIER;
    if (text == nullptr || out == nullptr)
        return DT_E_QUALREAD;
    if (datetime && rusedtenv() != 0) {
        // The locale's layout reduced to the qualifier's fields, kept in the context.
        int32_t rc = 0;
        const char *reduced = dt_table_format(q, &rc);
        if (reduced == nullptr)
            return rc;
        dtime_t dt;
        dt.dt_qual = static_cast<int16_t>(q);
        DEC_SET_NULL(&dt.dt_dec);
        rc = dtcvfmtasc(text, reduced, &dt);
        *out = dt.dt_dec;
        return rc;
    }
    const char *p = skip_space(text);
    bool negative = false;
    if (!datetime && *p == '-') {
        negative = true;
        ++p;
    }
    DEC_SET_NULL(out);
    p = skip_space(p);
    if (*p == '\0')
        return 0;
    scanned s;
    const char *end = p;
    if (const int32_t rc = scan_layout(p, q, datetime, &s, &end); rc != 0)
        return rc;
    if (datetime && TU_START(q) == TU_YEAR && s.year_digits <= 2) {
        int32_t today = 0;
        rtoday(&today);
        int16_t t[3];
        rjulmdy(today, t);
        const int32_t month = s.has_month ? s.pairs[2] : t[0];
        if (month > 12)
            return DT_E_FIELD;
        int32_t day = s.has_day ? s.pairs[3] : t[1];
        const int32_t most = rmonthdays(month, 2000, true, false);
        if (day > most && !s.has_day)
            day = most;
        const int32_t century = rgetcentury(month, day, s.pairs[1]);
        if (century < 0)
            return century;
        s.pairs[0] = static_cast<uint8_t>(century);
    }
    if (*skip_space(end) != '\0')
        return DT_E_EXTRA;
    rdtfrompairs(s.pairs, q, negative ? DEC_POS_NEG : DEC_POS_POS, out);
    if (chkdtdigits(out, q, datetime ? 1 : 0) != 0) {
        DEC_SET_NULL(out);
        return DT_E_FIELD;
    }
    return 0;
}

} // namespace

extern "C" VLM_API int32_t rstrdtime(const char *text, dec_t *out, int32_t q)
{
    return read_value(text, out, q, true);
}

extern "C" VLM_API int32_t rstrinv(const char *text, dec_t *out, int32_t q)
{
    return read_value(text, out, q, false);
}

extern "C" VLM_API int32_t dtcvasc(const char *text, dtime_t *dt)
{
    if (rt_check_alltcb() == nullptr)
        return -406;
    if (dt == nullptr)
        return DT_E_QUALIFIER;
    return rstrdtime(text, &dt->dt_dec, dt->dt_qual);
}

extern "C" VLM_API int32_t incvasc(const char *text, intrvl_t *in)
{
    if (rt_check_alltcb() == nullptr)
        return -406;
    if (in == nullptr)
        return DT_E_QUALIFIER;
    return rstrinv(text, &in->in_dec, in->in_qual);
}

extern "C" VLM_API int32_t rdtimestr(const dec_t *value, int32_t q, char *out)
{
    if (chkqual(DT_KIND_DATETIME, q) != 0 || !digits_cover_fields(q))
        return DT_E_QUALIFIER;
    if (out == nullptr)
        return -1273;
    if (vlm_getenv("ZQ_DATETIME") != nullptr) {
        // The display format instead of the standard layout, in at most 80 characters.
        dtime_t dt;
        dt.dt_qual = static_cast<int16_t>(q);
        if (value != nullptr)
            dt.dt_dec = *value;
        else
            DEC_SET_NULL(&dt.dt_dec);
        return dttofmtasc(&dt, out, DT_DISPLAY_TEXT_SIZE - 1, nullptr);
    }
    if (value == nullptr || value->dec_pos == DEC_POS_NULL) {
        out[0] = '\0';
        return 0;
    }
    uint8_t p[DT_PAIRS];
    rdtpairs(value, q, p);
    write_layout(p, q, out);
    return 0;
}

extern "C" VLM_API int32_t rinvstr(const dec_t *value, int32_t q, char *out)
{
    if (chkqual(DT_KIND_INTERVAL, q) != 0 || !digits_cover_fields(q))
        return DT_E_QUALIFIER;
    if (out == nullptr)
        return -1273;
    if (value == nullptr || value->dec_pos == DEC_POS_NULL) {
        out[0] = '\0';
        return 0;
    }
    uint8_t p[DT_PAIRS];
    rdtpairs(value, q, p);
    out[0] = ' ';
    write_layout(p, q, out + 1);
    // The first field's leading zeros become blanks (its last digit stays); a negative
    // value shows "-" right before its first digit.
    const int32_t ff = TU_START(q) <= TU_SECOND ? first_field_digits(q) : 0;
    int32_t k = 1;
    while (k < ff && out[k] == '0') {
        out[k] = ' ';
        ++k;
    }
    if (value->dec_pos == DEC_POS_NEG)
        out[k - 1] = '-';
    return 0;
}

extern "C" VLM_API int32_t dttoasc(const dtime_t *dt, char *out)
{
    if (dt == nullptr)
        return DT_E_QUALIFIER;
    if (lvx_init() != 0)
        return -23108;
    return rdtimestr(&dt->dt_dec, dt->dt_qual, out);
}

extern "C" VLM_API int32_t intoasc(const intrvl_t *in, char *out)
{
    if (in == nullptr)
        return DT_E_QUALIFIER;
    return rinvstr(&in->in_dec, in->in_qual, out);
}
