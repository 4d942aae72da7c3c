/* DATETIME and INTERVAL values: the records, the time units and the qualifier word. */
#ifndef DATETIME_H
#define DATETIME_H

#include <stdint.h>

#include "decimal.h"
#include "vlmdefs.h"

/* A DATETIME: its qualifier word and its fields as the digits of a DECIMAL value whose
   point stands after the SECOND field (base-100 pairs).  NULL when the DECIMAL is NULL. */
typedef struct dtime {
    int16_t dt_qual;
    dec_t dt_dec;
} dtime_t;

/* An INTERVAL: as a DATETIME; the DECIMAL's sign is the interval's sign. */
typedef struct intrvl {
    int16_t in_qual;
    dec_t in_dec;
} intrvl_t;

/* Time units (4-bit codes).  TU_FRACTION is the same code as TU_F2. */
#define TU_YEAR 0
#define TU_MONTH 2
#define TU_DAY 4
#define TU_HOUR 6
#define TU_MINUTE 8
#define TU_SECOND 10
#define TU_FRACTION 12
#define TU_F1 11
#define TU_F2 12
#define TU_F3 13
#define TU_F4 14
#define TU_F5 15

/* Qualifier word: (digit count << 8) | (first unit << 4) | last unit. */
#define TU_ENCODE(len, first, last) ((int16_t)((((len) & 0xFF) << 8) | (((first) & 0xF) << 4) | ((last) & 0xF)))
#define TU_LEN(q) (((q) >> 8) & 0xFF)
#define TU_START(q) (((q) >> 4) & 0xF)
#define TU_END(q) ((q) & 0xF)
/* The digit count of a DATETIME from first to last: 2 per field, 4 for the year, one per
   fraction digit. */
#define TU_DTLEN(first, last) ((last) - (first) + 2 + ((first) == TU_YEAR ? 2 : 0))
#define TU_DTENCODE(first, last) TU_ENCODE(TU_DTLEN(first, last), first, last)
/* An INTERVAL whose first field has `flen` digits. */
#define TU_IENCODE(flen, first, last) TU_ENCODE((flen) + (last) - (first), first, last)
/* A fraction end of n digits (1..5). */
#define TU_FRACDIGITS(n) (TU_SECOND + (n))

/* The type codes that rtuqual and rtudesc take (the SQL type codes of DATETIME and
   INTERVAL, under names of their own). */
#define VLM_TYPE_DATETIME 10
#define VLM_TYPE_INTERVAL 14

/* Errors of qualifiers and DATETIME/INTERVAL values. */
#define DT_E_QUALDIGITS (-1261)  /* a qualifier digit count out of range; too many digits */
#define DT_E_QUALREAD (-1262)    /* a digit count that does not read; a field missing */
#define DT_E_FIELD (-1263)       /* not a unit name; a field out of range */
#define DT_E_EXTRA (-1264)       /* text after the qualifier or the value */
#define DT_E_OVERFLOW (-1265)    /* an INTERVAL first field overflows */
#define DT_E_CLASSES (-1266)     /* year-month and day-time INTERVALs mixed */
#define DT_E_NOCALENDAR (-1267)  /* a result the calendar lacks */
#define DT_E_QUALIFIER (-1268)   /* an invalid qualifier */

VLM_BEGIN_DECLS

/* The qualifier word of a qualifier text such as "year to second" or "day(5) to hour"
   (words in any case) for type VLM_TYPE_DATETIME or VLM_TYPE_INTERVAL into *qual.  0, or
   -1261 a digit count outside 1..9 (1..5 for a fraction), -1262 an empty count, -1263 a
   word that is not a unit name (or no "to"), -1264 text after the qualifier, -1268 a
   qualifier that cannot be (a last unit before the first, a year-month INTERVAL reaching
   days, a malformed word). */
VLM_API int32_t rtuqual(int32_t type, const char *text, int32_t *qual);
/* Writes the text of a qualifier word ("year to fraction(3)", "day(5) to second") into out
   without a terminator; out holds at least 32 bytes.  The length written, or 0 with the
   conversion status -1268 for a year-month INTERVAL word that reaches days. */
VLM_API int32_t rtudesc(int32_t type, int32_t qual, char *out);
/* The name of a unit: "year", "month", "day", "hour", "minute", "second", or "fraction"
   for any other value. */
VLM_API const char *rtuname(int32_t unit);

