/* Code-set conversion objects: handles loaded from conversion object files (.cvo), the
   conversion of text through them, whole or in fragments, and the sizes of output
   buffers. */
#ifndef ZQ_CONV_H
#define ZQ_CONV_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zq_cv_handle zq_cv_handle;

/* A stateless converter, chosen for a handle when it is loaded.  Same cursors and counts
   as zq_cv_mconv; len null means a NUL-terminated input, out null measures only. */
typedef int32_t (*zq_cv_converter)(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                                   unsigned char **out, int32_t *room, int32_t *substituted);

/* A conversion handle.  The error word stays first: other libraries read it through
   _zq_ext_errno, as with a locale context. */
struct zq_cv_handle {
    int32_t cv_errno;
    /* Between single-byte code sets: the converted byte of every byte value, or null.  It
       outlives the handle: zq_cv_unload leaves it, its user frees it with
       zq_destroystring. */
    unsigned char *sb_table;
    int32_t source_shifts; /* non-zero: the source has two shift states (second trie) */
    int32_t target_shifts; /* non-zero: the target has two shift states */
    int32_t shift_len[4];
    /* n[1] is the target's longest character (1..4); n[0] its shortest, n[4] and n[5] the
       source's shortest and longest; n[2], n[3] and n[6] are carried as read. */
    int32_t n[7];
    float expansion; /* the most output bytes one input byte can give */
    /* [0] switches the target to its second shift state, [1] back to its first. */
    unsigned char shift_seq[4][4];
    zq_mbtree *trie;        /* source characters in the first source state */
    zq_mbtree *second_trie; /* in the second source state, or null */
    zq_cv_converter convert;
};

/* Bits of byte 0 of a conversion value; bits 0-2 hold its count of target bytes.  A value
   with none of bits 3-7 set has no conversion. */
#define ZQ_CV_LEN_MASK 0x07u
#define ZQ_CV_TERMINATOR 0x08u /* ends a NUL-terminated input */
#define ZQ_CV_SUBSTITUTE 0x20u /* not an exact conversion */
#define ZQ_CV_SECOND_STATE 0x40u /* written in the target's second shift state */
#define ZQ_CV_TOGGLE_SOURCE 0x80u /* the source switches shift state after it */

/* The caller's state across the fragments of one text.  first_frag resets both shift
   states; last_frag returns the target to its first state after the text's last
   character. */
typedef struct conv_state {
    int32_t first_frag;
    int32_t last_frag;
    int32_t source_state;
    int32_t target_state;
    void *ext_state;
} conv_state;

/* When an open cannot make a handle it hands out one of three static handles, whose error
   words say why: 3 no memory, 8 no conversion file or no code-set name, 7 a locale
   specification without a code set.  zq_cv_unload ignores them. */

/* Opens the conversion file of that name (found by the locale-file search in the "cv"
   directories of version 9) into a new handle.  0; or -1 with the error in the handle's
   word: 8 (no name, no file, bad header, target length outside 1..4, malformed field),
   21 or 3 (bad trie); *cv is the no-memory handle when no handle could be made.  A failed
   handle is released with zq_cv_unload like a good one. */
VLM_API int32_t zq_iconv_open1(zq_cv_handle **cv, const char *file);
/* Opens <source>_<target>.cvo (target first, as iconv_open).  Equal names, a null name or
   a file name over 1023 characters: the no-file handle and -1.  Else as zq_iconv_open1. */
VLM_API int32_t zq_iconv_open(zq_cv_handle **cv, const char *target, const char *source);
/* As zq_iconv_open for the code-set parts (after the first '.', up to a blank, '@' or the
   end) of two locale specifications.  1 with a handle; 0 with *cv null when the parts are
   equal (compared without case: no conversion is needed); -1 with the no-file handle when
   a part is empty, else with the failed handle. */
VLM_API int32_t zq_cv_open(zq_cv_handle **cv, const char *target_spec, const char *source_spec);
/* Opens the file named by the code-set numbers of two locale specifications, source then
   target as four lower-case hexadecimal digits each (04e40333.cvo), in dir when dir is not
   null, else by the locale-file search.  registry is passed to the code-set lookup.  1 with
   a handle; 0 with *cv null for equal numbers; -1 with the no-code-set handle when a
   number cannot be had, the no-memory handle, or the failed handle. */
VLM_API int32_t zq_cv_load(zq_cv_handle **cv, const char *target_spec, const char *source_spec,
                           const char *registry, const char *dir);
/* Releases a handle and its tries (not its single-byte table).  0; 0 for the static
   handles, which stay; -1 for null. */
VLM_API int32_t zq_cv_unload(zq_cv_handle *cv);

/* Converts from *in, *len bytes (len null: through the source's terminator character), to
   *out with *room bytes free (out null: measures only).  Cursors and counts move past what
   was converted and written (bytes of the room after the output cursor may be
   overwritten, none past the room); *substituted (when not null) becomes 1 when a substitute
   conversion was used, else 0.  state carries shift states across fragments (null: one
   whole text).  0; -1 with the handle's error word: 1 (not a character of the source, or
   no conversion for it), 7 (the input ends inside a character: pass its bytes again with
   the next fragment), 14 (the output is full; everything before it is converted), 2 (a
   null cursor or count), 9 (a negative count); the cursors then stand on the character
   that failed.  -1 alone for a null or static handle. */
VLM_API int32_t zq_cv_mconv(zq_cv_handle *cv, conv_state *state, const unsigned char **in,
                            int32_t *len, unsigned char **out, int32_t *room,
                            int32_t *substituted);
/* zq_cv_mconv of one whole text (no state). */
VLM_API int32_t zq_miconv(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                          unsigned char **out, int32_t *room, int32_t *substituted);
/* zq_cv_mconv without output: *room goes down by the bytes that would be written. */
VLM_API int32_t zq_mconvlen(zq_cv_handle *cv, conv_state *state, const unsigned char **in,
                            int32_t *len, int32_t *room, int32_t *substituted);
/* The handle's expansion factor (1 for null, meaning no conversion). */
VLM_API float zq_iconv_expansion(zq_cv_handle *cv);
/* The output size for n input bytes: n times the expansion factor raised to the next
   whole number (n for a null handle).  -1 with 9 for a negative n, with 6 when the size
   passes 2^31 - 1. */
VLM_API int32_t zq_cv_outbuflen(zq_cv_handle *cv, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
