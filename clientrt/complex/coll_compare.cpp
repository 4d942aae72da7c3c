// Equality of collection and row values and of their elements, and the search for an equal
// element that keeps SET values free of duplicates.
#include <cstring>
#include <vector>

#include "complex/coll_cursor.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "vlmexpr.h"

using namespace vlm_sql;

namespace coll {

namespace {

struct owned_typeinfo {
    vlm_cltypeinfo_struct *ti = nullptr;
    ~owned_typeinfo()
    {
        if (ti != nullptr)
            crtv_free(ti);
    }
};

// A value of its own loaded from an element's envelope.
struct nested_value {
    vlm_collection_t v{};
    ~nested_value() { vlm_coll_free(&v); }
};

// The envelope is first read for its check against `avail`, because vlm_coll_put_coll is given no
// length. A caller that does not know the length passes -1.
int32_t load_nested(nested_value *out, vlm_cltypeinfo_struct *ti, const char *env, int32_t avail)
{
    envelope e{};
    if (const int32_t rc = read_envelope(env, avail, &e); rc != 0)
        return rc;
    if (const int32_t rc = vlm_coll_init(&out->v, ti, 0, nullptr, 0); rc != 0)
        return rc;
    return vlm_coll_put_coll(&out->v, const_cast<char *>(env));
}

// 1 equal, 0 not, or an error.
int32_t scalar_equal(const vlm_typerow_struct *row, const char *a, int32_t alen, const char *b,
                     int32_t blen, elem_cmp cmp)
{
    // Elements of the header kinds are not compared and count as unequal.
    if (is_header(code_of(row->type)))
        return 0;
    value va{};
    value vb{};
    const int32_t type = row->type & 0xFF;
    // An element that cannot be loaded equals nothing. Negative lengths become 0, as the cast
    // would make them huge.
    if (packed_load(a, static_cast<size_t>(alen < 0 ? 0 : alen), type, row->length, &va, nullptr,
                    1) != 0 ||
        packed_load(b, static_cast<size_t>(blen < 0 ? 0 : blen), type, row->length, &vb, nullptr,
                    1) != 0)
        return 0;
    value r{};
    if (cmp(EX_OP_EQ, &va, &vb, &r) != 0)
        return 0;
    // A null result of the comparison counts as not equal.
    return r.v_ind != -1 && r.v_val.vint != 0 ? 1 : 0;
}

// 1 equal, 0 not, or an error; nested elements through their element description.
int32_t elems_equal(vlm_collection_t *owner, int32_t field, const vlm_typerow_struct *row,
                    const char *a, int32_t alen, const char *b, int32_t blen, elem_cmp cmp)
{
    if (!is_nested(code_of(row->type)))
        return scalar_equal(row, a, alen, b, blen, cmp);
    // Declared before the two values so that it is destroyed after them, since they are set up
    // with this description.
    owned_typeinfo ti;
    if (const int32_t rc = vlm_coll_elem_typeinfo(owner, &ti.ti, field); rc != 0)
        return rc;
    nested_value x;
    nested_value y;
    if (const int32_t rc = load_nested(&x, ti.ti, a, alen); rc != 0)
        return rc;
    if (const int32_t rc = load_nested(&y, ti.ti, b, blen); rc != 0)
        return rc;
    int32_t status = 0;
    const int32_t rc = vlm_coll_compare(&x.v, &y.v, cmp, &status);
    // The answer for unequal values, bad_arg, becomes 0, and other errors pass through. The status
    // is not looked at, so two null nested values count as not equal.
    return rc == 0 ? 1 : rc == bad_arg ? 0 : rc;
}

// The bytes belong to the value and hold only until it is changed.
struct held_elem {
    const char *bytes;
    int32_t len;
};

// Every element of a value, where it lies.
int32_t gather(vlm_collection_t *c, std::vector<held_elem> *out)
{
    temp_cursor t(c);
    if (t.rc() != 0)
        return t.rc();
    for (;;) {
        // Null in each round, so that vlm_coll_next gives the element's place in the value. A
        // pointer left from the round before would be taken for a buffer and written to.
        char *bytes = nullptr;
        int32_t len = 0;
        const int32_t rc = vlm_coll_next(c, t.get(), &bytes, &len);
        if (rc == no_elem)
            return 0;
        if (rc != 0)
            return rc;
        out->push_back({bytes, len});
    }
}

// Only the type codes are compared, row by row; values whose lengths differ still count as alike.
bool same_types(const vlm_cltypeinfo_struct *a, const vlm_cltypeinfo_struct *b)
{
    if (a == nullptr || b == nullptr || a->clt_numrows != b->clt_numrows)
        return false;
    for (int32_t i = 0; i < a->clt_numrows; ++i)
        if (code_of(a->clt_rows[i].type) != code_of(b->clt_rows[i].type))
            return false;
    return true;
}

} // namespace

// Gives 0 for equal and bad_arg for unequal. A null on either side also gives bad_arg, with status
// 1 to tell it apart. The cheap tests on types, count and hash come before the elements are read.
int32_t vlm_coll_compare(vlm_collection_t *a, vlm_collection_t *b, elem_cmp cmp, int32_t *status)
{
    *status = 0;
    if ((a->cl_flags & COLL_ISNULL) != 0 || (b->cl_flags & COLL_ISNULL) != 0) {
        *status = 1;
        return bad_arg;
    }
    const vlm_cltypeinfo_struct *ta = typeinfo_of(a);
    if (!same_types(ta, typeinfo_of(b)))
        return types_differ;
    if (a->cl_cardinality != b->cl_cardinality)
        return bad_arg;
    if (const int32_t rc = vlm_coll_hash(a); rc != 0)
        return rc;
    if (const int32_t rc = vlm_coll_hash(b); rc != 0)
        return rc;
    const vlm_typerow_struct *erow = nullptr;
    const bool is_row = row_value(a);
    if (!is_row) {
        if (const int32_t rc = elem_row(a, 1, &erow); rc != 0)
            return rc;
        const int32_t code = code_of(erow->type);
        const bool udt = code == SQLUDTVAR || code == SQLUDTFIXED;
        // Different hashes settle the matter without reading elements, but only for the types let
        // through here. Equal hashes prove nothing, and the elements are still compared.
        const bool sortable = code != SQLNCHAR && code != SQLNVCHAR && !is_nested(code) &&
                              !(udt && (ta->clt_rows[0].flags & row_no_hash_cut) != 0);
        const bool text = code == SQLCHAR || code == SQLVARCHAR || code == SQLNCHAR ||
                          code == SQLNVCHAR;
        // Equal hashes are needed where equal elements always hash alike.
        if (ta->clt_numrows == 2 && sortable && !(udt && erow->xid == 1) && !text &&
            a->cl_hashvalue != b->cl_hashvalue)
            return bad_arg;
    }
    std::vector<held_elem> ea;
    std::vector<held_elem> eb;
    if (const int32_t rc = gather(a, &ea); rc != 0)
        return rc;
    if (const int32_t rc = gather(b, &eb); rc != 0)
        return rc;
    if (ea.size() != eb.size())
        return bad_arg;
    const int32_t kind = value_kind(a);
    // Order counts for these kinds, so elements are compared position by position; a ROW needs the
    // type of each field in turn.
    if (is_row || kind == SQLLIST) {
        for (size_t i = 0; i < ea.size(); ++i) {
            const vlm_typerow_struct *row = erow;
            const auto field = static_cast<int32_t>(is_row ? i + 1 : 0);
            if (is_row)
                if (const int32_t rc = elem_row(a, field, &row); rc != 0)
                    return rc;
            const int32_t eq = elems_equal(a, is_row ? field : 1, row, ea[i].bytes, ea[i].len,
                                           eb[i].bytes, eb[i].len, cmp);
            if (eq < 0)
                return eq;
            if (eq == 0)
                return bad_arg;
        }
        return 0;
    }
    // SET and MULTISET: every element of the first matches one not yet matched in the second.
    std::vector<bool> matched(eb.size(), false);
    // A match is used up, so repeated elements count: for {1, 1, 2} and {1, 2, 2} the first 1
    // takes the only 1 and the second finds none. The sizes are equal, so no pass the other way is
    // needed.
    for (const held_elem &x : ea) {
        bool found = false;
        for (size_t j = 0; j < eb.size() && !found; ++j) {
            if (matched[j])
                continue;
            const int32_t eq = elems_equal(a, 1, erow, x.bytes, x.len, eb[j].bytes, eb[j].len, cmp);
            if (eq < 0)
                return eq;
            if (eq == 1) {
                matched[j] = true;
                found = true;
            }
        }
        if (!found)
            return bad_arg;
    }
    return 0;
}

// Gives `duplicate`, 0 for none, or an error. `skip` is the position, counted from 1, of an
// element to leave out, as an update does for the one it replaces; 0 leaves out none.
int32_t vlm_coll_find_dup(vlm_collection_t *c, const char *elem, int32_t len, int32_t skip,
                          elem_cmp cmp)
{
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return bad_arg;
    if (c->cl_cardinality == 0)
        return 0;
    const vlm_typerow_struct *row = nullptr;
    if (const int32_t rc = elem_row(c, 1, &row); rc != 0)
        return rc;
    const int32_t code = code_of(row->type);
    if (is_header(code))
        return 0;
    // A null nested element is no duplicate of another null one, so this search lets a SET hold
    // several.
    if (is_nested(code) && (elem == nullptr || elem_is_null(row, elem, len)))
        return 0;
    if (is_packed_decimal(code))
        len = storage_len(row);
    std::vector<held_elem> all;
    if (const int32_t rc = gather(c, &all); rc != 0)
        return rc;
    for (size_t i = 0; i < all.size(); ++i) {
        if (static_cast<int32_t>(i) + 1 == skip)
            continue;
        if (is_nested(code) && elem_is_null(row, all[i].bytes, all[i].len))
            continue;
        // The given element comes from the caller's memory; only the held one is bounded.
        const int32_t eq = elems_equal(c, 1, row, elem, is_nested(code) ? -1 : len, all[i].bytes,
                                       all[i].len, cmp);
        if (eq < 0)
            return eq;
        if (eq == 1)
            return duplicate;
    }
    return 0;
}

} // namespace coll
