// Character positions in multibyte strings (terminators, next and previous characters, the
// character at an index and the offset inside a character), trailing blanks of both string
// forms, and display widths.
#include <cstring>

#include "lc_text.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

// The functions below take const text but return writable pointers into the caller's own buffer;
// the cast is kept in this one place.
unsigned char *mbpos_mutable_pos(const unsigned char *p)
{
    return const_cast<unsigned char *>(p);
}

// Steps one character at p without a byte limit: its byte count, or -1 with err stored.
int32_t mbpos_step_char(zq_locale *ctx, const unsigned char *p)
{
    int32_t err = 0;
    int32_t n = zq_text_char(ctx, p, ZQ_MB_MAX, nullptr, &err);
    return n < 0 ? zq_fail(ctx, err) : n;
}

// This tests the blank class, while the wide counterpart below tests the space class, so the two
// string forms can disagree on a character that is in only one of them.
bool mbpos_mb_trailing_blank(uint16_t mask)
{
    return (mask & ZQ_CLASS_BLANK) != 0 && (mask & ZQ_CLASS_CNTRL) == 0;
}

// The length without trailing blanks over a terminated string (len -1) or len bytes, in
// characters or in bytes.
int32_t mbpos_mbs_nts(zq_locale *ctx, const unsigned char *s, int32_t len, bool bytes)
{
    if (zq_text_check_len(ctx, len) != 0)
        return -1;
    if (s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t result = 0;
    // Blanks are held here until a later character proves they are not trailing. For "a b"
    // followed by two blanks in single bytes, result goes 1, then 1 + 1 + 1 = 3, and the last two
    // stay pending and are dropped at the end.
    int32_t pending = 0;
    for (int32_t pos = 0;;) {
        // With an explicit length only the position ends the loop, so a terminator inside the len
        // bytes does not stop it.
        if (len == -1 ? zq_text_is_term(ctx, s + pos) != 0 : pos >= len)
            return result;
        uint16_t mask = 0;
        int32_t n = 0;
        int32_t err = 0;
        if (!zq_text_class_at(ctx, s + pos, len == -1 ? -1 : len - pos, &mask, &n, &err))
            return zq_fail(ctx, err);
        // Only the amount counted depends on the mode; the position below moves by the byte count
        // n in both.
        int32_t size = bytes ? n : 1;
        if (mbpos_mb_trailing_blank(mask)) {
            pending += size;
        } else {
            result += pending + size;
            pending = 0;
        }
        pos += n;
    }
}

// The with_cntrl flag settles characters that are both space and control: zq_wcsntstrunc passes
// true and cuts them, _vlm_zq_wcsntslen passes false and counts them as text.
bool mbpos_wide_trailing_blank(const zq_locale *ctx, zq_wchar wc, bool with_cntrl)
{
    uint16_t mask = 0;
    // A value without a class counts as text, so it ends a run of trailing blanks instead of
    // failing the call.
    if (!zq_text_class_of(ctx, wc, &mask))
        return false;
    return (mask & ZQ_CLASS_SPACE) != 0 && (with_cntrl || (mask & ZQ_CLASS_CNTRL) == 0);
}

// The display width of a wide character, or -1 with 7 (after 1 for a value that is not a
// character of a single-byte code set).
int32_t mbpos_wide_width(zq_locale *ctx, zq_wchar wc)
{
    if (wc == 0)
        return 0;
    uint16_t mask = 0;
    if (!zq_text_class_of(ctx, wc, &mask)) {
        zq_set_error(ctx, ZQ_EILSEQ);
        return zq_fail(ctx, ZQ_EINVAL);
    }
    if ((mask & ZQ_CLASS_PRINT) == 0)
        return zq_fail(ctx, ZQ_EINVAL);
    uint16_t full = zq_text_full_width_mask(ctx);
    // A zero mask means there is no full-width class to test, and every printable character then
    // takes one column.
    return full != 0 && (mask & full) != 0 ? 2 : 1;
}

// The width of the character at p with its byte count in *len; -1 with 7 (or 2).
int32_t mbpos_mb_width(zq_locale *ctx, const unsigned char *p, int32_t *len)
{
    *len = 0;
    if (p == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // The terminator has width 0 but still reports its own byte count, and it must be caught
    // before the print test below.
    if (int32_t m = zq_text_is_term(ctx, p); m != 0) {
        *len = m;
        return 0;
    }
    uint16_t mask = 0;
    int32_t err = 0;
    if (!zq_text_class_at(ctx, p, -1, &mask, len, &err))
        return zq_fail(ctx, ZQ_EINVAL);
    // A one-byte character outside the print class takes one column here, while a longer one is an
    // error. The wide form above is stricter and fails for both.
    if ((mask & ZQ_CLASS_PRINT) == 0)
        return *len == 1 ? 1 : zq_fail(ctx, ZQ_EINVAL);
    uint16_t full = zq_text_full_width_mask(ctx);
    return full != 0 && (mask & full) != 0 ? 2 : 1;
}

} // namespace

extern "C" {

// Null p only asks for the terminator's size; otherwise p needs room for that many bytes.
VLM_API int32_t zq_mbsterm(zq_locale *ctx, unsigned char *p)
{
    int32_t m = zq_text_term_size(ctx);
    if (p != nullptr)
        memset(p, 0, static_cast<size_t>(m));
    return m;
}

VLM_API int32_t zq_ismbsterm(zq_locale *ctx, const unsigned char *p)
{
    return p != nullptr ? zq_text_is_term(ctx, p) : 0;
}

VLM_API unsigned char *zq_full_mbsnext(zq_locale *ctx, const unsigned char *p)
{
    if (p == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    int32_t n = mbpos_step_char(ctx, p);
    return n < 0 ? nullptr : mbpos_mutable_pos(p + n);
}

VLM_API unsigned char *_vlm_zq_full_mbsnext(zq_locale *ctx, const unsigned char *p, int32_t n)
{
    if (p == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    int32_t err = 0;
    int32_t len = zq_text_char(ctx, p, n, nullptr, &err);
    return len < 0 ? zq_text_fail_null<unsigned char>(ctx, err) : mbpos_mutable_pos(p + len);
}

// Character borders cannot be told by looking backwards in a multibyte code set, so the walk goes
// forward from start. Start must therefore be on a character border, and the cost grows with the
// distance to pos.
VLM_API unsigned char *zq_full_mbsprev(zq_locale *ctx, const unsigned char *start,
                                       const unsigned char *pos)
{
    if (start == nullptr || pos == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    if (pos <= start)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_EPOS);
    // With single-byte characters the previous one is simply the byte before, so nothing is walked
    // or checked.
    if (zq_text_single(ctx))
        return mbpos_mutable_pos(pos - 1);
    for (const unsigned char *q = start;;) {
        // A position inside a character finds the character that holds the byte before it.
        int32_t n = mbpos_step_char(ctx, q);
        if (n < 0)
            return nullptr;
        // The first character that reaches pos is the answer. With characters of 1, 3 and 1 bytes
        // and pos at offset 4, the one at offset 1 ends at 1 + 3 = 4 and is returned; pos at
        // offset 3 gives the same one.
        if (q + n >= pos)
            return mbpos_mutable_pos(q);
        q += n;
    }
}

// An index equal to the number of characters returns the terminator's position, because the
// terminator is tested only before a step. For "ab", index 2 gives the terminator and index 3
// fails with ZQ_ECOUNT.
VLM_API unsigned char *zq_full_getmbsi(zq_locale *ctx, const unsigned char *s, int32_t i)
{
    if (i < 0)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ECOUNT);
    if (s == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    const unsigned char *p = s;
    for (int32_t k = 0; k < i; ++k) {
        // Nothing after the terminator belongs to the string.
        if (zq_text_is_term(ctx, p) != 0)
            return zq_text_fail_null<unsigned char>(ctx, ZQ_ECOUNT);
        int32_t n = mbpos_step_char(ctx, p);
        if (n < 0)
            return nullptr;
        p += n;
    }
    return mbpos_mutable_pos(p);
}

// Replaces a character in place and moves the tail, so the string changes size when the two
// characters differ in length. Going from one byte to four grows it by three, and the caller's
// buffer must have that room.
VLM_API unsigned char *zq_full_putmbsi(zq_locale *ctx, unsigned char *s, int32_t i,
                                       const unsigned char *ch)
{
    if (s == nullptr || ch == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    unsigned char *at = zq_full_getmbsi(ctx, s, i);
    if (at == nullptr)
        return nullptr;
    // zq_full_getmbsi accepts the index just past the last character, but there is no character to
    // replace there.
    if (zq_text_is_term(ctx, at) != 0)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ECOUNT);
    int32_t old_len = mbpos_step_char(ctx, at);
    if (old_len < 0)
        return nullptr;
    int32_t err = 0;
    int32_t new_len = zq_text_char(ctx, ch, ZQ_MB_MAX, nullptr, &err);
    if (new_len < 0)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_EILSEQ);
    const unsigned char *rest = at + old_len;
    // No terminator is written afterwards, so this count has to include the one of the tail; that
    // is also why 0 can be taken as a failure.
    int32_t rest_bytes = zq_mbsbytes(ctx, rest);
    if (rest_bytes == 0)
        return nullptr;
    // The new character and the tail are put together aside because the tail overlaps its own new
    // place when the lengths differ. ZQ_MB_MAX extra bytes are enough since new_len was found
    // within that limit.
    auto *scratch =
        static_cast<unsigned char *>(zq_mem_alloc(static_cast<size_t>(rest_bytes) + ZQ_MB_MAX));
    if (scratch == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENOMEM);
    memcpy(scratch, ch, static_cast<size_t>(new_len));
    memcpy(scratch + new_len, rest, static_cast<size_t>(rest_bytes));
    memcpy(at, scratch, static_cast<size_t>(new_len + rest_bytes));
    zq_mem_free(scratch);
    return at;
}

VLM_API int32_t zq_full_charoffset(zq_locale *ctx, const unsigned char *start,
                                   const unsigned char *pos, int32_t *len)
{
    // Lets the code below store the length without testing len each time; the stored 0 is what a
    // failing call leaves behind.
    int32_t scratch = 0;
    int32_t &out = len != nullptr ? *len : scratch;
    out = 0;
    if (start == nullptr || pos == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (pos < start)
        return zq_fail(ctx, ZQ_EINVAL);
    for (const unsigned char *q = start;;) {
        // The terminator is noted before the step but acted on only after the comparison, so a
        // position on the terminator is still found and only one beyond it fails with ZQ_ECOUNT.
        bool last = zq_text_is_term(ctx, q) != 0;
        int32_t n = mbpos_step_char(ctx, q);
        if (n < 0)
            return -1;
        // With characters of 1 and 3 bytes and pos at offset 2, the second character spans offsets
        // 1 to 3, so *len gets 3 and the result is 2 - 1 = 1.
        if (pos < q + n) {
            out = n;
            return static_cast<int32_t>(pos - q);
        }
        if (last)
            return zq_fail(ctx, ZQ_ECOUNT);
        q += n;
    }
}

// This form and the next three differ only in the last two arguments: -1 selects the terminated
// string, and the flag selects bytes over characters.
VLM_API int32_t zq_mbsntslen(zq_locale *ctx, const unsigned char *s)
{
    return mbpos_mbs_nts(ctx, s, -1, false);
}

VLM_API int32_t _vlm_zq_mbsntslen(zq_locale *ctx, const unsigned char *s, int32_t len)
{
    return mbpos_mbs_nts(ctx, s, len, false);
}

VLM_API int32_t zq_mbsntsbytes(zq_locale *ctx, const unsigned char *s)
{
    return mbpos_mbs_nts(ctx, s, -1, true);
}

VLM_API int32_t _vlm_zq_mbsntsbytes(zq_locale *ctx, const unsigned char *s, int32_t len)
{
    return mbpos_mbs_nts(ctx, s, len, true);
}

VLM_API int32_t _vlm_zq_wcsntslen(zq_locale *ctx, const zq_wchar *w, int32_t count)
{
    if (zq_text_check_len(ctx, count) != 0)
        return -1;
    if (w == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t result = 0;
    int32_t pending = 0;
    // Only the terminated form stops at a zero; with an explicit count a zero is classified like
    // the other values.
    for (int32_t i = 0; count == -1 ? w[i] != 0 : i < count; ++i) {
        if (mbpos_wide_trailing_blank(ctx, w[i], false)) {
            ++pending;
        } else {
            result += pending + 1;
            pending = 0;
        }
    }
    return result;
}

VLM_API int32_t zq_wcsntslen(zq_locale *ctx, const zq_wchar *w)
{
    return _vlm_zq_wcsntslen(ctx, w, -1);
}

VLM_API zq_wchar *zq_wcsntstrunc(zq_locale *ctx, zq_wchar *w)
{
    if (w == nullptr)
        return zq_text_fail_null<zq_wchar>(ctx, ZQ_ENULL);
    // Holds the position after the last character to keep. For "ab" and two blanks it ends at 2
    // with i at 4, so w[2] is cleared; an all-blank string keeps 0 and becomes empty.
    size_t keep = 0;
    size_t i = 0;
    for (; w[i] != 0; ++i)
        if (!mbpos_wide_trailing_blank(ctx, w[i], true))
            keep = i + 1;
    if (keep < i)
        w[keep] = 0;
    return w;
}

// Returns the new terminator's position, unlike zq_wcsntstrunc, which returns the start of the
// string. Null also stands for a string with nothing to cut, including an empty one, and no error
// is stored for that.
VLM_API unsigned char *zq_mbsntstrunc(zq_locale *ctx, unsigned char *s)
{
    if (s == nullptr)
        return zq_text_fail_null<unsigned char>(ctx, ZQ_ENULL);
    int32_t keep = 0;
    int32_t pos = 0;
    while (zq_text_is_term(ctx, s + pos) == 0) {
        uint16_t mask = 0;
        int32_t n = 0;
        int32_t err = 0;
        if (!zq_text_class_at(ctx, s + pos, -1, &mask, &n, &err))
            return zq_text_fail_null<unsigned char>(ctx, err);
        pos += n;
        if (!mbpos_mb_trailing_blank(mask))
            keep = pos;
    }
    if (keep == pos)
        return nullptr;
    // Here keep is below pos, where a terminator already stands, so the one written now stays
    // inside the buffer.
    zq_mbsterm(ctx, s + keep);
    return s + keep;
}

VLM_API int32_t zq_wcwidth(zq_locale *ctx, zq_wchar wc) { return mbpos_wide_width(ctx, wc); }

VLM_API int32_t zq_mbwidth(zq_locale *ctx, const unsigned char *p)
{
    int32_t len = 0;
    return mbpos_mb_width(ctx, p, &len);
}

// The sum ends at count characters or at a zero, whichever comes first, and one character without
// a width fails the whole call.
VLM_API int32_t zq_wcswidth(zq_locale *ctx, const zq_wchar *w, int32_t count)
{
    if (w == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (count < 0)
        return zq_fail(ctx, ZQ_ECOUNT);
    int32_t sum = 0;
    for (int32_t i = 0; i < count && w[i] != 0; ++i) {
        int32_t n = mbpos_wide_width(ctx, w[i]);
        if (n < 0)
            return -1;
        sum += n;
    }
    return sum;
}

// Here count is in characters, not bytes.
VLM_API int32_t zq_mbswidth(zq_locale *ctx, const unsigned char *s, int32_t count)
{
    if (s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (count < 0)
        return zq_fail(ctx, ZQ_ECOUNT);
    int32_t sum = 0;
    const unsigned char *p = s;
    for (int32_t i = 0; i < count && zq_text_is_term(ctx, p) == 0; ++i) {
        // Stepping first makes a malformed character report the stepping error; mbpos_mb_width
        // alone would turn it into ZQ_EINVAL.
        int32_t n = mbpos_step_char(ctx, p);
        if (n < 0)
            return -1;
        int32_t len = 0;
        int32_t w = mbpos_mb_width(ctx, p, &len);
        if (w < 0)
            return -1;
        sum += w;
        p += n;
    }
    return sum;
}

VLM_API int32_t zq_wcspwidth(zq_locale *ctx, const zq_wchar *start, const zq_wchar *end)
{
    if (start == nullptr || end == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (end < start)
        return zq_fail(ctx, ZQ_EPOS);
    int32_t sum = 0;
    for (const zq_wchar *p = start; p < end && *p != 0; ++p) {
        int32_t n = mbpos_wide_width(ctx, *p);
        if (n < 0)
            return -1;
        sum += n;
    }
    return sum;
}

VLM_API int32_t zq_mbspwidth(zq_locale *ctx, const unsigned char *start,
                             const unsigned char *end)
{
    // An earlier error is cleared before the arguments are looked at, which zq_wcspwidth does not
    // do.
    zq_set_error(ctx, ZQ_OK);
    if (start == nullptr || end == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (end < start)
        return zq_fail(ctx, ZQ_EPOS);
    int32_t sum = 0;
    // Only the start of a character is compared with end, so one that begins before end and runs
    // past it counts with its full width.
    for (const unsigned char *p = start; p < end && zq_text_is_term(ctx, p) == 0;) {
        int32_t n = mbpos_step_char(ctx, p);
        // Replaces the error stored by the step, so a malformed character gives ZQ_EILSEQ here,
        // whatever the step reported.
        if (n < 0)
            return zq_fail(ctx, ZQ_EILSEQ);
        int32_t len = 0;
        int32_t w = mbpos_mb_width(ctx, p, &len);
        if (w < 0)
            return -1;
        sum += w;
        p += n;
    }
    return sum;
}

} // extern "C"
