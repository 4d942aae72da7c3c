// What the DATE text files of the value types library share: the calling thread's date
// layout, the DBCENTURY letter, the conversions between day numbers and the language
// library's broken-down time record, and the DBDATE-style reader.
#ifndef CLIENTRT_GENLIB_DATE_TEXT_H
#define CLIENTRT_GENLIB_DATE_TEXT_H

#include <cstdint>

#include "core/lvx_env.h"

struct zq_locale;

// Errors of the DATE text functions (beyond those of the day numbers).
constexpr int32_t DATE_E_YEAR = -1204;
constexpr int32_t DATE_E_MONTH = -1205;
constexpr int32_t DATE_E_DAY = -1206;
constexpr int32_t DATE_E_NOMEM = -1211;
constexpr int32_t DATE_E_FORMAT = -1212;     // bad format, mask, DBDATE or century
constexpr int32_t DATE_E_NOMATCH = -1218;    // the text does not fit the layout
constexpr int32_t DATE_E_ERA_NAME = -1236;
constexpr int32_t DATE_E_NO_ERA = -1237;
constexpr int32_t DATE_E_TIME = -1263;
constexpr int32_t DATE_E_ROOM = -1273;
constexpr int32_t DATE_E_CONVERSION = -1276;
constexpr int32_t DATE_E_LOCALE = -23108;

// The size of the text buffers the functions without a size write into.
constexpr int32_t DATE_TEXT_SIZE = 1024;

// Field codes of a field order, in text order.
enum date_field : int32_t { DATE_FIELD_NONE = 0, DATE_FIELD_DAY = 1, DATE_FIELD_MONTH = 2,
                            DATE_FIELD_YEAR = 3 };

// The calling thread's locale context, loaded and with its date layout chosen.  0 with
// *ctx; the thread's locale error (or -23108) when it cannot be loaded; the error of the
// layout choice.
int32_t date_context(lvx_context **ctx);

// The context's date format; the field order and era kind are stored only when the layout
// is known field by field.  0, or -1212 when no format is set.
int32_t rgetdatefmt(lvx_context *ctx, const char **fmt, int32_t order[3], int32_t *era_kind);

// The strftime-style format of a mask (a new allocation of the C-runtime table, which the
// caller frees), its era kind and its field order.  0; -1212 for a null argument or, with
// require_all, a mask without a day, a month and a year; -1211 out of memory.
int32_t rmasktofmt(const char *mask, char **fmt, int32_t *era_kind, int32_t order[3],
                   bool require_all);

// Writes a day number by a format into out of `size` bytes, in the context's locale.  0 or
// a runtime error.
int32_t rftimedate(lvx_context *ctx, int32_t jdate, const char *fmt, char *out, int32_t size);
// Reads text by a format through the language library.  0 with *jdate, or a runtime error.
int32_t rptimedate(zq_locale *loc, int32_t *jdate, const char *text, const char *fmt);
// The runtime error of a language-library error of the date formatter or parser.
int32_t date_map_zq_error(int32_t zq_err);

// The fast reader of purely numeric text: 0 when it stored the day number, nonzero when
// the text is left to rstrmdy.
int32_t rnumdate(lvx_context *ctx, int32_t *jdate, const int32_t order[3], const char *text,
                 bool lenient);
// The general DBDATE-style reader.  With split_only it fills only mdy (month, day, year).
// 0 or a runtime error; *jdate is written only on success.
int32_t rstrmdy(lvx_context *ctx, int32_t *jdate, const int32_t order[3], int32_t era_kind,
                const char *text, int16_t mdy[3], bool split_only, bool lenient);
// Month, day and year of a date as its display text shows them (the era year under an era
// layout).  0 or a runtime error; -1218 when the layout is not known field by field.
int32_t rdatemdy(int32_t jdate, int16_t mdy[3]);

// The process-wide DBCENTURY letter ('R', 'C', 'P' or 'F'), or 0 while the variable holds
// another value.
int32_t date_century_letter();
// The century of a two-digit year by the DBCENTURY letter and the locale.  The century, or
// -1206, -1205, -1204, -1218 for a failure of the language library.
int32_t rgetcentury(int32_t month, int32_t day, int32_t year);

// The name lists of the message texts 1200 (7 names), 1201 (12), 1206 (6) and 1207 (6),
// loaded once per process.  0, or the error of the load (also stored as the thread's
// conversion status); the lists are tried again on the next call.
int32_t rloaddtnames();
// A list loaded by rloaddtnames: 0 days (1200), 1 months (1201), 2 and 3 (1206, 1207).
// Null before a successful load; count is set to the list's length.
const char *const *date_name_list(int32_t which, int32_t *count);

// Forget the process-wide DBCENTURY letter and DBDATE mask (part of date_text_process_free).
void date_century_forget();
void date_mask_forget();

#endif
