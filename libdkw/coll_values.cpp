// Collection values of the routine interface as rows carry them: the handle over a runtime
// collection value, its copy, and the runtime's type description of a collection or row
// type built from its type descriptor.
#include "dkw_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {


// Bounds the recursion of find_n, so a descriptor that contains itself ends in -1 instead of
// exhausting the stack. The outermost type is depth 0, so depth 64 still passes and 65 fails.
constexpr int32_t MAX_TYPE_DEPTH = 64;

// The nodes of a type: itself, and its element's or fields' nodes; -1 for a ROW without
// row description (or nesting past any real type).
int32_t find_n(const tq_type_desc *td, int depth)
{
    // A collection without an element type arrives here as null. One -1 fails the whole count,
    // which is why loadrowinfo can follow element and row_desc without checking them.
    if (td == nullptr || depth > MAX_TYPE_DEPTH)
        return -1;
    const int32_t code = dkw_code(td->tyid.tid);
    if (code >= vlm_sql::SQLSET && code <= vlm_sql::SQLLIST) {
        const int32_t e = find_n(td->element, depth + 1);
        return e < 0 ? -1 : 1 + e;
    }
    if (code == vlm_sql::SQLROW) {
        if (td->row_desc == nullptr)
            return -1;
        // The ROW counts itself first: a LIST of ROW(a INT, b INT) gives 1 for the LIST, 1 for the
        // ROW and 2 for the fields, 4 in all.
        int32_t n = 1;
        for (int32_t i = 0; i < td->row_desc->colcnt; ++i) {
            const int32_t f = find_n(td->row_desc->column_types[i], depth + 1);
            if (f < 0)
                return -1;
            n += f;
        }
        return n;
    }
    return 1;
}

// Copies at most 128 bytes and no terminator; the length goes to *len. A null source leaves both
// fields as the caller's zeroed block had them.
void copy_name(char *dst, int16_t *len, const char *src)
{
    if (src == nullptr)
        return;
    const size_t n = strnlen(src, 128);
    std::memcpy(dst, src, n);
    *len = static_cast<int16_t>(n);
}

// Fills the rows of a type from *seq on, depth first: false when a length is missing.
bool loadrowinfo(vlm_cltypeinfo_struct *ti, const tq_type_desc *td, int16_t level, int16_t parent,
                 int16_t field_no, const char *field_name, int16_t *seq)
{
    vlm_typerow_struct &r = ti->clt_rows[*seq];
    // The number is taken before any recursion, so a parent precedes its children. For a LIST of
    // ROW(a, b) the rows are LIST 0, ROW 1, a 2 and b 3, with parents 0, 0, 1 and 1.
    r.seqno = (*seq)++;
    r.level_no = level;
    r.parent_no = parent;
    r.field_no = field_no;
    copy_name(r.fieldname, &r.fieldnmlen, field_name);
    r.type = static_cast<uint16_t>(td->tyid.tid & 0xffff);
    r.xid = td->tyid.xid;
    const int32_t code = dkw_code(td->tyid.tid);
    if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED) {
        r.sourcetype = td->source != nullptr ? td->source->tyid.tid : 0;
        r.flags = static_cast<uint16_t>(td->flags & 0xffff);
        copy_name(r.xtype_name, &r.xtype_nm_len, td->name);
        copy_name(r.xtype_owner_name, &r.xtype_owner_len, td->owner);
    }
    switch (code) {
    case vlm_sql::SQLDECIMAL:
    case vlm_sql::SQLMONEY:
    case vlm_sql::SQLDATETIME:
    // For these types the length field carries the low 16 bits of the qualifier, not a byte count.
    case vlm_sql::SQLINTERVAL: r.length = static_cast<int16_t>(td->qualifier & 0xffff); return true;
    case vlm_sql::SQLINT8: r.length = 10; return true;
    case vlm_sql::SQLSET:
    case vlm_sql::SQLMULTISET:
    case vlm_sql::SQLLIST:
        r.length = 0;
        return loadrowinfo(ti, td->element, static_cast<int16_t>(level + 1), r.seqno, 0, nullptr, seq);
    case vlm_sql::SQLROW: {
        r.length = 0;
        const int16_t me = r.seqno;
        for (int32_t i = 0; i < td->row_desc->colcnt; ++i)
            if (!loadrowinfo(ti, td->row_desc->column_types[i], static_cast<int16_t>(level + 1), me,
                             static_cast<int16_t>(i), td->row_desc->column_names[i], seq))
                return false;
        return true;
    }
    case vlm_sql::SQLLVARCHAR: r.length = static_cast<int16_t>(td->maxlength > 0 ? td->maxlength : 2048); return true;
    default: {
        // A length of -1 means the size is in maxlength. If the chosen number is not positive,
        // false travels up through every level and vlm_make_cltypeinfo drops the whole
        // description.
        const int32_t len = td->length == -1 ? td->maxlength : td->length;
        if (len <= 0)
            return false;
        r.length = static_cast<int16_t>(len);
        return true;
    }
    }
}

