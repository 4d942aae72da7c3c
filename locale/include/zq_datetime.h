/* Dates and times as text in the conventions of a locale context: strftime-style formatting
   and parsing of the broken-down record zq_tm with the locale's day and month names, AM/PM
   strings, eras and alternative digits, the century of two-digit years, and the locale's
   time names and prepared formats for other libraries.  Errors are stored in the context's
   error word (through its errno hook). */
#ifndef ZQ_DATETIME_H
#define ZQ_DATETIME_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of these functions beyond those of zq_locale.h. */
#define ZQ_ETIME_NOFRACTION 33 /* parsing: no fraction digits */
#define ZQ_ETIME_NOSECOND 34   /* parsing: no second read */
#define ZQ_ETIME_NOMINUTE 35   /* parsing: no minute read */
#define ZQ_ETIME_NOHOUR 36     /* parsing: no hour read */
#define ZQ_ETIME_NOMDAY 37     /* parsing: no day of month read */
#define ZQ_ETIME_NOWDAY 38     /* parsing: no day of week read, or it disagrees with the date */
#define ZQ_ETIME_NOMONTH 40    /* parsing: no month number read */
#define ZQ_ETIME_NOYEAR 41     /* parsing: no year or century read; formatting: no year text */
#define ZQ_ETIME_NOERA 42      /* parsing: no era name or era date */
#ifndef ZQ_EBADPREC
#define ZQ_EBADPREC 45 /* a '.' of a directive followed by no precision */
#endif
#define ZQ_ETIME_NOTEXT 46     /* parsing: a literal, white space or AM/PM string not found */
#define ZQ_ETIME_NOPOINT 47    /* parsing: the "." of %iF not found */
#define ZQ_ETIME_NOMONNAME 48  /* parsing: no month name read */

/* ---- Formatting ------------------------------------------------------------------------ */

/* Writes tm by fmt into out of size bytes, terminated: the bytes before the terminator, or 0
   on failure with the error word set (2 null output, 14 no room for the text and its
   terminator, 15 null format, 22 unknown conversion, 23..31 a field out of range, 9 no era
   contains the date, 45 a bad character after a precision point, 1 a character that does
   not convert, 3 no memory).  A format that produces no text gives an empty terminated
   output and 0 with the error word unchanged.  tm is not changed. */
VLM_API int32_t zq_mbsftime(zq_locale *ctx, char *out, int32_t size, const char *fmt,
                            const zq_tm *tm);
/* As zq_mbsftime with wide texts; size counts wide characters. */
VLM_API int32_t zq_wcsftime(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                            const zq_tm *tm);

/* ---- Parsing --------------------------------------------------------------------------- */

/* Reads text by fmt into tm: the position after the last character read, or null with the
   error word set (15 null format, 2 null text or record, 22 unknown directive or unmatched
   "%", 46 a literal, white space or AM/PM string not found, 33..48 a field not read, 24..31
   a field out of range or a date that does not exist, 38 also a day of week that disagrees
   with the date, 9 %Y, %y or %w out of range, 42 no era, 1 a character that does not
   convert, 3 no memory).  Fields not read keep the record's values; the record is written
   only on success.  A two-digit year takes its century by rule ('R', 'C', 'P' or 'F', as
   zq_getcentury_internal) from the current date cur_month, cur_day, cur_year (all zero: the
   override or the current-date hook). */
VLM_API const char *zq_mbsptime_internal(zq_locale *ctx, const char *text, const char *fmt,
                                         zq_tm *tm, int16_t cur_month, int16_t cur_day,
                                         int16_t cur_year, int32_t rule);
VLM_API const char *zq_mbsptime(zq_locale *ctx, const char *text, const char *fmt, zq_tm *tm,
                                int32_t rule);
/* As the multibyte forms, over wide text and format. */
VLM_API const zq_wchar *zq_wcsptime_internal(zq_locale *ctx, const zq_wchar *text,
                                             const zq_wchar *fmt, zq_tm *tm, int16_t cur_month,
                                             int16_t cur_day, int16_t cur_year, int32_t rule);
VLM_API const zq_wchar *zq_wcsptime(zq_locale *ctx, const zq_wchar *text, const zq_wchar *fmt,
                                    zq_tm *tm, int32_t rule);

/* ---- Centuries, the current date and the locale's time names --------------------------- */

/* The century of a year: a year of 100 or more gives year div 100; a two-digit year takes it
   from the current date (cur_month, cur_day and cur_year when all three are nonzero, else
   the override of zq_set_current_time, else the current-date hook) by rule: 'R' the current
   century; 'P' the current century when the date in it lies before today, else the one
   before; 'F' the current century when the date lies after today, else the next; 'C' the
   nearest of the three; any other letter the current century.  month and day (1-based, 0
   meaning today's) place the date; 29 February becomes 1 March in a year without it.  -1
   with 27, 30 or 31 when the current or a candidate date is not valid. */
VLM_API int32_t zq_getcentury_internal(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                                       int32_t cur_month, int32_t cur_day, int32_t cur_year,
                                       int32_t rule);
/* zq_getcentury_internal without a current date of the caller's. */
VLM_API int32_t zq_getcentury(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                              int32_t rule);
/* Sets the process's current-date override that the century rules use; 0.  Readers see
   either the old or the new date whole. */
VLM_API int32_t zq_set_current_time(int32_t day, int32_t month, int32_t year);
/* Clears the override; 0. */
VLM_API int32_t zq_reset_time(void);
/* The day number of a date (day 1 is 1 January 1900); all three zero give 0x80000000.  0, or
   -1 with 31 (year outside 1..9999), 30 (month outside 1..12) or 27 (no such day). */
VLM_API int32_t zq_daynum(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                          int32_t *daynum);
/* The number of eras of the locale; -1 for a null context. */
VLM_API int32_t zq_get_era_count(zq_locale *ctx);
/* The locale's format text of information item 0 (date and time), 61 (date), 62 (time), 63
   (12-hour time), 67 (era date), 68 (era date and time) or 69 (era time); an empty text for
   any other item or a format the locale lacks. */
VLM_API const char *zq_get_ltime_fmts(zq_locale *ctx, int32_t item);
/* Copies of the locale's names of a kind: 1 full day names, 2 abbreviated day names, 3 full
   month names, 4 abbreviated month names, 5 era names, 6 era second names, 7 alternative
   digits, 8 the AM and PM strings.  The array and each string come from the malloc hook; the
   caller frees them through the free hook.  0 (a name the locale lacks is a null entry and
   sets error 2); -1 with *array null and *count 0 for a kind outside 1..8 (error word
   unchanged), an empty list, or no memory (error 3, nothing left allocated). */
VLM_API int32_t zq_mbstimeinfo(zq_locale *ctx, int32_t kind, char ***array, int32_t *count);

#ifdef __cplusplus
}
#endif

#endif
