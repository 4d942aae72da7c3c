// Wide strings: copy, concatenation and searches, in the terminated and the explicit-length
// forms.
#include <cstring>

#include "lc_text.h"
#include "zq_text.h"

namespace {

// The values of a wide string: count, or up to its 0 for -1.
int32_t wcstr_wide_count(const zq_wchar *w, int32_t count)
{
    // Only -1 asks for a scan up to the 0; any other count is used as given, so an explicit-length
    // string may hold 0 values among its contents.
    return count == -1 ? zq_wcslen(w) : count;
}

// dst and src may overlap, since memmove copies as if through a buffer. A count of 0 or less
// leaves dst untouched.
void wcstr_move_values(zq_wchar *dst, const zq_wchar *src, int32_t n)
{
    if (n > 0)
        memmove(dst, src, sizeof(zq_wchar) * static_cast<size_t>(n));
}

bool wcstr_in_set(zq_wchar v, const zq_wchar *set, int32_t n)
{
    // An empty set has no members, so a span of non-members then runs over the whole string and a
    // span of members stops at 0.
    for (int32_t i = 0; i < n; ++i)
        if (set[i] == v)
            return true;
    return false;
}

// The checks of a string and a set with their counts: 0 or -1 with the error stored.
int32_t wcstr_check_pair(zq_locale *ctx, const zq_wchar *w, int32_t count, const zq_wchar *set,
                         int32_t scount)
{
    // Counts are judged before pointers, so when both are bad the count's error is the one stored.
    if (zq_text_check_lens(ctx, count, scount) != 0)
        return -1;
    if (w == nullptr || set == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    return 0;
}

// The leading values of w that are (or are not) in the set.
int32_t wcstr_wide_span(zq_locale *ctx, const zq_wchar *w, int32_t count, const zq_wchar *set,
                        int32_t scount, bool member)
{
    if (wcstr_check_pair(ctx, w, count, set, scount) != 0)
        return -1;
    int32_t n = wcstr_wide_count(w, count);
    int32_t sn = wcstr_wide_count(set, scount);
    int32_t i = 0;
    // The loop goes on while membership equals the flag. For the values a, a, b and the set a,
    // true gives 2 and false gives 0. Reaching the end without a stop gives n itself.
    while (i < n && wcstr_in_set(w[i], set, sn) == member)
        ++i;
    return i;
}

zq_wchar *wcstr_not_found(zq_locale *ctx)
{
    // Clearing the error lets a caller tell a search that found nothing from one that failed, as
    // both return nullptr.
    zq_set_error(ctx, ZQ_OK);
    return nullptr;
}

// The searches take const input but return a writable pointer into it, as the C library's do;
// writing through it is valid only if the string itself is writable.
zq_wchar *wcstr_mutable_w(const zq_wchar *w) { return const_cast<zq_wchar *>(w); }

} // namespace

extern "C" {

// Returns the number of values copied, without the terminator. The terminated form needs room for
// one value more than that in dst; the explicit form writes exactly count values and adds no 0.
VLM_API int32_t _vlm_zq_wcscpy(zq_locale *ctx, zq_wchar *dst, const zq_wchar *src,
                               int32_t count)
{
    if (zq_text_check_len(ctx, count) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t n = wcstr_wide_count(src, count);
    wcstr_move_values(dst, src, n);
    if (count == -1)
        dst[n] = 0;
    return n;
}

VLM_API zq_wchar *zq_wcscpy(zq_wchar *dst, const zq_wchar *src)
{
    return _vlm_zq_wcscpy(nullptr, dst, src, -1) < 0 ? nullptr : dst;
}

// The two forms differ past the end of the source. With a, b and n = 5, the terminated form writes
// both values and three zeros, while an explicit count of 2 writes just the two. Both return 2.
VLM_API int32_t _vlm_zq_wcsncpy(zq_locale *ctx, zq_wchar *dst, const zq_wchar *src,
                                int32_t count, int32_t n)
{
    if (zq_text_check_len(ctx, count) != 0)
        return -1;
    if (n < 0)
        return zq_fail(ctx, ZQ_EBADARG);
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (count >= 0) {
        int32_t k = count < n ? count : n;
        wcstr_move_values(dst, src, k);
        return k;
    }
    int32_t k = 0;
    // The limit is tested before the value is read, so a source without a 0 in its first n values
    // is not read beyond them.
    while (k < n && src[k] != 0)
        ++k;
    wcstr_move_values(dst, src, k);
    // Pads up to n. When the source has n or more values, k equals n and dst gets no terminator.
    for (int32_t i = k; i < n; ++i)
        dst[i] = 0;
    return k;
}

VLM_API zq_wchar *zq_wcsncpy(zq_wchar *dst, const zq_wchar *src, int32_t n)
{
    return _vlm_zq_wcsncpy(nullptr, dst, src, -1, n) < 0 ? nullptr : dst;
}

VLM_API int32_t _vlm_zq_wcsncat(zq_locale *ctx, zq_wchar *dst, int32_t dcount,
                                const zq_wchar *src, int32_t scount, int32_t n)
{
    if (zq_text_check_lens(ctx, dcount, scount) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t d = wcstr_wide_count(dst, dcount);
    int32_t k = 0;
    // A negative n appends nothing in either form: the scan never starts, and the explicit branch
    // turns it into 0. Otherwise the smaller number wins: scount 5 with n = 3 gives 3, scount 2
    // with n = 5 gives 2.
    if (scount == -1)
        while (k < n && src[k] != 0)
            ++k;
    else
        k = scount < n ? scount : n < 0 ? 0 : n;
    wcstr_move_values(dst + d, src, k);
    // Unlike the bounded copy, a terminated destination gets its 0 even when n cut the source, so
    // it needs room for d + k + 1 values.
    if (dcount == -1)
        dst[d + k] = 0;
    return d + k;
}

VLM_API zq_wchar *zq_wcsncat(zq_wchar *dst, const zq_wchar *src, int32_t n)
{
    return _vlm_zq_wcsncat(nullptr, dst, -1, src, -1, n) < 0 ? nullptr : dst;
}

VLM_API int32_t _vlm_zq_wcscat(zq_locale *ctx, zq_wchar *dst, int32_t dcount,
                               const zq_wchar *src, int32_t scount)
{
    if (zq_text_check_lens(ctx, dcount, scount) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // Passing the source's own length as the limit means nothing is cut: for scount 3 both sides
    // of the minimum are 3.
    return _vlm_zq_wcsncat(ctx, dst, dcount, src, scount, wcstr_wide_count(src, scount));
}

VLM_API zq_wchar *zq_wcscat(zq_wchar *dst, const zq_wchar *src)
{
    return _vlm_zq_wcscat(nullptr, dst, -1, src, -1) < 0 ? nullptr : dst;
}

VLM_API zq_wchar *_vlm_zq_wcschr(zq_locale *ctx, const zq_wchar *w, int32_t count, zq_wchar v)
{
    if (zq_text_check_len(ctx, count) != 0)
        return nullptr;
    if (w == nullptr)
        return zq_text_fail_null<zq_wchar>(ctx, ZQ_ENULL);
    // In the terminated form the 0 itself can be found.
    int32_t n = count == -1 ? zq_wcslen(w) + 1 : count;
    // With an explicit count the scan does not stop at a 0; it covers exactly count values.
    for (int32_t i = 0; i < n; ++i)
        if (w[i] == v)
            return wcstr_mutable_w(w + i);
    return wcstr_not_found(ctx);
}

VLM_API zq_wchar *zq_wcschr(zq_locale *ctx, const zq_wchar *w, zq_wchar v)
{
    return _vlm_zq_wcschr(ctx, w, -1, v);
}

VLM_API zq_wchar *_vlm_zq_wcsrchr(zq_locale *ctx, const zq_wchar *w, int32_t count, zq_wchar v)
{
    if (zq_text_check_len(ctx, count) != 0)
        return nullptr;
    if (w == nullptr)
        return zq_text_fail_null<zq_wchar>(ctx, ZQ_ENULL);
    // The added 1 takes in the terminator, so looking for 0 returns the end of the string.
    int32_t n = count == -1 ? zq_wcslen(w) + 1 : count;
    // Scanning from the back makes the first match the last occurrence. A count of 0 starts at -1
    // and reads nothing.
    for (int32_t i = n - 1; i >= 0; --i)
        if (w[i] == v)
            return wcstr_mutable_w(w + i);
    return wcstr_not_found(ctx);
}

VLM_API zq_wchar *zq_wcsrchr(zq_locale *ctx, const zq_wchar *w, zq_wchar v)
{
    return _vlm_zq_wcsrchr(ctx, w, -1, v);
}

VLM_API int32_t _vlm_zq_wcsspn(zq_locale *ctx, const zq_wchar *w, int32_t count,
                               const zq_wchar *set, int32_t scount)
{
    return wcstr_wide_span(ctx, w, count, set, scount, true);
}

VLM_API int32_t zq_wcsspn(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set)
{
    return wcstr_wide_span(ctx, w, -1, set, -1, true);
}

VLM_API int32_t _vlm_zq_wcscspn(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                const zq_wchar *set, int32_t scount)
{
    return wcstr_wide_span(ctx, w, count, set, scount, false);
}

VLM_API int32_t zq_wcscspn(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set)
{
    return wcstr_wide_span(ctx, w, -1, set, -1, false);
}

VLM_API zq_wchar *_vlm_zq_wcspbrk(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                  const zq_wchar *set, int32_t scount)
{
    // The length of the leading run outside the set is also the index of the first value inside
    // it.
    int32_t i = wcstr_wide_span(ctx, w, count, set, scount, false);
    if (i < 0)
        return nullptr;
    // A run as long as the string means no member occurs. For a, b, c the set c gives 2, below 3,
    // so w + 2 is returned; the set x gives 3 and nothing is found.
    return i < wcstr_wide_count(w, count) ? wcstr_mutable_w(w + i) : wcstr_not_found(ctx);
}

VLM_API zq_wchar *zq_wcspbrk(zq_locale *ctx, const zq_wchar *w, const zq_wchar *set)
{
    return _vlm_zq_wcspbrk(ctx, w, -1, set, -1);
}

VLM_API zq_wchar *_vlm_zq_wcswcs(zq_locale *ctx, const zq_wchar *w, int32_t count,
                                 const zq_wchar *sub, int32_t scount)
{
    if (wcstr_check_pair(ctx, w, count, sub, scount) != 0)
        return nullptr;
    int32_t n = wcstr_wide_count(w, count);
    int32_t sn = wcstr_wide_count(sub, scount);
    // An empty sub matches at the start, even when w is empty too.
    if (sn == 0)
        return wcstr_mutable_w(w);
    // Only starts that leave room for all of sub are tried: with n = 5 and sn = 2 the last is 3. A
    // sub longer than w skips the loop. memcmp serves for equality alone, so byte order does not
    // matter.
    for (int32_t i = 0; i + sn <= n; ++i)
        if (memcmp(w + i, sub, sizeof(zq_wchar) * static_cast<size_t>(sn)) == 0)
            return wcstr_mutable_w(w + i);
    return wcstr_not_found(ctx);
}

VLM_API zq_wchar *zq_wcswcs(zq_locale *ctx, const zq_wchar *w, const zq_wchar *sub)
{
    return _vlm_zq_wcswcs(ctx, w, -1, sub, -1);
}

} // extern "C"
