/* DATE values: day numbers, month-day-year triples and today's date. */
#ifndef VLMDATE_H
#define VLMDATE_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* A DATE is a signed 32-bit day number: day 0 is 31 December 1899, 1 January 0001 is
   -693594 and 31 December 9999 is 2958464.  A month-day-year triple is three 16-bit
   integers: month 1..12, day 1..31, full year 1..9999; all zero stands for NULL. */
#define VLM_DATE_NULL INT32_MIN

/* Splits `jdate` into mdy.  0 (NULL gives 0, 0, 0), or -1210 for a value outside the DATE
   range (mdy then 0, 0, 0). */
VLM_API int32_t rjulmdy(int32_t jdate, int16_t mdy[3]);
/* Stores the day number of mdy in *jdate.  The all-zero triple gives NULL, or -1206 when
   VLM_NOZEROMDY is 1.  -1204 bad year, -1205 bad month, -1206 bad day (checked in that
   order); on error *jdate is not written. */
VLM_API int32_t rmdyjul(const int16_t mdy[3], int32_t *jdate);
/* 1 for a leap year, else 0. */
VLM_API int32_t rleapyear(int32_t year);
/* Day of the week of `jdate`, 0 Sunday .. 6 Saturday; NULL gives 0. */
VLM_API int32_t rdayofweek(int32_t jdate);
/* Stores today's local date in *today; stores nothing when the thread has no control
   block.  A clock that cannot be read as local time gives NULL. */
VLM_API void rtoday(int32_t *today);

VLM_END_DECLS

#endif
