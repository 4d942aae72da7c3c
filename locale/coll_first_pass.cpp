// The first pass of a multibyte comparison read straight from the bytes: most pairs of
// strings differ in their first few characters, and reading them decides the order without
// widening either string whole.  What the first pass cannot settle (a tie, an element, an
// invalid character or one without collation index, a string longer than the general
// path holds without allocating) goes to the general path, which gives the same answer
// and reports the errors.
#include "coll_walk.h"
#include "lc_fmt_cache.h"
#include "zq_collate.h"

namespace {

// The general path widens into scratch of 256 characters; a string that needs more may
// meet a memory failure there, which the first pass must not hide.
constexpr int32_t cfp_max_chars = 255;

// The first-pass weights of the one-byte characters below 128 of a context, kept per thread
// and retired by any context change: most text is mostly such characters, and a table
// read replaces two trie walks.  A byte is usable when it is a character of its own (its
// value the byte), has a collation index, no expansion and a weight other than 0 (a weight
// of 0 can end a comparison early, so such characters take the general step); the byte 0
// never is, nor any byte from 128 up.  `single` marks the bytes other than 0 that are
// characters of their own, which the check of a string's rest passes over.
//
// The same for the two-byte characters whose first byte is from 0xC0 to 0xDF and second
// from 0x80 to 0xBF (UTF-8's accented letters among them), filled a first byte at a time
// when one is first met: a pair is usable when the class trie reads it as one character
// and that character meets the rules above.
constexpr unsigned cfp_leads = 32;
constexpr unsigned cfp_lead_first = 0xC0;
constexpr unsigned cfp_trail_first = 0x80;
constexpr unsigned cfp_trails = 64;
struct cfp_ascii {
    const zq_locale *ctx = nullptr;
    uint64_t changes = 0;
    uint16_t weight[128];
    bool usable[256];
    bool single[256];
    bool lead_filled[cfp_leads];
    bool two_valid[cfp_leads * cfp_trails]; // one character to the class trie
    bool two_usable[cfp_leads * cfp_trails];
    uint16_t two_weight[cfp_leads * cfp_trails];
};

thread_local cfp_ascii cfp_tables[2];
thread_local unsigned cfp_next_table = 0;

// Fills a table for the context (the older of the two is replaced).
[[gnu::noinline]] cfp_ascii &cfp_ascii_fill(zq_locale *ctx, uint64_t now)
{
    cfp_ascii &t = cfp_tables[cfp_next_table++ % 2];
    const unsigned char *root_state = ctx->ctype_map->root->state;
    const uint16_t *weights = ctx->coll_weights[0];
    for (unsigned b = 0; b < 256; ++b) {
        t.single[b] = b != 0 && root_state[b] == ZQ_ST_CHAR;
        t.usable[b] = false;
    }
    for (bool &filled : t.lead_filled)
        filled = false;
    for (unsigned b = 0; b < 128; ++b) {
        uint16_t index = 0;
        t.usable[b] = b != 0 && root_state[b] == ZQ_ST_CHAR &&
                      zq_coll_index(ctx, static_cast<zq_wchar>(b), &index) &&
                      (weights[index] & 0x4000) == 0 && weights[index] != 0;
        t.weight[b] = t.usable[b] ? weights[index] : 0;
    }
    t.ctx = ctx;
    t.changes = now;
    return t;
}

inline cfp_ascii &cfp_ascii_of(zq_locale *ctx)
{
    uint64_t now = zq_lc_change_count();
    cfp_ascii *tables = cfp_tables;
    if (tables[0].ctx == ctx && tables[0].changes == now)
        return tables[0];
    if (tables[1].ctx == ctx && tables[1].changes == now)
        return tables[1];
    return cfp_ascii_fill(ctx, now);
}

// The two-byte entries of one first byte.
[[gnu::noinline]] void cfp_fill_lead(zq_locale *ctx, cfp_ascii &t, unsigned lead)
{
    const zq_mbtree_node *root = ctx->ctype_map->root;
    const uint16_t *weights = ctx->coll_weights[0];
    const zq_mbtree_node *node = nullptr;
    if (root->state[lead] == ZQ_ST_PREFIX)
        node = root->children[root->index[lead]];
    const unsigned base = (lead - cfp_lead_first) * cfp_trails;
    for (unsigned k = 0; k < cfp_trails; ++k) {
        const unsigned trail = cfp_trail_first + k;
        uint16_t index = 0;
        const bool valid = node != nullptr && node->state != nullptr &&
                           node->state[trail] == ZQ_ST_CHAR;
        const bool usable = valid &&
                            zq_coll_index(ctx, static_cast<zq_wchar>((lead << 8) | trail), &index) &&
                            (weights[index] & 0x4000) == 0 && weights[index] != 0;
        t.two_valid[base + k] = valid;
        t.two_usable[base + k] = usable;
        t.two_weight[base + k] = usable ? weights[index] : 0;
    }
    t.lead_filled[lead - cfp_lead_first] = true;
}

// The weights of one string on the first pass, read forwards from its bytes: the walk of
// zq_coll_walk_next for a string without elements.  Bounded: n bytes, else up to the
// terminator.
template <bool Bounded>
struct cfp_walker {
    zq_locale *ctx;
    const unsigned char *root_state;
    const zq_mbtree_node *root;
    const unsigned char *s;
    int32_t n; // unused unless Bounded
    int32_t pos = 0;
    int32_t len = 0;
    int32_t chars = 0;
    zq_wchar cur = 0;
    bool done = false;
    bool bad = false; // the general path decides
    const uint16_t *weights;
    const zq_coll_expansion *exp = nullptr;
    int32_t exp_pos = 0;
    cfp_ascii &ascii;
    bool plain = false; // the current character's weight is pw, from the table
    uint16_t pw = 0;

