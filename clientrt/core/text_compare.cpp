// Blank-padded comparison of CHAR values by the locale's collation, the trailing-blank
// length of a text, and collation ranges of single characters.
#include "core/text_helpers.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "vlmbytes.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_collate.h"
#include "zq_text.h"

#include <cstring>

namespace {

using uchar = unsigned char;

constexpr int32_t class_cntrl = 32;
constexpr int32_t class_blank = 1024;
constexpr int32_t scratch_step = 128;

int32_t *cleared_error(zq_locale *loc)
{
    int32_t *word = _zq_ext_errno(loc);
    if (word != nullptr)
        *word = 0;
    return word;
}

bool starts_with_nul(const char *v, int32_t n) { return n <= 0 || v[0] == '\0'; }

int32_t ascii_trimmed(const char *v, int32_t n)
{
    while (n > 0 && v[n - 1] == ' ')
        --n;
    return n;
}

// The calling thread's comparison scratch buffer with room for n bytes, grown in steps.
char *scratch_of(ostcb *os, int32_t n)
{
    if (os->scratch_size >= n && os->scratch != nullptr)
        return os->scratch;
    int32_t size = (n + scratch_step - 1) / scratch_step * scratch_step;
    auto *grown = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
    if (grown == nullptr)
        return nullptr;
    crtv_free_if(os->scratch);
    os->scratch = grown;
    os->scratch_size = size;
    return grown;
}

// Owns the wide form of a value.
struct wide_text {
    zq_wchar *chars = nullptr;
    ~wide_text() { crtv_free_if(chars); }
};

// Widens n bytes into w with a terminating 0 and drops the trailing blank characters: the
// count left, or -1 (invalid character, *status set) or -2 (no memory).
int32_t widen(zq_locale *loc, const char *v, int32_t n, wide_text &w)
{
    w.chars = static_cast<zq_wchar *>(crtv_malloc((static_cast<size_t>(n) + 1) * sizeof(zq_wchar)));
    if (w.chars == nullptr)
        return -2;
    int32_t count = _vlm_zq_im_mbfstowcfs(loc, w.chars, reinterpret_cast<const uchar *>(v), n, n);
    if (count < 0)
        return -1;
    w.chars[count] = 0;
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
        *status = LVX_NO_SCRATCH;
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

int32_t compare_single(zq_locale *loc, const char *a, int32_t na, const char *b, int32_t nb,
                       int32_t *status)
{
    na = ascii_trimmed(a, na);
    nb = ascii_trimmed(b, nb);
    if (na == 0 || nb == 0)
        return (na == 0 ? 0 : 1) - (nb == 0 ? 0 : 1);
    ostcb *os = rt_check_os();
    if (os == nullptr) {
        *status = LVX_NO_MEMORY;
        return 0;
    }
    char *room = scratch_of(os, na + nb + 2);
    if (room == nullptr) {
        *status = LVX_NO_SCRATCH;
        return 0;
    }
    std::memcpy(room, a, static_cast<size_t>(na));
    room[na] = '\0';
    char *second = room + na + 1;
    std::memcpy(second, b, static_cast<size_t>(nb));
    second[nb] = '\0';
    return loc->coll_mbscoll(loc, reinterpret_cast<uchar *>(room),
                             reinterpret_cast<uchar *>(second));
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
    int32_t at = 0;
    int32_t run_start = 0;
    while (at < len) {
        int32_t n = _vlm_zq_full_mblen(loc, p + at, len - at);
        if (n < 0)
            return at;
        if (n == 0)
            n = 1;
        bool blank = _vlm_zq_im_ismctype(loc, p + at, n, class_blank) != 0 &&
                     _vlm_zq_im_ismctype(loc, p + at, n, class_cntrl) == 0;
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
    if (loc == nullptr || loc->code_order)
        return charcmp(first, len1, second, len2);
    int32_t *err = cleared_error(loc);
    if (lvx_trimlen(loc, first, len1) == 0 && lvx_trimlen(loc, second, len2) == 0 &&
        (err == nullptr || *err == 0))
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
    int32_t r = loc->single_byte ? compare_single(loc, first, len1, second, len2, status)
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
