// Composite characters (multi-character collating elements): whether a text is one or a
// prefix of one, and which character or composite comes next or before in primary order.
#include <cstring>
#include <new>

#include "coll_walk.h"
#include "lc_chars.h"
#include "zq_collate.h"

namespace {

// The three ranges do not overlap, and bytes between them such as 0xCF, 0xE5 and 0xE6 belong to
// none. The neighbour rules below give those bytes cases of their own.
inline bool thai_consonant(unsigned char b) { return b >= 0xA1 && b <= 0xCE; }
inline bool thai_vowel(unsigned char b) { return b >= 0xE0 && b <= 0xE4; }
inline bool thai_mark(unsigned char b) { return b >= 0xE7 && b <= 0xEC; }

using wide_text = zq_coll_scratch<zq_wchar, 64>;

// The wide form of a terminated multibyte text; false when it cannot be counted (error 1)
// or memory runs out (error 3).
bool widen_text(zq_locale *ctx, const unsigned char *s, wide_text &wide, int32_t &count)
{
    int32_t bytes = 0;
    count = zq_mbs_chars(ctx, s, &bytes);
    if (count < 0)
        return false;
    // In a single-byte code set each byte is one character, so the loop below must run once per
    // byte.
    if (ctx->single_byte)
        count = bytes;
    if (!wide.reserve(static_cast<size_t>(count) + 1)) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    int32_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t err = 0;
        // The byte itself is the character's code in a single-byte set; otherwise zq_char_at
        // supplies the code.
        zq_wchar wc = s[pos];
        int32_t len = ctx->single_byte ? 1 : zq_char_at(ctx, s + pos, bytes - pos, &wc, &err);
        if (len <= 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return false;
        }
        wide[static_cast<size_t>(i)] = wc;
        pos += len;
    }
    // The terminator is needed because make_primary hands this text to zq_wcsxfrm without a
    // length.
    wide[static_cast<size_t>(count)] = 0;
    return true;
}

// A primary key: the sort key up to its first pass separator.
struct primary_key {
    zq_coll_scratch<unsigned char, 64> bytes;
    int32_t len = 0;
};

// False when memory runs out or the key cannot be made.
bool make_primary(zq_locale *ctx, const zq_wchar *wide, primary_key &key)
{
    // The first try uses the 64 bytes that a primary_key holds from the start, so this limit and
    // the scratch size in primary_key must change together. A result of 63 fits with its
    // terminator; 64 or more means a second run in a larger buffer.
    int32_t n = zq_wcsxfrm(ctx, key.bytes.data(), wide, 64);
    if (n < 0)
        return false;
    if (n >= 64) {
        if (!key.bytes.reserve(static_cast<size_t>(n) + 1) ||
            zq_wcsxfrm(ctx, key.bytes.data(), wide, n + 1) != n)
            return false;
    }
    // Bytes 5 7 1 3 give a length of 2. A key that starts with the separator gets length 0, which
    // consider() passes over.
    key.len = 0;
    while (key.len < n && key.bytes[static_cast<size_t>(key.len)] != 1)
        ++key.len;
    return true;
}

bool copy_key(const primary_key &from, primary_key &to)
{
    if (!to.bytes.reserve(static_cast<size_t>(from.len) + 1))
        return false;
    memcpy(to.bytes.data(), from.bytes.data(), static_cast<size_t>(from.len));
    to.len = from.len;
    return true;
}

int key_compare(const primary_key &a, const primary_key &b)
{
    // The common part decides first, by unsigned bytes. If it ties, the shorter key sorts first: 5
    // 7 comes before 5 7 2.
    int32_t n = a.len < b.len ? a.len : b.len;
    if (n > 0)
        if (int r = memcmp(a.bytes.data(), b.bytes.data(), static_cast<size_t>(n)); r != 0)
            return r < 0 ? -1 : 1;
    return a.len == b.len ? 0 : a.len < b.len ? -1 : 1;
}

// The search for the neighbour of one primary key among the characters and elements.
struct neighbour_search {
    zq_locale *ctx;
    bool forward;
    primary_key target;
    primary_key *elem_keys = nullptr; // one per element
    primary_key candidate;
    primary_key best;
    bool found = false;
    int32_t best_elem = -1; // the element chosen, or -1 for a character
    unsigned char best_bytes[ZQ_MB_MAX] = {};
    int32_t best_len = 0;
    // Set when a key could not be made or copied, so that table_neighbour can tell a broken search
    // from one that found nothing.
    bool failed = false;