    cfp_walker(zq_locale *c, const unsigned char *text, int32_t bytes, cfp_ascii &table)
        : ctx(c), root_state(c->ctype_map->root->state), root(c->ctype_map->root), s(text),
          n(bytes), weights(c->coll_weights[0]), ascii(table)
    {
        decode();
    }

    // The character at pos: its value and length, or the end of the string.
    [[gnu::always_inline]] void decode()
    {
        plain = false;
        if (Bounded && pos >= n) {
            done = true;
            return;
        }
        if (++chars > cfp_max_chars) {
            fail();
            return;
        }
        zq_wchar v = s[pos];
        plain = ascii.usable[v];
        if (plain) {
            cur = v;
            pw = ascii.weight[v];
            len = 1;
            return;
        }
        if (v - cfp_lead_first < cfp_leads && (!Bounded || pos + 1 < n)) {
            const unsigned trail = s[pos + 1];
            if (trail - cfp_trail_first < cfp_trails) {
                const unsigned lead = v - cfp_lead_first;
                if (!ascii.lead_filled[lead])
                    cfp_fill_lead(ctx, ascii, v);
                const unsigned at = lead * cfp_trails + (trail - cfp_trail_first);
                if (ascii.two_usable[at]) {
                    plain = true;
                    cur = (v << 8) | trail;
                    pw = ascii.two_weight[at];
                    len = 2;
                    return;
                }
            }
        }
        decode_other(v);
    }
    // The rest of decode: a character of the class trie outside the tables.
    [[gnu::noinline]] void decode_other(zq_wchar v)
    {
        if (root_state[v] == ZQ_ST_CHAR) {
            len = 1;
        } else {
            // The walk of zq_mbtree_char written out: in this loop the shared helper costs
            // a sixth of a sort of accented words.
            const zq_mbtree_node *node = root;
            v = 0;
            len = 0;
            for (int32_t i = 0; len == 0; ++i) {
                if ((Bounded && pos + i >= n) || i >= ZQ_MB_MAX || node->state == nullptr) {
                    fail();
                    return;
                }
                unsigned char b = s[pos + i];
                unsigned char st = node->state[b];
                v = (v << 8) | b;
                if (st == ZQ_ST_CHAR)
                    len = i + 1;
                else if (st == ZQ_ST_PREFIX)
                    node = node->children[node->index[b]];
                else {
                    fail();
                    return;
                }
            }
        }
        if (!Bounded && v == 0) {
            done = true;
            return;
        }
        cur = v;
    }
    // Past the current character, which the caller has weighed.
    [[gnu::always_inline]] void skip()
    {
        pos += len;
        decode();
    }
    void advance()
    {
        pos += len;
        decode();
    }
    void fail()
    {
        bad = true;
        done = true;
        plain = false;
    }
    // The rest of the string after the current character, checked as the general path's
    // widening checks it.
    bool rest_valid()
    {
        if (done)
            return !bad;
        pos += len;
        // Characters of the tables are passed over here, counted; the end and the others
        // are read by decode.  In locals: the members could alias the bytes as far as the
        // compiler knows.
        const bool *single = ascii.single;
        const unsigned char *q = s + pos;
        const unsigned char *const end = Bounded ? s + n : nullptr;
        int32_t c = chars;
        for (;;) {
            const unsigned char *from = q;
            while ((!Bounded || q < end) && single[*q])
                ++q;
            c += static_cast<int32_t>(q - from);
            if (c > cfp_max_chars)
                return false;
            if (Bounded ? q == end : *q == 0)
                return true; // the string ends here, as decode would find
            const unsigned v = *q;
            if (v - cfp_lead_first < cfp_leads && (!Bounded || q + 1 < end)) {
                const unsigned trail = q[1] - cfp_trail_first;
                if (trail < cfp_trails) {
                    if (!ascii.lead_filled[v - cfp_lead_first])
                        cfp_fill_lead(ctx, ascii, v);
                    if (ascii.two_valid[(v - cfp_lead_first) * cfp_trails + trail]) {
                        q += 2;
                        if (++c > cfp_max_chars)
                            return false;
                        continue;
                    }
                }
            }
            pos = static_cast<int32_t>(q - s);
            chars = c;
            len = 0;
            decode();
            if (done)
                return !bad;
            pos += len;
            q = s + pos;
            c = chars;
        }
    }

