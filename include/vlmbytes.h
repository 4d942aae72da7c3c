/* Byte, string, CHAR-field and number-in-buffer helpers of the client runtime. */
#ifndef VLMBYTES_H
#define VLMBYTES_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Compares n bytes as unsigned values: 0, or -1 / 1 at the first difference. */
VLM_API int32_t bycmpr(const char *first, const char *second, int32_t n);
/* Copies n bytes; overlapping ranges get the source bytes as they were before the copy.
   Null pointers or n <= 0 do nothing. */
VLM_API void bycopy(const char *from, char *to, int32_t n);
/* Sets n bytes to `byte`. */
VLM_API void byfill(char *to, int32_t n, char byte);
/* The length of a CHAR field of `width` bytes without its trailing blanks: in a multibyte
   client locale the trailing run of blank characters, otherwise trailing 0x20 bytes; 0 for
   a null field. */
VLM_API int32_t byleng(const char *field, int32_t width);
/* The length of a CHAR field of `width` bytes without its trailing blanks (0x20); 0 for a
   null field. */
VLM_API int32_t vlm_byleng(const char *field, int32_t width);

/* NUL-terminated strings; null pointers are allowed everywhere. */
/* Copies `from` with its terminator (an empty string for a null `from`). */
VLM_API void stcopy(const char *from, char *to);
/* Appends `from` to `to`; nothing when either is null. */
VLM_API void stcat(const char *from, char *to);
/* The length; 0 for null. */
VLM_API int32_t stleng(const char *s);
/* Byte comparison: 0 when equal (also both null), -1 when only one is null, else 1 or -1 by
   the first differing byte (unsigned). */
VLM_API int32_t stcmpr(const char *first, const char *second);
/* The first occurrence of `c` before the terminator, or null. */
VLM_API char *stchr(const char *s, char c);
/* Compares at most n characters, a NUL and a blank both ending a text: 0 when the texts
   agree up to their ends (also both null), -1 otherwise. */
VLM_API int32_t cmprstr(const char *first, const char *second, int32_t n);

/* CHAR fields: fixed-width, blank-padded, not terminated. */
/* Compares two fields as if the shorter were padded with blanks: <0, 0, >0; 0 when both are
   null, -1 when one is. */
VLM_API int32_t charcmp(const char *first, int32_t width1, const char *second, int32_t width2);
/* Copies a field without its trailing blanks into `to` and terminates it. */
VLM_API void ldchar(const char *field, int32_t width, char *to);
/* Stores a string into a field and fills the rest with blanks (all blanks for null); a
   string longer than the field fills it. */
VLM_API void stchar(const char *from, char *field, int32_t width);

/* Numbers in buffers. */
/* Stores a 32-bit integer big-endian; returns the stored bytes read in this machine's order. */
VLM_API int32_t stlong(int32_t value, char *buf);
/* Loads a 32-bit big-endian integer. */
VLM_API int32_t ldlong(const char *buf);
/* Stores a float in this machine's order, or 4 bytes 0xFF (NULL) when `isnull` is set. */
VLM_API void stfltnull(float value, char *buf, int16_t isnull);
/* Loads a float; *isnull becomes 1 for 4 bytes 0xFF (the value then has all bits set),
   else 0. */
VLM_API float ldfltnull(const char *buf, int16_t *isnull);
/* Stores a double in this machine's order, or 8 bytes 0xFF when `isnull` is set. */
VLM_API void stdblnull(double value, char *buf, int16_t isnull);
/* Loads a double; *isnull becomes 1 for 8 bytes 0xFF, else 0. */
VLM_API double lddblnull(const char *buf, int16_t *isnull);

VLM_END_DECLS

#endif