/* Converts the DATETIME digits s of qualifier a into t with qualifier b: leading fields
   that b has and a lacks come from the current local time, trailing ones are 0 (the day
   and the month 1 where b needs a date that a lacks); fields finer than b are dropped.  A
   NULL s gives a NULL t.  0, or -1268 for an invalid qualifier; -406 without a thread
   block.  The conversion status is set as well. */
VLM_API int32_t rdtextend(const dec_t *s, int32_t a, dec_t *t, int32_t b);
/* rdtextend of s into t with t's own qualifier, once the locale is ready (else its
   error). */
VLM_API int32_t dtextend(const dtime_t *s, dtime_t *t);
/* Converts the INTERVAL digits s of qualifier a into t with qualifier b, through a count
   of b's last unit (finer fields of s are dropped).  0; -1268 an invalid qualifier; -1266
   year-month and day-time qualifiers mixed, or b ending before a starts (t NULL); -1265 b's
   first field overflows (t NULL). */
VLM_API int32_t rinvcopy(const dec_t *s, int32_t a, dec_t *t, int32_t b);
/* rinvcopy of s into t with t's own qualifier. */
VLM_API int32_t invextend(const intrvl_t *s, intrvl_t *t);
/* The DATE of DATETIME digits of qualifier q in *jdate (leading fields q lacks come from
   today).  0 or the error of the day number (-1204, -1205, -1206) or the qualifier. */
VLM_API int32_t rdttodate(const dec_t *s, int32_t q, int32_t *jdate);

/* *r = *d + *i (or - for dtsubinv) with d's qualifier, r may be d.  0; -1266 an INTERVAL
   that ends after the DATETIME's last field or starts before its first (a SECOND start
   excepted); -1267 a result the calendar lacks (a day the month lacks, a carry beyond the
   first field, a year outside 1..9999); -1268; r is NULL after an error. */
VLM_API int32_t dtaddinv(const dtime_t *d, const intrvl_t *i, dtime_t *r);
VLM_API int32_t dtsubinv(const dtime_t *d, const intrvl_t *i, dtime_t *r);
/* *r = *d1 - *d2 in r's own qualifier (d2 first takes d1's qualifier).  The conversion
   status: 0 or the error. */
VLM_API int32_t dtsub(const dtime_t *d1, const dtime_t *d2, intrvl_t *r);
/* *r = *i * x, *r = *i / x in r's qualifier (fractions of its last unit dropped).  0 or
   the error (-1202 dividing by zero, -1265 overflow). */
VLM_API int32_t invmuldbl(const intrvl_t *i, double x, intrvl_t *r);
VLM_API int32_t invdivdbl(const intrvl_t *i, double x, intrvl_t *r);
/* *result = *i1 / *i2.  0, -1268 for a year-month and a day-time INTERVAL, or the error
   of the division. */
VLM_API int32_t invdivinv(const intrvl_t *i1, const intrvl_t *i2, double *result);
/* Sets *d to the current local time at its qualifier; an invalid qualifier becomes YEAR TO
   FRACTION(3).  The status of dtextend. */
VLM_API int32_t dtcurrent(dtime_t *d);

/* Room for the standard text of any DATETIME or INTERVAL with its terminator (DAY(9) TO
   FRACTION(5) with its sign position takes 26 bytes); DATETIME text under ZQ_DATETIME
   (the display format) takes up to DT_DISPLAY_TEXT_SIZE bytes. */
#define DT_TEXT_SIZE 32
#define DT_DISPLAY_TEXT_SIZE 81

/* Reads the standard layout "2000-01-31 23:59:59.123" (the fields of the value's qualifier
   only; white space around) into dt, which keeps its qualifier; a two-digit year takes its
   century by DBCENTURY.  Blank text gives NULL.  0, or -1261 too many digits in the first
   field, -1262 a field missing, -1263 a bad separator or a field out of range, -1264 text
   left over, -1271 a missing ".", -1268 an invalid qualifier; -406 without a thread block. */
VLM_API int32_t dtcvasc(const char *text, dtime_t *dt);
/* As dtcvasc into DATETIME digits of qualifier q. */
VLM_API int32_t rstrdtime(const char *text, dec_t *out, int32_t q);
/* Reads the standard INTERVAL layout ("-5 10:00:00"; a "-" first makes it negative) into
   in, which keeps its qualifier.  Errors as dtcvasc. */
