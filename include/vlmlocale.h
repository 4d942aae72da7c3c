/* The client locale of the runtime: binding it, and converting text between the code sets
   of two locale specifications (as language-library names such as "en_US.819"). */
#ifndef VLMLOCALE_H
#define VLMLOCALE_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* The language library's state of a text converted in pieces (zq_conv.h). */
struct conv_state;

/* Loads the client locale (mode 1) into the calling thread's locale context when it is not
   loaded yet: CLIENT_LOCALE, else under DBNLS the LC_ variables, else en_US.1252; the
   conversions to and from DB_LOCALE when its code set differs.  0, or a negative code
   (-23101 categories cannot be loaded, -23102 no memory, -23104 no conversion file, -23109
   a category marked missing, -23115 categories of different code sets, -34394 a locale
   that does not keep ASCII letters single-byte); any other mode -1, nothing touched.  A
   failed load is tried again on the next use. */
VLM_API int32_t service30(int32_t mode);
/* Makes sure the calling thread's locale context is loaded; 0, or -1. */
VLM_API int32_t vlm_zq_init(void);
/* Chooses the current context's date format again from DBDATE, ZQ_DATE or the locale; 0 or
   the negative code of the choice. */
VLM_API int32_t getlvxfmt(void);

/* Converts from *in (*in_room bytes; in_room null: through its terminator) to *out with
   *out_room bytes free, moving the cursors and counts past what was done, and stores a NUL
   at the output cursor (leave a byte for it beyond *out_room).  state carries shift states
   across the pieces of one text (null: one whole text).  0, or the language library's
   error number (8 when there is no conversion between the two, 14 when the output is full,
   1 for a character that cannot be converted).  Equal code sets: a copy. */
VLM_API int32_t vlm_zq_cv_mconv(struct conv_state *state, unsigned char **out,
                                int32_t *out_room, const char *target,
                                const unsigned char **in, int32_t *in_room, const char *source);
/* The output size n input bytes need under the conversion (n for equal code sets); -1. */
VLM_API int32_t vlm_zq_cv_outbuflen(const char *target, const char *source, int32_t n);
/* 1 when the two specifications name different code sets, 0 when the same, -1 when either
   names no known code set. */
VLM_API int32_t vlm_zq_conv_needed(const char *spec1, const char *spec2);
/* Stores the 256-byte table of a conversion between single-byte code sets in *table (null
   for equal code sets and for others); the caller frees it with free.  0, or -1. */
VLM_API int32_t vlm_zq_cv_sb2sb_table(const char *target, const char *source,
                                      unsigned char **table);

VLM_END_DECLS

#endif
