// Reading dates and times by a strftime-style format: the values a format reads are
// gathered with a flag each, then assembled into the caller's record (hours from the 12- or
// 24-hour clock, years from full years, centuries, two-digit years or eras) and checked
// against the calendar.  The record is written only when everything succeeds.
#include <cstring>
#include <type_traits>

#include "fmt_directive.h"
#include "lc_chars.h"
#include "lc_datetime.h"
#include "lc_fmt_cache.h"
#include "lc_numtext.h"
#include "lc_trie.h"
#include "zq_datetime.h"

namespace {

// As in formatting, locale formats that name each other end at a fixed depth.
constexpr int32_t tpar_max_depth = 8;

enum : uint32_t {
    TP_FRACTION = 0x0001,
    TP_SECOND = 0x0002,
    TP_MINUTE = 0x0004,
    TP_HOUR12 = 0x0008,
    TP_AMPM = 0x0010,
    TP_HOUR24 = 0x0020,
    TP_MDAY = 0x0040,
    TP_WDAY = 0x0080,
    TP_YDAY = 0x0100,
    TP_MONTH = 0x0200,
    TP_MONNAME = 0x0400,
    TP_ERA = 0x0800,
    TP_ERAYEAR = 0x1000,
    TP_CENTURY = 0x2000,
    TP_YY = 0x4000,
    TP_FULLYEAR = 0x8000,
};

struct tpar_state {
    uint32_t flags = 0;
    int32_t fraction = 0, second = 0, minute = 0, hour12 = 0, ampm = 0, hour24 = 0;
    int32_t mday = 0, wday = 0, yday = 0, month = 0, era = 0, era_year = 0;
    int32_t century = 0, yy = 0, full_year = 0; // full_year since 1900
    int32_t year_kind = 0, hour_kind = 0;
};

struct tpar_run {
    zq_locale *ctx;
    tpar_state st;
    int32_t depth = 0;
};

// The text is read as wide characters, or straight from its bytes when every byte of it is a
// character whose wide value is the byte itself.  What only the wide form can read (names,
// alternative digits) gives tpar_wide_only on bytes: the caller then widens and reads again.
template <typename C>
constexpr bool tpar_is_wide = std::is_same_v<C, zq_wchar>;
constexpr int32_t tpar_wide_only = -2;

bool tpar_blank(zq_wchar c) { return c == ' ' || c == '\t'; }

template <typename C>
const C *tpar_skip_blanks(const C *in)
{
    while (tpar_blank(*in))
        ++in;
    return in;
}

// The format's blanks or one plain character against the text: blanks of the format skip
// any blanks of the text; a plain character matches after the text's blanks.  False when it
// does not match.
template <typename C>
bool tpar_text_step(const zq_wchar *&p, const C *&in)
{
    in = tpar_skip_blanks(in);
    if (tpar_blank(*p)) {
        while (tpar_blank(*p))
            ++p;
        return true;
    }
    if (*in != *p)
        return false;
    ++in;
    ++p;
    return true;
}

// A decimal number of at most width digits (negative: no limit), of at least min digits;
// white space before it counts against the width.  False when none is there.
template <typename C>
bool tpar_number(tpar_run &r, const C *&in, int32_t width, int32_t min, int32_t &value)
{
    const C *p = in;
    int32_t used = 0;
    while (*p != 0 && (width < 0 || used < width) && zq_nt_isspace(r.ctx, *p)) {
        ++p;
        ++used;
    }
    int64_t v = 0;
    int32_t digits = 0;
    while (*p >= '0' && *p <= '9' && (width < 0 || used < width)) {
        if (v < 1000000000)
            v = v * 10 + (*p - '0');
        ++p;
        ++used;
        ++digits;
    }
    if (digits == 0 || digits < min)
        return false;
    value = static_cast<int32_t>(v);
    in = p;
    return true;
}

// A number in the locale's alternative digits, each matched through their trie.
template <typename C>
bool tpar_alt_number(tpar_run &r, const C *&in, int32_t width, int32_t min, int32_t &value)
{
    if constexpr (!tpar_is_wide<C>)
        return false;
    else {
    const zq_lc_time &t = r.ctx->lc_time;
    const zq_wchar *p = in;
    int32_t used = 0;
    while (*p != 0 && (width < 0 || used < width) && zq_nt_isspace(r.ctx, *p)) {
        ++p;
        ++used;
    }
    int64_t v = 0;
    int32_t digits = 0;
    while (*p != 0 && (width < 0 || used < width)) {
        int32_t len = 0, digit = 0;
        if (zq_wtrie_find(r.ctx, t.alt_digits_trie, p, &len, &digit) != 0 || len == 0)
            break;
        if (v < 1000000000)
            v = v * t.alt_digits_count + digit;
        p += len;
        ++used;
        ++digits;
    }
    if (digits == 0 || digits < min)
        return false;
    value = static_cast<int32_t>(v);
    in = p;
    return true;
    }
}

// A name of either trie (the first tried first); its value, or -1.
template <typename C>
int32_t tpar_name(tpar_run &r, const C *&in, const zq_wtrie *first, const zq_wtrie *second)
{
    if constexpr (!tpar_is_wide<C>) {
        return -1;
    } else {
        int32_t len = 0, value = 0;
        if (zq_wtrie_find(r.ctx, first, in, &len, &value) != 0 &&
            zq_wtrie_find(r.ctx, second, in, &len, &value) != 0)
            return -1;
        in += len;
        return value;
    }
}

template <typename C>
int32_t tpar_walk(tpar_run &r, const zq_wchar *fmt, const C *&in,
                  zq_tf_cursor *prepared = nullptr);

template <typename C>
int32_t tpar_nested(tpar_run &r, const zq_wchar *fmt, const C *&in)
{
    if (fmt == nullptr || fmt[0] == 0)
        return 0;
    if (r.depth >= tpar_max_depth)
        return ZQ_ENOMATCH;
    ++r.depth;
    int32_t e = tpar_walk(r, fmt, in);
    --r.depth;
    return e;
}

template <typename C>
int32_t tpar_nested_text(tpar_run &r, const char *ascii, const C *&in)
{
    zq_wchar buf[16];
    size_t n = 0;
    for (; ascii[n] != 0; ++n)
        buf[n] = static_cast<unsigned char>(ascii[n]);
    buf[n] = 0;
    return tpar_nested(r, buf, in);
}

// Fraction digits: the first six kept, scaled to millionths.
template <typename C>
int32_t tpar_fraction(tpar_run &r, zq_fmt_directive d, const zq_wchar *&p, const C *&in)
{
    int32_t min = 1;
    if (*p >= '0' && *p <= '9') {
        if (*p > '5')
            return ZQ_ENOMATCH;
        min = static_cast<int32_t>(*p - '0');
        if (d.width >= 0 && d.width < min)
            d.width = min;
        ++p;
    } else if (d.precision >= 0) {
        min = d.precision;
    }
    int32_t digits = 0, v = 0;
    const C *q = in;
    while (*q >= '0' && *q <= '9' && (d.width < 0 || digits < d.width)) {
        if (digits < 6)
            v = v * 10 + static_cast<int32_t>(*q - '0');
        ++digits;
        ++q;
    }
    if (digits == 0 || digits < min)
        return ZQ_ETIME_NOFRACTION;
    for (int32_t i = digits; i < 6; ++i)
        v *= 10;
    in = q;
    r.st.fraction = v;
    r.st.flags |= TP_FRACTION;
    return 0;
}

// Reads a number for a directive of the plain or alternative form: the default width, the
// range and its two errors.
template <typename C>
int32_t tpar_ranged(tpar_run &r, const zq_fmt_directive &d, bool alt, const C *&in,
                    int32_t dflt_width, int32_t lo, int32_t hi, int32_t not_read,
                    int32_t out_of_range, int32_t &value)
{
    int32_t width = d.width >= 0 ? d.width : alt ? -1 : dflt_width;
    int32_t min = d.precision >= 0 ? d.precision : 1;
    bool ok = alt ? tpar_alt_number(r, in, width, min, value)
                  : tpar_number(r, in, width, min, value);
    if (!ok)
        return not_read;
    return value < lo || value > hi ? out_of_range : 0;
}

int32_t tpar_months(const zq_lc_time &t) { return t.mon_count > 0 ? t.mon_count : 12; }

template <typename C>
int32_t tpar_directive(tpar_run &r, const zq_fmt_directive &d, const zq_wchar *&p, const C *&in)
{
    const zq_lc_time &t = r.ctx->lc_time;
    tpar_state &s = r.st;
    bool eras = t.era_count > 0 && t.eras != nullptr;
    bool alt = d.size == 'O' && t.alt_digits_count >= 2 && t.alt_digits_trie != nullptr;
    bool era = d.size == 'E' && eras;
    int32_t v = 0, e = 0;
    if constexpr (!tpar_is_wide<C>) {
        if (alt || era)
            return tpar_wide_only;
        switch (d.conv) {
        case 'a': case 'A': case 'b': case 'B': case 'h': case 'p':
            return tpar_wide_only;
        default:
            break;
        }
    }
    if (d.size == 'i') {
        if (d.conv == 'F') {
            if (*in != '.')
                return ZQ_ETIME_NOPOINT;
            const C *q = in + 1;
            if ((e = tpar_fraction(r, d, p, q)) != 0)
                return e;
            in = q;
            return 0;
        }
        if (d.conv != 'Y' && d.conv != 'y')
            return ZQ_ENOMATCH;
        const C *q = in;
        if (!tpar_number(r, q, d.width >= 0 ? d.width : 4, 1, v))
            return ZQ_ETIME_NOYEAR;
        // The digits read, white space not counted, tell a two-digit year from a full one.
        int32_t digits = 0;
        for (const C *c = q; c > in && c[-1] >= '0' && c[-1] <= '9'; --c)
            ++digits;
        in = q;
        if (digits <= 2) {
            s.yy = v;
            s.flags |= TP_YY;
            s.year_kind = 2;
        } else {
            s.full_year = v - 1900;
            s.flags |= TP_FULLYEAR;
            s.year_kind = 1;
        }
        return 0;
    }
    if (era) {
        s.year_kind = 3;
        switch (d.conv) {
        case 'C':
        case 'g': {
            int32_t i = tpar_name(r, in, t.era_name_trie, t.era_second_trie);
            if (i < 0)
                return ZQ_ETIME_NOERA;
            s.era = i;
            s.flags |= TP_ERA;
            return 0;
        }
        case 'y':
            if (!tpar_number(r, in, d.width, 1, v))
                return ZQ_ETIME_NOYEAR;
            s.era_year = v;
            s.flags |= TP_ERAYEAR;
            return 0;
        case 'Y':
            for (int32_t i = 0; i < t.era_count; ++i) {
                tpar_state saved = s;
                const C *q = in;
                if (tpar_nested(r, t.eras[i].year_format_w, q) == 0 &&
                    t.eras[i].year_format_w != nullptr && t.eras[i].year_format_w[0] != 0) {
                    in = q;
                    if ((s.flags & TP_ERA) == 0) {
                        s.era = i;
                        s.flags |= TP_ERA;
                    }
                    s.year_kind = 3;
                    return 0;
                }
                s = saved;
            }
            return ZQ_ETIME_NOERA;
        case 'c':
            return tpar_nested(r, t.era_d_t_fmt_w, in);
        case 'x':
            return tpar_nested(r, t.era_d_fmt_w, in);
        case 'X':
            return tpar_nested(r, t.era_t_fmt_w, in);
        default:
            return ZQ_ENOMATCH;
        }
    }
    if (d.size == 'O' && alt) {
        switch (d.conv) {
        case 'H': case 'I': case 'M': case 'S': case 'd': case 'e': case 'm': case 'w': case 'y':
            break;
        default:
            return ZQ_ENOMATCH;
        }
    }
    switch (d.conv) {
    case '%':
        if (*in != '%')
            return ZQ_ENOMATCH;
        ++in;
        return 0;
    case 'n':
    case 't':
        if (!zq_nt_isspace(r.ctx, *in))
            return ZQ_ETIME_NOTEXT;
        while (*in != 0 && zq_nt_isspace(r.ctx, *in))
            ++in;
        return 0;
    case 'a':
    case 'A': {
        int32_t i = tpar_name(r, in, t.day_trie, t.abday_trie);
        if (i < 0)
            return ZQ_ETIME_NOWDAY;
        s.wday = i;
        s.flags |= TP_WDAY;
        return 0;
    }
    case 'b':
    case 'B':
    case 'h': {
        int32_t i = tpar_name(r, in, t.mon_trie, t.abmon_trie);
        if (i < 0)
            return ZQ_ETIME_NOMONNAME;
        s.month = i;
        s.flags = (s.flags | TP_MONNAME) & ~TP_MONTH;
        return 0;
    }
    case 'c':
        return tpar_nested(r, t.d_t_fmt_w, in);
    case 'x':
        return tpar_nested(r, t.d_fmt_w, in);
    case 'X':
        return tpar_nested(r, t.t_fmt_w, in);
    case 'r':
        e = tpar_nested(r, t.t_fmt_ampm_w, in);
        return e == 0 || e == tpar_wide_only ? e : ZQ_ENOMATCH;
    case 'D':
        return tpar_nested_text(r, "%m/%d/%y", in);
    case 'R':
        return tpar_nested_text(r, "%H:%M", in);
    case 'T':
        return tpar_nested_text(r, "%H:%M:%S", in);
    case 'C':
    case 'g':
        if ((e = tpar_ranged(r, d, false, in, -1, 0, 99, ZQ_ETIME_NOYEAR, ZQ_ETIME_YEAR, v)) != 0)
            return e;
        s.century = v;
        s.flags |= TP_CENTURY;
        s.year_kind = 2;
        return 0;
    case 'd':
    case 'e':
        if ((e = tpar_ranged(r, d, alt, in, 2, 1, 31, ZQ_ETIME_NOMDAY, ZQ_ETIME_MDAY, v)) != 0)
            return e;
        s.mday = v;
        s.flags |= TP_MDAY;
        return 0;
    case 'F':
        return tpar_fraction(r, d, p, in);
    case 'H':
        if ((e = tpar_ranged(r, d, alt, in, 2, 0, 23, ZQ_ETIME_NOHOUR, ZQ_ETIME_HOUR, v)) != 0)
            return e;
        s.hour24 = v;
        s.flags |= TP_HOUR24;
        s.hour_kind = 1;
        return 0;
    case 'I':
        if ((e = tpar_ranged(r, d, alt, in, 2, 1, 12, ZQ_ETIME_NOHOUR, ZQ_ETIME_HOUR, v)) != 0)
            return e;
        s.hour12 = v;
        s.flags |= TP_HOUR12;
        s.hour_kind = 2;
        return 0;
    case 'j':
        if ((e = tpar_ranged(r, d, false, in, -1, 1, 366, ZQ_ETIME_YDAY, ZQ_ETIME_YDAY, v)) != 0)
            return e;
        s.yday = v - 1;
        s.flags |= TP_YDAY;
        return 0;
    case 'm':
        if ((e = tpar_ranged(r, d, alt, in, 2, 1, tpar_months(t), ZQ_ETIME_NOMONTH,
                             ZQ_ETIME_MONTH, v)) != 0)
            return e;
        s.month = v - 1;
        s.flags = (s.flags | TP_MONTH) & ~TP_MONNAME;
        return 0;
    case 'M':
        if ((e = tpar_ranged(r, d, alt, in, 2, 0, 59, ZQ_ETIME_NOMINUTE, ZQ_ETIME_MINUTE, v)) != 0)
            return e;
        s.minute = v;
        s.flags |= TP_MINUTE;
        return 0;
    case 'S':
        if ((e = tpar_ranged(r, d, alt, in, 2, 0, 59, ZQ_ETIME_NOSECOND, ZQ_ETIME_SECOND, v)) != 0)
            return e;
        s.second = v;
        s.flags |= TP_SECOND;
        return 0;
    case 'p':
        if constexpr (!tpar_is_wide<C>) {
            return tpar_wide_only;
        } else {
            int32_t len = 0, i = 0;
            if (zq_wtrie_find(r.ctx, t.ampm_trie, in, &len, &i) != 0 || len == 0)
                return ZQ_ETIME_NOTEXT;
            if (i < 0 || i > 1)
                return ZQ_EBADARG;
            in += len;
            s.ampm = i;
            s.flags |= TP_AMPM;
            s.hour_kind = 2;
            return 0;
        }
    case 'u':
        if ((e = tpar_ranged(r, d, false, in, 1, 1, 7, ZQ_ETIME_NOWDAY, ZQ_ETIME_WDAY, v)) != 0)
            return e;
        s.wday = v % 7;
        s.flags |= TP_WDAY;
        return 0;
    case 'w':
        if ((e = tpar_ranged(r, d, alt, in, 1, 0, 6, ZQ_ETIME_NOWDAY,
                             alt ? ZQ_ETIME_WDAY : ZQ_EBADARG, v)) != 0)
            return e;
        s.wday = v;
        s.flags |= TP_WDAY;
        return 0;
    case 'y':
        if (alt && eras) {
            if ((e = tpar_ranged(r, d, true, in, -1, 0, 2147483647, ZQ_ETIME_NOYEAR,
                                 ZQ_ETIME_NOYEAR, v)) != 0)
                return e;
            s.era_year = v;
            s.flags |= TP_ERAYEAR;
            s.year_kind = 3;
            return 0;
        }
        if ((e = tpar_ranged(r, d, alt, in, 2, 0, 99, ZQ_ETIME_NOYEAR, ZQ_EBADARG, v)) != 0)
            return e;
        s.yy = v;
        s.flags |= TP_YY;
        s.year_kind = 2;
        return 0;
    case 'Y':
        if ((e = tpar_ranged(r, d, false, in, 4, 0, 9999, ZQ_ETIME_NOYEAR, ZQ_EBADARG, v)) != 0)
            return e;
        s.full_year = v - 1900;
        s.flags |= TP_FULLYEAR;
        s.year_kind = 1;
        return 0;
    default:
        return ZQ_ENOMATCH;
    }
}

// prepared, when given, holds the directives of fmt read beforehand.
template <typename C>
int32_t tpar_walk(tpar_run &r, const zq_wchar *fmt, const C *&in, zq_tf_cursor *prepared)
{
    for (const zq_wchar *p = fmt; *p != 0;) {
        if (*p != '%') {
            if (!tpar_text_step(p, in))
                return ZQ_ETIME_NOTEXT;
            continue;
        }
        zq_fmt_directive d;
        int32_t e = 0;
        if (prepared == nullptr || !prepared->take(p, &d, &p, &e))
            e = zq_time_directive(p, &d, &p);
        if (e != 0)
            return e;
        if (e = tpar_directive(r, d, p, in); e != 0)
            return e;
    }
    return 0;
}

// The walk of a prepared format over bytes while it holds only blanks, plain characters and
// the plain numeric directives (%Y, %m, %d, %e, %H, %M, %S with no size, width or
// precision): each directive read where it stands, as tpar_directive reads it, without its
// general dispatch.  tpar_not_plain as soon as anything else comes: the caller then starts
// the general walk again from the start.
constexpr int32_t tpar_not_plain = -3;

// tpar_number over bytes for a default width: the same white space, digits and limit.
inline bool tpar_plain_number(zq_locale *ctx, const unsigned char *&in, int32_t width, int32_t &value)
{
    const unsigned char *p = in;
    int32_t used = 0;
    while (*p != 0 && used < width && zq_nt_isspace(ctx, *p)) {
        ++p;
        ++used;
    }
    int32_t v = 0;
    const int32_t room = width - used;
    int32_t digits = 0;
    while (digits < room && p[digits] >= '0' && p[digits] <= '9') {
        v = v * 10 + (p[digits] - '0');
        ++digits;
    }
    if (digits == 0)
        return false;
    value = v;
    in = p + digits;
    return true;
}

int32_t tpar_walk_plain(tpar_run &r, const unsigned char *&in, const zq_tf_prepared *pf)
{
    tpar_state &s = r.st;
    const zq_tf_step *step = pf->steps;
    const zq_tf_step *const last = pf->steps + pf->count;
    for (const zq_wchar *p = pf->wide; *p != 0;) {
        if (*p != '%') {
            if (!tpar_text_step(p, in))
                return ZQ_ETIME_NOTEXT;
            continue;
        }
        if (step == last || p != pf->wide + step->at || step->err != 0)
            return tpar_not_plain;
        const zq_fmt_directive &d = step->d;
        if (d.size != 0 || d.width >= 0 || d.precision >= 0)
            return tpar_not_plain;
        int32_t v = 0;
        switch (d.conv) {
        case 'Y':
            if (!tpar_plain_number(r.ctx, in, 4, v))
                return ZQ_ETIME_NOYEAR;
            s.full_year = v - 1900;
            s.flags |= TP_FULLYEAR;
            s.year_kind = 1;
            break;
        case 'm':
            if (!tpar_plain_number(r.ctx, in, 2, v))
                return ZQ_ETIME_NOMONTH;
            if (v < 1 || v > tpar_months(r.ctx->lc_time))
                return ZQ_ETIME_MONTH;
            s.month = v - 1;
            s.flags = (s.flags | TP_MONTH) & ~TP_MONNAME;
            break;
        case 'd':
        case 'e':
            if (!tpar_plain_number(r.ctx, in, 2, v))
                return ZQ_ETIME_NOMDAY;
            if (v < 1 || v > 31)
                return ZQ_ETIME_MDAY;
            s.mday = v;
            s.flags |= TP_MDAY;
            break;
        case 'H':
            if (!tpar_plain_number(r.ctx, in, 2, v))
                return ZQ_ETIME_NOHOUR;
            if (v > 23)
                return ZQ_ETIME_HOUR;
            s.hour24 = v;
            s.flags |= TP_HOUR24;
            s.hour_kind = 1;
            break;
        case 'M':
            if (!tpar_plain_number(r.ctx, in, 2, v))
                return ZQ_ETIME_NOMINUTE;
            if (v > 59)
                return ZQ_ETIME_MINUTE;
            s.minute = v;
            s.flags |= TP_MINUTE;
            break;
        case 'S':
            if (!tpar_plain_number(r.ctx, in, 2, v))
                return ZQ_ETIME_NOSECOND;
            if (v > 59)
                return ZQ_ETIME_SECOND;
            s.second = v;
            s.flags |= TP_SECOND;
            break;
        default:
            return tpar_not_plain;
        }
        p = pf->wide + step->next;
        ++step;
    }
    return 0;
}

bool tpar_leap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t tpar_month_days(int32_t m0, int32_t y)
{
    static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m0 == 1 && tpar_leap(y) ? 29 : days[m0];
}

// The Gregorian year of era year y of era e on the given day (1-based month), looking back
// through the earlier records of the same name; -1 when none contains the date.
int32_t tpar_era_resolve(const zq_lc_time &t, int32_t e, int32_t y, int32_t month, int32_t day,
                         int32_t &year)
{
    const char *name = t.eras[e].name;
    for (int32_t i = e; i >= 0; --i) {
        const zq_era &era = t.eras[i];
        if (i != e && (name == nullptr || era.name == nullptr || strcmp(era.name, name) != 0))
            continue;
        int32_t dir = era.direction;
        int32_t g = dir * (y - era.offset) + era.start_year;
        if (dir * month < dir * era.start_month ||
            (month == era.start_month && dir * day < dir * era.start_day))
            g += dir;
        if (zq_era_contains(&era, day, month, g) == 0) {
            year = g;
            return 0;
        }
    }
    return -1;
}

struct tpar_args {
    int16_t cur_month, cur_day, cur_year;
    int32_t rule;
};

int32_t tpar_assemble(tpar_run &r, const tpar_args &a, zq_tm &tm)
{
    const zq_lc_time &t = r.ctx->lc_time;
    const tpar_state &s = r.st;
    zq_dt_work w = zq_dt_from_tm(tm);
    uint32_t f = s.flags;
    if (f & TP_FRACTION)
        w.fraction = s.fraction;
    if (f & TP_SECOND)
        w.sec = s.second;
    if (f & TP_MINUTE)
        w.min = s.minute;
    if (f & TP_YDAY)
        w.yday = s.yday;
    if (f & TP_MDAY)
        w.mday = s.mday;
    if (f & TP_WDAY)
        w.wday = s.wday;
    if (s.hour_kind == 2) {
        if ((f & TP_HOUR12) && (f & TP_AMPM))
            w.hour = s.hour12 % 12 + 12 * s.ampm;
        else if (f & TP_HOUR12)
            w.hour = s.hour12;
        else if (f & TP_HOUR24)
            w.hour = s.hour24;
    } else if (s.hour_kind == 1 && (f & TP_HOUR24)) {
        w.hour = s.hour24;
    }
    bool have_month = (f & (TP_MONTH | TP_MONNAME)) != 0;
    if (have_month)
        w.mon = w.mon_name = s.month;
    bool complete = false;
    auto two_digit = [&]() -> int32_t {
        if ((f & TP_CENTURY) && (f & TP_YY)) {
            w.year = s.century * 100 + s.yy - 1900;
            complete = true;
        } else if (f & TP_YY) {
            int32_t c = zq_getcentury_internal(r.ctx, have_month ? s.month + 1 : 1,
                                               (f & TP_MDAY) ? s.mday : 1, s.yy, a.cur_month,
                                               a.cur_day, a.cur_year, a.rule);
            if (c < 0)
                return -1;
            w.year = c * 100 + s.yy - 1900;
            complete = true;
        } else if (f & TP_CENTURY) {
            w.year = s.century * 100 - 1900;
        }
        return 0;
    };
    if (s.year_kind == 3 && (f & TP_ERA) && have_month && (f & TP_MDAY)) {
        int32_t y = 0;
        if (tpar_era_resolve(t, s.era, (f & TP_ERAYEAR) ? s.era_year : 1, s.month + 1, s.mday,
                             y) != 0)
            return ZQ_ETIME_NOERA;
        w.year = y - 1900;
        complete = true;
    } else if (s.year_kind == 3 && (f & TP_ERAYEAR) && have_month && (f & TP_MDAY) &&
               t.eras != nullptr) {
        // An era year without its era name (a locale's "%d/%m/%Ey"): the first era in which
        // that year gives a date it contains.
        int32_t y = 0;
        int32_t i = 0;
        while (i < t.era_count &&
               tpar_era_resolve(t, i, s.era_year, s.month + 1, s.mday, y) != 0)
            ++i;
        if (i == t.era_count)
            return ZQ_ETIME_NOERA;
        w.year = y - 1900;
        complete = true;
    } else if (s.year_kind == 2 || s.year_kind == 3) {
        if (two_digit() != 0)
            return -1;
        if (!complete && (f & TP_FULLYEAR)) {
            w.year = s.full_year;
            complete = true;
        }
    } else if (f & TP_FULLYEAR) {
        w.year = s.full_year;
        complete = true;
    }
    if (t.calendar != 0 && t.calendar != ZQ_CAL_GREGORIAN && (f & TP_MDAY) && have_month &&
        complete) {
        // A local date: the calendar resolves a month given by number or by name (a leap
        // year names its months apart from their numbers); what fails leaves the error word.
        w.mon = (f & TP_MONTH) ? s.month : -1;
        w.mon_name = (f & TP_MONNAME) ? s.month : -1;
        zq_tm_work local = zq_dt_to_cal(w), greg{};
        if (zq_cal_local_to_gregorian(r.ctx, &local, &greg) != 0)
            return -1;
        zq_dt_work g = zq_dt_from_cal(greg);
        if ((f & TP_WDAY) && g.wday != s.wday)
            return ZQ_ETIME_NOWDAY;
        if (f & TP_YDAY)
            g.yday = w.yday;
        w = g;
        zq_dt_to_tm(w, tm);
        return 0;
    }
    if ((f & TP_MDAY) && have_month && complete) {
        if (w.year < -1900 || w.year > 8099)
            return ZQ_ETIME_YEAR;
        if (w.mon < 0 || w.mon >= tpar_months(t) || w.mon > 11)
            return ZQ_ETIME_MONTH;
        int32_t year = w.year + 1900;
        if (w.mday < 1 || w.mday > tpar_month_days(w.mon, year))
            return ZQ_ETIME_MDAY;
        int32_t dn = 0;
        if (int32_t e = zq_daynum_of(w.mon + 1, w.mday, year, &dn); e != 0)
            return e;
        int32_t wday = ((dn % 7) + 7) % 7;
        if ((f & TP_WDAY) && wday != s.wday)
            return ZQ_ETIME_NOWDAY;
        w.wday = wday;
        if ((f & TP_YDAY) == 0) {
            static const int32_t before[12] = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
            w.yday = w.mday - 1 + before[w.mon] + (w.mon > 1 && tpar_leap(year) ? 1 : 0);
        }
    }
    zq_dt_to_tm(w, tm);
    return 0;
}

// The whole parse: 0 with *end after what was read; -1 with the error stored (-1 from a
// century rule has stored its own); on bytes also tpar_wide_only, nothing stored.
template <typename C>
int32_t tpar_read(zq_locale *ctx, const C *text, const zq_wchar *fmt, zq_tm *tm,
                  const tpar_args &a, const zq_tf_prepared *prepared, const C **end)
{
    if (fmt[0] == 0) {
        *end = text;
        return 0;
    }
    tpar_run r{ctx, {}};
    const C *in = text;
    int32_t e = tpar_not_plain;
    if constexpr (!tpar_is_wide<C>) {
        if (prepared != nullptr && fmt == prepared->wide)
            e = tpar_walk_plain(r, in, prepared);
        if (e == tpar_not_plain) {
            r = tpar_run{ctx, {}};
            in = text;
        }
    }
    if (e == tpar_not_plain) {
        zq_tf_cursor cursor(prepared);
        e = tpar_walk(r, fmt, in, &cursor);
    }
    if (e == tpar_wide_only)
        return e;
    if (e == 0) {
        zq_tm out = *tm;
        e = tpar_assemble(r, a, out);
        if (e == 0) {
            *tm = out;
            *end = in;
            return 0;
        }
    }
    if (e > 0)
        zq_set_error(ctx, e);
    return -1;
}

// The checks of the parse's arguments: false with the error stored.
bool tpar_arguments(zq_locale *ctx, const void *text, const void *fmt, const zq_tm *tm)
{
    if (ctx == nullptr || text == nullptr || tm == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return false;
    }
    if (fmt == nullptr) {
        zq_set_error(ctx, ZQ_ENOOPEN);
        return false;
    }
    return true;
}

// The parse over wide text; the end of what was read, or null with the error stored.
const zq_wchar *tpar_run_parse(zq_locale *ctx, const zq_wchar *text, const zq_wchar *fmt,
                               zq_tm *tm, const tpar_args &a)
{
    if (!tpar_arguments(ctx, text, fmt, tm))
        return nullptr;
    const zq_wchar *end = nullptr;
    return tpar_read(ctx, text, fmt, tm, a, nullptr, &end) == 0 ? end : nullptr;
}

// True when every byte of text up to its 0 is a character of one byte whose wide value is
// the byte itself: the parse may then read the bytes as they stand.
bool tpar_plain_bytes(const zq_locale *ctx, const unsigned char *text)
{
    const unsigned char *state = zq_nt_byte_states(ctx);
    if (state == nullptr)
        return false;
    for (;; ++text) {
        if (state[*text] != ZQ_ST_CHAR)
            return false;
        if (*text == 0)
            return true;
    }
}

} // namespace