    // Counts the keys constructed so far in the raw memory of elem_keys; the destructor destroys
    // exactly that many.
    int32_t elem_count = 0;

    ~neighbour_search()
    {
        for (int32_t e = 0; e < elem_count; ++e)
            elem_keys[e].~primary_key();
        zq_mem_free(elem_keys);
    }

    // Takes the candidate's key when it is nearer than the best so far.
    bool consider()
    {
        if (candidate.len == 0)
            return false; // ignorable, or without collation index
        // A key equal to the target is refused as well, so the neighbour is strictly after or
        // strictly before it.
        int c = key_compare(candidate, target);
        if (forward ? c <= 0 : c >= 0)
            return false;
        // Going forward from 10 with a best of 14, a candidate of 12 replaces it, while 14 and 16
        // do not. On a tie the one met first stays.
        if (found) {
            int d = key_compare(candidate, best);
            if (forward ? d >= 0 : d <= 0)
                return false;
        }
        if (!copy_key(candidate, best)) {
            failed = true;
            return false;
        }
        found = true;
        return true;
    }
};

bool visit_char(void *arg, const unsigned char *bytes, int32_t len, const unsigned char *)
{
    auto *ns = static_cast<neighbour_search *>(arg);
    zq_wchar wc = 0;
    // The bytes are packed with the first one highest, so 0xC3 0xA9 becomes 0xC3A9.
    for (int32_t i = 0; i < len; ++i)
        wc = (wc << 8) | bytes[i];
    if (wc == 0)
        return true; // the terminator cannot be written as a text
    zq_wchar one[2] = {wc, 0};
    if (!make_primary(ns->ctx, one, ns->candidate)) {
        ns->failed = true;
        return false;
    }
    // A character that shares its primary key with an element is left out here; table_neighbour
    // offers the element itself after the walk.
    for (int32_t e = 0; e < ns->ctx->coll_elem_count; ++e)
        if (key_compare(ns->candidate, ns->elem_keys[e]) == 0)
            return true;
    if (ns->consider()) {
        ns->best_elem = -1;
        memcpy(ns->best_bytes, bytes, static_cast<size_t>(len));
        ns->best_len = len;
    }
    // Returning true moves on to the next character, and false ends the walk once a copy has
    // failed.
    return !ns->failed;
}

// An element's primary key: its characters' keys one after the other.
bool element_key(zq_locale *ctx, const zq_coll_element &el, primary_key &key)
{
    // The key is rebuilt from empty and grows with each character: parts 5 and 9 give 5 9.
    key.len = 0;
    primary_key part;
    for (uint32_t i = 0; i < el.count; ++i) {
        zq_wchar one[2] = {el.chars[i], 0};
        if (!make_primary(ctx, one, part) ||
            !key.bytes.reserve(static_cast<size_t>(key.len + part.len) + 1))
            return false;
        memcpy(key.bytes.data() + key.len, part.bytes.data(), static_cast<size_t>(part.len));
        key.len += part.len;
    }
    return true;
}

