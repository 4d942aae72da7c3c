/* Exported interface of the language library's foundation: the hook table and its
   dispatchers, released strings, file access the way the library does it, locale
   specifications and names, and the code-set registry. */
#ifndef ZQ_API_H
#define ZQ_API_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Hook table ------------------------------------------------------------------------ */

/* Slots of the hook table, in table order. */
#define ZQ_EXT_GETENV 0
#define ZQ_EXT_ERRNO 1
#define ZQ_EXT_FCLOSE 2
#define ZQ_EXT_FEOF 3
#define ZQ_EXT_FERROR 4
#define ZQ_EXT_FGETC 5
#define ZQ_EXT_FGETS 6
#define ZQ_EXT_FOPEN 7
#define ZQ_EXT_FREE 8
#define ZQ_EXT_FSEEK 9
#define ZQ_EXT_FTELL 10
#define ZQ_EXT_FWRITE 11
#define ZQ_EXT_GETC 12
#define ZQ_EXT_MALLOC 13
#define ZQ_EXT_UNGETC 14
#define ZQ_EXT_PUTENV 15
#define ZQ_EXT_CURRDATE 16
#define ZQ_EXT_CURRTIME 17
#define ZQ_EXT_SLOTS 18

/* The type a hook is passed as; each slot is called with its own type below. */
typedef void (*zq_ext_func)(void);

typedef char *(*zq_getenv_hook)(const char *name);
typedef int32_t *(*zq_errno_hook)(zq_locale *ctx);
typedef int (*zq_fclose_hook)(FILE *stream);
typedef int (*zq_feof_hook)(FILE *stream);
typedef int (*zq_ferror_hook)(FILE *stream);
typedef int (*zq_fgetc_hook)(FILE *stream);
typedef char *(*zq_fgets_hook)(char *buf, int size, FILE *stream);
typedef FILE *(*zq_fopen_hook)(const char *path, const char *mode);
typedef void (*zq_free_hook)(void *block);
typedef int (*zq_fseek_hook)(FILE *stream, int32_t offset, int origin);
typedef int32_t (*zq_ftell_hook)(FILE *stream);
typedef size_t (*zq_fwrite_hook)(const void *data, size_t size, size_t count, FILE *stream);
typedef int (*zq_getc_hook)(FILE *stream);
typedef void *(*zq_malloc_hook)(size_t size);
typedef int (*zq_ungetc_hook)(int c, FILE *stream);
typedef int (*zq_putenv_hook)(const char *assignment);
/* Fills month (1..12), day of month and four-digit year. */
typedef int (*zq_currdate_hook)(int16_t *mdy);
typedef int (*zq_currtime_hook)(zq_tm *tm);

/* Installs fn in a hook slot (0..17); a null fn restores the slot's default.  0, or -1 with
   error 9 stored through the errno hook of ctx (when ctx is not null) for a bad slot. */
VLM_API int32_t zq_setextfunc(zq_locale *ctx, int32_t slot, zq_ext_func fn);

/* Default hooks: the C runtime's functions.  zq_ext_errno returns the address of the
   context's own error word (null for a null context); zq_ext_free returns 0; the date and
   time defaults read the local time and return 0 (-1 for a null record). */
VLM_API char *zq_ext_getenv(const char *name);
VLM_API int32_t *zq_ext_errno(zq_locale *ctx);
VLM_API int zq_ext_fclose(FILE *stream);
VLM_API int zq_ext_feof(FILE *stream);
VLM_API int zq_ext_ferror(FILE *stream);
VLM_API int zq_ext_fgetc(FILE *stream);
VLM_API char *zq_ext_fgets(char *buf, int size, FILE *stream);
VLM_API FILE *zq_ext_fopen(const char *path, const char *mode);
VLM_API int32_t zq_ext_free(void *block);
VLM_API int zq_ext_fseek(FILE *stream, int32_t offset, int origin);
VLM_API int32_t zq_ext_ftell(FILE *stream);
VLM_API size_t zq_ext_fwrite(const void *data, size_t size, size_t count, FILE *stream);
VLM_API int zq_ext_getc(FILE *stream);
VLM_API void *zq_ext_malloc(size_t size);
VLM_API int zq_ext_ungetc(int c, FILE *stream);
VLM_API int zq_ext_putenv(const char *assignment);
VLM_API int zq_ext_currdate(int16_t *mdy);
VLM_API int zq_ext_currtime(zq_tm *tm);

