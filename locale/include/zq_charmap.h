/* Character maps: the characters of a code set and their symbolic names, loaded from a
   character-map object file (.cmo). */
#ifndef ZQ_CHARMAP_H
#define ZQ_CHARMAP_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A loaded character map; its first word is its error word, read through _zq_ext_errno. */
typedef struct zq_charmap zq_charmap;

/* Loads the character map of a locale specification (its code set's hhhh.cmo, or the file
   of that very name when the specification names no registered code set) from dir when dir
   is not null, else by the locale-file search; registry is passed to the code-set lookup
   (null: its default).  0 with *handle set; -1 with *handle pointing at an object whose
   error word tells why: 3 (no memory), 8 (not found), 11 (not a character map or a
   malformed line), 51 (wrong version).  A failed load is released with zq_cm_unload like a
   good one. */
VLM_API int32_t zq_cm_load(zq_charmap **handle, const char *spec, const char *registry,
                           const char *dir);
/* Releases a character map and everything it holds; null and the static error objects are
   ignored. */
VLM_API void zq_cm_unload(zq_charmap *cm);
/* The byte count of the character at s within n bytes; 0 for null bytes; -1 with 7 (n <= 0
   or incomplete) or 1 (not a character of the map) in the map's error word. */
VLM_API int32_t zq_cm_mblen(zq_charmap *cm, const unsigned char *s, int32_t n);
/* The longest and shortest character of the map (0 and 4 for a map without characters). */
VLM_API int32_t zq_mb_cm_max(zq_charmap *cm);
VLM_API int32_t zq_mb_cm_min(zq_charmap *cm);
/* The code-set name of the map's header (empty when it has none). */
VLM_API const char *zq_cm_csname(zq_charmap *cm);
/* The compiler version (3 in every loaded map) and the source version (0 when absent). */
VLM_API int32_t zq_cm_cmpver(zq_charmap *cm);
VLM_API int32_t zq_cm_srcver(zq_charmap *cm);

#ifdef __cplusplus
}
#endif

#endif
