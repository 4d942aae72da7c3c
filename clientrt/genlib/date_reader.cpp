// The DBDATE-style date reader: text whose month, day and year stand in a known order, with
// one- or two-digit days and months, two- or four-digit years, any single separator,
// run-together digits, month names and era names.  A fast path takes purely numeric text.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "genlib/date_text.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "zq_datetime.h"
#include "zq_langinfo.h"
#include "zq_locale.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

int max_digits(int32_t field) { return field == DATE_FIELD_YEAR ? 4 : 2; }

// Reads at most `most` digits: their value and count.
const char *read_digits(const char *p, int most, int32_t *value, int *count)
{
    int32_t v = 0;
    int n = 0;
    while (n < most && is_digit(*p)) {
        v = v * 10 + (*p++ - '0');
        ++n;
    }
    *value = v;
    *count = n;
    return p;
}

// The length of `name` when the text begins with it, ignoring case (names are lower-case).
size_t prefix_len(const char *text, const char *name)
{
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (lower(text[i]) != name[i])
            return 0;
    return i;
}

// The first name of a list chain that begins the text: its 1-based position and length.
int32_t match_chain(const lvx_namelist *list, const char *text, size_t *len)
{
    for (; list != nullptr; list = list->next)
        for (int32_t i = 0; i < list->count; ++i)
            if (list->names[i] != nullptr && list->names[i][0] != '\0')
                if (size_t n = prefix_len(text, list->names[i]); n != 0) {
                    *len = n;
                    return i + 1;
                }
    return 0;
}

// The month and era names the reader compares: the lists the locale binding prepared (in the
// Gregorian calendar with the English names in front).
class reader_names {
public:
    explicit reader_names(lvx_context *ctx) : st_(ctx->settings) {}

    // A month name at the text, full names before abbreviated ones.  The month, or 0.
    int32_t month(const char *text, size_t *len)
    {
        if (int32_t m = match_chain(st_->month_full, text, len); m != 0)
            return m;
        return match_chain(st_->month_abbr, text, len);
    }

    // The first era name from the text onward (era names before era second names).
    const char *era(const char *text, size_t *len)
    {
        for (const char *p = text; *p != '\0'; ++p)
            if (match_chain(st_->era_names, p, len) != 0 ||
                match_chain(st_->era_second, p, len) != 0)
                return p;
        return nullptr;
    }

private:
    const lvx_settings *st_;
};

bool locale_has_eras(lvx_context *ctx)
{
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    const char *era = loc != nullptr ? zq_nl_langinfo(loc, ZQ_ERA) : nullptr;
    return era != nullptr && era[0] != '\0';
}

struct field_read {
    int32_t value = 0;
    int digits = 0;           // 0: missing
    const char *start = nullptr;
    bool name = false;        // a month written as a name
    const char *name_at = nullptr;
    size_t name_len = 0;
};

int32_t missing_error(int32_t field)
{
    return field == DATE_FIELD_DAY ? DATE_E_DAY : field == DATE_FIELD_MONTH ? DATE_E_MONTH
                                                                             : DATE_E_YEAR;
}

// A two-digit year with its century.  0 with the full year, or the reader's error.
int32_t with_century(int32_t month, int32_t day, int32_t *year)
{
    const int32_t c = rgetcentury(month, day, *year);
    if (c < 0)
        return c;
    if (c >= 100)
        return DATE_E_FORMAT;
    *year += c * 100;
    return 0;
}

} // namespace

