/* Calendars of a locale's time category: conversion of dates between the Gregorian
   calendar and the calendar a locale writes its dates in (Hebrew, tabular Hijri), and the
   century of two-digit years in such a calendar.  Stored values stay Gregorian; only text
   is local. */
#ifndef ZQ_CALENDAR_H
#define ZQ_CALENDAR_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calendar kinds of the time category (zq_lc_time.calendar). */
#define ZQ_CAL_GREGORIAN 1
#define ZQ_CAL_HEBREW 2
#define ZQ_CAL_HIJRI 3
#define ZQ_CAL_ARABIC 4 /* named by locale files, but no conversion exists */

/* The working form of zq_tm used while dates are formatted and parsed: the month-name index
   follows the month, because in a Hebrew leap year the name of a month differs from its
   number. */
typedef struct zq_tm_work {
    int32_t tm_fraction;
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;     /* 1-based */
    int32_t tm_mon;      /* 0-based month number of the calendar; -1: take tm_mon_name */
    int32_t tm_mon_name; /* index into the locale's month names */
    int32_t tm_year;     /* years since 1900 */
    int32_t tm_wday;     /* 0 = Sunday */
    int32_t tm_yday;     /* 0-based */
    int32_t tm_isdst;
    int32_t tm_spare[2]; /* carried through unchanged */
} zq_tm_work;

/* Converts a Gregorian date into the calendar of ctx's time category.  The time of day, the
   daylight flag and the carried words are copied; day, month, name index, year, day of week
   and day of year are computed (a Gregorian locale copies every word).  The Gregorian day
   and month must exist.  0, or -1 with *local all zero for an unknown calendar ("arabic"
   included), a null argument or a date outside the calendar's range; the error word is
   never set.  Ranges: Hebrew from 1 January 0001 to 23 February 10000, Hijri from 18 July
   622 to 20 October 10323. */
VLM_API int32_t zq_cal_gregorian_to_local(zq_locale *ctx, const zq_tm_work *greg,
                                          zq_tm_work *local);

/* The inverse: a date of ctx's calendar into the Gregorian calendar.  A month of -1 is taken
   from the name index (both -1 fail); the day must exist in its month.  Hebrew years 3761
   (from 18 Tevet) to 14213, Hijri years 1 to 9999.  0, or -1 as above. */
VLM_API int32_t zq_cal_local_to_gregorian(zq_locale *ctx, const zq_tm_work *local,
                                          zq_tm_work *greg);

/* The century of a year in ctx's calendar (Hebrew or Hijri; 0 for any other calendar, and
   for a null context).  A year of 100 or more gives year div 100.  A two-digit year takes
   its century from today's date in the local calendar by the rules of zq_getcentury: 'P'
   today's century when the date falls before today, else the one before; 'F' today's
   century when it falls after today, else the next; 'C' the closest of the three; any
   other letter today's century.  month (1-based) and day are those of the local date, 0 taking
   today's; a day beyond its month's length is taken as the month's last day.  -1 with
   error 31 when today's date cannot be read or converted. */
VLM_API int32_t zq_alt_getcentury(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                                  int32_t rule);

#ifdef __cplusplus
}
#endif

#endif
