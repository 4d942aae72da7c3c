// Collation of single-byte strings on their bytes: no widening and no allocation.  Each
// byte's collation index comes straight from the collation map; the per-pass expansion
// tables and the element-start flags prepared at load stand in for the general walker's
// lookups.
#include <cstring>

#include "coll_walk.h"
#include "zq_collate.h"

namespace {

enum walk_kind : unsigned { plain = 0, with_exp = 1, with_elem = 2 };

// A forward walk of a NUL-terminated string ends at its NUL; no length is needed.
constexpr int32_t until_nul = -2;

// The weights of one string on one pass.
struct byte_walker {
    const zq_locale *ctx;
    const unsigned char *s;
    int32_t pos;
    int32_t end;  // one past the last byte (forward) or -1 (backward)
    int32_t step;
    const uint16_t *weights;
    zq_coll_expansion **exp_tab; // null: no expansions on this pass
    const zq_coll_expansion *exp;
    uint32_t exp_pos;
};

template <unsigned Kind>
void start_walk(byte_walker &w, const zq_locale *ctx, const unsigned char *s, int32_t n,
                int32_t pass, bool backward)
{
    w.ctx = ctx;
    w.s = s;
    w.weights = ctx->coll_weights[pass];
    w.exp_tab = (Kind & with_exp) != 0 ? ctx->coll_byte_tabs[pass] : nullptr;
    w.exp = nullptr;
    w.exp_pos = 0;
    if (backward) {
        w.pos = n - 1;
        w.end = -1;
        w.step = -1;
    } else {
        w.pos = 0;
        w.end = n;
        w.step = 1;
    }
}

// The element that starts at the walker's position, or -1.
int32_t element_at(const byte_walker &w)
{
    const zq_locale *ctx = w.ctx;
    for (int32_t e = 0; e < ctx->coll_elem_count; ++e) {
        const zq_coll_element &el = ctx->coll_elements[e];
        if (el.count == 0)
            continue;
        uint32_t k = 0;
        // Within the bound, or up to the NUL, which no element character matches.
        while (k < el.count &&
               (w.end == until_nul ? w.s[w.pos + static_cast<int32_t>(k)] != 0
                                   : w.pos + static_cast<int32_t>(k) < w.end) &&
               el.chars[k] == w.s[w.pos + static_cast<int32_t>(k)])
            ++k;
        if (k == el.count)
            return e;
    }
    return -1;
}

inline bool walk_ended(const byte_walker &w)
{
    return w.end == until_nul ? w.s[w.pos] == 0 : w.pos == w.end;
}

// The next weight other than 1 with the byte it came from; false when the string ended.
template <unsigned Kind>
inline bool next_weight(byte_walker &w, uint16_t &weight, unsigned char &byte)
{
    for (;;) {
        uint16_t index = 0;
        if ((Kind & with_exp) != 0 && w.exp != nullptr) {
            byte = static_cast<unsigned char>(w.exp->chars[w.exp_pos] & 0xFF);
            index = zq_coll_byte_index(w.ctx->coll_map, byte);
            if (++w.exp_pos >= w.exp->count) {
                w.exp = nullptr;
                w.pos += w.step;
            }
            weight = w.weights[index];
            if (weight != 1 && (weight & 0x4000) == 0)
                return true;
            continue;
        }
        if (walk_ended(w))
            return false;
        byte = w.s[w.pos];
        if ((Kind & with_exp) != 0 && w.exp_tab != nullptr && w.exp_tab[byte] != nullptr &&
            w.exp_tab[byte]->count > 0) {
            w.exp = w.exp_tab[byte];
            w.exp_pos = 0;
            continue;
        }
        int32_t len = 1;
        int32_t e = -1;
        if ((Kind & with_elem) != 0 && w.ctx->coll_elem_starts != nullptr &&
            w.ctx->coll_elem_starts[byte] != 0)
            e = element_at(w);
        if (e >= 0) {
            index = static_cast<uint16_t>(w.ctx->coll_elements[e].index & 0xFFFF);
            len = static_cast<int32_t>(w.ctx->coll_elements[e].count);
        } else {
            index = zq_coll_byte_index(w.ctx->coll_map, byte);
        }
        w.pos += w.step * len;
        weight = w.weights[index];
        // An expansion weight without its table (none prepared) cannot be followed.
        if (weight != 1 && (weight & 0x4000) == 0)
            return true;
    }
}

template <unsigned Kind>
int compare_bytes(zq_locale *ctx, const unsigned char *s1, int32_t n1, const unsigned char *s2,
                  int32_t n2)
{
    if (ctx == nullptr)
        return 0;
    if (s1 == nullptr || s2 == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    if ((n1 == -1) != (n2 == -1)) {
        zq_set_error(ctx, ZQ_ELENGTHS);
        return 0;
    }
    bool terminated = n1 == -1;
    if (!terminated && (n1 < 0 || n2 < 0)) {
        zq_set_error(ctx, ZQ_EBADARG);
        return 0;
    }
    if (ctx->coll_map == nullptr)
        return 0;
    for (int32_t p = 0; p < ctx->coll_passes; ++p) {
        bool backward = Kind == plain && ctx->coll_pass_flags[p] != 1;
        // Backward walks start at the last byte: the terminated form measures the strings
        // the first time it needs to.
        if (terminated && backward && n1 < 0) {
            n1 = static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s1)));
            n2 = static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s2)));
        }
        bool to_nul = terminated && !backward;
        byte_walker a;
        byte_walker b;
        start_walk<Kind>(a, ctx, s1, to_nul ? until_nul : n1, p, backward);
        start_walk<Kind>(b, ctx, s2, to_nul ? until_nul : n2, p, backward);
        for (;;) {
            uint16_t w1 = 0;
            uint16_t w2 = 0;
            unsigned char b1 = 0;
            unsigned char b2 = 0;
            bool more1 = next_weight<Kind>(a, w1, b1);
            bool more2 = next_weight<Kind>(b, w2, b2);
            if (!more1 || !more2) {
                if (more1 != more2)
                    return more1 ? 1 : -1;
                break;
            }
            unsigned v1 = w1 & 0x3FFFu;
            unsigned v2 = w2 & 0x3FFFu;
            if (v1 != v2)
                return v1 < v2 ? -1 : 1;
            if ((w1 & 0x8000) != 0 && b1 != b2)
                return b1 < b2 ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

extern "C" {

VLM_API int _vlm_zq_is_mbfscoll_back(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                     const unsigned char *s2, int32_t n2)
{
    return compare_bytes<plain>(ctx, s1, n1, s2, n2);
}

VLM_API int _vlm_zq_is_mbfscoll_exp(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                    const unsigned char *s2, int32_t n2)
{
    return compare_bytes<with_exp>(ctx, s1, n1, s2, n2);
}

VLM_API int _vlm_zq_is_mbfscoll_elem(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                     const unsigned char *s2, int32_t n2)
{
    return compare_bytes<with_elem>(ctx, s1, n1, s2, n2);
}

VLM_API int _vlm_zq_is_mbfscoll_exp_elem(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                         const unsigned char *s2, int32_t n2)
{
    return compare_bytes<with_exp | with_elem>(ctx, s1, n1, s2, n2);
}

VLM_API int _zq_is_mbscoll_back(zq_locale *ctx, const unsigned char *s1,
                                const unsigned char *s2)
{
    return compare_bytes<plain>(ctx, s1, -1, s2, -1);
}

VLM_API int _zq_is_mbscoll_exp(zq_locale *ctx, const unsigned char *s1,
                               const unsigned char *s2)
{
    return compare_bytes<with_exp>(ctx, s1, -1, s2, -1);
}

VLM_API int _zq_is_mbscoll_elem(zq_locale *ctx, const unsigned char *s1,
                                const unsigned char *s2)
{
    return compare_bytes<with_elem>(ctx, s1, -1, s2, -1);
}

VLM_API int _zq_is_mbscoll_exp_elem(zq_locale *ctx, const unsigned char *s1,
                                    const unsigned char *s2)
{
    return compare_bytes<with_exp | with_elem>(ctx, s1, -1, s2, -1);
}

} // extern "C"
