// DATE text: day numbers written and read in the locale context's date layout, by a
// program's mask, and through the language library's time formatter and parser.
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/date_text.h"
#include "genlib/zq_error.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "zq_api.h"
#include "zq_datetime.h"
#include "zq_locale.h"

#include <cstring>

namespace {

constexpr uint16_t days_before[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// The broken-down record of a day number: midnight of that day, its weekday and day of the
// year.  Out-of-range months stay in the record so that the formatter reports them.
void fill_tm(int32_t jdate, const int16_t mdy[3], zq_tm *tm)
{
    std::memset(tm, 0, sizeof *tm);
    tm->tm_mday = mdy[1];
    tm->tm_mon = mdy[0] - 1;
    tm->tm_year = mdy[2] - 1900;
    tm->tm_wday = rdayofweek(jdate);
    if (mdy[0] >= 1 && mdy[0] <= 12)
        tm->tm_yday = days_before[rleapyear(mdy[2])][mdy[0] - 1] + mdy[1] - 1;
}

bool all_blank(const char *s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    return *s == '\0';
}

zq_locale *context_locale(lvx_context *ctx) { return static_cast<zq_locale *>(ctx->locale); }

char *put_digits(char *p, int32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        p[i] = static_cast<char>('0' + v % 10);
    return p + n;
}

// The layouts of DBDATE and the en_us default hold only %d, %m, %iY, %iy and ASCII
// separators; in the Gregorian calendar the formatter writes them as plain zero-padded
// numbers, which is done here directly.  False for any other format (or no room), which
// the language library then writes.
bool write_numeric(const int16_t mdy[3], const char *fmt, char *out, int32_t size)
{
    char buf[64];
    char *p = buf;
    for (const char *f = fmt; *f != '\0'; ++f) {
        if (p + 4 > buf + sizeof buf)
            return false;
        if (*f != '%') {
            if (*f < ' ' || *f > '~')
                return false;
            *p++ = *f;
            continue;
        }
        ++f;
        if (*f == 'd') {
            p = put_digits(p, mdy[1], 2);
        } else if (*f == 'm') {
            p = put_digits(p, mdy[0], 2);
        } else if (*f == 'i' && (f[1] == 'Y' || f[1] == 'y')) {
            ++f;
            p = *f == 'Y' ? put_digits(p, mdy[2], 4) : put_digits(p, mdy[2] % 100, 2);
        } else {
            return false;
        }
    }
    const auto n = static_cast<int32_t>(p - buf);
    if (n + 1 > size)
        return false;
    std::memcpy(out, buf, static_cast<size_t>(n));
    out[n] = '\0';
    return true;
}

// The DBDATE-style reading shared by rstrdate and rdefmtdate.
int32_t read_by_fields(lvx_context *ctx, int32_t *jdate, const int32_t order[3],
                       int32_t era_kind, const char *text, bool lenient)
{
    if (era_kind == 0 && ctx->settings->gregorian != 0 &&
        rnumdate(ctx, jdate, order, text, lenient) == 0)
        return 0;
    int16_t mdy[3] = {0, 0, 0};
    return rstrmdy(ctx, jdate, order, era_kind, text, mdy, false, lenient);
}

} // namespace

int32_t date_map_zq_error(int32_t zq_err)
{
    switch (zq_err) {
    case ZQ_ENOMATCH: case ZQ_ENOOPEN: return DATE_E_CONVERSION;
    case ZQ_E2BIG: return DATE_E_ROOM;
    case ZQ_ENOMEM: return DATE_E_NOMEM;
    case ZQ_EMIXEDCS: return DATE_E_LOCALE;
    case ZQ_ETIME_MONTH: case ZQ_ETIME_NOMONTH: return DATE_E_MONTH;
    case ZQ_ETIME_YEAR: case ZQ_ETIME_NOYEAR: return DATE_E_YEAR;
    case ZQ_ETIME_MDAY: case ZQ_ETIME_NOMDAY: return DATE_E_DAY;
    case ZQ_ETIME_FRACTION: case 43: return DATE_E_NO_ERA;
    case ZQ_ETIME_NOERA: return DATE_E_ERA_NAME;
    case ZQ_ETIME_SECOND: case ZQ_ETIME_MINUTE: case ZQ_ETIME_HOUR: case ZQ_ETIME_WDAY:
    case ZQ_ETIME_YDAY: case 32:
        return DATE_E_TIME;
    default: return DATE_E_NOMATCH;
    }
}

int32_t rftimedate(lvx_context *ctx, int32_t jdate, const char *fmt, char *out, int32_t size)
{
    zq_locale *loc = context_locale(ctx);
    int16_t mdy[3];
    if (const int32_t rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    if (mdy[0] != 0 && ctx->settings->gregorian != 0 && write_numeric(mdy, fmt, out, size))
        return 0;
    zq_tm tm;
    fill_tm(jdate, mdy, &tm);
    set_zq_error(loc, 0);
    if (zq_mbsftime(loc, out, size, fmt, &tm) > 0)
        return 0;
    const int32_t err = zq_error_of(loc);
    return err == 0 ? 0 : date_map_zq_error(err);
}

int32_t rptimedate(zq_locale *loc, int32_t *jdate, const char *text, const char *fmt)
{
    zq_tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_mday = 1;
    set_zq_error(loc, 0);
    if (zq_mbsptime(loc, text, fmt, &tm, date_century_letter()) == nullptr)
        return date_map_zq_error(zq_error_of(loc));
    const int16_t mdy[3] = {static_cast<int16_t>(tm.tm_mon + 1), static_cast<int16_t>(tm.tm_mday),
                            static_cast<int16_t>(tm.tm_year + 1900)};
    int32_t n = 0;
    if (const int32_t rc = rmdyjul(mdy, &n); rc != 0) {
        *jdate = VLM_DATE_NULL;
        return rc;
    }
    *jdate = n;
    return 0;
}

// Writes a day number in the locale context's date layout into str (VLM_DATE_TEXT_SIZE
// bytes).  0 or a negative error: the formatter's (NULL fails at the first month or day
// field), -1210 outside the DATE range, -1273 without an output, the locale's error.
extern "C" VLM_API int32_t rdatestr(int32_t jdate, char *str)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    if (str == nullptr)
        return DATE_E_ROOM;
    str[0] = '\0';
    const char *fmt = nullptr;
    if (const int32_t rc = rgetdatefmt(ctx, &fmt, nullptr, nullptr); rc != 0)
        return rc;
    return rftimedate(ctx, jdate, fmt, str, DATE_TEXT_SIZE);
}

// Writes a day number by a mask into str (VLM_DATE_TEXT_SIZE bytes).  A null mask gives
// -1212; an empty or blank mask gives 0 and writes nothing.
extern "C" VLM_API int32_t rfmtdate(int32_t jdate, const char *fmt, char *str)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    if (fmt == nullptr)
        return DATE_E_FORMAT;
    if (all_blank(fmt))
        return 0;
    if (str == nullptr)
        return DATE_E_ROOM;
    char *built = nullptr;
    if (const int32_t rc = rmasktofmt(fmt, &built, nullptr, nullptr, false); rc != 0)
        return rc;
    const int32_t rc = rftimedate(ctx, jdate, built, str, DATE_TEXT_SIZE);
    crtv_free(built);
    return rc;
}