    [[gnu::always_inline]] uint16_t next(zq_wchar *code)
    {
        for (;;) {
            if (done) {
                *code = 0;
                return 0;
            }
            uint16_t index = 0;
            uint16_t weight = 0;
            zq_wchar unit_code = 0;
            if (exp != nullptr) {
                unit_code = exp->chars[exp_pos++];
                if (!zq_coll_index(ctx, unit_code, &index)) {
                    fail();
                    *code = 0;
                    return 0;
                }
                weight = weights[index];
                if ((weight & 0x4000) != 0)
                    weight = 1;
                if (exp_pos >= static_cast<int32_t>(exp->count)) {
                    exp = nullptr;
                    advance();
                }
            } else if (plain) {
                unit_code = cur;
                weight = pw;
                advance();
            } else {
                unit_code = cur;
                if (!zq_coll_index(ctx, unit_code, &index)) {
                    fail();
                    *code = 0;
                    return 0;
                }
                weight = weights[index];
                if ((weight & 0x4000) != 0) {
                    const zq_coll_expansion &x = ctx->coll_expansions[weight & 0x3FFF];
                    weight = 1;
                    if (x.count > 0) {
                        exp = &x;
                        exp_pos = 0;
                    }
                }
                if (exp == nullptr)
                    advance();
            }
            if (weight != 1) {
                *code = unit_code;
                return weight;
            }
        }
    }
};

} // namespace

bool zq_coll_first_pass_applies(const zq_locale *ctx)
{
    return !ctx->single_byte && ctx->coll_kind != 2 && !ctx->code_order &&
           ctx->coll_elem_count == 0 && ctx->coll_passes >= 1 &&
           (ctx->coll_pass_flags[0] & 1) != 0 && ctx->coll_weights[0] != nullptr &&
           ctx->ctype_map != nullptr && ctx->ctype_map->root != nullptr &&
           ctx->ctype_map->root->state != nullptr && ctx->coll_map != nullptr &&
           ctx->coll_map->root != nullptr;
}

namespace {

template <bool Bounded>
[[gnu::always_inline]] inline bool cfp_compare(zq_locale *ctx, const unsigned char *s1, int32_t n1, const unsigned char *s2,
                 int32_t n2, int *result)
{
    cfp_ascii &table = cfp_ascii_of(ctx);
    cfp_walker<Bounded> a(ctx, s1, n1, table);
    cfp_walker<Bounded> b(ctx, s2, n2, table);
    for (;;) {
        // Both walks at the start of a one-byte character with a weight of its own: the
        // same character gives both the same weights, an ignorable one is passed over.
        while (a.plain && b.plain && a.exp == nullptr && b.exp == nullptr) {
            if (a.cur == b.cur) {
                a.skip();
                b.skip();
                continue;
            }
            const uint16_t w1 = a.pw;
            const uint16_t w2 = b.pw;
            if (w1 == 1 || w2 == 1) {
                if (w1 == 1)
                    a.skip();
                if (w2 == 1)
                    b.skip();
                continue;
            }
            const unsigned v1 = w1 & 0x3FFFu;
            const unsigned v2 = w2 & 0x3FFFu;
            int r = 0;
            if (v1 != v2)
                r = v1 < v2 ? -1 : 1;
            else if ((w1 & 0x8000) != 0)
                r = a.cur < b.cur ? -1 : 1;
            if (r != 0) {
                if (!a.rest_valid() || !b.rest_valid())
                    return false;
                *result = r;
                return true;
            }
            a.skip();
            b.skip();
        }
        zq_wchar c1 = 0;
        zq_wchar c2 = 0;
        uint16_t w1 = a.next(&c1);
        uint16_t w2 = b.next(&c2);
        if (a.bad || b.bad)
            return false;
        int r = 0;
        if (w1 == 0 && w2 == 0 && (a.done || b.done)) {
            r = c1 == 0 && c2 != 0 ? -1 : c1 != 0 && c2 == 0 ? 1 : 0;
            if (r == 0)
                return false; // a tie: the later passes decide
        } else {
            unsigned v1 = w1 & 0x3FFFu;
            unsigned v2 = w2 & 0x3FFFu;
            if (v1 != v2)
                r = v1 < v2 ? -1 : 1;
            else if ((w1 & 0x8000) != 0 && c1 != c2)
                r = c1 < c2 ? -1 : 1;
            else
                continue;
        }
        if (!a.rest_valid() || !b.rest_valid())
            return false;
        *result = r;
        return true;
    }
}

} // namespace