VLM_API int32_t incvasc(const char *text, intrvl_t *in);
/* As incvasc into INTERVAL digits of qualifier q. */
VLM_API int32_t rstrinv(const char *text, dec_t *out, int32_t q);
/* Writes the standard layout of dt into out (DT_TEXT_SIZE bytes; DT_DISPLAY_TEXT_SIZE when
   ZQ_DATETIME is set, which writes the display format instead); NULL writes an empty text.
   0, -1268, -1273 without an output or room. */
VLM_API int32_t dttoasc(const dtime_t *dt, char *out);
/* As dttoasc for DATETIME digits of qualifier q. */
VLM_API int32_t rdtimestr(const dec_t *value, int32_t q, char *out);
/* Writes the standard INTERVAL layout of in into out (DT_TEXT_SIZE bytes): a sign position,
   the first field with its leading zeros as blanks ("-" before its first digit when
   negative), then the other fields.  Errors as dttoasc. */
VLM_API int32_t intoasc(const intrvl_t *in, char *out);
/* As intoasc for INTERVAL digits of qualifier q. */
VLM_API int32_t rinvstr(const dec_t *value, int32_t q, char *out);

/* Reads text by a strftime-style format (null: the display format of DBTIME, ZQ_DATETIME
   or the locale) into dt, which keeps its qualifier; fields the format lacks come as
   dtextend gives them.  0, or -1272 empty text, -1275/-1276 a bad format, -1277 text that
   does not match it, -1263 a field out of range or text left over, the locale's error. */
VLM_API int32_t dtcvfmtasc(const char *text, const char *fmt, dtime_t *dt);
/* Writes dt by a strftime-style format (null: the display format) into out of n
   characters and a terminator; NULL writes an empty text.  0, or -1273 no output or no
   room, -1275/-1276 a bad format, the locale's error. */
VLM_API int32_t dttofmtasc(const dtime_t *dt, char *out, int32_t n, const char *fmt);
/* Writes in by a strftime-style format (d, H, M, S, m, Y, y, I, F; null: DBTIME, else
   "%Y-%m-%d %H:%M:%S") into out of n bytes with the terminator: "%d days %H hours" gives
   "05 days 10 hours".  NULL writes an empty text.  0, or -1273 no output or no room, -1275
   a non-letter conversion or a fraction digit outside 1..5, -1276 a conversion an INTERVAL
   lacks, or the error of the conversion to the format's fields. */
VLM_API int32_t intofmtasc(const intrvl_t *in, char *out, int32_t n, const char *fmt);
/* Reads text by a strftime-style format of Y, m, d, H, M, S and F (null: DBTIME, else
   "%Y-%m-%d %H:%M:%S") into in, which keeps its qualifier; the format's first field takes
   all the digits it finds ("130:05" by "%H:%M" is 130 hours), a "-" before them makes the
   value negative.  0, or -1272 empty text, -1277 text that does not match the format,
   -1271 a missing ".", -1275 / -1276 a bad conversion, -1261 a first field of more than 9
   digits, the errors of incvasc and invextend; -406 without a thread block. */
VLM_API int32_t incvfmtasc(const char *text, const char *fmt, intrvl_t *in);
/* Reads text by a strftime-style format (null: the display format) into dt, which becomes
   YEAR TO the format's last unit.  0, or -1 with the language library's error number set
   (22 a format without usable conversions, 41 fields out of range, the parser's own). */
VLM_API int32_t vlm_zq_convert_datetime(dtime_t *dt, const char *text, const char *fmt);
/* Writes dt's digits, read as YEAR TO the format's last unit, with the real weekday and day
   of the year, into out of `size` bytes.  0; -1 with the language library's error number
   set; a negative format error. */
VLM_API int32_t vlm_zq_format_datetime(char *out, int32_t size, const dtime_t *dt,
                                       const char *fmt);
/* Turns a keyword format (YYYY, YY, RR, MM, MONTH, MON, DAY, DD, DY, D, AM, PM, HH12, HH24,
   HH, MI, SS; quoted text kept without its quotes) into a strftime-style format in out of
   `size` bytes: "YYYY-MM-DD HH24:MI:SS" gives "%iY-%m-%e %H:%M:%S".  0, -5853 a keyword that
   is not supported, -5854 text that is no keyword or an unterminated quote, -5855 no output
   or too little room (or a result beyond 999 bytes); -1 when the locale cannot be set up. */
VLM_API int32_t vlm_to_zq_datetime(const char *src, char *out, int32_t size);

VLM_END_DECLS

#endif
