// Comparison of typed values in the type both convert to, and MATCHES and LIKE on
// character values with the thread's cache of the last compiled pattern.
#include "vlmexpr.h"

#include "core/coll_subst_state.h"
#include "core/gentcb.h"
#include "core/layer_services.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "genlib/dt_values.h"
#include "genlib/expr_eval.h"
#include "genlib/value_prec.h"
#include "genlib/value_types.h"
#include "genlib/wildmatch.h"
#include "vlmbytes.h"
#include "zq_api.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;

constexpr int32_t err_not_text = -1203;

int32_t order_of_ints(int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); }
int32_t order_of_reals(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

// The bytes of a character value (empty for one without text).
struct text_view {
    const char *p;
    int32_t n;
};
text_view text_of(const value *v)
{
    const char *p = v->v_val.vchar.vcp;
    const int32_t n = p != nullptr && v->v_val.vchar.vlen > 0 ? v->v_val.vchar.vlen : 0;
    return {p != nullptr ? p : "", n};
}

// The order of a and b in type t (with precision or qualifier q) into *c.  0 or the error.
int32_t order_in(int32_t t, int32_t q, value *a, value *b, int32_t *c)
{
    switch (t) {
    case SQLCHAR: {
        const text_view x = text_of(a);
        const text_view y = text_of(b);
        const int32_t r = charcmp(x.p, x.n, y.p, y.n);
        *c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        return 0;
    }
    case SQLNCHAR: {
        const text_view x = text_of(a);
        const text_view y = text_of(b);
        int32_t status = 0;
        alltcb *root = rt_check_alltcb();
        if (root == nullptr || lvx_init_tcb(root) != 0)
            return value_err::notcb;
        const int32_t r = lvx_charcmp(static_cast<zq_locale *>(get_lvx_locale()), x.p, x.n, y.p,
                                      y.n, &status);
        if (status == WM_BAD_CHAR) {
            *c = 0;
            return 0;
        }
        if (status != 0)
            return status;
        *c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        return 0;
    }
    case SQLSMALLINT: case SQLINT: case SQLDATE: {
        int32_t (*conv)(value *) = t == SQLSMALLINT ? toint : (t == SQLINT ? tolong : todate);
        const int32_t x = conv(a);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        const int32_t y = conv(b);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        *c = order_of_ints(x, y);
        return 0;
    }
    case SQLFLOAT: case SQLSMALLFLOAT: {
        double x = todbl(a);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        double y = todbl(b);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        if (t == SQLSMALLFLOAT) {
            x = static_cast<float>(x);
            y = static_cast<float>(y);
        }
        *c = order_of_reals(x, y);
        return 0;
    }
    case SQLDECIMAL: case SQLMONEY: {
        dec_t x;
        dec_t y;
        int32_t (*conv)(value *, dec_t *) = t == SQLMONEY ? tomoney : todecimal;
        if (const int32_t rc = conv(a, &x); rc != 0)
            return rc;
        if (const int32_t rc = conv(b, &y); rc != 0)
            return rc;
        *c = deccmp(&x, &y);
        return 0;
    }
    case SQLDATETIME: {
        dtime_t x{};
        dtime_t y{};
        todatetime(a, &x, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        todatetime(b, &y, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        *c = deccmp(&x.dt_dec, &y.dt_dec);
        return 0;
    }
    case SQLINTERVAL: {
        if (ex_mixed_interval(q))
            return DT_E_CLASSES;
        intrvl_t x{};
        intrvl_t y{};
        tointerval(a, &x, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        tointerval(b, &y, q);
        if (const int32_t rc = get_toerrno(); rc != 0)
            return rc;
        *c = deccmp(&x.in_dec, &y.in_dec);
        return 0;
    }
    case SQLINT8: {
        vlm_int8_t x{};
        vlm_int8_t y{};
        if (const int32_t rc = toint8(a, &x); rc != 0)
            return rc;
        if (const int32_t rc = toint8(b, &y); rc != 0)
            return rc;
        const int32_t r = vlm_int8cmp(&x, &y);
        *c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        return 0;
    }
    default:
        *c = 0;
        return 0;
    }
}

// Whether the order c satisfies the comparison op; false for an unknown op.
bool holds(int32_t op, int32_t c)
{
    switch (op) {
    case EX_OP_EQ: return c == 0;
    case EX_OP_NE: return c != 0;
    case EX_OP_LE: return c <= 0;
    case EX_OP_LT: return c < 0;
    case EX_OP_GE: return c >= 0;
    case EX_OP_GT: return c > 0;
    default: return false;
    }
}

// ---- MATCHES and LIKE --------------------------------------------------------------------

inline bool is_match_text(const value *v)
{
    const int32_t c = ex_code_of(v);
    if (c == SQLCHAR || c == SQLVARCHAR || c == SQLNCHAR || c == SQLNVCHAR)
        return true;
    if ((c == SQLUDTVAR || c == SQLUDTFIXED) && v->v_xid == 1)
        return true;
    return (v->v_type & SQLDLVARCHAR) != 0;
}

bool is_varying(const value *v)
{
    const int32_t c = ex_code_of(v);
    return c == SQLVARCHAR || c == SQLNVCHAR;
}

int32_t trimmed(const text_view &t)
{
    int32_t n = t.n;
    while (n > 0 && t.p[n - 1] == ' ')
        --n;
    return n;
}

// The thread's last compiled pattern: its wide text and what it was compiled with.
struct pattern_cache {
    std::vector<zq_wchar> text;
    zq_wchar any = 0;
    zq_wchar one = 0;
    zq_wchar escape = 0;
    int32_t collation = 0;
    const void *locale = nullptr;
    wm_node *list = nullptr;
    // The buffers a call widens its pattern in, kept so that a repeated pattern allocates
    // nothing.
    std::string bytes_room;
    std::vector<zq_wchar> wide_room;

    ~pattern_cache()
    {
        if (list != nullptr)
            wm_freelist(list);
    }
    bool same(const std::vector<zq_wchar> &t, zq_wchar a, zq_wchar o, zq_wchar e, int32_t coll,
              const void *loc) const
    {
        // A compiled collation pattern holds literals the substitution table made: once the
        // locale is bound again the table is cleared, and so is what was made with it.
        return list != nullptr && t == text && a == any && o == one && e == escape &&
               coll == collation && loc == locale && (coll == 0 || wm_trie_built.load());
    }
};

// The pattern's text without trailing blanks in wide characters.  false when it does not
// convert.
bool widen_pattern(zq_locale *loc, const text_view &t, std::string *bytes,
                   std::vector<zq_wchar> *out)
{
    const int32_t n = trimmed(t);
    bytes->assign(t.p, static_cast<size_t>(n));
    const size_t len = std::strlen(bytes->c_str());
    out->assign(len + 1, 0);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes->c_str());
    if (loc == nullptr || loc->to_wcs_fn == nullptr) {
        for (size_t i = 0; i < len; ++i)
            (*out)[i] = b[i];
        return true;
    }
    int32_t *word = _zq_ext_errno(loc);
    if (word != nullptr)
        *word = 0;
    const int32_t r = loc->to_wcs_fn(loc, out->data(), b, static_cast<int32_t>(len + 1));
    if (r < 0 || (word != nullptr && *word != 0))
        return false;
    out->resize(static_cast<size_t>(r < static_cast<int32_t>(len) ? r : static_cast<int32_t>(len)) + 1);
    out->back() = 0;
    return true;
}

// The thread's cache, made on first use; null when no memory is left.
pattern_cache *cache_of(gentcb *g)
{
    auto *cache = static_cast<pattern_cache *>(g->match_cache);
    if (cache == nullptr) {
        cache = new (std::nothrow) pattern_cache;
        g->match_cache = cache;
    }
    return cache;
}

// The compiled form of the pattern text (the cache's wide room), from the cache when the last
// call had the same one.  Null with the error in *rc.
const wm_node *compiled_pattern(pattern_cache *cache, zq_wchar any, zq_wchar one, zq_wchar esc,
                                int32_t coll, const void *loc, int32_t *rc)
{
    std::vector<zq_wchar> &text = cache->wide_room;
    if (cache->same(text, any, one, esc, coll, loc))
        return cache->list;
    if (cache->list != nullptr) {
        wm_freelist(cache->list);
        cache->list = nullptr;
    }
    std::vector<zq_wchar> work = text;   // the compiler may rewrite its pattern
    set_toerrno(0);
    wm_node *list = wm_compile(work.data(), any, one, esc, coll);
    if (list == nullptr) {
        *rc = get_toerrno() != 0 ? get_toerrno() : WM_NO_MEMORY;
        return nullptr;
    }
    cache->text.swap(text);
    cache->any = any;
    cache->one = one;
    cache->escape = esc;
    cache->collation = coll;
    cache->locale = loc;
    cache->list = list;
    return list;
}

// The matcher's status into the result: -202 is no match and no error.
inline int32_t match_result(alltcb *root, int32_t hit, bool invert, value *result)
{
    gentcb *g = root->gen;
    const int32_t status = g->toerrno;
    if (status == 0) {
        ex_set_smallint(result, invert ? !hit : hit != 0, false);
        return 0;
    }
    ex_set_smallint(result, 0, false);
    if (status == WM_BAD_CHAR) {
        g->toerrno = 0;
        return 0;
    }
    return status;
}

// Every case but plain matching in a single-byte locale: the pattern compiled (or taken from
// the thread's cache) and the subject matched against it.  Kept apart from the byte path so
// that its buffers do not weigh on the common case.
[[gnu::noinline]] int32_t match_compiled(alltcb *root, zq_locale *loc, bool plain,
                                         const text_view &s, const text_view &p, zq_wchar any,
                                         zq_wchar one, zq_wchar esc, bool invert, value *result)
{
    pattern_cache *cache = cache_of(root->gen);
    if (cache == nullptr) {
        ex_set_smallint(result, 0, false);
        return WM_NO_MEMORY;
    }
    if (!widen_pattern(loc, p, &cache->bytes_room, &cache->wide_room)) {
        ex_set_smallint(result, 0, false);
        return set_toerrno_tcb(WM_BAD_CHAR, root);
    }
    const int32_t coll = plain ? 0 : 1;
    int32_t rc = 0;
    const wm_node *list = compiled_pattern(cache, any, one, esc, coll, loc, &rc);
    if (list == nullptr) {
        ex_set_smallint(result, 0, false);
        return rc;
    }
    set_toerrno_tcb(0, root);
    const int32_t hit = wm_match(reinterpret_cast<const unsigned char *>(s.p), s.n, list, coll);
    return match_result(root, hit, invert, result);
}

int32_t match_path(int32_t op, value *subject, value *pattern, value *result, int32_t escape)
{
    alltcb *root = rt_check_alltcb();
    if (root == nullptr || root->gen == nullptr)
        return value_err::notcb;
    if (ex_is_null(subject) || ex_is_null(pattern)) {
        ex_set_smallint(result, 0, true);
        return 0;
    }
    if (!is_match_text(subject) || !is_match_text(pattern)) {
        ex_set_smallint(result, 0, false);
        return set_toerrno_tcb(err_not_text, root);
    }
    const bool matches = op == EX_OP_MATCHES || op == EX_OP_NMATCHES;
    const bool invert = op == EX_OP_NMATCHES || op == EX_OP_NLIKE;
    const zq_wchar any = matches ? '*' : '%';
    const zq_wchar one = matches ? '?' : '_';
    const auto esc = static_cast<zq_wchar>(static_cast<unsigned char>(escape));
    if (lvx_init_tcb(root) != 0) {
        ex_set_smallint(result, 0, false);
        return -1;
    }
    auto *loc = static_cast<zq_locale *>(root->lvx != nullptr ? root->lvx->locale : nullptr);
    const bool plain = loc == nullptr || loc->code_order != 0 ||
                       (loc->coll_ignorables == nullptr && loc->coll_equivalents == nullptr) ||
                       ex_resulttype(subject->v_type, pattern->v_type, ex_code::compare) != SQLNCHAR;
    const text_view s = text_of(subject);
    const text_view p = text_of(pattern);
    root->gen->match_badesc = 0;
    root->gen->toerrno = 0;
    if (!plain || (loc != nullptr && loc->single_byte == 0))
        return match_compiled(root, loc, plain, s, p, any, one, esc, invert, result);
    const bool full = is_varying(subject) || is_varying(pattern);
    const int32_t hit =
        wm_bytematch(reinterpret_cast<const unsigned char *>(s.p), full ? s.n : trimmed(s),
                     reinterpret_cast<const unsigned char *>(p.p), full ? p.n : trimmed(p),
                     static_cast<int32_t>(any), static_cast<int32_t>(one),
                     static_cast<int32_t>(esc));
    return match_result(root, hit, invert, result);
}

} // namespace

void ex_match_cache_free(gentcb *g)
{
    if (g == nullptr || g->match_cache == nullptr)
        return;
    delete static_cast<pattern_cache *>(g->match_cache);
    g->match_cache = nullptr;
}

namespace {

// Two character values (CHAR or VARCHAR on both sides) compare blank-padded in their bytes:
// the comparison's type is CHAR without working it out.
inline bool both_char(const value *a, const value *b)
{
    const auto chr = [](const value *v) {
        const int32_t c = ex_code_of(v);
        return c == SQLCHAR || c == SQLVARCHAR;
    };
    return chr(a) && chr(b);
}

// MATCHES and LIKE reached through excmp, kept out of line so that the comparisons' path
// does not carry the matcher's frame.
[[gnu::noinline]] int32_t match_from_compare(int32_t op, value *a, value *b, value *result)
{
    return match_path(op, a, b, result, '\\');
}

// The order of two texts as charcmp gives it (-1, 0 or 1): the bytes unsigned over the
// shorter length, then the longer text's rest against the blank the shorter is padded with.
inline int32_t blank_padded_order(const text_view &x, const text_view &y)
{
    const int32_t common = x.n < y.n ? x.n : y.n;
    if (common > 0) {
        const int r = std::memcmp(x.p, y.p, static_cast<size_t>(common));
        if (r != 0)
            return r < 0 ? -1 : 1;
    }
    const bool x_longer = x.n > y.n;
    const text_view &longer = x_longer ? x : y;
    for (int32_t i = common; i < longer.n; ++i) {
        const auto ch = static_cast<unsigned char>(longer.p[i]);
        if (ch != ' ')
            return (ch < ' ') == x_longer ? -1 : 1;
    }
    return 0;
}

// holds() as one look-up: for each comparison, the orders (less, equal, greater: bits 0 to
// 2) it holds for.  False for any other op.
inline bool holds_fast(int32_t op, int32_t c)
{
    static_assert(EX_OP_NE == EX_OP_EQ + 1 && EX_OP_LE == EX_OP_EQ + 2 && EX_OP_LT == EX_OP_EQ + 3 &&
                  EX_OP_GE == EX_OP_EQ + 4 && EX_OP_GT == EX_OP_EQ + 5);
    constexpr uint32_t orders = 0b010u | 0b101u << 3 | 0b011u << 6 | 0b001u << 9 | 0b110u << 12 |
                                0b100u << 15;
    const auto k = static_cast<uint32_t>(op - EX_OP_EQ);
    return k < 6 && ((orders >> (3 * k + static_cast<uint32_t>(c + 1))) & 1u) != 0;
}

// Every comparison but one of two character values: in the type both convert to.
[[gnu::noinline]] int32_t compare_typed(int32_t op, value *a, value *b, value *result)
{
    const int32_t t = ex_resulttype(a->v_type, b->v_type, ex_code::compare);
    // Only DATETIME and INTERVAL values are compared at a qualifier of both.
    const int32_t q = t == SQLDATETIME || t == SQLINTERVAL
                          ? rresultprec(a->v_prec, b->v_prec, ex_code::compare, a->v_type, b->v_type)
                          : 0;
    int32_t c = 0;
    const int32_t rc = order_in(t, q, a, b, &c);
    ex_set_smallint(result, rc == 0 && holds(op, c) ? 1 : 0, false);
    return rc;
}

} // namespace

// Compares a and b by op; see vlmexpr.h.  Two character values, the common case, are
// compared here without the frame the other types need.
extern "C" VLM_API int32_t excmp(int32_t op, value *a, value *b, value *result)
{
    if (op == EX_OP_MATCHES || op == EX_OP_NMATCHES || op == EX_OP_LIKE || op == EX_OP_NLIKE)
        return match_from_compare(op, a, b, result);
    if (rt_check_alltcb() == nullptr)
        return value_err::notcb;
    if (ex_is_null(a) || ex_is_null(b)) {
        ex_set_smallint(result, 0, true);
        return 0;
    }
    if (!both_char(a, b))
        return compare_typed(op, a, b, result);
    const int32_t c = blank_padded_order(text_of(a), text_of(b));
    ex_set_smallint(result, holds_fast(op, c) ? 1 : 0, false);
    return 0;
}

extern "C" VLM_API int32_t excmpeq(value *a, value *b, value *r) { return excmp(EX_OP_EQ, a, b, r); }
extern "C" VLM_API int32_t excmpne(value *a, value *b, value *r) { return excmp(EX_OP_NE, a, b, r); }
extern "C" VLM_API int32_t excmple(value *a, value *b, value *r) { return excmp(EX_OP_LE, a, b, r); }
extern "C" VLM_API int32_t excmplt(value *a, value *b, value *r) { return excmp(EX_OP_LT, a, b, r); }
extern "C" VLM_API int32_t excmpge(value *a, value *b, value *r) { return excmp(EX_OP_GE, a, b, r); }
extern "C" VLM_API int32_t excmpgt(value *a, value *b, value *r) { return excmp(EX_OP_GT, a, b, r); }

// MATCHES or LIKE by op with an escape character; see vlmexpr.h.
extern "C" VLM_API int32_t exescmatch(int32_t op, value *subject, value *pattern, value *result,
                                      int32_t escape)
{
    if (op != EX_OP_MATCHES && op != EX_OP_NMATCHES && op != EX_OP_LIKE && op != EX_OP_NLIKE)
        return excmp(op, subject, pattern, result);
    return match_path(op, subject, pattern, result, escape);
}

extern "C" VLM_API int32_t exescmatches(value *s, value *p, value *r, int32_t e)
{
    return match_path(EX_OP_MATCHES, s, p, r, e);
}
extern "C" VLM_API int32_t exescnmatches(value *s, value *p, value *r, int32_t e)
{
    return match_path(EX_OP_NMATCHES, s, p, r, e);
}
extern "C" VLM_API int32_t exesclike(value *s, value *p, value *r, int32_t e)
{
    return match_path(EX_OP_LIKE, s, p, r, e);
}
extern "C" VLM_API int32_t exescnlike(value *s, value *p, value *r, int32_t e)
{
    return match_path(EX_OP_NLIKE, s, p, r, e);
}
