/* Number pictures: a typed value, a long, a double or a DECIMAL written under a format mask
   such as $$,$$$.&& or (###,##&.##), with the number and money conventions of the calling
   thread's locale context (DBMONEY or the locale's). */
#ifndef VLMPICTURE_H
#define VLMPICTURE_H

#include <stdint.h>

#include "decimal.h"
#include "typed_value.h"
#include "vlmdefs.h"

/* The longest mask, and the most bytes a picture's text takes before its terminator: the
   output buffer must hold VLM_PICTURE_SIZE bytes. */
#define VLM_PICTURE_MASK_MAX 80
#define VLM_PICTURE_SIZE 81

VLM_BEGIN_DECLS

/* Writes *v under the mask into out, NUL-terminated, at most 80 bytes before the terminator:
   the digits in the mask's digit positions (# & * < and the floating $ ( + -), the sign and
   currency symbols placed once, the locale's separators; a NULL value as blanks, one per mask
   byte; a number that does not fit as '*', one per character.  A mask with '$' or '@' or a
   MONEY value uses the money conventions.  0; -1217 mask longer than 80 bytes; -1273 digits
   or text longer than 80 bytes; the conversion error of a value that is no number (out is
   then empty); -406 without a thread block; -1 when the locale cannot be set up. */
VLM_API int32_t rfmtnum(value *v, const char *mask, char *out);
/* The same for a 4-byte integer, a double and a DECIMAL value. */
VLM_API int32_t rfmtlong(int32_t l, const char *mask, char *out);
VLM_API int32_t rfmtdouble(double d, const char *mask, char *out);
VLM_API int32_t rfmtdec(dec_t *d, const char *mask, char *out);

VLM_END_DECLS

#endif
