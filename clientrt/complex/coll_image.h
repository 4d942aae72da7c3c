// What the image reader shares with the layer's other files and with the runtime's readers of
// received images.
#ifndef COMPLEX_COLL_IMAGE_H
#define COMPLEX_COLL_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "complex/coll_value.h"

namespace coll {

// Bytes of the value's image at the identifier width, its length word included.
int32_t image_size(const vlm_collection_t *c, int32_t wide);
// Reads an image of at most `avail` bytes at `image` into the value: 0, or -9986 for an
// image whose counts, lengths, rows or data do not hold together (the value untouched),
// -1815 for a refused short form, -406, -1.  `mode` 2 reads the short form with the given
// description (copied: the value owns what it holds).
int32_t load_image(const char *image, size_t avail, vlm_collection_t *c, int32_t has_len,
                   int32_t wide, int32_t mode, vlm_cltypeinfo_struct *given);
// A copy of a description in one allocation, or null.
vlm_cltypeinfo_struct *typeinfo_copy(const vlm_cltypeinfo_struct *ti);
// d bytes of data in a data buffer of their own (none for d of 0); false when no memory.
bool copy_block(int32_t d, const char *data, char **block, bool *shifted);
// Installs data already in a buffer of the layer's own (block, d bytes; null for none) with
// the description it now owns; the block is freed on failure.
int32_t install_block(int32_t d, char *block, bool shifted, vlm_collection_t *c, uint32_t flags,
                      vlm_cltypeinfo_struct *ti, int32_t handle);

} // namespace coll

// Installs d bytes of element data (copied), the description (owned by the value from now
// on), the flags word and the handle into the value, keeping its client description and
// its open cursors (put before the first element).  0, or -406 with the value untouched.
int32_t vlm_coll_install(int32_t d, const char *data, vlm_collection_t *c, uint32_t flags,
                         vlm_cltypeinfo_struct *ti, int32_t handle);

#endif
