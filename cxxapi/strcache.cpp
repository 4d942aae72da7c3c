// What the string comparisons keep of a locale context: the characters of which different
// strings never collate equal, and the outcome of each step of the case-blind walk for the pairs
// of short characters met so far.  A step's outcome depends on the two characters alone (their
// lengths, lowered forms and collation), so the first walk that meets a pair asks the language
// library and later walks read the answer.  Each cache belongs to one context as its data
// stood (the library's change count); a cache that is no longer current is kept until the
// process ends, since another thread may still be reading it.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <mutex>

#include "cxx_internal.h"
#include "zq_api.h"
#include "zq_collate.h"

namespace {

std::mutex strc_lock;

it_case_step strc_ask(zq_locale *ctx, const char *a, int na, int wa, const char *b, int nb, int wb);
int32_t strc_error(zq_locale *ctx);

// Fills the steps of every two bytes 1..127 and, when they are the order of a ranking,
// the ranks.  The lowered forms are few: each pair of different forms is collated once.
void strc_rank(zq_locale *ctx, it_str_cache *c)
{
    c->ranked = false;
    std::memset(c->rank, 0, sizeof c->rank);
    if (!c->ascii_plain)
        return;
    char lower[128][4] = {};
    int width[128] = {};
    int form[128] = {};
    int forms = 0;
    int first_of[128] = {};
    for (int b = 1; b < 128; ++b) {
        const char one[2] = {static_cast<char>(b), '\0'};
        unsigned short taken = 0;
        width[b] = it_ctx_tolower(ctx, lower[b], one, taken, 1);
        form[b] = -1;
        for (int f = 0; f < forms && form[b] < 0; ++f) {
            const int o = first_of[f];
            if (width[o] == width[b] && std::memcmp(lower[o], lower[b], static_cast<size_t>(width[b])) == 0)
                form[b] = f;
        }
        if (form[b] < 0) {
            first_of[forms] = b;
            form[b] = forms++;
        }
    }
    // The steps: the same form goes on, different forms in their collation order.
    int8_t order[128][128] = {};
    for (int f = 0; f < forms; ++f)
        for (int g = 0; g < forms; ++g) {
            if (f == g)
                continue;
            const int x = first_of[f];
            const int y = first_of[g];
            const int r = it_ctx_collate(ctx, lower[x], lower[y], width[x], width[y]);
            if (strc_error(ctx) != 0)
                return;
            order[f][g] = static_cast<int8_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
        }
    for (int a = 1; a < 128; ++a)
        for (int b = 1; b < 128; ++b) {
            const int8_t o = order[form[a]][form[b]];
            c->ascii_steps[a * 128 + b] =
                static_cast<uint8_t>((o < 0 ? it_step_before : o > 0 ? it_step_after : it_step_go_on) + 1);
        }
    // A ranking: the forms sorted by the steps, equal neighbours sharing a rank; it stands
    // only if it gives every step back.
    int sorted[128];
    for (int f = 0; f < forms; ++f)
        sorted[f] = f;
    for (int i = 1; i < forms; ++i)
        for (int j = i; j > 0 && order[sorted[j]][sorted[j - 1]] < 0; --j)
            std::swap(sorted[j], sorted[j - 1]);
    int rank_of_form[128] = {};
    int next = 1;
    for (int i = 0; i < forms; ++i) {
        if (i > 0 && order[sorted[i - 1]][sorted[i]] != 0)
            ++next;
        rank_of_form[sorted[i]] = next;
    }
    if (next > 255)
        return;
    for (int f = 0; f < forms; ++f)
        for (int g = 0; g < forms; ++g) {
            const int d = rank_of_form[f] - rank_of_form[g];
            if ((d < 0 ? -1 : d > 0 ? 1 : 0) != order[f][g])
                return;
        }
    for (int b = 1; b < 128; ++b)
        c->rank[b] = static_cast<uint8_t>(rank_of_form[form[b]]);
    c->ranked = true;
}

it_str_cache *strc_make(zq_locale *ctx, uint64_t changes, it_str_cache *older)
{
    auto *c = new (std::nothrow) it_str_cache;
    if (c == nullptr)
        return nullptr;
    // Zeroed pages from the system: only the rows of pairs met are ever touched.
    c->steps = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(it_str_chars) * it_str_chars, 1));
    if (c->steps == nullptr) {
        delete c;
        return nullptr;
    }
    std::memset(c->ascii_steps, 0, sizeof c->ascii_steps);
    c->ascii_plain = true;
    for (int b = 1; b < 128; ++b) {
        const char one[2] = {static_cast<char>(b), '\0'};
        const it_case_step st = strc_ask(ctx, one, 1, 1, one, 1, 1);
        c->ascii_steps[b * 128 + b] = static_cast<uint8_t>(st + 1);
        c->ascii_plain = c->ascii_plain && st == it_step_go_on;
    }
    strc_rank(ctx, c);
    c->ctx = ctx;
    c->changes = changes;
    c->single_byte = ctx->single_byte != 0;
    c->any_distinct = zq_coll_distinct_chars(ctx, c->distinct, ZQ_COLL_SHORT_CHARS) > 0;
    c->ascii_distinct = c->any_distinct;
    for (int b = 1; b < 128; ++b)
        c->ascii_distinct = c->ascii_distinct && c->distinct[b] != 0;
    c->older = older;
    return c;
}