// The multibyte parse; prepare: the format's prepared form is used (and kept) when it can
// be, else it is widened and read on this call alone.
const char *zq_tp_mb_parse(zq_locale *ctx, const char *text, const char *fmt, zq_tm *tm,
                           int16_t cur_month, int16_t cur_day, int16_t cur_year, int32_t rule,
                           bool prepare)
{
    tpar_args a{cur_month, cur_day, cur_year, rule};
    if (!tpar_arguments(ctx, text, fmt, tm))
        return nullptr;
    zq_tf_lease lease(prepare ? ctx : nullptr, fmt);
    const zq_tf_prepared *pf = lease.get();
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    if (pf != nullptr && tpar_plain_bytes(ctx, bytes)) {
        // Each byte is its own character: no widening, and the end is a byte position.
        const unsigned char *end = nullptr;
        int32_t e = tpar_read(ctx, bytes, pf->wide, tm, a, pf, &end);
        if (e == 0)
            return reinterpret_cast<const char *>(end);
        if (e != tpar_wide_only)
            return nullptr;
    }
    zq_nt_wtext wtext, wfmt;
    if (zq_nt_widen(ctx, text, wtext) != 0 || (pf == nullptr && zq_nt_widen(ctx, fmt, wfmt) != 0))
        return nullptr;
    const zq_wchar *wf = pf != nullptr ? pf->wide : wfmt.data();
    const zq_wchar *end = nullptr;
    if (tpar_read(ctx, wtext.data(), wf, tm, a, pf, &end) != 0)
        return nullptr;
    return zq_nt_mb_advance(ctx, text, static_cast<size_t>(end - wtext.data()));
}

