// Type identifiers: their predicates, and the client and server forms of the opaque
// built-ins (own codes in the library, variable or fixed opaque types with an extended id
// on the wire).
#include "dkw_internal.h"

#include "sqltypes.h"

namespace {

// Bits ignored when asking whether an id is a built-in. A flag outside them makes the answer no:
// 0x100 | 2 reduces to 2 and passes, while 0x1000 | 2 stays 4098 and fails.
constexpr int32_t FLAG_MASK = 0x700;

int32_t code_of(const tq_typeid *id) { return id->tid & 0xff; }

// The predicates refuse a null id one way: -7520 and false.
bool null_id(const tq_typeid *id) { return vlm_validp(id) != 0; }

struct opaque_form {
    int32_t client;
    int32_t server;
    int32_t xid;
    int32_t distinct_flag;   // the flag a distinct id carries on the wire, or 0 (the xid stays)
};
// Each xid and each client code occurs once, so either can serve as the search key:
// vlm_fe2be_typeid searches by client code, vlm_be2fe_typeid by xid.
constexpr opaque_form opaque_forms[] = {
    {vlm_sql::SQLLVARCHAR, vlm_sql::SQLUDTVAR, 1, SQLDLVARCHAR}, {vlm_sql::SQLSENDRECV, vlm_sql::SQLUDTVAR, 2, 0}, {vlm_sql::SQLBOOL, vlm_sql::SQLUDTFIXED, 5, SQLDBOOLEAN},
    {vlm_sql::SQLIMPEXP, vlm_sql::SQLUDTVAR, 3, 0},             {vlm_sql::SQLIMPEXPBIN, vlm_sql::SQLUDTVAR, 4, 0},
};

} // namespace

// Wider than tq_typeid_is_builtin, which stops at code 18: the three opaque types added here also
// get their descriptors locally, without the server.
bool dkw_builtin_code(int32_t tid)
{
    const int32_t plain = tid & ~FLAG_MASK;
    return (plain >= 0 && plain < 19) || plain == vlm_sql::SQLLVARCHAR || plain == vlm_sql::SQLSENDRECV || plain == vlm_sql::SQLBOOL;
}

extern "C" {

// Rewrites the id in place and requires it to be non-null. A plain SQLBOOL becomes SQLUDTFIXED
// with xid 5. A distinct type over it keeps its own xid, so SQLDBOOLEAN is what tells the server
// the source.
void vlm_fe2be_typeid(tq_typeid *id)
{
    const int32_t code = code_of(id);
    for (const opaque_form &f : opaque_forms) {
        if (f.client != code)
            continue;
        const bool distinct = (id->tid & SQLDISTINCT) != 0;
        id->tid = (id->tid & ~0xff) | f.server;
        if (distinct)
            id->tid |= f.distinct_flag;
        else
            id->xid = f.xid;
        return;
    }
}

void vlm_be2fe_typeid(tq_typeid *id)
{
    const int32_t code = code_of(id);
    if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED) {
        int32_t client = -1;
        // A known xid decides first. A distinct type has an xid of its own, so its source is read
        // from the wire flags instead. An opaque type matching neither keeps its code.
        for (const opaque_form &f : opaque_forms)
            if (f.xid == id->xid)
                client = f.client;
        if (client == -1 && (id->tid & SQLDLVARCHAR) != 0)
            client = vlm_sql::SQLLVARCHAR;
        else if (client == -1 && (id->tid & SQLDBOOLEAN) != 0)
            client = vlm_sql::SQLBOOL;
        if (client != -1)
            id->tid = (id->tid & ~0xff) | client;
    } else if (code == vlm_sql::SQLROW) {
        // Rows keep only the code and the distinct bit, which drops the named bit.
        id->tid &= 0xff | SQLDISTINCT;
    }
    // Must follow the lookup above, which still needs these flags to find the source type.
    if ((id->tid & (SQLDLVARCHAR | SQLDBOOLEAN)) != 0) {
        id->tid &= ~(SQLDLVARCHAR | SQLDBOOLEAN);
        id->tid |= SQLDISTINCT;
    }
    id->tid &= ~SQLNOTNULLABLE;
}

VLM_API uint8_t tq_typeid_equals(tq_typeid *l, tq_typeid *r)
{
    // Checked before the pointers are compared, so two null ids are reported and count as unequal.
    if (null_id(l) || null_id(r))
        return 0;
    if (l == r)
        return 1;
    if (l->xid != r->xid)
        return 0;
    // Testing the left id is enough: if the right one isn't a row, the low bytes differ and the
    // comparison fails anyway.
    if (code_of(l) == vlm_sql::SQLROW)
        return (l->tid & ~SQLNAMED) == (r->tid & ~SQLNAMED) ? 1 : 0;
    return l->tid == r->tid ? 1 : 0;
}

VLM_API uint8_t tq_typeid_is_builtin(tq_typeid *id)
{
    if (null_id(id))
        return 0;
    const int32_t plain = id->tid & ~FLAG_MASK;
    return plain >= 0 && plain < 19 ? 1 : 0;
}

// Tests a range of codes, the same one vlm_find_type_desc uses to mark descriptors incomplete,
// whereas tq_typeid_is_collection names its four codes.
VLM_API uint8_t tq_typeid_is_complex(tq_typeid *id)
{
    if (null_id(id))
        return 0;
    const int32_t c = code_of(id);
    return c >= vlm_sql::SQLSET && c <= vlm_sql::SQLCOLLECTION ? 1 : 0;
}

VLM_API uint8_t tq_typeid_is_row(tq_typeid *id) { return !null_id(id) && code_of(id) == vlm_sql::SQLROW ? 1 : 0; }
VLM_API uint8_t tq_typeid_is_list(tq_typeid *id) { return !null_id(id) && code_of(id) == vlm_sql::SQLLIST ? 1 : 0; }
VLM_API uint8_t tq_typeid_is_multiset(tq_typeid *id) { return !null_id(id) && code_of(id) == vlm_sql::SQLMULTISET ? 1 : 0; }
VLM_API uint8_t tq_typeid_is_set(tq_typeid *id) { return !null_id(id) && code_of(id) == vlm_sql::SQLSET ? 1 : 0; }

VLM_API uint8_t tq_typeid_is_collection(tq_typeid *id)
{
    if (null_id(id))
        return 0;
    const int32_t c = code_of(id);
    return c == vlm_sql::SQLSET || c == vlm_sql::SQLMULTISET || c == vlm_sql::SQLLIST || c == vlm_sql::SQLCOLLECTION ? 1 : 0;
}

// The same test marks a descriptor incomplete in vlm_find_type_desc, since the constructor's inner
// type has to come from the server.
VLM_API uint8_t tq_typeid_is_constructor(tq_typeid *id)
{
    if (null_id(id))
        return 0;
    const int32_t c = code_of(id);
    return (c == vlm_sql::SQLUDTVAR || c == vlm_sql::SQLUDTFIXED) && (id->tid & SQLNAMED) != 0 ? 1 : 0;
}

VLM_API uint8_t tq_typeid_is_reference(tq_typeid *id) { return !null_id(id) && code_of(id) == vlm_sql::SQLROWREF ? 1 : 0; }
// Tests a flag and not the code, so a distinct id can also satisfy the code predicates above.
VLM_API uint8_t tq_typeid_is_distinct(tq_typeid *id) { return !null_id(id) && (id->tid & SQLDISTINCT) != 0 ? 1 : 0; }

} // extern "C"