// The number of the character at s (n bytes left), or -1; *len its bytes.
int strc_char(const it_str_cache *c, const unsigned char *s, int n, int *len)
{
    if (c->single_byte || s[0] < 0x80) {
        *len = 1;
        return s[0];
    }
    if (n >= 2 && s[0] >= 0xC2 && s[0] <= 0xDF && (s[1] & 0xC0) == 0x80) {
        *len = 2;
        return 256 + (s[0] - 0xC2) * 64 + (s[1] & 0x3F);
    }
    return -1;
}

int32_t strc_error(zq_locale *ctx)
{
    const int32_t *word = _zq_ext_errno(ctx);
    return word != nullptr ? *word : 0;
}

// The step as the walk makes it with the library: both lengths, both lowered forms, and the
// collation of two different forms.  it_step_library when a length is not the expected one
// or any call leaves an error (the walk must then make the calls itself each time).
it_case_step strc_ask(zq_locale *ctx, const char *a, int na, int wa, const char *b, int nb, int wb)
{
    if (it_ctx_charlen(ctx, a, na) != wa || strc_error(ctx) != 0)
        return it_step_library;
    if (it_ctx_charlen(ctx, b, nb) != wb || strc_error(ctx) != 0)
        return it_step_library;
    char la[4] = {};
    char lb[4] = {};
    unsigned short taken = 0;
    const int ka = it_ctx_tolower(ctx, la, a, taken, wa);
    if (strc_error(ctx) != 0)
        return it_step_library;
    const int kb = it_ctx_tolower(ctx, lb, b, taken, wb);
    if (strc_error(ctx) != 0)
        return it_step_library;
    if (ka == kb && std::memcmp(la, lb, static_cast<size_t>(ka)) == 0)
        return it_step_go_on;
    const int r = it_ctx_collate(ctx, la, lb, ka, kb);
    if (strc_error(ctx) != 0)
        return it_step_library;
    return r < 0 ? it_step_before : r > 0 ? it_step_after : it_step_go_on;
}

} // namespace

std::atomic<it_str_cache *> it_str_current{nullptr};

it_str_cache *it_str_cache_make(zq_locale *ctx, uint64_t now)
{
    std::lock_guard<std::mutex> hold(strc_lock);
    it_str_cache *c = it_str_current.load(std::memory_order_relaxed);
    if (c != nullptr && c->ctx == ctx && c->changes == now)
        return c;
    // Making it asks the library; the operation that needed it finds the error word as it was.
    int32_t *word = _zq_ext_errno(ctx);
    const int32_t kept = word != nullptr ? *word : 0;
    it_str_cache *fresh = strc_make(ctx, now, c);
    if (word != nullptr)
        *word = kept;
    if (fresh == nullptr)
        return nullptr;
    it_str_current.store(fresh, std::memory_order_release);
    return fresh;
}

bool it_str_distinct(const it_str_cache *c, const char *s, int n)
{
    if (c == nullptr || !c->any_distinct)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    if (c->ascii_distinct) {
        // Plain ASCII needs no look at the characters.
        uint64_t any = 0;
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, sizeof w);
            any |= w;
        }
        for (; k < n; ++k)
            any |= p[k];
        if ((any & 0x8080808080808080u) == 0)
            return true;
    }
    int i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (c->distinct[b] == 0)
                return false;
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            if (c->distinct[128 + (b - 0xC2) * 64 + (p[i + 1] & 0x3F)] == 0)
                return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

it_case_step it_str_case_step(it_str_cache *c, zq_locale *ctx, const char *a, int na, const char *b, int nb,
                              int *ca, int *cb)
{
    if (c == nullptr)
        return it_step_library;
    const auto *ua = reinterpret_cast<const unsigned char *>(a);
    const auto *ub = reinterpret_cast<const unsigned char *>(b);
    const int ia = strc_char(c, ua, na, ca);
    const int ib = ia < 0 ? -1 : strc_char(c, ub, nb, cb);
    if (ib < 0)
        return it_step_library;
    uint8_t *slot = ia < 128 && ib < 128 ? c->ascii_steps + ia * 128 + ib
                                         : c->steps + static_cast<size_t>(ia) * it_str_chars + static_cast<size_t>(ib);
    uint8_t known = __atomic_load_n(slot, __ATOMIC_RELAXED);
    if (known == 0) {
        known = static_cast<uint8_t>(strc_ask(ctx, a, na, *ca, b, nb, *cb) + 1);
        __atomic_store_n(slot, known, __ATOMIC_RELAXED);
    }
    return static_cast<it_case_step>(known - 1);
}
