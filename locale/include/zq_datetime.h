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

#ifdef __cplusplus
}
#endif

#endif