// Reads a date in the locale context's layout into *jdate, which is NULL first (and stays
// NULL for empty or blank text).  0 or a negative error.
extern "C" VLM_API int32_t rstrdate(const char *str, int32_t *jdate)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    if (jdate == nullptr)
        return DATE_E_FORMAT;
    *jdate = VLM_DATE_NULL;
    if (str == nullptr)
        return DATE_E_NOMATCH;
    const char *fmt = nullptr;
    int32_t order[3] = {0, 0, 0};
    int32_t era_kind = 0;
    if (const int32_t rc = rgetdatefmt(ctx, &fmt, order, &era_kind); rc != 0)
        return rc;
    if (ctx->settings->dbdate_style == 0)
        return rptimedate(context_locale(ctx), jdate, str, fmt);
    return read_by_fields(ctx, jdate, order, era_kind, str, false);
}

// Reads a date whose fields follow the order of the mask's day, month and year, leniently.
// -1212 for a mask without all three; *jdate is written only on success.
extern "C" VLM_API int32_t rdefmtdate(int32_t *jdate, const char *fmt, const char *str)
{
    lvx_context *ctx = nullptr;
    if (const int32_t rc = date_context(&ctx); rc != 0)
        return rc;
    char *built = nullptr;
    int32_t order[3] = {0, 0, 0};
    int32_t era_kind = 0;
    if (const int32_t rc = rmasktofmt(fmt, &built, &era_kind, order, true); rc != 0)
        return rc;
    crtv_free(built);
    if (jdate == nullptr || str == nullptr)
        return DATE_E_FORMAT;
    return read_by_fields(ctx, jdate, order, era_kind, str, true);
}

