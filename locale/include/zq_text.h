/* Text in a locale's code set: wide-to-multibyte string conversion, lengths, character
   classes and case, and the string library of multibyte strings (bytes in the code set,
   ended by the terminator: as many zero bytes as the code set's shortest character) and
   wide strings (32-bit values ended by 0), with stream input and output through the hooks.

   Errors go to the context's error word (through _zq_ext_errno); success leaves it alone
   unless a function says otherwise.  The explicit-length forms (_vlm_zq_...) take a length
   after each string: -1 for a terminated string, else the bytes (multibyte) or values
   (wide); with two strings both are -1 or neither (else 56); another negative length is 9;
   a null string is 2.  These checks come before anything is read or written. */
#ifndef ZQ_TEXT_H
#define ZQ_TEXT_H

#include <stdint.h>
#include <stdio.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The failure result of the functions that return a wide character. */
#define ZQ_WEOF 0xFFFFFFFFu

/* ---- Wide to multibyte strings and lengths --------------------------------------------- */

/* Single-byte code sets: each value (below 256, else -1 with 1) becomes one byte, until
   count values (-1: through the 0, whose terminator is written but not counted) or size
   bytes are done.  The bytes written; 0 for size <= 0. */
VLM_API int32_t _vlm_zq_is_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                    int32_t count, int32_t size);
/* _vlm_zq_is_wcstombs of a terminated wide string (also exported as is_wcstombs). */
VLM_API int32_t _zq_is_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                int32_t size);
/* Any code set: converts count values (-1: through the 0, then writes the terminator, not
   counted) while each whole character fits in size bytes.  The bytes written (0 when the
   first character does not fit); -1 with 1 for a value that is not a character. */
VLM_API int32_t _vlm_zq_full_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                      int32_t count, int32_t size);
VLM_API int32_t zq_full_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                 int32_t size);

/* The values before the 0 (0 for null). */
VLM_API int32_t zq_wcslen(const zq_wchar *w);
/* The bytes of a wide string with its 0: (zq_wcslen + 1) x 4. */
VLM_API int32_t zq_wcsbytes(const zq_wchar *w);
/* The bytes of a terminated multibyte string with its terminator; 0 for null, 0 with 1 for
   an invalid sequence. */
VLM_API int32_t zq_mbsbytes(zq_locale *ctx, const unsigned char *s);
/* The characters before the terminator; -1 with 1 (invalid) or 2 (null). */
VLM_API int32_t _zq_im_mbslen(zq_locale *ctx, const unsigned char *s);
/* The characters in len bytes (-1: before the terminator), a terminator character counting
   as one; -1 with 1 for an invalid sequence or a last character that runs past len. */
VLM_API int32_t _vlm_zq_im_mbfslen(zq_locale *ctx, const unsigned char *s, int32_t len);

/* ---- Classes ---------------------------------------------------------------------------- */

/* The mask of a class name: upper 1, lower 2, alpha 4, digit 8, space 16, cntrl 32, punct
   64, graph 128, print 256, xdigit 512, blank 1024, alnum 12, then the locale's own classes
   (2048 << number); 0 for any other name (names are case-sensitive). */
VLM_API int32_t zq_ctype(zq_locale *ctx, const char *name);
/* The class value of wc AND mask (also im_iswctype); 0 with 1 when wc is not a character. */
VLM_API int32_t _zq_im_iswctype(zq_locale *ctx, zq_wchar wc, int32_t mask);
/* The same for the character at s (also im_ismctype); 0 with 1 or 2. */
VLM_API int32_t _zq_im_ismctype(zq_locale *ctx, const unsigned char *s, int32_t mask);
/* The same within n bytes; 0 with 7 (n <= 0 or incomplete), 1 or 2. */
VLM_API int32_t _vlm_zq_im_ismctype(zq_locale *ctx, const unsigned char *s, int32_t n,
                                    int32_t mask);

/* ---- Case ------------------------------------------------------------------------------- */

/* The case-mapped character, or wc itself when it has no mapping or is not a character (1
   stored then).  _zq_im_towlower is also exported as im_towlower. */
VLM_API zq_wchar _zq_im_towupper(zq_locale *ctx, zq_wchar wc);
VLM_API zq_wchar _zq_im_towlower(zq_locale *ctx, zq_wchar wc);
/* Writes the mapped form of the character at in to out (4 bytes of room), or copies it.
   (source bytes << 8) | bytes written; a source that is not a character is copied up to the
   bad byte with 1 stored; 0 with 2 for null pointers.  _zq_im_tomlower is also exported as
   im_tomlower. */
