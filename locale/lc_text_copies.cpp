// Copies of the texts a category keeps: byte counts, multibyte copies and wide forms in the
// context's code set.
#include <cstring>

#include "lc_category.h"
#include "lc_chars.h"
#include "zq_api.h"
#include "zq_chars.h"

// Gets the size as a by-product of zq_mbs_chars, whose character count is only tested for failure.
// Null text gives 0 and a failed count gives -1, so test the result before using it as the n of
// zq_text_copy, which needs n to be 0 or more.
int32_t zq_text_bytes(zq_locale *ctx, const char *text)
{
    if (text == nullptr)
        return 0;
    int32_t bytes = 0;
    if (zq_mbs_chars(ctx, reinterpret_cast<const unsigned char *>(text), &bytes) < 0)
        return -1;
    return bytes;
}

char *zq_text_copy(zq_locale *ctx, const char *text, int32_t n)
{
    // The four extra bytes are zeroed below as the terminator: with n 5, nine bytes are allocated
    // and bytes 5 to 8 are zero.
    auto *copy = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(n) + 4));
    if (copy == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return nullptr;
    }
    memcpy(copy, text, static_cast<size_t>(n));
    memset(copy + n, 0, 4);
    return copy;
}

int32_t zq_to_wide_text(zq_locale *ctx, zq_wchar **out, const char *text)
{
    *out = nullptr;
    if (text == nullptr)
        return 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    // This counting pass sizes the array, and one more element is added for the wide terminator.
    int32_t count = zq_mbs_chars(ctx, s, nullptr);
    if (count < 0)
        return -1;
    auto *wide = static_cast<zq_wchar *>(
        zq_mem_alloc(sizeof(zq_wchar) * (static_cast<size_t>(count) + 1)));
    if (wide == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    zq_to_wcs_fn convert = ctx->to_wcs_fn != nullptr ? ctx->to_wcs_fn : _zq_im_mbstowcs;
    if (convert(ctx, wide, s, count + 1) < 0) {
        zq_mem_free(wide);
        return -1;
    }
    // Ends the text at the counted length without relying on the converter for it.
    wide[count] = 0;
    *out = wide;
    return 0;
}

zq_wchar *zq_wide_copy(zq_locale *ctx, const zq_wchar *w)
{
    if (w == nullptr)
        return nullptr;
    size_t n = 0;
    while (w[n] != 0)
        ++n;
    auto *copy = static_cast<zq_wchar *>(zq_mem_alloc(sizeof(zq_wchar) * (n + 1)));
    if (copy == nullptr) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return nullptr;
    }
    memcpy(copy, w, sizeof(zq_wchar) * (n + 1));
    return copy;
}
