/* Locale contexts: creation, loading categories from locale objects, sharing loaded
   locales by reference count, copying categories between contexts, and release. */
#ifndef ZQ_CONTEXT_H
#define ZQ_CONTEXT_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new context whose six categories are null.  0; or -1 with *out set to a static context
   whose error word holds 3. */
VLM_API int32_t zq_create_null_locale_4(zq_locale **out);

/* Queries (text null) or sets category 1 (all) .. 7 from text: one locale file name for
   every category asked, or a list "ZQ_CTYPE = file ; ..."; an empty text takes ZQ_ALL, the
   category's variable or ZQ_LANG, else default.lco; "native" is default.lco.  A new text
   (released with zq_destroystring): the category's file name, or for category 1 the list of
   all six.  Null with 3 (no memory), 9 (category outside 1..7, text of 312 bytes or more),
   7 (a file name of 32 characters or more), 8 (a file not found) or the load's own error
   (else 55); categories set before a failure stay changed.  Error 12 is left set when the
   categories then use different code sets. */
VLM_API char *zq_setlocale_4(zq_locale *ctx, int32_t category, const char *text);

/* A new context with all six categories from default.lco, found in dir (which ends with
   its separator) when dir is not null, else by the locale-file search.  0; -1 with *out a
   static context holding 3 (no memory) or 8 (not found), or the partly loaded context
   holding 11 or 51 (malformed) or the section's own error. */
VLM_API int32_t zq_createlocale2_4(zq_locale **out, const char *dir);
/* zq_createlocale2_4 without a directory. */
VLM_API int32_t zq_createlocale_4(zq_locale **out);

/* Loads the locale of a specification (converted to its file names; the specification
   itself when it does not convert), sharing a context already loaded from the same names.
   0 with *out set; -1 when loading left an error (*out then holds the unlisted context, or a
   static context), or with 3. */
VLM_API int32_t zq_lc_load(zq_locale **out, const char *spec, const char *registry,
                           const char *dir);
/* Drops one reference of a context from zq_lc_load and releases it at the last; a context
   that was never listed is released at once.  Null and the static contexts are ignored. */
VLM_API void zq_lc_unload(zq_locale *ctx);
/* Releases a context whose categories were copied from other contexts: its own tables,
   conventions members, parsed eras and null categories, never the borrowed data. */
VLM_API void zq_free_nonshared_loc(zq_locale *ctx);
/* Copies category 1 (all) .. 7 from src to dst by reference (dst must then be released with
   zq_free_nonshared_loc, and src must outlive it).  0; -1 with 18 (src lacks a category), 19
   (dst holds one already) or 9 (bad category). */
VLM_API int32_t zq_copy_cat(zq_locale *dst, zq_locale *src, int32_t category);

#ifdef __cplusplus
}
#endif

#endif