size_t typeinfo_size(int32_t rows)
{
    // Counting from the offset of clt_rows leaves out the rows declared inside the struct, so
    // exactly the requested number is added.
    return offsetof(vlm_cltypeinfo_struct, clt_rows) + static_cast<size_t>(rows) * sizeof(vlm_typerow_struct);
}

// A copy of a type description (sized by its rows); null without memory.
vlm_cltypeinfo_struct *clone_typeinfo(const vlm_cltypeinfo_struct *ti)
{
    if (ti == nullptr)
        return nullptr;
    // The copy is flat: clt_ddxtype in it points to the same type descriptor as in the source.
    const size_t size = typeinfo_size(ti->clt_numrows > 0 ? ti->clt_numrows : 1);
    auto *copy = static_cast<vlm_cltypeinfo_struct *>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, ti, size);
    return copy;
}

} // namespace

vlm_collection_t *dkw_cl_alloc() { return static_cast<vlm_collection_t *>(std::calloc(1, sizeof(vlm_collection_t))); }

void dkw_cl_dealloc(vlm_collection_t *value)
{
    if (value == nullptr)
        return;
    // The runtime call releases what the value holds; the block itself came from calloc in
    // dkw_cl_alloc and is freed separately.
    dkw_rt.vlm_coll_free(value);
    std::free(value);
}