// Returns the byte length of the first character written, -1 on failure, or -2 when nothing lies
// beyond the text in that direction. The size of out is not passed in, so the caller must leave
// room for a whole element and its terminator.
int32_t table_neighbour(zq_locale *ctx, const unsigned char *s, unsigned char *out,
                        bool forward)
{
    wide_text wide;
    int32_t count = 0;
    if (!widen_text(ctx, s, wide, count))
        return -1;
    neighbour_search ns;
    ns.ctx = ctx;
    ns.forward = forward;
    if (ctx->coll_elem_count > 0) {
        ns.elem_keys = static_cast<primary_key *>(
            zq_mem_alloc(sizeof(primary_key) * static_cast<size_t>(ctx->coll_elem_count)));
        if (ns.elem_keys == nullptr) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        // The memory comes raw from zq_mem_alloc, so each key is constructed in place. The count
        // rises with each one, which keeps the destructor right on every return below.
        for (; ns.elem_count < ctx->coll_elem_count; ++ns.elem_count)
            new (&ns.elem_keys[ns.elem_count]) primary_key();
    }
    bool ok = make_primary(ctx, wide.data(), ns.target);
    // The element keys must all exist before the walk starts, because visit_char compares each
    // character with them.
    for (int32_t e = 0; ok && e < ctx->coll_elem_count; ++e)
        ok = element_key(ctx, ctx->coll_elements[e], ns.elem_keys[e]);
    if (!ok) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    // Characters without collation index are passed over, not reported.
    int32_t *word = _zq_ext_errno(ctx);
    // Making keys during the walk can store errors for single characters, so the word is put back
    // to its earlier value afterwards.
    int32_t saved = word != nullptr ? *word : 0;
    zq_mbtree_walk(ctx->ctype_map, visit_char, &ns);
    if (word != nullptr)
        *word = saved;
    for (int32_t e = 0; !ns.failed && e < ctx->coll_elem_count; ++e) {
        // consider() judges only the candidate, so the element's key is copied there first.
        if (!copy_key(ns.elem_keys[e], ns.candidate)) {
            ns.failed = true;
            break;
        }
        if (ns.consider())
            ns.best_elem = e;
    }
    if (ns.failed) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    // Having no neighbour is a result of its own, and no error is stored for it here.
    if (!ns.found)
        return -2;
    if (ns.best_elem < 0) {
        memcpy(out, ns.best_bytes, static_cast<size_t>(ns.best_len));
        // The terminator is zq_coll_mb_min zero bytes long, not a fixed single byte.
        memset(out + ns.best_len, 0, static_cast<size_t>(zq_coll_mb_min(ctx)));
        return ns.best_len;
    }
    const zq_coll_element &el = ctx->coll_elements[ns.best_elem];
    int32_t first = 0;
    int32_t pos = 0;
    // The whole element is written, but only its first character's length is returned: characters
    // of 1 and 2 bytes put 3 bytes in out and return 1.
    for (uint32_t i = 0; i < el.count; ++i) {
        int32_t k = zq_coll_to_mb(ctx, out + pos, &el.chars[i], 1);
        if (k < 0)
            return -1;
        if (i == 0)
            first = k;
        pos += k;
    }
    memset(out + pos, 0, static_cast<size_t>(zq_coll_mb_min(ctx)));
    return first;
}

// The Thai neighbour of one byte; the bytes written.
int32_t thai_single(unsigned char b, bool forward, unsigned char *out)
{
    // The listed bytes jump over gaps and must be tested before the general rules. A consonant is
    // followed by itself with the first vowel before it, so 0xA1 gives 0xE0 0xA1. Vowels and marks
    // go to 0xFB, which is its own successor, and a byte such as 0x41 simply gives 0x42.
    if (forward) {
        switch (b) {
        case 0x7F: out[0] = 0xA1; return 1;
        case 0xDA: out[0] = 0xDF; return 1;
        case 0xDF: out[0] = 0xE5; return 1;
        case 0xE6: out[0] = 0xED; return 1;
        case 0xFB: out[0] = 0xFB; return 1;
        default: break;
        }
        if (thai_consonant(b)) {
            out[0] = 0xE0;
            out[1] = b;
            return 2;
        }
        out[0] = thai_vowel(b) || thai_mark(b) ? 0xFB : static_cast<unsigned char>(b + 1);
        return 1;
    }
    switch (b) {
    case 0xCF: out[0] = 0xE4; out[1] = 0xCE; return 2;
    case 0xDF: out[0] = 0xDA; return 1;
    case 0xE5: out[0] = 0xDF; return 1;
    case 0xED: out[0] = 0xE6; return 1;
    case 0x00: return 0;
    default: break;
    }
    // This must precede the consonant rule, which would otherwise pair 0xE4 with 0xA0, a byte
    // outside the consonants.
    if (b == 0xA1) {
        out[0] = 0x7F;
        return 1;
    }
    // The step back lands on the previous consonant with the last vowel before it: 0xA2 gives 0xE4
    // 0xA1.
    if (thai_consonant(b)) {
        out[0] = 0xE4;
        out[1] = static_cast<unsigned char>(b - 1);
        return 2;
    }
    // A vowel or mark on its own has nothing before it; zero bytes are written and the caller adds
    // only the terminator.
    if (thai_vowel(b) || thai_mark(b))
        return 0;
    out[0] = static_cast<unsigned char>(b - 1);
    return 1;
}

