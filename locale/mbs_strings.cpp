// Multibyte strings: copy, concatenation and searches, in the terminated and the
// explicit-length forms.
#include <cstring>

#include "lc_text.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

// The searches take const text but return writable pointers into it.
unsigned char *mbstr_mutable_s(const unsigned char *p)
{
    return const_cast<unsigned char *>(p);
}

// Uses memmove so that source and destination may overlap; a count of 0 or less moves nothing.
void mbstr_move_bytes(unsigned char *dst, const unsigned char *src, int32_t n)
{
    if (n > 0)
        memmove(dst, src, static_cast<size_t>(n));
}

// The bytes of the first n characters of s: before the terminator (len -1) or within len
// bytes.  -1 with 1 or 7 stored.
int32_t mbstr_leading_chars_bytes(zq_locale *ctx, const unsigned char *s, int32_t len,
                                  int32_t n)
{
    int32_t pos = 0;
    for (int32_t k = 0; k < n; ++k) {
        // A string shorter than n characters is no error: with three characters and n 5, the bytes
        // of all three are returned.
        if (len == -1 ? zq_text_is_term(ctx, s + pos) != 0 : pos >= len)
            break;
        int32_t err = 0;
        // In the explicit form the limit shrinks with each step, so a character that len cuts in
        // two is an error and is not taken in part.
        int32_t c =
            zq_text_char(ctx, s + pos, len == -1 ? ZQ_MB_MAX : len - pos, nullptr, &err);
        if (c < 0)
            return zq_fail(ctx, err);
        pos += c;
    }
    return pos;
}

// A search returns null both for a failure and for no match; clearing the error word here is what
// lets a caller tell them apart.
unsigned char *mbstr_not_found(zq_locale *ctx)
{
    zq_set_error(ctx, ZQ_OK);
    return nullptr;
}

// The length of the character to search for: within chlen bytes, or up to 4 for -1.
int32_t mbstr_wanted_len(zq_locale *ctx, const unsigned char *ch, int32_t chlen)
{
    int32_t err = 0;
    // Only the first character at ch is used; what follows it plays no part in the search.
    int32_t n = zq_text_char(ctx, ch, chlen == -1 ? ZQ_MB_MAX : chlen, nullptr, &err);
    return n < 0 ? zq_fail(ctx, err) : n;
}