VLM_API int32_t _zq_im_tomupper(zq_locale *ctx, unsigned char *out, const unsigned char *in);
VLM_API int32_t _zq_im_tomlower(zq_locale *ctx, unsigned char *out, const unsigned char *in);
/* The same within n bytes; 0 with 7, 1 or 2 when the source is not a whole character. */
VLM_API int32_t _vlm_zq_im_tomupper(zq_locale *ctx, unsigned char *out, const unsigned char *in,
                                    int32_t n);
VLM_API int32_t _vlm_zq_im_tomlower(zq_locale *ctx, unsigned char *out, const unsigned char *in,
                                    int32_t n);
/* Case-converts a terminated string into out (sized with zq_case_conv_outbuflen) with its
   terminator.  The bytes before the terminator; -1 with 1 or 2. */
VLM_API int32_t zq_tombsupper(zq_locale *ctx, unsigned char *out, const unsigned char *in);
VLM_API int32_t zq_tombslower(zq_locale *ctx, unsigned char *out, const unsigned char *in);
/* Case-converts a wide string into out (as long as in; may be in itself) with its 0.  0;
   -1 with 1 for a value that is not a character, 2 for null. */
VLM_API int32_t zq_towcsupper(zq_locale *ctx, zq_wchar *out, const zq_wchar *in);
VLM_API int32_t zq_towcslower(zq_locale *ctx, zq_wchar *out, const zq_wchar *in);
/* The output size that case-converting n bytes needs: n x the locale's expansion factor
   rounded up to a whole number (0 for n <= 0; -1 with 6 when it exceeds 32 bits). */
VLM_API int32_t zq_case_conv_outbuflen(zq_locale *ctx, int32_t n);

/* ---- Stepping and positions ------------------------------------------------------------- */

/* Writes the terminator at p; its size. */
VLM_API int32_t zq_mbsterm(zq_locale *ctx, unsigned char *p);
/* The terminator size when p holds the terminator, else 0. */
VLM_API int32_t zq_ismbsterm(zq_locale *ctx, const unsigned char *p);
/* The start of the character after the one at p (the terminator steps like any other);
   null with 1 (invalid) or 2. */
VLM_API unsigned char *zq_full_mbsnext(zq_locale *ctx, const unsigned char *p);
/* The same within n bytes; null with 7 (n <= 0 or incomplete), 1 or 2. */
VLM_API unsigned char *_vlm_zq_full_mbsnext(zq_locale *ctx, const unsigned char *p, int32_t n);
/* The start of the character that holds the byte before pos, walking from start; null with
   5 (pos not after start), 1 or 2. */
VLM_API unsigned char *zq_full_mbsprev(zq_locale *ctx, const unsigned char *start,
                                       const unsigned char *pos);
/* The start of character i (0-based; i may name the terminator); null with 4 (i < 0 or past
   the terminator), 2 or 1. */
VLM_API unsigned char *zq_full_getmbsi(zq_locale *ctx, const unsigned char *s, int32_t i);
/* Replaces character i (before the terminator) by the character at ch, moving the rest of
   the string with its terminator behind it; s must have room when ch is longer.  The
   position of character i; null with 2, 4, 1 or 3. */
VLM_API unsigned char *zq_full_putmbsi(zq_locale *ctx, unsigned char *s, int32_t i,
                                       const unsigned char *ch);
/* The offset of pos inside the character that holds it (0 at a character start) with that
   character's byte count in *len; -1 with *len 0 and 7 (pos before start), 4 (pos past the
   terminator), 1 or 2. */
VLM_API int32_t zq_full_charoffset(zq_locale *ctx, const unsigned char *start,
                                   const unsigned char *pos, int32_t *len);

/* ---- Trailing blanks ------------------------------------------------------------------- */

/* Trailing blanks of multibyte strings are "blank" characters that are not "cntrl"; of the
   wide lengths "space" values that are not "cntrl"; zq_wcsntstrunc cuts every "space".
   The characters (or bytes) up to and including the last other character; -1 with 2, 9 or
   the character error (1, 7). */