bool zq_coll_first_pass(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                        const unsigned char *s2, int32_t n2, int *result)
{
    // A length names the bytes the general path makes room for.
    if (n1 > cfp_max_chars || n2 > cfp_max_chars)
        return false;
    if ((n1 < 0) != (n2 < 0))
        return false;
    if (n1 < 0)
        return cfp_compare<false>(ctx, s1, n1, s2, n2, result);
    return cfp_compare<true>(ctx, s1, n1, s2, n2, result);
}

extern "C" {

VLM_API int32_t zq_coll_distinct_chars(zq_locale *ctx, unsigned char *member, int32_t size)
{
    if (member == nullptr || size < ZQ_COLL_SHORT_CHARS)
        return 0;
    for (int32_t i = 0; i < ZQ_COLL_SHORT_CHARS; ++i)
        member[i] = 0;
    if (ctx == nullptr || !zq_coll_first_pass_applies(ctx))
        return 0;
    // The characters of the table with their collation indexes (-1: not a character, or
    // one without index), and per pass the users of each weight value.
    constexpr size_t values = 0x4000;
    zq_coll_scratch<int32_t, 1> index;
    zq_coll_scratch<uint16_t, 1> users;
    zq_coll_scratch<unsigned char, 1> plain_user;
    zq_coll_scratch<unsigned char, 1> set;
    if (!index.reserve(ZQ_COLL_SHORT_CHARS) || !users.reserve(values) || !plain_user.reserve(values) ||
        !set.reserve(ZQ_COLL_SHORT_CHARS)) {
        zq_coll_error(ctx, ZQ_ENOMEM);
        return 0;
    }
    const zq_mbtree *t = ctx->ctype_map;
    for (int32_t i = 0; i < ZQ_COLL_SHORT_CHARS; ++i) {
        index[static_cast<size_t>(i)] = -1;
        if (i == 0)
            continue;
        unsigned char bytes[2] = {static_cast<unsigned char>(i), 0};
        int32_t n = 1;
        if (i >= 128) {
            bytes[0] = static_cast<unsigned char>(0xC2 + (i - 128) / 64);
            bytes[1] = static_cast<unsigned char>(0x80 + (i - 128) % 64);
            n = 2;
        }
        zq_wchar v = bytes[0];
        if (t->root->state[bytes[0]] == ZQ_ST_CHAR) {
            if (n != 1)
                continue;
        } else if (n != 2 || zq_mbtree_char(t, bytes, 2, &v) != 2) {
            continue;
        }
        uint16_t ix = 0;
        if (zq_coll_index(ctx, v, &ix))
            index[static_cast<size_t>(i)] = ix;
    }
    // The pass that tells the most of them apart: a character counts when its weight there
    // is never skipped or expanded and no other character of the table shares its value,
    // unless all that share it ask for the code comparison.
    int32_t best = 0;
    for (int32_t p = 0; p < ctx->coll_passes && p < 8; ++p) {
        const uint16_t *weights = ctx->coll_weights[p];
        if (weights == nullptr)
            continue;
        auto weight_of = [&](int32_t i) -> int32_t {
            int32_t ix = index[static_cast<size_t>(i)];
            if (ix < 0)
                return -1;
            uint16_t w = weights[ix];
            return w != 1 && (w & 0x4000) == 0 && (w & 0x3FFF) != 0 ? w : -1;
        };
        for (size_t v = 0; v < values; ++v) {
            users[v] = 0;
            plain_user[v] = 0;
        }
        for (int32_t i = 1; i < ZQ_COLL_SHORT_CHARS; ++i) {
            int32_t w = weight_of(i);
            if (w < 0)
                continue;
            ++users[static_cast<size_t>(w & 0x3FFF)];
            if ((w & 0x8000) == 0)
                plain_user[static_cast<size_t>(w & 0x3FFF)] = 1;
        }
        int32_t count = 0;
        for (int32_t i = 0; i < ZQ_COLL_SHORT_CHARS; ++i) {
            int32_t w = weight_of(i);
            size_t v = static_cast<size_t>(w & 0x3FFF);
            set[static_cast<size_t>(i)] = w >= 0 && (users[v] == 1 || plain_user[v] == 0) ? 1 : 0;
            count += set[static_cast<size_t>(i)];
        }
        if (count > best) {
            best = count;
            for (int32_t i = 0; i < ZQ_COLL_SHORT_CHARS; ++i)
                member[i] = set[static_cast<size_t>(i)];
        }
    }
    return best;
}

VLM_API uint64_t zq_lc_changes(void)
{
    return zq_lc_change_count();
}

} // extern "C"
