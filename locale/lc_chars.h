// Character helpers the loaders and converters share: the walk of one character through
// the class trie and the measure of a terminated multibyte text.
#ifndef LOCALE_LC_CHARS_H
#define LOCALE_LC_CHARS_H

#include <cstdint>

#include "zq_locale.h"

// The character at s within limit bytes through the context's class trie: its byte count
// with its wide value in *wc (when not null), or -1 with *err 1 (invalid) or 7 (the limit
// ends inside it).  Stores no error in the context.
int32_t zq_char_at(const zq_locale *ctx, const unsigned char *s, int32_t limit, zq_wchar *wc,
                   int32_t *err);
// The characters of a terminated multibyte text before its terminator character (wide value
// 0), with the byte count before it in *bytes (when not null); -1 with error 1 at an
// invalid sequence.
int32_t zq_mbs_chars(zq_locale *ctx, const unsigned char *s, int32_t *bytes);

#endif