extern "C" {

VLM_API const zq_wchar *zq_wcsptime_internal(zq_locale *ctx, const zq_wchar *text,
                                             const zq_wchar *fmt, zq_tm *tm, int16_t cur_month,
                                             int16_t cur_day, int16_t cur_year, int32_t rule)
{
    return tpar_run_parse(ctx, text, fmt, tm, tpar_args{cur_month, cur_day, cur_year, rule});
}

VLM_API const zq_wchar *zq_wcsptime(zq_locale *ctx, const zq_wchar *text, const zq_wchar *fmt,
                                    zq_tm *tm, int32_t rule)
{
    return tpar_run_parse(ctx, text, fmt, tm, tpar_args{0, 0, 0, rule});
}

VLM_API const char *zq_mbsptime_internal(zq_locale *ctx, const char *text, const char *fmt,
                                         zq_tm *tm, int16_t cur_month, int16_t cur_day,
                                         int16_t cur_year, int32_t rule)
{
    return zq_tp_mb_parse(ctx, text, fmt, tm, cur_month, cur_day, cur_year, rule, true);
}

VLM_API const char *zq_mbsptime(zq_locale *ctx, const char *text, const char *fmt, zq_tm *tm,
                                int32_t rule)
{
    return zq_tp_mb_parse(ctx, text, fmt, tm, 0, 0, 0, rule, true);
}

} // extern "C"