/* Dispatchers: call the installed hook of the slot, or its default when none is installed;
   same arguments and results as the defaults.  The library reaches these services only
   through them; other libraries use _zq_ext_errno to read and clear a context's error. */
VLM_API char *_zq_ext_getenv(const char *name);
VLM_API int32_t *_zq_ext_errno(zq_locale *ctx);
VLM_API int _zq_ext_fclose(FILE *stream);
VLM_API int _zq_ext_feof(FILE *stream);
VLM_API int _zq_ext_ferror(FILE *stream);
VLM_API int _zq_ext_fgetc(FILE *stream);
VLM_API char *_zq_ext_fgets(char *buf, int size, FILE *stream);
VLM_API FILE *_zq_ext_fopen(const char *path, const char *mode);
VLM_API int32_t _zq_ext_free(void *block);
VLM_API int _zq_ext_fseek(FILE *stream, int32_t offset, int origin);
VLM_API int32_t _zq_ext_ftell(FILE *stream);
VLM_API size_t _zq_ext_fwrite(const void *data, size_t size, size_t count, FILE *stream);
VLM_API int _zq_ext_getc(FILE *stream);
VLM_API void *_zq_ext_malloc(size_t size);
VLM_API int _zq_ext_ungetc(int c, FILE *stream);
VLM_API int _zq_ext_putenv(const char *assignment);
VLM_API int _zq_ext_currdate(int16_t *mdy);
VLM_API int _zq_ext_currtime(zq_tm *tm);

/* Frees a string or block that the library returned (through the free hook); null is
   ignored. */
VLM_API void zq_destroystring(void *block);

/* ---- Files, through the hooks ---------------------------------------------------------- */

/* Each calls the dispatcher of the same name and returns its result. */
VLM_API FILE *zq_fopen(const char *path, const char *mode);
VLM_API int zq_fclose(FILE *stream);
VLM_API int zq_feof(FILE *stream);
VLM_API int zq_ferror(FILE *stream);
VLM_API int zq_fseek(FILE *stream, int32_t offset, int origin);
VLM_API int32_t zq_ftell(FILE *stream);

/* ---- Locale specifications, names and code sets ---------------------------------------- */

/* A locale item is ll_TT[.codeset][@modifier]; a list is entries "KEYWORD = item" joined
   by " ; " with the keywords ZQ_CTYPE, ZQ_COLLATE, ZQ_NUMERIC, ZQ_MONETARY, ZQ_TIME and
   ZQ_MESSAGES, each at most once.  Specifications longer than ZQ_LC_SPEC_MAX bytes are
   rejected.  The registry path, when not null, is the explicit path of the code-set
   registry file.  The functions below take the context only for its error word: errors
   are stored through its errno hook, and not at all for a null context.  On failure
   nothing is written to the output. */
#define ZQ_LC_SPEC_MAX 285
/* Output sizes: a normalised or lower-cased item, the long form, a list of normalised
   entries, and a file-name list for a directory of dirlen bytes. */
#define ZQ_LC_ITEM_SIZE 33
#define ZQ_LC_LONG_SIZE 292
#define ZQ_LC_NORM_SIZE 208
#define ZQ_LC_FNAME_SIZE(dirlen) (ZQ_LC_SPEC_MAX + 43 + 6 * ((dirlen) + 1))
/* The separator between a caller's directory and a relative name in a marked name. */
#define ZQ_DIR_MARK '\xFF'

/* The code-set number of a code-set name (compared lower-cased, first 21 characters): from
   the registry cache, else the built-in table when the registry could not be cached, else
   the registry file; a name of decimal digits gives its value.  ZQ_CS_NONE with error 7
   (unknown), 15 (registry does not open) or 11 (malformed registry). */
VLM_API uint16_t zq_cs_name2cs_num(zq_locale *ctx, const char *name, const char *registry);

/* Reads the registry into the process-wide cache, replacing the old one.  0; or -1 with 15
   (not found), 11 (malformed) or 3 (no memory), after which lookups use the built-in
   table.  An empty registry leaves neither cache nor built-in table. */
VLM_API int32_t zq_cache_registry(zq_locale *ctx, const char *registry);
/* Drops the registry cache and the built-in fallback; lookups read the file again. */
VLM_API void zq_free_registry_cache(void);

/* The code-set number of an item, of a list whose items all share one code set (every
   entry followed by " ; "), or of a bare code-set name or number.  ZQ_CS_NONE with 7. */
VLM_API uint16_t zq_lc_spec2cs_num(zq_locale *ctx, const char *spec, const char *registry);

