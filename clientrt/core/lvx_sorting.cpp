// Sorting texts in the current locale, and dropping repeats from a sorted list.
#include "core/lvx_env.h"

#include "oslib/crt_vector.h"
#include "zq_collate.h"
#include "zq_locale.h"

// Compares texts by bytes, code order or collation, as the thread's locale demands, loading that
// locale on first need; the second function then compacts the sorted pointer array in place.
int lvx_qsortcmp(const void *a, const void *b)
{
    const auto *s1 = *static_cast<const unsigned char *const *>(a);
    const auto *s2 = *static_cast<const unsigned char *const *>(b);
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr && lvx_init() == 0)
        loc = static_cast<zq_locale *>(get_lvx_locale());
    // A failed load falls back to byte order, so the sort still gets an answer.
    if (loc == nullptr || (loc->code_order != 0 && loc->single_byte != 0))
        return crtv_strcmp(reinterpret_cast<const char *>(s1), reinterpret_cast<const char *>(s2));
    if (loc->code_order != 0)
        return zq_full_mbscmp(loc, s1, s2);
    if (loc->coll_mbscoll != nullptr)
        return loc->coll_mbscoll(loc, s1, s2);
    return _zq_im_mbscoll(loc, s1, s2);
}

int32_t str_uniq(char **texts, int32_t count)
{
    if (texts == nullptr || count <= 1)
        return count < 0 ? 0 : count;
    int32_t kept = 1;
    // Compares with the last kept text: a, a, b becomes a, b and returns 2. Dropped pointers are
    // not freed.
    for (int32_t i = 1; i < count; ++i)
        if (crtv_strcmp(texts[i], texts[kept - 1]) != 0)
            texts[kept++] = texts[i];
    return kept;
}
