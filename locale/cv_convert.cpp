// Converting text through a conversion handle: the four stateless converters chosen at load,
// the converter with shift states that carries its state across fragments, and the sizes of
// output buffers.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lc_conv.h"
#include "lc_support.h"
#include "lc_trie.h"

namespace {

zq_locale *cv_ctx(zq_cv_handle *cv) { return reinterpret_cast<zq_locale *>(cv); }

// Where a conversion stands: the cursors and counts it works on, written back once at the
// end so that a failure leaves them on the character that failed.
struct cv_cursor {
    const unsigned char *src;
    int32_t left;   // bytes not yet read; unused for a terminated input
    bool counted;   // false: the input ends with its terminator character
    unsigned char *dst; // null: measure only
    int32_t room;

    cv_cursor(const unsigned char **in, int32_t *len, unsigned char **out, int32_t *free_room)
        : src(*in), left(len != nullptr ? *len : 0), counted(len != nullptr),
          dst(out != nullptr ? *out : nullptr), room(*free_room)
    {
    }
    bool more() const { return !counted || left > 0; }
    void advance(int32_t n)
    {
        src += n;
        if (counted)
            left -= n;
    }
    void put(const unsigned char *bytes, int32_t n)
    {
        if (dst != nullptr) {
            memcpy(dst, bytes, static_cast<size_t>(n));
            dst += n;
        }
        room -= n;
    }
    void store(const unsigned char **in, int32_t *len, unsigned char **out, int32_t *free_room) const
    {
        *in = src;
        if (len != nullptr)
            *len = left;
        if (out != nullptr)
            *out = dst;
        *free_room = room;
    }
};

// The walk of one character, inlined on the path of every character.  Null when the bytes
// are not a character or the limit (negative: none) ends inside one.
inline const unsigned char *cv_walk_char(const zq_mbtree *t, const unsigned char *s, int32_t limit,
                                      int32_t *clen)
{
    const zq_mbtree_node *n = t->root;
    for (int32_t i = 0; i < ZQ_MB_MAX; ++i) {
        if (limit >= 0 && i >= limit)
            return nullptr;
        unsigned char b = s[i];
        unsigned char st = n->state != nullptr ? n->state[b] : 0;
        if (st == ZQ_ST_CHAR) {
            *clen = i + 1;
            return n->values != nullptr ? n->values + (static_cast<size_t>(b) << t->slot_shift)
                                        : t->default_value;
        }
        if (st != ZQ_ST_PREFIX)
            return nullptr;
        n = n->children[n->index[b]];
    }
    return nullptr;
}

// The value of the character at the cursor, or null with the trie's error (1 or 7) in the
// handle and the failure logged.
const unsigned char *cv_char_value(zq_cv_handle *cv, const zq_mbtree *t, const cv_cursor &c,
                                int32_t *clen)
{
    const unsigned char *v = cv_walk_char(t, c.src, c.counted ? c.left : -1, clen);
    if (v != nullptr)
        return v;
    // The trie's own lookup says why, in the handle's error word.
    if (c.counted)
        zq_mbtree_nvalue(c.src, t, c.left, nullptr, cv_ctx(cv));
    else
        zq_mbtree_value(c.src, t, nullptr, cv_ctx(cv));
    zq_diag_log("Error in Translation.");
    return nullptr;
}

int32_t cv_fail_unconvertible(zq_cv_handle *cv)
{
    zq_set_error(cv_ctx(cv), ZQ_EILSEQ);
    zq_diag_log("Error in Translation (ZQ_EILSEQ)");
    return -1;
}

int32_t cv_fail_full(zq_cv_handle *cv)
{
    zq_set_error(cv_ctx(cv), ZQ_E2BIG);
    zq_diag_log("Error in Translation (ZQ_E2BIG)");
    return -1;
}

inline bool cv_has_conversion(unsigned char flags) { return flags >= ZQ_CV_TERMINATOR; }

// A terminated input ends after the character flagged as its terminator, and in any case
// after a character of zero bytes, so that a table without the flag cannot read past the
// end of the text.
inline bool cv_ends_text(const cv_cursor &c, unsigned char flags, const unsigned char *bytes,
                      int32_t clen)
{
    if (c.counted)
        return false;
    if ((flags & ZQ_CV_TERMINATOR) != 0)
        return true;
    for (int32_t i = 0; i < clen; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// The shared loop of the stateless converters: lookup finds the value and the source
// length of the character at the cursor (null on failure, the error set), emit writes its
// target bytes after the room check.
template <typename Lookup, typename Width, typename Emit>
int32_t cv_convert_loop(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                     unsigned char **out, int32_t *room, int32_t *substituted, Lookup lookup,
                     Width width, Emit emit)
{
    cv_cursor c(in, len, out, room);
    int32_t rc = 0;
    while (c.more()) {
        int32_t clen = 0;
        const unsigned char *v = lookup(c, &clen);
        if (v == nullptr) {
            rc = -1;
            break;
        }
        unsigned char flags = v[0];
        if (!cv_has_conversion(flags)) {
            rc = cv_fail_unconvertible(cv);
            break;
        }
        int32_t n = width(flags);
        if (n > c.room) {
            rc = cv_fail_full(cv);
            break;
        }
        emit(c, v, n);
        if ((flags & ZQ_CV_SUBSTITUTE) != 0)
            *substituted = 1;
        const unsigned char *bytes = c.src;
        c.advance(clen);
        if (cv_ends_text(c, flags, bytes, clen))
            break;
    }
    c.store(in, len, out, room);
    return rc;
}

int32_t cv_value_width(unsigned char flags) { return static_cast<int32_t>(flags & ZQ_CV_LEN_MASK); }

void cv_emit_bytes(cv_cursor &c, const unsigned char *v, int32_t n) { c.put(v + 1, n); }

// ---- Shift states ----------------------------------------------------------------------

int32_t cv_convert_stateful(zq_cv_handle *cv, conv_state *state, const unsigned char **in,
                         int32_t *len, unsigned char **out, int32_t *room, int32_t *substituted)
{
    conv_state whole{1, 1, 0, 0, nullptr};
    conv_state *st = state != nullptr ? state : &whole;
    if (st->first_frag != 0) {
        st->source_state = 0;
        st->target_state = 0;
    }
    const unsigned char *to_second = cv->shift_seq[0];
    const unsigned char *to_first = cv->shift_seq[1];
    int32_t to_second_len = cv->shift_len[0];
    int32_t to_first_len = cv->shift_len[1];

    cv_cursor c(in, len, out, room);
    int32_t rc = 0;
    // The last fragment may bring no character to hang the return to the first state on.
    if (st->last_frag != 0 && c.counted && c.left == 0 && st->target_state != 0) {
        if (to_first_len > c.room) {
            c.store(in, len, out, room);
            return cv_fail_full(cv);
        }
        c.put(to_first, to_first_len);
        st->target_state = 0;
    }
    while (c.more()) {
        const zq_mbtree *t = st->source_state != 0 && cv->second_trie != nullptr
                                 ? cv->second_trie
                                 : cv->trie;
        int32_t clen = 0;
        const unsigned char *v = cv_char_value(cv, t, c, &clen);
        if (v == nullptr) {
            rc = -1;
            break;
        }
        unsigned char flags = v[0];
        if (!cv_has_conversion(flags)) {
            rc = cv_fail_unconvertible(cv);
            break;
        }
        int32_t n = cv_value_width(flags);
        int32_t target = (flags & ZQ_CV_SECOND_STATE) != 0 ? 1 : 0;
        int32_t before = 0;
        const unsigned char *before_seq = nullptr;
        if (target != st->target_state) {
            before_seq = target != 0 ? to_second : to_first;
            before = target != 0 ? to_second_len : to_first_len;
        }
        bool ends = cv_ends_text(c, flags, c.src, clen);
        bool last = c.counted ? c.left == clen : ends;
        bool back = st->last_frag != 0 && target != 0 && last;
        int32_t after = back ? to_first_len : 0;
        if (before + n + after > c.room) {
            rc = cv_fail_full(cv);
            break;
        }
        if (before > 0)
            c.put(before_seq, before);
        c.put(v + 1, n);
        if (after > 0)
            c.put(to_first, after);
        st->target_state = back ? 0 : target;
        if ((flags & ZQ_CV_TOGGLE_SOURCE) != 0)
            st->source_state = st->source_state != 0 ? 0 : 1;
        if ((flags & ZQ_CV_SUBSTITUTE) != 0)
            *substituted = 1;
        c.advance(clen);
        if (ends)
            break;
    }
    c.store(in, len, out, room);
    return rc;
}

} // namespace

const unsigned char *zq_cv_root_value(const zq_mbtree *trie, unsigned char b)
{
    const zq_mbtree_node *root = trie->root;
    return root != nullptr && root->values != nullptr
               ? root->values + (static_cast<size_t>(b) << trie->slot_shift)
               : trie->default_value;
}

namespace {

int32_t cv_general_careful(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                           unsigned char **out, int32_t *room, int32_t *substituted)
{
    const zq_mbtree *t = cv->trie;
    return cv_convert_loop(
        cv, in, len, out, room, substituted,
        [&](const cv_cursor &c, int32_t *clen) { return cv_char_value(cv, t, c, clen); },
        cv_value_width, cv_emit_bytes);
}

// The path of every character of a counted text that converts: one walk, one copy.  It
// stops at the first character that does not convert or fit and leaves that character to
// the careful loop, which fails on it with its error and log line.
// Copies the target bytes of a value: a fixed copy of the target's longest character when
// the room holds it (the value slot always does), else byte by byte.
template <int32_t longest>
inline void cv_copy_target(unsigned char *o, const unsigned char *v, int32_t k, int32_t room)
{
    if (room >= longest) {
        memcpy(o, v + 1, longest);
        return;
    }
    for (int32_t i = 0; i < k; ++i)
        o[i] = v[1 + i];
}

template <bool write, int32_t longest>
int32_t cv_general_fast(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                        unsigned char **out, int32_t *room, int32_t *substituted)
{
    const zq_mbtree *t = cv->trie;
    const zq_mbtree_node *root = t->root;
    if (root == nullptr || root->state == nullptr)
        return cv_general_careful(cv, in, len, out, room, substituted);
    const unsigned char *root_state = root->state;
    const unsigned char *root_values = root->values;
    const int32_t shift = t->slot_shift;
    const unsigned char *s = *in;
    const unsigned char *end = s + *len;
    unsigned char *o = write ? *out : nullptr;
    int32_t free_room = *room;
    unsigned sub = 0;
    // A source of single bytes with every slot stored: one index per character.
    if (t->max_len == 1 && root_values != nullptr) {
        while (s < end) {
            unsigned char b = *s;
            const unsigned char *v = root_values + (static_cast<size_t>(b) << shift);
            unsigned flags = v[0];
            int32_t k = static_cast<int32_t>(flags & ZQ_CV_LEN_MASK);
            if (root_state[b] != ZQ_ST_CHAR || flags < ZQ_CV_TERMINATOR || k > free_room)
                break;
            if (write) {
                cv_copy_target<longest>(o, v, k, free_room);
                o += k;
            }
            free_room -= k;
            sub |= flags & ZQ_CV_SUBSTITUTE;
            ++s;
        }
    }
    while (s < end) {
        unsigned char b = *s;
        unsigned char st = root_state[b];
        const unsigned char *p = s + 1;
        const unsigned char *v = nullptr;
        if (st == ZQ_ST_CHAR) {
            v = root_values != nullptr ? root_values + (static_cast<size_t>(b) << shift)
                                       : t->default_value;
        } else if (st == ZQ_ST_PREFIX) {
            const zq_mbtree_node *n = root->children[root->index[b]];
            while (p < end && p - s < ZQ_MB_MAX && n->state != nullptr) {
                b = *p++;
                st = n->state[b];
                if (st == ZQ_ST_CHAR) {
                    v = n->values != nullptr ? n->values + (static_cast<size_t>(b) << shift)
                                             : t->default_value;
                    break;
                }
                if (st != ZQ_ST_PREFIX)
                    break;
                n = n->children[n->index[b]];
            }
        }
        if (v == nullptr)
            break;
        unsigned flags = v[0];
        int32_t k = static_cast<int32_t>(flags & ZQ_CV_LEN_MASK);
        if (flags < ZQ_CV_TERMINATOR || k > free_room)
            break;
        if (write) {
            cv_copy_target<longest>(o, v, k, free_room);
            o += k;
        }
        free_room -= k;
        sub |= flags & ZQ_CV_SUBSTITUTE;
        s = p;
    }
    if (sub != 0)
        *substituted = 1;
    *len -= static_cast<int32_t>(s - *in);
    *in = s;
    if (write)
        *out = o;
    *room = free_room;
    if (s == end)
        return 0;
    return cv_general_careful(cv, in, len, out, room, substituted);
}

} // namespace

int32_t zq_cv_convert_general(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                              unsigned char **out, int32_t *room, int32_t *substituted)
{
    if (len == nullptr)
        return cv_general_careful(cv, in, len, out, room, substituted);
    if (out == nullptr)
        return cv_general_fast<false, 1>(cv, in, len, out, room, substituted);
    switch (cv->n[1]) {
    case 1: return cv_general_fast<true, 1>(cv, in, len, out, room, substituted);
    case 2: return cv_general_fast<true, 2>(cv, in, len, out, room, substituted);
    case 3: return cv_general_fast<true, 3>(cv, in, len, out, room, substituted);
    default: return cv_general_fast<true, 4>(cv, in, len, out, room, substituted);
    }
}

int32_t zq_cv_convert_units16(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                              unsigned char **out, int32_t *room, int32_t *substituted)
{
    const zq_mbtree *t = cv->trie;
    auto lookup = [&](const cv_cursor &c, int32_t *clen) -> const unsigned char * {
        int32_t have = c.counted ? c.left : 2;
        // The unit is stored low byte first; the trie holds the high byte first.
        uint16_t unit = 0;
        if (have >= 2)
            unit = static_cast<uint16_t>(c.src[0] | (c.src[1] << 8));
        const unsigned char *v = zq_mbtree_value16(unit, t, have, cv_ctx(cv));
        if (v == nullptr)
            zq_diag_log("Error in Translation.");
        *clen = 2;
        return v;
    };
    return cv_convert_loop(cv, in, len, out, room, substituted, lookup, cv_value_width, cv_emit_bytes);
}

int32_t zq_cv_convert_swapped16(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                                unsigned char **out, int32_t *room, int32_t *substituted)
{
    const zq_mbtree *t = cv->trie;
    return cv_convert_loop(
        cv, in, len, out, room, substituted,
        [&](const cv_cursor &c, int32_t *clen) { return cv_char_value(cv, t, c, clen); },
        [](unsigned char) { return int32_t{2}; },
        [](cv_cursor &c, const unsigned char *v, int32_t) {
            const unsigned char swapped[2] = {v[2], v[1]};
            c.put(swapped, 2);
        });
}

int32_t zq_cv_convert_single(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                             unsigned char **out, int32_t *room, int32_t *substituted)
{
    const zq_mbtree *t = cv->trie;
    return cv_convert_loop(
        cv, in, len, out, room, substituted,
        [&](const cv_cursor &c, int32_t *clen) {
            *clen = 1;
            return zq_cv_root_value(t, c.src[0]);
        },
        [](unsigned char) { return int32_t{1}; },
        [](cv_cursor &c, const unsigned char *v, int32_t) { c.put(v + 1, 1); });
}

extern "C" {

VLM_API int32_t zq_cv_mconv(zq_cv_handle *cv, conv_state *state, const unsigned char **in,
                            int32_t *len, unsigned char **out, int32_t *room,
                            int32_t *substituted)
{
    if (cv == nullptr || zq_cv_is_static(cv) || cv->convert == nullptr)
        return -1;
    int32_t used_substitute = 0;
    if (substituted != nullptr)
        *substituted = 0;
    if (in == nullptr || *in == nullptr || room == nullptr || (out != nullptr && *out == nullptr)) {
        zq_set_error(cv_ctx(cv), ZQ_ENULL);
        return -1;
    }
    if ((len != nullptr && *len < 0) || *room < 0) {
        zq_set_error(cv_ctx(cv), ZQ_EBADARG);
        return -1;
    }
    int32_t rc = cv->source_shifts == 0 && cv->target_shifts == 0
                     ? cv->convert(cv, in, len, out, room, &used_substitute)
                     : cv_convert_stateful(cv, state, in, len, out, room, &used_substitute);
    if (substituted != nullptr)
        *substituted = used_substitute;
    return rc;
}

VLM_API int32_t zq_miconv(zq_cv_handle *cv, const unsigned char **in, int32_t *len,
                          unsigned char **out, int32_t *room, int32_t *substituted)
{
    return zq_cv_mconv(cv, nullptr, in, len, out, room, substituted);
}

VLM_API int32_t zq_mconvlen(zq_cv_handle *cv, conv_state *state, const unsigned char **in,
                            int32_t *len, int32_t *room, int32_t *substituted)
{
    return zq_cv_mconv(cv, state, in, len, nullptr, room, substituted);
}

VLM_API float zq_iconv_expansion(zq_cv_handle *cv) { return cv != nullptr ? cv->expansion : 1.0f; }

VLM_API int32_t zq_cv_outbuflen(zq_cv_handle *cv, int32_t n)
{
    // The static handles keep the error they stand for.
    zq_locale *ctx = zq_cv_is_static(cv) ? nullptr : cv_ctx(cv);
    if (n < 0) {
        zq_set_error(ctx, ZQ_EBADARG);
        return -1;
    }
    if (cv == nullptr)
        return n;
    double size = static_cast<double>(n) * std::ceil(static_cast<double>(cv->expansion));
    if (size > static_cast<double>(INT32_MAX)) {
        zq_set_error(ctx, ZQ_ERANGE);
        return -1;
    }
    return static_cast<int32_t>(size);
}

} // extern "C"