int32_t rnumdate(lvx_context *, int32_t *jdate, const int32_t order[3], const char *text,
                 bool lenient)
{
    const char *p = skip_blanks(text);
    int32_t value[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int fields = 0;
    int seps = 0;
    int total = 0;
    for (int i = 0; i < 3 && order[i] != DATE_FIELD_NONE; ++i) {
        if (i > 0 && *p != '\0' && !is_digit(*p)) {
            const char *q = skip_blanks(p + 1);
            if (!is_digit(*q))
                break;
            p = q;
            ++seps;
        }
        if (!is_digit(*p))
            break;
        p = read_digits(p, max_digits(order[i]), &value[i], &digits[i]);
        total += digits[i];
        ++fields;
    }
    if (*skip_blanks(p) != '\0')
        return 1;
    if (!lenient && seps != 0 && seps != 2)
        return 1;
    int year_at = -1;
    for (int i = 0; i < 3; ++i)
        if (order[i] == DATE_FIELD_YEAR)
            year_at = i;
    if (year_at < 0)
        return 1;
    if (fields == 3 && (seps == 2 || total == 6 || total == 8)) {
        // taken as read
    } else if (fields == 2 && total == 6 && year_at < 2 && digits[year_at] == 4) {
        // The year ran into the field after it: its last two digits are that field's, and
        // what was read for that field is the third.
        if (year_at == 0) {
            value[2] = value[1];
            digits[2] = digits[1];
        }
        value[year_at + 1] = value[year_at] % 100;
        digits[year_at + 1] = 2;
        value[year_at] /= 100;
        digits[year_at] = 2;
    } else {
        return 1;
    }
    int32_t m = 0;
    int32_t d = 0;
    int32_t y = 0;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == DATE_FIELD_MONTH)
            m = value[i];
        else if (order[i] == DATE_FIELD_DAY)
            d = value[i];
        else
            y = value[i];
    }
    if (digits[year_at] <= 2 && with_century(m, d, &y) != 0)
        return 1;
    const int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    int32_t n = 0;
    if (rmdyjul(mdy, &n) != 0)
        return 1;
    *jdate = n;
    return 0;
}

