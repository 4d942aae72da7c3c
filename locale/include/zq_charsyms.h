/* Symbolic character names: conversion between characters of a character map and their
   names written in angle brackets ("<name>", a backslash taking the next character
   literally; written names escape '<' and '\').  Errors go to the map's own error word
   (through _zq_ext_errno). */
#ifndef ZQ_CHARSYMS_H
#define ZQ_CHARSYMS_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_charmap.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One slot of zq_mbtosymlist: the longest escaped name, its brackets and a NUL. */
#define ZQ_SYM_SLOT_SIZE 143

/* Writes the names of the characters at *cursor (n bytes; n <= 0: up to the terminator)
   into out (size bytes), NUL-terminated, and moves *cursor past what was converted.  The
   bytes written plus 1; -1 with 53 (a character without a name), 1 or 7 (an invalid or
   incomplete character within n bytes; *cursor on it), 14 (a name did not fit: the names
   before it are written and *cursor is on its character), or 2 for null pointers. */
VLM_API int32_t zq_mbstosyms(zq_charmap *cm, char *out, int32_t size,
                             const unsigned char **cursor, int32_t n);
/* The same for n wide characters (n < 1: up to the 0), each turned into its bytes first;
   *cursor moves by the characters converted.  0 with an empty output for an empty input;
   -1 (no error number) when scratch memory runs out. */
VLM_API int32_t zq_wcstosyms(zq_charmap *cm, char *out, int32_t size, const zq_wchar **cursor,
                             int32_t n);
/* Writes the bytes of every named character of the text at *cursor, then the terminator
   (as many zero bytes as the map's shortest character), moving *cursor past each symbol.
   The bytes written with the terminator; -1 with 9 (no room), or -1 without an error
   number for bad symbol syntax or an unknown name (the output is terminated there). */
VLM_API int32_t zq_symstombs(zq_charmap *cm, unsigned char *out, int32_t size,
                             const char **cursor);
/* The same into wide values (size counts values); the values written with the 0. */
VLM_API int32_t zq_symstowcs(zq_charmap *cm, zq_wchar *out, int32_t size, const char **cursor);
/* Writes the names of the character at s (within n bytes) into the first count slots of
   ZQ_SYM_SLOT_SIZE bytes.  The number of names it has (count 0 asks only for that); -1 with
   9 (slots missing), 1 or 7. */
VLM_API int32_t zq_mbtosymlist(zq_charmap *cm, char *slots, int32_t count,
                               const unsigned char *s, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