// Reads text into *jdate by a strftime-style format, or without one as rstrdate.  0, or -1
// with the language library's error number set; *jdate is written only on success.
extern "C" VLM_API int32_t vlm_zq_convert_date(int32_t *jdate, const char *text, const char *fmt)
{
    if (vlm_zq_init() != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (jdate == nullptr) {
        set_zq_error(loc, ZQ_ENULL);
        return -1;
    }
    int32_t rc = 0;
    int32_t n = 0;
    if (fmt != nullptr) {
        zq_tm tm;
        std::memset(&tm, 0, sizeof tm);
        tm.tm_mday = 1;
        if (zq_mbsptime(loc, text, fmt, &tm, date_century_letter()) == nullptr)
            return -1;
        const int16_t mdy[3] = {static_cast<int16_t>(tm.tm_mon + 1),
                                static_cast<int16_t>(tm.tm_mday),
                                static_cast<int16_t>(tm.tm_year + 1900)};
        rc = rmdyjul(mdy, &n);
    } else {
        rc = rstrdate(text, &n);
    }
    if (rc != 0) {
        int32_t err = ZQ_EBADARG;
        switch (rc) {
        case DATE_E_NOMEM: err = fmt == nullptr ? ZQ_ENOMEM : ZQ_EBADARG; break;
        case -1207: err = fmt == nullptr ? ZQ_E2BIG : ZQ_EBADARG; break;
        case DATE_E_DAY: err = ZQ_ETIME_NOMDAY; break;
        case DATE_E_MONTH: err = ZQ_ETIME_NOMONTH; break;
        case DATE_E_YEAR: err = ZQ_ETIME_NOYEAR; break;
        default: break;
        }
        set_zq_error(loc, err);
        return -1;
    }
    *jdate = n;
    return 0;
}

// Writes *date by a strftime-style format (the context's date format when null) into out of
// `size` bytes, with the real day of the year.  0, or -1 with the language library's error
// number set (22 no date format, 9 a day number outside the DATE range).
extern "C" VLM_API int32_t vlm_zq_format_date(char *out, int32_t size, const int32_t *date,
                                              const char *fmt)
{
    if (vlm_zq_init() != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (out == nullptr || size <= 0 || date == nullptr) {
        set_zq_error(loc, ZQ_ENULL);
        return -1;
    }
    out[0] = '\0';
    if (fmt == nullptr) {
        lvx_context *ctx = nullptr;
        if (date_context(&ctx) != 0 || rgetdatefmt(ctx, &fmt, nullptr, nullptr) != 0) {
            set_zq_error(loc, ZQ_ENOMATCH);
            return -1;
        }
    }
    int16_t mdy[3];
    if (rjulmdy(*date, mdy) != 0) {
        set_zq_error(loc, ZQ_EBADARG);
        return -1;
    }
    zq_tm tm;
    fill_tm(*date, mdy, &tm);
    return zq_mbsftime(loc, out, size, fmt, &tm) > 0 ? 0 : -1;
}