int32_t thai_neighbour(zq_locale *ctx, const unsigned char *s, unsigned char *out,
                       bool forward)
{
    size_t n = strlen(reinterpret_cast<const char *>(s));
    int32_t len = 0;
    if (n == 1) {
        len = thai_single(s[0], forward, out);
    } else if (n == 2 && thai_vowel(s[0]) && thai_consonant(s[1])) {
        unsigned char v = s[0];
        unsigned char c = s[1];
        if (forward) {
            if (v < 0xE4) {
                out[len++] = static_cast<unsigned char>(v + 1);
                out[len++] = c;
            } else {
                out[len++] = static_cast<unsigned char>(c + 1);
            }
        } else if (v == 0xE0) {
            out[len++] = c;
        } else {
            out[len++] = static_cast<unsigned char>(v - 1);
            out[len++] = c;
        }
    } else if (n == 2) {
        out[len++] = s[0];
        len += thai_single(s[1], forward, out + 1);
    } else {
        zq_set_error(ctx, ZQ_EBADARG);
        return -1;
    }
    out[len] = 0;
    return len;
}

int32_t neighbour(zq_locale *ctx, const unsigned char *s, int32_t whole, unsigned char *out,
                  bool forward)
{
    if (ctx == nullptr)
        return -1;
    if (s == nullptr || out == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    int32_t kind = zq_iscompchar(ctx, s);
    if (kind < 0)
        return -1;
    // A nonzero whole demands a text that is not a mere prefix (kind 1 or 2), and a zero whole
    // demands a prefix (kind 3); the other pairings are refused.
    if ((whole != 0) == (kind == 3)) {
        zq_set_error(ctx, ZQ_EBADARG);
        return -1;
    }
    return ctx->coll_kind == 2 ? thai_neighbour(ctx, s, out, forward)
                               : table_neighbour(ctx, s, out, forward);
}

} // namespace

extern "C" {

// Returns 1 for a text that is no composite, 2 for a complete one, 3 for a prefix of one and -1 on
// failure. With an element of the characters c and h, the text c gives 3, ch gives 2 and cx gives
// 1.
VLM_API int32_t zq_iscompchar(zq_locale *ctx, const unsigned char *s)
{
    if (ctx == nullptr)
        return -1;
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    if (ctx->coll_kind == 2)
        return zq_iscompchar_thai(ctx, s);
    wide_text wide;
    int32_t count = 0;
    if (!widen_text(ctx, s, wide, count))
        return -1;
    for (int32_t e = 0; e < ctx->coll_elem_count; ++e) {
        const zq_coll_element &el = ctx->coll_elements[e];
        auto ec = static_cast<int32_t>(el.count);
        // Skips the empty text, texts longer than the element, and elements of a single character,
        // which are not composites.
        if (count < 1 || count > ec || (count == ec && count < 2))
            continue;
        int32_t k = 0;
        while (k < count && wide[static_cast<size_t>(k)] == el.chars[k])
            ++k;
        // The first element that matches decides, so a text that is both an element and the start
        // of a longer one is answered by whichever stands earlier in the table.
        if (k == count)
            return count == ec ? 2 : 3;
    }
    return 1;
}

VLM_API int32_t zq_iscompchar_thai(zq_locale *ctx, const unsigned char *s)
{
    if (ctx == nullptr)
        return -1;
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    size_t n = strlen(reinterpret_cast<const char *>(s));
    // The empty text must leave here, since the next line reads the byte before the terminator.
    if (n == 0)
        return 1;
    // Only the last byte is judged: a vowel or mark there leaves the text open (3), a consonant
    // completes it (2), and other bytes give 1.
    unsigned char b = s[n - 1];
    if (thai_vowel(b) || thai_mark(b))
        return 3;
    return thai_consonant(b) ? 2 : 1;
}

// The result is a byte length, -1 on failure, or -2 when the table search finds no later key; Thai
// contexts do not return -2.
VLM_API int32_t zq_nextprimweight(zq_locale *ctx, const unsigned char *s, int32_t whole,
                                  unsigned char *out)
{
    return neighbour(ctx, s, whole, out, true);
}

// Follows the same conventions as zq_nextprimweight, but a Thai vowel or mark on its own gives 0
// and an empty text.
VLM_API int32_t zq_prevprimweight(zq_locale *ctx, const unsigned char *s, int32_t whole,
                                  unsigned char *out)
{
    return neighbour(ctx, s, whole, out, false);
}

} // extern "C"