/* Writes the locale file name of an item (ll_tt/hhhh[modifier].lco), or the list with each
   item replaced by its file name (directory and ZQ_DIR_MARK in front when dir is given).
   out holds ZQ_LC_FNAME_SIZE(strlen(dir)) bytes.  0, or -1 with 7. */
VLM_API int32_t zq_lc_spec2lc_fname(zq_locale *ctx, const char *spec, char *out,
                                    const char *registry, const char *dir);

/* Writes the message-directory name ll_tt/hhhh of an item or of a list's ZQ_MESSAGES
   entry, after dir and a '/' when dir is given (out: 11 + strlen(dir) + 1 bytes).  0, or
   -1 with 7. */
VLM_API int32_t zq_lc_spec2msg_dname(zq_locale *ctx, const char *spec, char *out,
                                     const char *registry, const char *dir);

/* Writes the conversion object name hhhhhhhh.cvo of code sets a and b, after dir and
   ZQ_DIR_MARK when dir is given (out: 13 + strlen(dir) + 1 bytes).  0, or -1 with 2. */
VLM_API int32_t zq_cs_nums2cv_fname(zq_locale *ctx, uint16_t a, uint16_t b, char *out,
                                    const char *dir);

/* Writes ll_TT.codeset[@modifier] from its pieces: ll_TT exactly, a code set of 1 to 5
   hexadecimal-class characters (more are ignored), a modifier of at most 4 alphanumeric
   characters or null (out: ZQ_LC_ITEM_SIZE).  0, or -1 with 7. */
VLM_API int32_t zq_lc_pieces2lc_spec(zq_locale *ctx, const char *lang_terr, const char *codeset,
                                     const char *modifier, char *out);

/* Splits a file name ll_tt/hhhh[modifier][.lco] (or with '\') into ll_TT (6 bytes), the
   code-set number in decimal (6 bytes) and the modifier (5 bytes).  0, or -1 with 7. */
VLM_API int32_t zq_lc_fname2lc_pieces(zq_locale *ctx, const char *fname, char *lang_terr,
                                      char *codeset, char *modifier);

/* Writes the normalised item ll_TT.number[@modifier] (out: ZQ_LC_ITEM_SIZE).  0 or -1. */
VLM_API int32_t _zq_lc_short_spec2lc_short_norm(zq_locale *ctx, const char *item, char *out,
                                                const char *registry);

/* Writes the normalised item, or for a list of six entries each followed by " ; " and
   sharing one code set, the six entries with normalised items (out: ZQ_LC_NORM_SIZE).
   0, or -1 with 7. */
VLM_API int32_t zq_lc_spec2lc_norm(zq_locale *ctx, const char *spec, char *out,
                                   const char *registry);

/* Writes the long form of an item: the lower-cased item for all six categories
   (out: ZQ_LC_LONG_SIZE).  0, or -1 with 7. */
VLM_API int32_t zq_lc_short2lc_long(zq_locale *ctx, const char *item, char *out,
                                    const char *registry);

/* Writes the single lower-cased item of a list whose six entries agree (case-insensitively)
   (out: ZQ_LC_ITEM_SIZE).  0, or -1 with 7 or the code-set lookup's error. */
VLM_API int32_t zq_lc_spec2lc_short(zq_locale *ctx, const char *spec, char *out,
                                    const char *registry);

/* Writes the lower-cased item of one category (2..7) of a list of all six categories whose
   code sets, when given, are known and equal (out: ZQ_LC_ITEM_SIZE).  0; -1 with 9 for a
   category outside 2..7, with 7 for a malformed list. */
VLM_API int32_t zq_lc_spec2category(zq_locale *ctx, const char *spec, int32_t category,
                                    char *out, const char *registry);

/* 0 when the text is a well-formed list (code sets and modifiers checked for their
   characters only), else -1 with 7. */
VLM_API int32_t zq_is_lc_spec(zq_locale *ctx, const char *spec);

/* Turns a list naming all six categories by locale file names (of any length, as file
   names may carry directories) back into a list of items ll_tt.number[@modifier], after
   checking that each file opens (in dir when given, else by the locale-file search).  out
   holds strlen(list) + 1 bytes.  0, or -1 with 15 (a file
   does not open) or 7 (malformed). */
VLM_API int32_t zq_lc_fname2lc_spec(zq_locale *ctx, const char *list, char *out,
                                    const char *dir);

#ifdef __cplusplus
}
#endif

#endif
