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

/* Size of the text buffers of rdatestr and rfmtdate, which write at most this many bytes
   with the terminator; and of the mask buffer of fmtstr. */
#define VLM_DATE_TEXT_SIZE 1024
#define VLM_DATE_MASK_SIZE 32

/* Writes `jdate` in the date layout of the calling thread's locale (DBDATE, ZQ_DATE or the
   locale's format) into str.  0 or a negative error: the formatter's (a NULL date fails at
   its first month or day field, -1205 for "%m/%d/%iY"), -1210 outside the DATE range, -1212
   for a malformed DBDATE, -1273 for a null str, the locale's load error (else -23108). */
VLM_API int32_t rdatestr(int32_t jdate, char *str);
/* Reads str in the date layout of the calling thread's locale into *jdate, which is NULL
   first and stays NULL for empty or blank text.  0, or -1204 / -1205 / -1206 for a bad
   year, month or day, -1218 for text that does not fit the layout, -1212 for a malformed
   DBDATE or a century of 100 or more, -1237 for a missing era name, the locale's error. */
VLM_API int32_t rstrdate(const char *str, int32_t *jdate);
/* Reads str whose day, month and year follow the order of those fields in the mask fmt
   ('mm/dd/yyyy', 'mmm dd yyyy'), leniently: any non-digits between the fields.  -1212 for a
   mask without a day, a month and a year; errors as rstrdate.  *jdate is written only on
   success; empty text gives NULL, or leaves *jdate when KWB_RDEFMTDATE is set. */
VLM_API int32_t rdefmtdate(int32_t *jdate, const char *fmt, const char *str);
/* Writes `jdate` by the mask fmt (dd, ddd, ww, mm, mmm, yy, yyyy and the era forms; other
   text is copied) into str.  -1212 for a null mask; an empty or blank mask gives 0 and
   writes nothing; errors as rdatestr. */
VLM_API int32_t rfmtdate(int32_t jdate, const char *fmt, char *str);
/* Copies into out (VLM_DATE_MASK_SIZE bytes) the mask that DBDATE stands for ("MDY4/",
   "mm/dd/yyyy", when it is unset); an empty text for a value without exactly one day, one
   month and one year of 2 or 4 digits.  The mask is kept once it was built. */
VLM_API void fmtstr(char *out);
/* Reads text into *jdate by a strftime-style format, or without one as rstrdate.  0, or -1
   with the language library's error number set (the parser's own; 37, 40, 41 for a bad day,
   month, year; 3 no memory; 9 others).  *jdate is written only on success. */
VLM_API int32_t vlm_zq_convert_date(int32_t *jdate, const char *text, const char *fmt);
/* Writes *date by a strftime-style format (null: the locale's date layout) into out of
   `size` bytes with its terminator.  0, or -1 with the language library's error number set
   (22 no date layout, 9 a date outside the DATE range, the formatter's errors). */
VLM_API int32_t vlm_zq_format_date(char *out, int32_t size, const int32_t *date,
                                   const char *fmt);

VLM_END_DECLS

#endif
