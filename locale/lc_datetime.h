// What the date and time formatter, the parser and the locale information share: the working
// record with its month-name index, the era rules and the formatter's measuring mode.
#ifndef LOCALE_LC_DATETIME_H
#define LOCALE_LC_DATETIME_H

#include <cstdint>

#include "fmt_directive.h"
#include "zq_calendar.h"
#include "zq_locale.h"

// zq_tm with the month-name index after the month: the two differ only where a calendar
// names a month other than by its number (the leap months of the Hebrew calendar).  The
// words are those of the calendar conversions' record, in the same order.
struct zq_dt_work {
    int32_t fraction;
    int32_t sec;
    int32_t min;
    int32_t hour;
    int32_t mday;
    int32_t mon;
    int32_t mon_name;
    int32_t year; // since 1900
    int32_t wday;
    int32_t yday;
    int32_t isdst;
    int32_t spare[2];
};

// Reads the date directive that starts at the '%' `percent` into d (modifiers E, O and i)
// and points *next after it; a '*' width or precision counts as not given.  0 or the error.
int32_t zq_time_directive(const zq_wchar *percent, zq_fmt_directive *d, const zq_wchar **next);

zq_dt_work zq_dt_from_tm(const zq_tm &tm);
// The same words in the calendar conversions' record.
zq_tm_work zq_dt_to_cal(const zq_dt_work &w);
zq_dt_work zq_dt_from_cal(const zq_tm_work &c);
void zq_dt_to_tm(const zq_dt_work &w, zq_tm &tm);

// 0 when the date (day, 1-based month, full year, as the era's own dates are written) lies
// in the era, else -1.
int32_t zq_era_contains(const zq_era *era, int32_t day, int32_t month, int32_t year);
// The first of count eras that contains the record's date, or -1.
int32_t zq_era_find(const zq_era *eras, int32_t count, const zq_dt_work *tm);
// The era year of the record's date: it advances on each anniversary of the era's start.
int32_t zq_era_year(const zq_era *era, const zq_dt_work *tm);

// zq_daynum without a context: 0, or the error number.
int32_t zq_daynum_of(int32_t month, int32_t day, int32_t year, int32_t *out);

// Measuring mode of the formatter: the most characters (bytes false) or bytes (bytes true)
// that fmt can produce for any time, in *count.  0, or the error number (not stored).
int32_t zq_tf_measure(zq_locale *ctx, const zq_wchar *fmt, bool bytes, int64_t *count);

// The multibyte formatter and parser behind zq_mbsftime and zq_mbsptime(_internal);
// prepare: the format's prepared form is used (and kept) when it can be, else the format is
// widened and read on this call alone.  Both routes give the same results and errors.
int32_t zq_tf_mb_format(zq_locale *ctx, char *out, int32_t size, const char *fmt,
                        const zq_tm *tm, bool prepare);
const char *zq_tp_mb_parse(zq_locale *ctx, const char *text, const char *fmt, zq_tm *tm,
                           int16_t cur_month, int16_t cur_day, int16_t cur_year, int32_t rule,
                           bool prepare);

#endif