VLM_API int32_t zq_mbsntslen(zq_locale *ctx, const unsigned char *s);
VLM_API int32_t _vlm_zq_mbsntslen(zq_locale *ctx, const unsigned char *s, int32_t len);
VLM_API int32_t zq_mbsntsbytes(zq_locale *ctx, const unsigned char *s);
VLM_API int32_t _vlm_zq_mbsntsbytes(zq_locale *ctx, const unsigned char *s, int32_t len);
VLM_API int32_t zq_wcsntslen(zq_locale *ctx, const zq_wchar *w);
VLM_API int32_t _vlm_zq_wcsntslen(zq_locale *ctx, const zq_wchar *w, int32_t count);
/* Writes 0 at the start of the trailing run of "space" values; w, or null with 2. */
VLM_API zq_wchar *zq_wcsntstrunc(zq_locale *ctx, zq_wchar *w);
/* Writes the terminator at the start of the trailing blank run and returns that position;
   null when there is no trailing blank (nothing written), with 1 or 2. */
VLM_API unsigned char *zq_mbsntstrunc(zq_locale *ctx, unsigned char *s);

/* ---- Display widths --------------------------------------------------------------------- */

/* 0 for the terminator, 2 for a character of class "full_width", 1 for another printable
   one; -1 with 7 for a character that is not printable. */
VLM_API int32_t zq_wcwidth(zq_locale *ctx, zq_wchar wc);
/* The same at p; a one-byte character that is not printable is 1; -1 with 7 or 2. */
VLM_API int32_t zq_mbwidth(zq_locale *ctx, const unsigned char *p);
/* The widths of at most count characters before the terminator; -1 with 2, 4, 7 or 1. */
VLM_API int32_t zq_wcswidth(zq_locale *ctx, const zq_wchar *w, int32_t count);
VLM_API int32_t zq_mbswidth(zq_locale *ctx, const unsigned char *s, int32_t count);
/* The widths from start up to end (exclusive), stopping at the terminator; -1 with 2, 5, 7
   or 1.  zq_mbspwidth clears the error word first. */
VLM_API int32_t zq_wcspwidth(zq_locale *ctx, const zq_wchar *start, const zq_wchar *end);
VLM_API int32_t zq_mbspwidth(zq_locale *ctx, const unsigned char *start,
                             const unsigned char *end);

/* ---- Wide copy and concatenation (ctx may be null: no error is stored then) ------------- */

/* count -1: copies through the 0 and returns the values before it; else copies count values
   (no 0) and returns count.  -1 with 9 or 2. */
VLM_API int32_t _vlm_zq_wcscpy(zq_locale *ctx, zq_wchar *dst, const zq_wchar *src,
                               int32_t count);
VLM_API zq_wchar *zq_wcscpy(zq_wchar *dst, const zq_wchar *src);
/* src count -1: at most n values before the 0, then 0 up to n values; else min(n, count)
   values.  The values taken from src; -1 with 9 or 2. */
VLM_API int32_t _vlm_zq_wcsncpy(zq_locale *ctx, zq_wchar *dst, const zq_wchar *src,
                                int32_t count, int32_t n);
VLM_API zq_wchar *zq_wcsncpy(zq_wchar *dst, const zq_wchar *src, int32_t n);
/* Appends src (at most n values) after the dst values; the new length (terminated in the
   -1 form).  -1 with 56, 9 or 2. */
VLM_API int32_t _vlm_zq_wcscat(zq_locale *ctx, zq_wchar *dst, int32_t dcount,
                               const zq_wchar *src, int32_t scount);
VLM_API zq_wchar *zq_wcscat(zq_wchar *dst, const zq_wchar *src);
VLM_API int32_t _vlm_zq_wcsncat(zq_locale *ctx, zq_wchar *dst, int32_t dcount,
                                const zq_wchar *src, int32_t scount, int32_t n);
VLM_API zq_wchar *zq_wcsncat(zq_wchar *dst, const zq_wchar *src, int32_t n);

/* ---- Multibyte copy and concatenation --------------------------------------------------- */

/* Copies src with its terminator; dst, or null with 2 or 1. */
VLM_API unsigned char *zq_full_mbscpy(zq_locale *ctx, unsigned char *dst,
                                      const unsigned char *src);
/* -1: as zq_full_mbscpy, the bytes copied with the terminator; else copies len bytes and
   checks they are whole characters, returning len.  -1 with 2, 9, 1 or 7. */