extern "C" {

tq_collection *vlm_new_tq_collection(tq_connection *conn, tq_type_desc *td)
{
    auto *c = static_cast<tq_collection *>(vlm_clstalloc(sizeof(tq_collection), DKW_COLLECTION));
    if (c == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    c->flags = 0;
    c->querymode = 1;
    c->conn = conn;
    c->icoll = dkw_cl_alloc();
    if (c->icoll == nullptr) {
        vlm_clstfree(c, DKW_COLLECTION);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // The reference is taken only once both allocations have succeeded, so the error paths above
    // have none to give back. vlm_free_tq_collection releases it.
    vlm_ref_type_desc(td);
    c->td = td;
    return c;
}

int32_t vlm_free_tq_collection(tq_collection *c)
{
    if (c == nullptr)
        return 0;
    // A handle whose tag is not that of a live collection is refused before any of its other
    // fields is used.
    if (c->magic != (DKW_COLLECTION | DKW_ALIVE))
        return -1;
    vlm_release_typedesc(c->td);
    int32_t rc = 0;
    // A failure here is remembered in rc, but the remaining blocks are still freed.
    if (c->icoll != nullptr && dkw_rt.vlm_coll_free(c->icoll) != 0)
        rc = -1;
    std::free(c->icoll);
    if (vlm_clstfree(c, DKW_COLLECTION) != 0)
        rc = -1;
    return rc;
}

// Copies type and elements into a handle that already has its runtime value. On an error dst may
// hold only some of the elements and stays the caller's to free, as tq_collection_copy does.
int32_t vlm_copy_tq_collection(tq_collection *dst, tq_collection *src)
{
    vlm_collection_t *from = src->icoll;
    vlm_collection_t *to = dst->icoll;
    if (from == nullptr || to == nullptr)
        return -1;
    // The destination needs its own description because it will own and free it. A null result
    // covers both a source without a description and a lack of memory; both give -208.
    vlm_cltypeinfo_struct *ti = clone_typeinfo(from->cl_typed != 0 ? from->cl_typeinfo : from->cl_svr_typeinfo);
    if (ti == nullptr)
        return -208;
    if (const int32_t rc = dkw_rt.vlm_coll_init(to, ti, from->cl_typed, nullptr, 0); rc != 0) {
        std::free(ti);
        return rc;
    }
    // From here the description belongs to the destination value, so later failures must not free
    // ti.
    to->cl_flags |= COLL_OWNS_TYPEINFO;
    // A handle made by vlm_new_tq_collection with a descriptor already holds its reference; taking
    // another would leave one unreleased.
    if (dst->td == nullptr && src->td != nullptr) {
        vlm_ref_type_desc(src->td);
        dst->td = src->td;
    }
    vlm_coll_cur_struct cur{};
    int32_t rc = dkw_rt.vlm_coll_open(from, &cur);
    if (rc == 0) {
        for (;;) {
            char *elem = nullptr;
            int32_t len = 0;
            const int32_t got = dkw_rt.vlm_coll_next(from, &cur, &elem, &len);
            // 100 is the normal end of the elements, so rc stays 0; other nonzero codes stop the
            // copy and are returned.
            if (got == 100)
                break;
            if (got != 0) {
                rc = got;
                break;
            }
            // Position 0 appends after the last element, which keeps the order of a LIST.
            if (const int32_t ins = dkw_rt.vlm_coll_insert(to, elem, len, 0); ins != 0) {
                rc = ins;
                break;
            }
        }
        // The cursor is closed after a failed copy too, but its result counts only when nothing
        // failed before.
        const int32_t closed = dkw_rt.vlm_coll_close(from, &cur);
        if (rc == 0)
            rc = closed;
    }
    // The call stands in the initializer, so it runs even when rc already holds an error; only its
    // result is then ignored.
    if (const int32_t tupled = dkw_rt.vlm_coll_tuple(to); rc == 0)
        rc = tupled;
    dst->flags |= DKW_COLL_OWN_TYPE;
    return rc;
}

// On success the caller owns *out and must free it until a runtime value takes it over with
// COLL_OWNS_TYPEINFO. On failure *out stays null.
int32_t vlm_make_cltypeinfo(tq_connection *conn, tq_type_desc *td, vlm_cltypeinfo_struct **out)
{
    *out = nullptr;
    if (td == nullptr)
        return -1;
    // Completion has to come first, since find_n reads the element and row descriptions.
    if ((td->flags & DKW_TD_INCOMPLETE) != 0 && dkw_complete_type_desc(td) != 0)
        return -1;
    const int32_t nodes = find_n(td, 0);
    // Row numbers and clt_numrows are 16-bit, so a larger count could not be stored.
    if (nodes < 0 || nodes > INT16_MAX)
        return -1;
    // Allocates one row more than is counted: a LIST of INT has 2 nodes and gets room for 3. The
    // zeroed block also supplies the names and lengths that loadrowinfo leaves unset.
    auto *ti = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, typeinfo_size(nodes + 1)));
    if (ti == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    ti->clt_numrows = static_cast<int16_t>(nodes);
    ti->clt_ddxtype = td;
    int16_t seq = 0;
    if (!loadrowinfo(ti, td, 0, 0, 0, nullptr, &seq)) {
        std::free(ti);
        return -1;
    }
    *out = ti;
    return 0;
}

} // extern "C"
