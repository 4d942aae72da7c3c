/* Locale information: the texts of a locale context's information items in multibyte and
   wide form, its conventions record, the byte-length bounds of its code set, the room a
   time format needs, and the version texts of the library and of its object files. */
#ifndef ZQ_LANGINFO_H
#define ZQ_LANGINFO_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Information items. */
#define ZQ_D_T_FMT 0
#define ZQ_DAY_1 1        /* full day names 1..7 (Sunday first) */
#define ZQ_ABDAY_1 8      /* abbreviated day names 1..7 */
#define ZQ_MON_1 15       /* full month names 1..20, as many as the locale has */
#define ZQ_ABMON_1 35     /* abbreviated month names 1..20 */
#define ZQ_RADIXCHAR 55
#define ZQ_THOUSEP 56
#define ZQ_MSG_3 57       /* the messages category's strings, by position in the file */
#define ZQ_MSG_4 58
#define ZQ_CRNCYSTR 59
#define ZQ_CODESET 60     /* code-set name of the numeric category */
#define ZQ_D_FMT 61
#define ZQ_T_FMT 62
#define ZQ_T_FMT_AMPM 63
#define ZQ_AM_STR 64
#define ZQ_PM_STR 65
#define ZQ_ERA 66         /* era entries joined by newlines */
#define ZQ_ERA_D_FMT 67
#define ZQ_ERA_D_T_FMT 68
#define ZQ_ERA_T_FMT 69
#define ZQ_ALT_DIGITS 70  /* alternative digits joined by newlines */
#define ZQ_MSG_1 71
#define ZQ_MSG_2 72
#define ZQ_CALENDAR 73    /* "gregorian\n", "hebrew\n", "islamic\n" or "arabic\n" */
#define ZQ_LANGINFO_LAST 73

/* The text of an information item, owned by the context (valid until its category is set
   again).  Null for a null context, an item outside 0..73 (no error), a month item beyond
   the locale's months (error 9), an item whose category is not loaded, or a calendar the
   library does not know. */
VLM_API const char *zq_nl_langinfo(zq_locale *ctx, int32_t item);
/* The wide copy of the same text; null in the same cases. */
VLM_API const zq_wchar *zq_wc_nl_langinfo(zq_locale *ctx, int32_t item);

/* The context's conventions record, owned by the context; null for a null context. */
VLM_API zq_lc_conv *zq_localeconv(zq_locale *ctx);

/* The most bytes of one character of the context's CTYPE code set (1 to 4), and the fewest,
   which is also the size of a string terminator.  1 for a context without characters; -1
   for a null context. */
VLM_API int32_t zq_mb_loc_max(zq_locale *ctx);
VLM_API int32_t zq_mb_loc_min(zq_locale *ctx);

/* The room a time format can take for any time: bytes of the multibyte form, or wide
   characters of the wide form, without the terminator.  Only mode 1 is defined (any other
   is error 9).  -1 with the error word set for a null format (15), a format the formatter
   rejects (its error), or a multibyte format that does not convert; -1 for a null context. */
VLM_API int32_t zq_mbsfmtexpand(zq_locale *ctx, int32_t mode, const char *fmt);
VLM_API int32_t zq_wcsfmtexpand(zq_locale *ctx, int32_t mode, const zq_wchar *fmt);

/* Version texts: of the library, and the COMPILER_VERSION numbers that the character-map,
   locale and code-set conversion object files must carry. */
VLM_API const char *zq_version(void);
VLM_API const char *zq_cm_version(void);
VLM_API const char *zq_lc_version(void);
VLM_API const char *zq_cv_version(void);

#ifdef __cplusplus
}
#endif

#endif