// The first (or last) character of s equal to ch.  len -1: before the terminator.  Null
// with the error word 0 when there is none, or with the stepping error.
unsigned char *mbstr_find_char(zq_locale *ctx, const unsigned char *s, int32_t len,
                               const unsigned char *ch, int32_t chlen, bool last)
{
    if (zq_text_check_lens(ctx, len, chlen) != 0)
        return nullptr;
    if (s == nullptr || ch == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    // The wanted character is measured before s is read, so a malformed one fails the call even
    // when s is empty.
    int32_t want = mbstr_wanted_len(ctx, ch, chlen);
    if (want < 0)
        return nullptr;
    const unsigned char *found = nullptr;
    for (int32_t pos = 0;;) {
        if (len == -1 ? zq_text_is_term(ctx, s + pos) != 0 : pos >= len)
            break;
        int32_t err = 0;
        int32_t n =
            zq_text_char(ctx, s + pos, len == -1 ? ZQ_MB_MAX : len - pos, nullptr, &err);
        if (n < 0)
            return zq_text_fail_null<unsigned char>(ctx, err);
        // Comparing only at character borders and with equal lengths keeps a one-byte character
        // from matching the second byte of a longer one. The length test also keeps memcmp within
        // the bytes of ch.
        if (n == want && memcmp(s + pos, ch, static_cast<size_t>(n)) == 0) {
            found = s + pos;
            // A search for the last match goes on to the end of s, so a malformed character after
            // a match still makes the call fail.
            if (!last)
                break;
        }
        pos += n;
    }
    return found != nullptr ? mbstr_mutable_s(found) : mbstr_not_found(ctx);
}

// A set of characters as wide values, released by the owner.
struct mbstr_wide_set {
    zq_wchar *values = nullptr;
    int32_t count = 0;
    mbstr_wide_set() = default;
    mbstr_wide_set(const mbstr_wide_set &) = delete;
    mbstr_wide_set &operator=(const mbstr_wide_set &) = delete;
    // Frees the array on every way out of mbstr_set_walk. Copying is deleted above so that two
    // sets cannot release the same array.
    ~mbstr_wide_set() { zq_mem_free(values); }
};

// Converts a set: a terminated one character by character into an array that doubles as it
// fills, an explicit one through the context's converter.  0; -1 with 1 or 3 stored, or
// without an error when an explicit set holds no character.
int32_t mbstr_load_set(zq_locale *ctx, const unsigned char *set, int32_t slen,
                       mbstr_wide_set &out)
{
    if (slen != -1) {
        // A character takes at least one byte, so slen elements are enough for the converted set.
        out.values = static_cast<zq_wchar *>(
            zq_mem_alloc(sizeof(zq_wchar) * static_cast<size_t>(slen > 0 ? slen : 1)));
        if (out.values == nullptr)
            return zq_fail(ctx, ZQ_ENOMEM);
        // The context's own converter comes first; otherwise the choice follows whether the code
        // set is single-byte. Testing ctx first keeps a null context from being read.
        zq_to_wcfs_fn conv = ctx != nullptr && ctx->to_wcfs_fn != nullptr ? ctx->to_wcfs_fn
                             : zq_text_single(ctx) ? _vlm_zq_is_mbfstowcfs
                                                   : _vlm_zq_im_mbfstowcfs;
        // An empty explicit set is not converted and gives -1, while an empty terminated set below
        // gives 0 with no members. The count may be negative after a failed conversion, so out
        // must not be used after -1.
        out.count = slen > 0 ? conv(ctx, out.values, set, slen, slen) : 0;
        return out.count > 0 ? 0 : -1;
    }
    int32_t room = 1;
    out.values = static_cast<zq_wchar *>(zq_mem_alloc(sizeof(zq_wchar)));
    if (out.values == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    for (int32_t pos = 0; zq_text_is_term(ctx, set + pos) == 0;) {
        zq_wchar wc = 0;
        int32_t err = 0;
        int32_t n = zq_text_char(ctx, set + pos, ZQ_MB_MAX, &wc, &err);
        if (n < 0)
            return zq_fail(ctx, err);
        // The room goes 1, 2, 4, 8, so a set of five characters is moved to a larger array before
        // the second, third and fifth are stored.
        if (out.count == room) {
            auto *grown = static_cast<zq_wchar *>(
                zq_mem_alloc(sizeof(zq_wchar) * static_cast<size_t>(room) * 2));
            // The old array is still in out.values at this point, so the set's destructor releases
            // it.
            if (grown == nullptr)
                return zq_fail(ctx, ZQ_ENOMEM);
            memcpy(grown, out.values, sizeof(zq_wchar) * static_cast<size_t>(room));
            zq_mem_free(out.values);
            out.values = grown;
            room *= 2;
        }
        out.values[out.count++] = wc;
        pos += n;
    }
    return 0;
}

// Walks the leading characters of s while their membership in the set equals member: the
// characters passed and the position where the walk stopped; -1 on an error.
int32_t mbstr_set_walk(zq_locale *ctx, const unsigned char *s, int32_t len,
                       const unsigned char *set, int32_t slen, bool member,
                       const unsigned char **stop)
{
    *stop = nullptr;
    if (zq_text_check_lens(ctx, len, slen) != 0)
        return -1;
    if (s == nullptr || set == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    mbstr_wide_set ws;
    // The set is converted once, before s is read, so an error in the set is reported even when s
    // is empty.
    if (mbstr_load_set(ctx, set, slen, ws) != 0)
        return -1;
    int32_t chars = 0;
    int32_t pos = 0;
    // The count goes up only after a character has passed, so the one that stops the walk is not
    // included.
    for (;; ++chars) {
        if (len == -1 ? zq_text_is_term(ctx, s + pos) != 0 : pos >= len)
            break;
        zq_wchar wc = 0;
        int32_t err = 0;
        int32_t n = zq_text_char(ctx, s + pos, len == -1 ? ZQ_MB_MAX : len - pos, &wc, &err);
        if (n < 0)
            return zq_fail(ctx, err);
        bool in = false;
        for (int32_t i = 0; i < ws.count && !in; ++i)
            in = ws.values[i] == wc;
        // With member true the walk stops at the first character outside the set, with false at
        // the first one inside. For s "aab", set "a" and member true, it returns 2 with *stop at
        // the b. When s ends first, *stop stays null.
        if (in != member) {
            *stop = s + pos;
            break;
        }
        pos += n;
    }
    return chars;
}

unsigned char *mbstr_set_pbrk(zq_locale *ctx, const unsigned char *s, int32_t len,
                              const unsigned char *set, int32_t slen)
{
    const unsigned char *stop = nullptr;
    if (mbstr_set_walk(ctx, s, len, set, slen, false, &stop) < 0)
        return nullptr;
    // A null stop after a successful walk means that s ended without a character of the set.
    return stop != nullptr ? mbstr_mutable_s(stop) : mbstr_not_found(ctx);
}

unsigned char *mbstr_find_sub(zq_locale *ctx, const unsigned char *s, int32_t len,
                              const unsigned char *sub, int32_t slen)
{
    if (zq_text_check_lens(ctx, len, slen) != 0)
        return nullptr;
    if (s == nullptr || sub == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    // From here on both lengths are byte counts: a terminated string is measured, and an explicit
    // sub is checked to consist of valid characters.
    if (slen == -1) {
        slen = zq_text_bytes_before_term(ctx, sub);
        if (slen < 0)
            return nullptr;
    } else if (zq_text_check_chars(ctx, sub, slen) != 0) {
        return nullptr;
    }
    // Measuring covers the whole of s before the search begins, so a failure there ends the call
    // even if sub occurs earlier.
    if (len == -1) {
        len = zq_text_bytes_before_term(ctx, s);
        if (len < 0)
            return nullptr;
    }
    // An empty sub matches at the start of a string that holds something; in an empty string it
    // counts as not found.
    if (slen == 0)
        return len > 0 ? mbstr_mutable_s(s) : mbstr_not_found(ctx);
    // The bound keeps memcmp inside s, and a sub longer than s never enters the loop. Moving on by
    // whole characters means that a match can only begin at a character border.
    for (int32_t pos = 0; pos + slen <= len;) {
        if (memcmp(s + pos, sub, static_cast<size_t>(slen)) == 0)
            return mbstr_mutable_s(s + pos);
        int32_t err = 0;
        int32_t n = zq_text_char(ctx, s + pos, len - pos, nullptr, &err);
        if (n < 0)
            return zq_text_fail_null<unsigned char>(ctx, err);
        pos += n;
    }
    return mbstr_not_found(ctx);
}

} // namespace

extern "C" {

VLM_API unsigned char *zq_full_mbscpy(zq_locale *ctx, unsigned char *dst,
                                      const unsigned char *src)
{
    return _vlm_zq_mbscpy(ctx, dst, src, -1) < 0 ? nullptr : dst;
}

// The two forms count differently. The terminated one copies the terminator and includes it in the
// result, so "abc" with a one-byte terminator gives 4; the explicit one adds no terminator and
// returns len.
VLM_API int32_t _vlm_zq_mbscpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                               int32_t len)
{
    if (zq_text_check_len(ctx, len) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (len == -1) {
        int32_t n = zq_text_bytes_before_term(ctx, src);
        if (n < 0)
            return -1;
        n += zq_text_term_size(ctx);
        mbstr_move_bytes(dst, src, n);
        return n;
    }
    mbstr_move_bytes(dst, src, len);
    // The check runs on dst after the move because overlapping buffers may have changed src by
    // then. When it fails, dst has already been written.
    return zq_text_check_chars(ctx, dst, len) != 0 ? -1 : len;
}

VLM_API unsigned char *zq_mbsncpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                  int32_t n)
{
    return _vlm_zq_mbsncpy(ctx, dst, src, -1, n) < 0 ? nullptr : dst;
}

// Here n limits characters, not bytes. The terminated form writes a terminator but leaves it out
// of the result, unlike _vlm_zq_mbscpy, so dst needs room for more than the returned count.
VLM_API int32_t _vlm_zq_mbsncpy(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                int32_t len, int32_t n)
{
    if (zq_text_check_len(ctx, len) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (n < 0)
        return zq_fail(ctx, ZQ_ECOUNT);
    // The source is measured before anything is written, so a malformed character in it leaves dst
    // unchanged.
    int32_t bytes = mbstr_leading_chars_bytes(ctx, src, len, n);
    if (bytes < 0)
        return -1;
    mbstr_move_bytes(dst, src, bytes);
    if (len == -1)
        zq_mbsterm(ctx, dst + bytes);
    return bytes;
}

VLM_API unsigned char *zq_full_mbscat(zq_locale *ctx, unsigned char *dst,
                                      const unsigned char *src)
{
    return _vlm_zq_mbscat(ctx, dst, -1, src, -1) < 0 ? nullptr : dst;
}

// The terminated form returns the joined size with the terminator: "ab" and "cd" with a one-byte
// terminator give 2 + 3 = 5. The explicit form adds no terminator and returns dlen + slen.
VLM_API int32_t _vlm_zq_mbscat(zq_locale *ctx, unsigned char *dst, int32_t dlen,
                               const unsigned char *src, int32_t slen)
{
    if (zq_text_check_lens(ctx, dlen, slen) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (dlen == -1) {
        int32_t d = zq_text_bytes_before_term(ctx, dst);
        if (d < 0)
            return -1;
        int32_t n = _vlm_zq_mbscpy(ctx, dst + d, src, -1);
        return n < 0 ? -1 : d + n;
    }
    mbstr_move_bytes(dst + dlen, src, slen);
    // Checks the joined bytes as one text, the part that was already in dst included; on failure
    // the appended bytes stay there.
    return zq_text_check_chars(ctx, dst, dlen + slen) != 0 ? -1 : dlen + slen;
}

VLM_API unsigned char *zq_mbsncat(zq_locale *ctx, unsigned char *dst, const unsigned char *src,
                                  int32_t n)
{
    return _vlm_zq_mbsncat(ctx, dst, -1, src, -1, n) < 0 ? nullptr : dst;
}

// Unlike _vlm_zq_mbscat, the result leaves out the terminator: appending two characters of "cde"
// to "ab" in single bytes returns 2 + 2 = 4, with the terminator written after them.
VLM_API int32_t _vlm_zq_mbsncat(zq_locale *ctx, unsigned char *dst, int32_t dlen,
                                const unsigned char *src, int32_t slen, int32_t n)
{
    if (zq_text_check_lens(ctx, dlen, slen) != 0)
        return -1;
    if (dst == nullptr || src == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (n < 0)
        return zq_fail(ctx, ZQ_ECOUNT);
    int32_t d = dlen;
    if (dlen == -1) {
        d = zq_text_bytes_before_term(ctx, dst);
        if (d < 0)
            return -1;
    }
    // Both measurements come before the move, so an error in either string leaves dst as it was.
    int32_t bytes = mbstr_leading_chars_bytes(ctx, src, slen, n);
    if (bytes < 0)
        return -1;
    mbstr_move_bytes(dst + d, src, bytes);
    if (dlen == -1) {
        zq_mbsterm(ctx, dst + d + bytes);
        return d + bytes;
    }
    return zq_text_check_chars(ctx, dst, d + bytes) != 0 ? -1 : d + bytes;
}

VLM_API unsigned char *zq_full_mbschr(zq_locale *ctx, const unsigned char *s,
                                      const unsigned char *ch)
{
    return mbstr_find_char(ctx, s, -1, ch, -1, false);
}

VLM_API unsigned char *_vlm_zq_mbschr(zq_locale *ctx, const unsigned char *s, int32_t len,
                                      const unsigned char *ch, int32_t chlen)
{
    return mbstr_find_char(ctx, s, len, ch, chlen, false);
}

VLM_API unsigned char *zq_full_mbsrchr(zq_locale *ctx, const unsigned char *s,
                                       const unsigned char *ch)
{
    // Clears an earlier error so that it does not remain after a successful search; zq_full_mbschr
    // leaves the error word alone when it finds a match.
    zq_set_error(ctx, ZQ_OK);
    return mbstr_find_char(ctx, s, -1, ch, -1, true);
}

VLM_API unsigned char *_vlm_zq_mbsrchr(zq_locale *ctx, const unsigned char *s, int32_t len,
                                       const unsigned char *ch, int32_t chlen)
{
    return mbstr_find_char(ctx, s, len, ch, chlen, true);
}

// The result is in characters, so it cannot be used as a byte offset into s unless the characters
// are single bytes. The stop position is not passed on.
VLM_API int32_t zq_full_mbsspn(zq_locale *ctx, const unsigned char *s, const unsigned char *set)
{
    const unsigned char *stop = nullptr;
    return mbstr_set_walk(ctx, s, -1, set, -1, true, &stop);
}

VLM_API int32_t _vlm_zq_mbsspn(zq_locale *ctx, const unsigned char *s, int32_t len,
                               const unsigned char *set, int32_t slen)
{
    const unsigned char *stop = nullptr;
    return mbstr_set_walk(ctx, s, len, set, slen, true, &stop);
}

// When no character of the set occurs, the result is the number of characters in the whole string.
VLM_API int32_t zq_full_mbscspn(zq_locale *ctx, const unsigned char *s,
                                const unsigned char *set)
{
    const unsigned char *stop = nullptr;
    return mbstr_set_walk(ctx, s, -1, set, -1, false, &stop);
}

VLM_API int32_t _vlm_zq_mbscspn(zq_locale *ctx, const unsigned char *s, int32_t len,
                                const unsigned char *set, int32_t slen)
{
    const unsigned char *stop = nullptr;
    return mbstr_set_walk(ctx, s, len, set, slen, false, &stop);
}

// Makes the same walk as zq_full_mbscspn but returns the position where it stopped instead of the
// count.
VLM_API unsigned char *zq_full_mbspbrk(zq_locale *ctx, const unsigned char *s,
                                       const unsigned char *set)
{
    return mbstr_set_pbrk(ctx, s, -1, set, -1);
}

VLM_API unsigned char *_vlm_zq_mbspbrk(zq_locale *ctx, const unsigned char *s, int32_t len,
                                       const unsigned char *set, int32_t slen)
{
    return mbstr_set_pbrk(ctx, s, len, set, slen);
}

VLM_API unsigned char *zq_full_mbsmbs(zq_locale *ctx, const unsigned char *s,
                                      const unsigned char *sub)
{
    return mbstr_find_sub(ctx, s, -1, sub, -1);
}

VLM_API unsigned char *_vlm_zq_mbsmbs(zq_locale *ctx, const unsigned char *s, int32_t len,
                                      const unsigned char *sub, int32_t slen)
{
    return mbstr_find_sub(ctx, s, len, sub, slen);
}

} // extern "C"
