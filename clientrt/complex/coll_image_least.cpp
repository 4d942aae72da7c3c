// Collection images in the form they have until the image writer and reader exist: NULL
// collections are written and read in full; a collection with elements is refused.
#include <cstring>

#include "genlib/host_services.h"
#include "sqlrt/wire/sqli_codec.h"

namespace {

constexpr int32_t unresolved = -9969;
constexpr uint32_t image_null = 0x80000000u;

int32_t coll_name_width(int32_t wide) { return wide != 0 ? 128 : 18; }
int32_t coll_row_size(int32_t n) { return 30 + 3 * n; }

} // namespace

// Writes the image of a NULL collection in full; of any other, the header without type
// rows, the trailer and the data.
void stcollection(vlm_collection_t *c, char *out, int32_t wide)
{
    const int32_t n = coll_name_width(wide);
    const bool null = (c->cl_flags & COLL_ISNULL) != 0;
    const int32_t data = !null && c->cl_len > 0 && c->cl_val.cldata != nullptr ? c->cl_len : 0;
    const int32_t rows = null ? coll_row_size(n) : 0;
    const int32_t length = 8 + n + rows + 12 + data;
    auto *p = reinterpret_cast<unsigned char *>(out);
    sqli_enc_long(length, p);
    std::memset(p + 4, 0, static_cast<size_t>(8 + n + rows));
    p += 12 + n + rows;
    sqli_enc_long(c->cl_handle, p);
    sqli_enc_long(null ? c->cl_len : data, p + 4);
    sqli_enc_long(static_cast<int32_t>(c->cl_flags), p + 8);
    if (data > 0)
        std::memcpy(p + 12, c->cl_val.cldata, static_cast<size_t>(data));
}

// Reads an image that begins with its length word (the reads stay inside it).  A NULL image
// loads; one with elements gives -9969, nothing changed.
int32_t ldcollection(const char *image, vlm_collection_t *c, int32_t has_len, int32_t wide,
                     int32_t, void *)
{
    if (has_len == 0)
        return unresolved;
    const auto *p = reinterpret_cast<const unsigned char *>(image);
    const int32_t length = sqli_dec_long(p);
    const int32_t n = coll_name_width(wide);
    const int32_t head = 8 + n;
    // The NULL image carries one zeroed type row although its count says none.
    if (length != head + coll_row_size(n) + 12 || sqli_dec_short(p + 4 + head - 2) != 0)
        return unresolved;
    const unsigned char *trailer = p + 4 + head + coll_row_size(n);
    const auto flags = static_cast<uint32_t>(sqli_dec_long(trailer + 8));
    if ((flags & (image_null | COLL_ISNULL)) == 0)
        return unresolved;
    c->cl_handle = sqli_dec_long(trailer);
    c->cl_len = 0;
    c->cl_flags = (flags & ~image_null) | COLL_ISNULL;
    return 0;
}