VLM_API int32_t _vlm_zq_mbscpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                               int32_t len);
/* Copies the first n characters of src (fewer at its terminator) and a terminator; dst, or
   null with 2, 4 or 1. */
VLM_API unsigned char *zq_mbsncpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                  int32_t n);
/* The bytes of the first n characters of src (within len, not terminated; -1: as
   zq_mbsncpy); -1 with 2, 4, 9, 1 or 7. */
VLM_API int32_t _vlm_zq_mbsncpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                int32_t len, int32_t n);
/* Appends src with its terminator; dst, or null with 2 or 1. */
VLM_API unsigned char *zq_full_mbscat(zq_locale *ctx, unsigned char *dst,
                                      const unsigned char *src);
/* -1/-1: as zq_full_mbscat, dst's bytes plus src's with the terminator; else appends the
   src bytes and checks the result, returning its length.  -1 with 56, 9, 2, 1 or 7. */
VLM_API int32_t _vlm_zq_mbscat(zq_locale *ctx, unsigned char *dst, int32_t dlen,
                               const unsigned char *src, int32_t slen);
/* Appends the first n characters of src and a terminator; dst, or null. */
VLM_API unsigned char *zq_mbsncat(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                  int32_t n);
/* As zq_mbsncat (-1/-1) or with lengths; the new length without terminator, or -1. */
VLM_API int32_t _vlm_zq_mbsncat(zq_locale *ctx, unsigned char *dst, int32_t dlen,
                                const unsigned char *src, int32_t slen, int32_t n);

/* ---- Wide searches (ctx must not be null) ----------------------------------------------- */

/* A search that finds nothing returns null (or the count) with the error word set to 0. */
VLM_API zq_wchar *_vlm_zq_wcschr(zq_locale *ctx, const zq_wchar *w, int32_t count, zq_wchar v);
VLM_API zq_wchar *zq_wcschr(zq_locale *ctx, const zq_wchar *w, zq_wchar v);
VLM_API zq_wchar *_vlm_zq_wcsrchr(zq_locale *ctx, const zq_wchar *w, int32_t count, zq_wchar v);
VLM_API zq_wchar *zq_wcsrchr(zq_locale *ctx, const zq_wchar *w, zq_wchar v);
VLM_API int32_t _vlm_zq_wcsspn(zq_locale *ctx, const zq_wchar *w, int32_t count,
                               const zq_wchar *set, int32_t scount);
VLM_API int32_t zq_wcsspn(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set);
VLM_API int32_t _vlm_zq_wcscspn(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                const zq_wchar *set, int32_t scount);
VLM_API int32_t zq_wcscspn(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set);
VLM_API zq_wchar *_vlm_zq_wcspbrk(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                  const zq_wchar *set, int32_t scount);
VLM_API zq_wchar *zq_wcspbrk(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set);
VLM_API zq_wchar *_vlm_zq_wcswcs(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                 const zq_wchar *sub, int32_t scount);
VLM_API zq_wchar *zq_wcswcs(zq_locale *ctx, const zq_wchar *w, const zq_wchar *sub);

/* ---- Multibyte searches ----------------------------------------------------------------- */

/* Characters compare by length and bytes; the terminator character is never found.  An
   invalid sequence ends a search with null (or -1) and 1. */
VLM_API unsigned char *zq_full_mbschr(zq_locale *ctx, const unsigned char *s,
                                      const unsigned char *ch);
VLM_API unsigned char *_vlm_zq_mbschr(zq_locale *ctx, const unsigned char *s, int32_t len,
                                      const unsigned char *ch, int32_t chlen);
/* zq_full_mbsrchr clears the error word first. */
VLM_API unsigned char *zq_full_mbsrchr(zq_locale *ctx, const unsigned char *s,
                                       const unsigned char *ch);
VLM_API unsigned char *_vlm_zq_mbsrchr(zq_locale *ctx, const unsigned char *s, int32_t len,
                                       const unsigned char *ch, int32_t chlen);
/* Sets are multibyte strings of characters; 3 when the set cannot be held. */
VLM_API int32_t zq_full_mbsspn(zq_locale *ctx, const unsigned char *s,
                               const unsigned char *set);
VLM_API int32_t _vlm_zq_mbsspn(zq_locale *ctx, const unsigned char *s, int32_t len,
                               const unsigned char *set, int32_t slen);
