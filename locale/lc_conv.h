// What the loader and the converters of code-set conversion handles share.
#ifndef LOCALE_LC_CONV_H
#define LOCALE_LC_CONV_H

#include <cstdint>

#include "zq_conv.h"

// The static handles of failed opens (error words 3, 8 and 7).
zq_cv_handle *zq_cv_static_handle(int32_t err);
// 1 for the static handles, which are never freed and never converted through.
bool zq_cv_is_static(const zq_cv_handle *cv);

// The stateless converters a handle can be given at load.  Arguments as zq_cv_converter;
// the entry point has checked them, and *substituted starts at 0.
int32_t zq_cv_convert_general(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                              unsigned char **out, int32_t *room, int32_t *substituted);
int32_t zq_cv_convert_units16(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                              unsigned char **out, int32_t *room, int32_t *substituted);
int32_t zq_cv_convert_swapped16(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                                unsigned char **out, int32_t *room, int32_t *substituted);
int32_t zq_cv_convert_single(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                             unsigned char **out, int32_t *room, int32_t *substituted);

// The value of byte b in the root block of a trie: what the single-byte converter reads.
const unsigned char *zq_cv_root_value(const zq_mbtree *trie, unsigned char b);

#endif
