// The runtime's uniform calls of the language library's code-set conversions, with a
// conversion handle of a locale context (null: no conversion is needed, the text is copied
// or measured unchanged).  A text is a pointer and an optional pointer to its length; a null
// length pointer means a NUL-terminated text.  Failures give -1 with the code in the
// thread's locale error word: -23112 bad argument, -23102 no memory, -23103 a character
// that cannot be converted, -23113 any other conversion failure.
#ifndef CLIENTRT_CORE_LVX_CONVERT_H
#define CLIENTRT_CORE_LVX_CONVERT_H

#include <cstdint>

#include "zq_conv.h"

constexpr int32_t LVX_CONV_EBADARG = -23112;
constexpr int32_t LVX_CONV_ENOMEM = -23102;
constexpr int32_t LVX_CONV_EILSEQ = -23103;
constexpr int32_t LVX_CONV_EFAILED = -23113;

// The error of a handle's last failure.  The language library reports it through its errno
// hook, which the binding points at a word of the calling thread; a static handle of a
// failed open keeps its reason in its own word.
int32_t lvx_cv_error(zq_cv_handle *cv);
// Clears that error before a call whose failure is to be read.
void lvx_cv_clear_error(zq_cv_handle *cv);

// A buffer that the conversion enlarges as needed; the record and its data are the
// caller's.  size is the usable bytes; the data has 4 bytes beyond it.
struct lvx_growbuf {
    int32_t size;
    char *data;
};

// Converts into out (size bytes).  The bytes written; 0 for an unconverted copy (no handle:
// the given bytes, or the string with its terminator, at most size); -1.  *cut (when not
// null) becomes 1 when the output was too small and the text was cut, else 0.
int32_t lvx_conv_into(zq_cv_handle *cv, const char *text, const int32_t *len, char *out,
                      int32_t size, int32_t *cut);
// Converts the text over itself; room is the size of its buffer.  The bytes of converted
// text now at the start of the buffer (the caller terminates it; the terminator is not
// converted); 0 without a handle; -1 (the text is then unchanged).  *cut as lvx_conv_into.
int32_t lvx_conv_inplace(zq_cv_handle *cv, char *text, const int32_t *len, int32_t room,
                         int32_t *cut);
// Converts into a new block of the needed size plus 4 bytes, which the caller owns (free it
// with the C runtime's free).  The bytes written; 0 for an unconverted copy (terminated);
// -1 with *out null.  A NUL-terminated text is converted through its terminator.
int32_t lvx_conv_alloc(zq_cv_handle *cv, const char *text, const int32_t *len, char **out);
// The output size n input bytes need: n times the handle's expansion factor raised to the
// next whole number; n without a handle; -1 for a negative n or a size past 2^31 - 5.
int32_t lvx_conv_outlen(zq_cv_handle *cv, int32_t n);
// The length of the converted text (converted and discarded); without a handle the string
// length plus 1, or the given length; -1.  Clears the thread's locale error word first.
int32_t lvx_conv_len(zq_cv_handle *cv, const char *text, const int32_t *len);
// Converts into buf, enlarged first when it is smaller than the needed size (the old data
// is kept when that fails).  The bytes written; 0 for an unconverted copy; -1.
int32_t lvx_conv_tobuf(zq_cv_handle *cv, const char *text, const int32_t *len,
                       lvx_growbuf *buf);

// What the file-name wrappers call: converts a path with the current context's file-name
// handle into out (room bytes, terminated).  0 when there is no handle (the path is used
// as it is), 1 when converted, -1 (with the C runtime's error number set) when the path
// cannot be converted or does not fit.
int32_t lvx_convert_path(const char *path, char *out, int32_t room);

#endif

// Conversion entry points for other libraries, between the code sets of two locale
// specifications (target first).  They report through the error word of the calling
// thread's current locale, not the runtime's locale error word.  When both specifications
// name the same code set there is nothing to load: the text is copied, the size is n and
// the table is null.
extern "C" {
// Converts from *in (*in_room bytes; in_room null: through the terminator) to *out with
// *out_room bytes free, moving cursors and counts past what was done, and stores a NUL at
// the output cursor (the caller leaves a byte for it beyond *out_room).  state carries
// shift states across fragments (null: one whole text).  0, or the language error number
// (8 when no conversion can be loaded, 14 when the output is full).
VLM_API int32_t vlm_zq_cv_mconv(conv_state *state, unsigned char **out, int32_t *out_room,
                                const char *target, const unsigned char **in,
                                int32_t *in_room, const char *source);
// The output size n input bytes need under the conversion; -1.
VLM_API int32_t vlm_zq_cv_outbuflen(const char *target, const char *source, int32_t n);
// 1 when the code sets of the two specifications differ, 0 when equal, -1 when either
// names no known code set.
VLM_API int32_t vlm_zq_conv_needed(const char *spec1, const char *spec2);
// Stores the conversion's 256-byte table between single-byte code sets (or null) in *table;
// the caller owns it and frees it with the C runtime's free.  0, or -1.
VLM_API int32_t vlm_zq_cv_sb2sb_table(const char *target, const char *source,
                                      unsigned char **table);
}