int32_t rstrmdy(lvx_context *ctx, int32_t *jdate, const int32_t order[3], int32_t era_kind,
                const char *text, int16_t mdy[3], bool split_only, bool lenient)
{
    const lvx_settings *st = ctx->settings;
    const char *p = skip_blanks(text);
    if (*p == '\0') {
        if (split_only) {
            mdy[0] = mdy[1] = mdy[2] = 0;
            return 0;
        }
        if (vlm_getenv("KWB_RDEFMTDATE") == nullptr)
            *jdate = VLM_DATE_NULL;
        return 0;
    }
    const bool eras = era_kind >= 1 && era_kind <= 3 && locale_has_eras(ctx);
    reader_names names(ctx);
    field_read f[3];
    bool sep_before[3] = {false, false, false};
    bool era_found = false;
    bool era_missing_ok = false;
    const char *era_at = nullptr;
    size_t era_len = 0;
    bool negative = false;
    for (int i = 0; i < 3; ++i) {
        const int32_t code = order[i];
        if (code == DATE_FIELD_NONE)
            return DATE_E_NOMATCH;
        const bool month = code == DATE_FIELD_MONTH;
        const char *before = p;
        size_t name_len = 0;
        int32_t name_month = 0;
        if (code == DATE_FIELD_YEAR && era_kind == 2 && i == 0 && *p == '-' && is_digit(p[1])) {
            negative = true;
            before = ++p;
        }
        if (code == DATE_FIELD_YEAR && eras) {
            era_at = names.era(p, &era_len);
            if (era_at != nullptr) {
                era_found = true;
                p = skip_blanks(era_at + era_len);
                sep_before[i] = true;
            } else if (era_kind == 2) {
                era_missing_ok = true;
            } else {
                return DATE_E_NO_ERA;
            }
        }
        if (!era_found || code != DATE_FIELD_YEAR) {
            if (lenient) {
                while (*p != '\0' && !is_digit(*p) &&
                       !(month && (name_month = names.month(p, &name_len)) != 0))
                    ++p;
            } else if (month && (name_month = names.month(p, &name_len)) != 0) {
                // the name stands where the field begins
            } else if (*p != '\0' && !is_digit(*p)) {
                p = skip_blanks(p + 1);
                if (month)
                    name_month = names.month(p, &name_len);
            }
            sep_before[i] = p != before;
        }
        if (code == DATE_FIELD_YEAR && era_kind == 2) {
            // A year written with a leading "-" (also when it is the first field).
            if (*p == '-' && is_digit(p[1])) {
                negative = true;
                ++p;
            } else if (lenient && p > before && p[-1] == '-') {
                negative = true;
            }
        }
        f[i].start = p;
        if (name_month != 0) {
            f[i].value = name_month;
            f[i].digits = 2;
            f[i].name = true;
            f[i].name_at = p;
            f[i].name_len = name_len;
            p += name_len;
            continue;
        }
        if (!lenient && i == 2 && !(code == DATE_FIELD_YEAR && era_found)) {
            // Separators are consistent: both fields have one, or neither has.
            if (sep_before[1] && !sep_before[2] && is_digit(*p))
                return DATE_E_NOMATCH;
            if (!sep_before[1] && sep_before[2] && !f[1].name)
                p = before;   // a non-digit where the field must follow: the field is missing
        }
        p = read_digits(p, max_digits(code), &f[i].value, &f[i].digits);
        if (i > 0 && f[i].digits != 0 && !sep_before[i] && !f[i - 1].name &&
            (code == DATE_FIELD_YEAR ? (f[i].digits == 1 || f[i].digits == 3) : f[i].digits == 1))
            return missing_error(code);
    }
    // Run-together digits: a missing field takes the last two digits of a four-digit year
    // before it (directly, or across one two-digit numeric field).
    for (int i = 1; i < 3; ++i) {
        if (f[i].digits != 0 || f[i].name || order[i] == DATE_FIELD_YEAR)
            continue;
        if (order[i - 1] == DATE_FIELD_YEAR && f[i - 1].digits == 4) {
            f[i].value = f[i - 1].value % 100;
            f[i].digits = 2;
            f[i - 1].value /= 100;
            f[i - 1].digits = 2;
        } else if (i == 2 && order[0] == DATE_FIELD_YEAR && f[0].digits == 4 && !f[1].name &&
                   f[1].digits == 2) {
            f[2].value = f[1].value;
            f[2].digits = 2;
            f[1].value = f[0].value % 100;
            f[0].value /= 100;
            f[0].digits = 2;
        }
    }
    for (int i = 0; i < 3; ++i)
        if (f[i].digits == 0)
            return missing_error(order[i]);
    const char *rest = lenient ? p : skip_blanks(p);
    if (!lenient && *rest != '\0')
        return DATE_E_NOMATCH;
    for (; *rest != '\0'; ++rest)
        if (is_digit(*rest))
            return DATE_E_NOMATCH;

    int32_t m = 0;
    int32_t d = 0;
    int32_t y = 0;
    int year_digits = 0;
    const field_read *mf = nullptr;
    const field_read *yf = nullptr;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == DATE_FIELD_MONTH) {
            m = f[i].value;
            mf = &f[i];
        } else if (order[i] == DATE_FIELD_DAY) {
            d = f[i].value;
        } else {
            y = f[i].value;
            year_digits = f[i].digits;
            yf = &f[i];
        }
    }
    if (split_only) {
        mdy[0] = static_cast<int16_t>(m);
        mdy[1] = static_cast<int16_t>(d);
        mdy[2] = static_cast<int16_t>(negative ? -y : y);
        return 0;
    }
    if (era_found || era_missing_ok || st->gregorian == 0) {
        // Era and non-Gregorian dates are read by the language library from a normalised
        // text: month, day, the era name as found and the year digits as written.
        char num[16];
        std::string normal;
        std::string fmt;
        if (mf->name && st->gregorian == 0) {
            normal.assign(mf->name_at, mf->name_len);
            fmt = "%b %d ";
        } else {
            std::snprintf(num, sizeof num, "%d", static_cast<int>(m));
            normal = num;
            fmt = "%m %d ";
        }
        std::snprintf(num, sizeof num, " %d ", static_cast<int>(d));
        normal += num;
        if (era_found)
            normal.append(era_at, era_len);
        normal.append(yf->start, static_cast<size_t>(year_digits));
        if (era_found) {
            std::snprintf(num, sizeof num, "%%EC%%0%d.%dEy", year_digits, year_digits);
            fmt += num;
        } else {
            fmt += year_digits == 4 ? "%iY" : "%iy";
        }
        return rptimedate(static_cast<zq_locale *>(ctx->locale), jdate, normal.c_str(),
                          fmt.c_str());
    }
    if (year_digits <= 2)
        if (const int32_t rc = with_century(m, d, &y); rc != 0)
            return rc;
    const int16_t triple[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    int32_t n = 0;
    if (const int32_t rc = rmdyjul(triple, &n); rc != 0)
        return rc;
    *jdate = n;
    return 0;
}

int32_t rdatemdy(int32_t jdate, int16_t mdy[3])
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    char text[DATE_TEXT_SIZE];
    text[0] = '\0';
    if (const int32_t rc = rdatestr(jdate, text); rc != 0)
        return rc;
    const lvx_settings *st = ctx->settings;
    if (st->dbdate_style != 1)
        return DATE_E_NOMATCH;
    int32_t unused = 0;
    return rstrmdy(ctx, &unused, st->field_order, st->era_kind, text, mdy, true, false);
}