VLM_API int32_t zq_full_mbscspn(zq_locale *ctx, const unsigned char *s,
                                const unsigned char *set);
VLM_API int32_t _vlm_zq_mbscspn(zq_locale *ctx, const unsigned char *s, int32_t len,
                                const unsigned char *set, int32_t slen);
VLM_API unsigned char *zq_full_mbspbrk(zq_locale *ctx, const unsigned char *s,
                                       const unsigned char *set);
VLM_API unsigned char *_vlm_zq_mbspbrk(zq_locale *ctx, const unsigned char *s, int32_t len,
                                       const unsigned char *set, int32_t slen);
/* The first character position where the bytes of sub follow; an empty sub matches a
   non-empty string at its start.  The explicit form checks that sub is whole characters. */
VLM_API unsigned char *zq_full_mbsmbs(zq_locale *ctx, const unsigned char *s,
                                      const unsigned char *sub);
VLM_API unsigned char *_vlm_zq_mbsmbs(zq_locale *ctx, const unsigned char *s, int32_t len,
                                      const unsigned char *sub, int32_t slen);

/* ---- Streams (through the stream hooks only) -------------------------------------------- */

/* A byte source: the next byte (0..255) of data, or -1. */
typedef int (*zq_mb_reader)(void *data);
/* A byte sink: writes the byte to data; -1 on failure. */
typedef int (*zq_mb_writer)(int byte, void *data);

/* Reads one character into buf (4 bytes of room).  0 with its byte count in *len; -1 with
   the bytes read so far in buf and *len, and 16 (nothing read), 7 (the source ended inside
   the character) or 1 (invalid). */
VLM_API int32_t zq_getmb(zq_locale *ctx, unsigned char *buf, zq_mb_reader reader, void *data,
                         int32_t *len);
/* One character from a stream into buf; its byte count, or -1 with 16, 13, 7 or 1. */
VLM_API int32_t zq_full_fgetmb(zq_locale *ctx, unsigned char *buf, FILE *stream);
/* One character from a stream as a wide character; ZQ_WEOF with 16 (end of file first), 7
   (end of file inside it), 13 (stream error), 17 (no byte without either) or 1. */
VLM_API zq_wchar zq_full_fgetwc(zq_locale *ctx, FILE *stream);
/* Reads characters up to and including a newline (or up to the end of the stream), then the
   terminator, all within size bytes.  buf; null with 14 (no room), 16 (the stream ended
   before any character), 13, 7 or 1. */
VLM_API unsigned char *zq_fgetmbs(zq_locale *ctx, unsigned char *buf, int32_t size,
                                  FILE *stream);
/* The same for wide characters; size counts values, the newline 10 is kept. */
VLM_API zq_wchar *zq_fgetwcs(zq_locale *ctx, zq_wchar *buf, int32_t size, FILE *stream);
/* Writes the character at ch (within n bytes; n < 0: the longest character) byte by byte;
   the terminator character as the terminator.  0 with the bytes written in *count; -1 with
   13 and the bytes written before the failure, or -1 with *count 0 and 1, 7 or 2. */
VLM_API int32_t zq_putmb(zq_locale *ctx, const unsigned char *ch, int32_t n,
                         zq_mb_writer writer, void *data, int32_t *count);
/* As zq_putmb, writing a terminator character as its own bytes. */
VLM_API int32_t _vlm_zq_putmb(zq_locale *ctx, const unsigned char *ch, int32_t n,
                              zq_mb_writer writer, void *data, int32_t *count);
/* Writes one character to a stream; ch, or null. */
VLM_API const unsigned char *zq_fputmb(zq_locale *ctx, const unsigned char *ch, FILE *stream);
/* Writes one wide character; wc, or ZQ_WEOF with 1 or 13. */
VLM_API zq_wchar zq_fputwc(zq_locale *ctx, zq_wchar wc, FILE *stream);
/* Writes the bytes before the terminator in one write; 0, or -1 with 13 (short write), 1
   (invalid, nothing written) or 2. */
VLM_API int32_t zq_fputmbs(zq_locale *ctx, const unsigned char *s, FILE *stream);
/* Writes each value before the 0; 0 or -1. */
VLM_API int32_t zq_fputwcs(zq_locale *ctx, const zq_wchar *w, FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
