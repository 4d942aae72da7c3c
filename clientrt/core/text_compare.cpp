// Blank-padded comparison of CHAR values by the locale's collation, the trailing-blank
// length of a text, and collation ranges of single characters.
#include "core/text_helpers.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "vlmbytes.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_collate.h"
#include "zq_text.h"

#include <cstring>
#include <iterator>

namespace {

using uchar = unsigned char;

constexpr int32_t class_cntrl = 32;
constexpr int32_t class_blank = 1024;

int32_t *compare_error_word(zq_locale *loc)
{
    int32_t *word = _zq_ext_errno(loc);
    if (word != nullptr)
        *word = 0;
    return word;
}

bool blank_class(uint16_t mask) { return (mask & class_blank) != 0 && (mask & class_cntrl) == 0; }

// The bytes of the character at p (a zero-length one counts as one byte); -1 when invalid.
int32_t blank_walk_step(zq_locale *loc, const uchar *p, int32_t left)
{
    int32_t n = _vlm_zq_full_mblen(loc, p, left);
    return n == 0 ? 1 : n;
}

bool is_blank_char(zq_locale *loc, const uchar *p, int32_t n)
{
    return _vlm_zq_im_ismctype(loc, p, n, class_blank) != 0 &&
           _vlm_zq_im_ismctype(loc, p, n, class_cntrl) == 0;
}

// Whether lvx_trimlen of the value is 0: the walk ends at the first character that is not
// a blank, so a value with text in it costs one character.
bool only_blanks(zq_locale *loc, const char *v, int32_t n)
{
    const auto *p = reinterpret_cast<const uchar *>(v);
    if (loc->single_byte && loc->class_tab != nullptr) {
        for (int32_t i = 0; i < n; ++i)
            if (!blank_class(loc->class_tab[p[i]]))
                return false;
        return true;
    }
    for (int32_t at = 0; at < n;) {
        int32_t len = blank_walk_step(loc, p + at, n - at);
        if (len < 0 || !is_blank_char(loc, p + at, len))
            return false;
        at += len;
    }
    return true;
}

bool starts_with_nul(const char *v, int32_t n) { return n <= 0 || v[0] == '\0'; }

// CHAR values carry long blank tails; they go eight bytes at a time.
int32_t ascii_trimmed(const char *v, int32_t n)
{
    constexpr uint64_t eight_blanks = 0x2020202020202020ull;
    while (n >= 8) {
        uint64_t tail;
        std::memcpy(&tail, v + n - 8, sizeof tail);
        if (tail != eight_blanks)
            break;
        n -= 8;
    }
    while (n > 0 && v[n - 1] == ' ')
        --n;
    return n;
}

// The wide form of a value: on the stack when it is short, else allocated.
struct wide_text {
    zq_wchar small[64];
    zq_wchar *chars = small;
    wide_text() = default;
    wide_text(const wide_text &) = delete;
    wide_text &operator=(const wide_text &) = delete;
    ~wide_text()
    {
        if (chars != small)
            crtv_free(chars);
    }
    bool reserve(int32_t n)
    {
        if (static_cast<size_t>(n) < std::size(small))
            return true;
        chars = static_cast<zq_wchar *>(crtv_malloc((static_cast<size_t>(n) + 1) * sizeof(zq_wchar)));
        return chars != nullptr;
    }
};

// Widens n bytes into w with a terminating 0 and drops the trailing blank characters: the
// count left, or -1 (an invalid character) or -2 (no memory).
int32_t widen(zq_locale *loc, const char *v, int32_t n, wide_text &w)
{
    // The space byte is never part of a longer character in the code sets of a client
    // locale, so trailing ones go before the (costlier) conversion.
    n = ascii_trimmed(v, n);
    if (!w.reserve(n))
        return -2;
    // The converter the locale chose for its code set, where it has one.
    const auto *bytes = reinterpret_cast<const uchar *>(v);
    int32_t count = loc->to_wcfs_fn != nullptr ? loc->to_wcfs_fn(loc, w.chars, bytes, n, n)
                                               : _vlm_zq_im_mbfstowcfs(loc, w.chars, bytes, n, n);
    if (count < 0)
        return -1;
    w.chars[count] = 0;
    // The trailing spaces are gone; an ASCII last character is then no blank (the tab is a
    // control character), so only a wider one needs the locale's classes.
    if (count == 0 || w.chars[count - 1] < 0x80)
        return count;
    int32_t kept = _vlm_zq_wcsntslen(loc, w.chars, count);
    if (kept < 0)
        return -1;
    w.chars[kept] = 0;
    return kept;
}

int32_t compare_wide(zq_locale *loc, const char *a, int32_t na, const char *b, int32_t nb,
                     int32_t *status)
{
    wide_text wa, wb;
    int32_t ka = widen(loc, a, na, wa);
    int32_t kb = ka < 0 ? 0 : widen(loc, b, nb, wb);
    if (ka == -2 || kb == -2) {
        *status = LVX_NO_WORK_MEMORY;
        return 0;
    }
    if (ka < 0 || kb < 0) {
        *status = LVX_BAD_COMPARE_CHAR;
        return 0;
    }
    if (ka == 0 || kb == 0)
        return (ka == 0 ? 0 : 1) - (kb == 0 ? 0 : 1);
    return loc->code_order ? zq_wcscmp(wa.chars, wb.chars)
                           : zq_full_wcscoll(loc, wa.chars, wb.chars);
}

// Compares what a terminated copy of each value would hold: the bytes before the first NUL.
int32_t compare_single(zq_locale *loc, const char *a, int32_t na, const char *b, int32_t nb)
{
    na = ascii_trimmed(a, na);
    nb = ascii_trimmed(b, nb);
    if (na == 0 || nb == 0)
        return (na == 0 ? 0 : 1) - (nb == 0 ? 0 : 1);
    if (const void *nul = std::memchr(a, 0, static_cast<size_t>(na)); nul != nullptr)
        na = static_cast<int32_t>(static_cast<const char *>(nul) - a);
    if (const void *nul = std::memchr(b, 0, static_cast<size_t>(nb)); nul != nullptr)
        nb = static_cast<int32_t>(static_cast<const char *>(nul) - b);
    return loc->coll_mbfscoll(loc, reinterpret_cast<const uchar *>(a), na,
                              reinterpret_cast<const uchar *>(b), nb);
}

} // namespace

extern "C" {

VLM_API int32_t lvx_trimlen(zq_locale *loc, const char *text, int32_t len)
{
    if (text == nullptr || len <= 0)
        return 0;
    if (loc == nullptr)
        return ascii_trimmed(text, len);
    const auto *p = reinterpret_cast<const uchar *>(text);
    if (loc->single_byte && loc->class_tab != nullptr) {
        while (len > 0 && blank_class(loc->class_tab[p[len - 1]]))
            --len;
        return len;
    }
    int32_t at = 0;
    int32_t run_start = 0;
    while (at < len) {
        int32_t n = blank_walk_step(loc, p + at, len - at);
        if (n < 0)
            return at;
        bool blank = is_blank_char(loc, p + at, n);
        at += n;
        if (!blank)
            run_start = at;
    }
    return run_start;
}

VLM_API int32_t byleng(const char *field, int32_t width)
{
    if (field == nullptr || width <= 0)
        return 0;
    // The client locale as it stands: a byte routine never loads it.
    lvx_context *ctx = lvx_env_current();
    auto *loc = static_cast<zq_locale *>(ctx != nullptr ? ctx->locale : lvx_env.locale);
    if (loc != nullptr && !loc->single_byte)
        return lvx_trimlen(loc, field, width);
    return ascii_trimmed(field, width);
}

VLM_API int32_t lvx_charcmp(zq_locale *loc, const char *first, int32_t len1,
                            const char *second, int32_t len2, int32_t *status)
{
    int32_t ignored = 0;
    if (status == nullptr)
        status = &ignored;
    *status = 0;
    if (first == nullptr || second == nullptr || len1 < 0 || len2 < 0)
        return charcmp(first, len1 < 0 ? 0 : len1, second, len2 < 0 ? 0 : len2);
    int32_t *err = loc != nullptr ? compare_error_word(loc) : nullptr;
    if (loc == nullptr || loc->code_order)
        return charcmp(first, len1, second, len2);
    if (only_blanks(loc, first, len1) && only_blanks(loc, second, len2))
        return 0;
    bool nul1 = starts_with_nul(first, len1);
    bool nul2 = starts_with_nul(second, len2);
    if (nul1 || nul2) {
        if (nul1 != nul2)
            return nul1 ? -1 : 1;
        if (len1 != 0 && len2 == 0)
            return -1;
        if (len1 == 0 && len2 != 0)
            return 1;
        return 0;
    }
    if (err != nullptr)
        *err = 0;
    int32_t r = loc->single_byte ? compare_single(loc, first, len1, second, len2)
                                 : compare_wide(loc, first, len1, second, len2, status);
    if (*status != 0)
        return 0;
    if (err != nullptr && *err != 0) {
        *status = *err == ZQ_ENOMEM ? LVX_NO_MEMORY : LVX_BAD_COMPARE_CHAR;
        *err = *status;
        return 0;
    }
    return r;
}

VLM_API int32_t lvx_wcinrange(zq_wchar wc, zq_wchar low, zq_wchar high)
{
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    zq_wchar c[2] = {wc, 0};
    zq_wchar lo[2] = {low, 0};
    zq_wchar hi[2] = {high, 0};
    auto cmp = [loc](const zq_wchar *x, const zq_wchar *y) {
        return loc == nullptr || loc->code_order ? zq_wcscmp(x, y) : zq_full_wcscoll(loc, x, y);
    };
    if (cmp(lo, c) > 0)
        return 0;
    return cmp(hi, c) >= 0 ? 1 : 0;
}

} // extern "C"
