// Collections of the routine interface: collection handles made, copied and freed by the
// application, and open descriptors that walk and edit their elements through the runtime's
// element cursors, elements crossing as data columns.
#include "dkw_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

struct tq_coll_desc {
    uint32_t magic;
    uint32_t flags;                 // DKW_CD_OPEN
    tq_collection *coll;
    vlm_coll_cur_struct icur;
    tq_data_column mval;            // the last fetched element
    sqlvar_struct *get_bind;        // elements are unpacked through it
    sqlvar_struct *put_bind;        // and values bound for packing through it
    int32_t get_sqltype;            // the SQL type the elements are loaded as
    bool fixed_cell;                // elements of a fixed-size type: one buffer serves them all
    bool int_cell;                  // and of INTEGER, SERIAL or DATE into a 4-byte host, by value
};

namespace {

constexpr uint32_t DKW_CD_OPEN = 0x1;
constexpr int32_t NO_ELEMENT = 6;
constexpr int32_t NOT_FOUND = 100;
// Position results besides an element number.
constexpr int32_t AT_END = 0;
constexpr int32_t OUTSIDE = -1;
constexpr int32_t BAD_ACTION = -2;

// A live handle of the kind: its tag word compared here, the full check (and its error)
// left to vlm_checkp for any other.
inline bool coll_handle_live(const void *p, uint32_t kind)
{
    if (p != nullptr) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        if (w == (kind | DKW_ALIVE))
            return true;
    }
    return vlm_checkp(p, kind) == 0;
}

bool bad_pair(tq_connection *conn, const void *handle, uint32_t kind)
{
    return !coll_handle_live(conn, DKW_CONNECTION) || !coll_handle_live(handle, kind);
}

// A runtime error (other than -1) raised for the connection; -1.
int32_t handled(tq_connection *conn, int32_t rc)
{
    if (rc < -1)
        vlm_client_error(conn, TQ_LIB_USAGE, rc);
    return -1;
}

int32_t coll_code(const tq_coll_desc *cd) { return dkw_code(cd->coll->td != nullptr ? cd->coll->td->tyid.tid : 0); }

// The checks of an action and its jump: true (after the error) for a bad one.
bool bad_action(tq_connection *conn, const tq_coll_desc *cd, int32_t action, long jump)
{
    int32_t err = 0;
    if (action < 0 || action > TQ_CURSOR_CURRENT)
        err = -7601;
    else if ((action == TQ_CURSOR_ABSOLUTE || action == TQ_CURSOR_RELATIVE) && coll_code(cd) != vlm_sql::SQLLIST)
        err = -7600;
    else if (action != TQ_CURSOR_ABSOLUTE && action != TQ_CURSOR_RELATIVE && jump != 0)
        err = -7400;
    else if (action == TQ_CURSOR_ABSOLUTE && jump <= 0)
        err = -7608;
    if (err != 0)
        vlm_client_error(conn, TQ_LIB_USAGE, err);
    return err != 0;
}

// The element number an action aims at: 1 to card, AT_END (insert only: after the last),
// OUTSIDE, or BAD_ACTION.
int32_t target_of(int32_t action, long jump, int32_t cur, int32_t card, bool insert)
{
    long t = 0;
    switch (action) {
    case TQ_CURSOR_NEXT: t = static_cast<long>(cur) + 1; break;
    case TQ_CURSOR_PRIOR: t = static_cast<long>(cur) - 1; break;
    case TQ_CURSOR_FIRST: t = 1; break;
    case TQ_CURSOR_LAST:
        if (insert)
            return AT_END;
        t = card;
        break;
    case TQ_CURSOR_ABSOLUTE: t = jump; break;
    case TQ_CURSOR_RELATIVE: t = static_cast<long>(cur) + jump; break;
    case TQ_CURSOR_CURRENT: t = cur; break;
    default: return BAD_ACTION;
    }
    if (insert && t == static_cast<long>(card) + 1)
        return AT_END;
    if (t <= 0 || t > card)
        return OUTSIDE;
    return static_cast<int32_t>(t);
}

// The bytes of a packed item of the SQL type and length word for the value.
int32_t rdatasize(int32_t code, int32_t len, const value &v)
{
    switch (code) {
    case 0:
    case 11:
    case 12:
    case 15: return len;
    case 1: return 2;
    case 2:
    case 4:
    case 6:
    case 7: return 4;
    case 3: return 8;
    case 5:
    case 8:
    case 10:
    case 14: return (((len >> 8) & 0xff) + (len & 1) + 3) / 2;
    case 13:
    case 16: return v.v_val.vchar.vlen + 2;
    case 17:
    case 18: return 10;
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return 20;
    case 40:
    case 41:
    case 43: return v.v_val.vchar.vlen + 5;
    case 45: return 6;
    default: return 0;
    }
}

bool nested_var(const sqlvar_struct *var)
{
    return dkw_low7(var->sqltype) == CROWTYPE || dkw_low7(var->sqltype) == CCOLLECTIONTYPE;
}

tq_type_desc *element_type(const tq_collection *c)
{
    return c->td != nullptr ? c->td->element : nullptr;
}

// An element's packed bytes into the fetch item: 0 or an error number.
int32_t unpack_element(tq_coll_desc *cd, char *elem)
{
    sqlvar_struct *var = cd->get_bind;
    vlm_collection_t *parent = cd->coll->icoll;
    if (nested_var(var)) {
        auto *inner = reinterpret_cast<vlm_collection_t *>(var->sqldata);
        if (inner == nullptr)
            return -1;
        dkw_rt.vlm_coll_free(inner);
        vlm_cltypeinfo_struct *ti = nullptr;
        if (const int32_t rc = dkw_rt.vlm_coll_elem_typeinfo(parent, &ti, 1); rc != 0)
            return rc;
        if (const int32_t rc = dkw_rt.vlm_coll_init(inner, ti, parent->cl_typed, nullptr, 0); rc != 0) {
            std::free(ti);
            return rc;
        }
        inner->cl_flags |= COLL_OWNS_TYPEINFO;
        if (const int32_t rc = dkw_rt.vlm_coll_put_coll(inner, elem); rc != 0)
            return rc;
        if (var->sqlind != nullptr)
            *var->sqlind = (inner->cl_flags & COLL_ISNULL) != 0 ? -1 : 0;
        return 0;
    }
    // The loader fills the record; clearing all of it for every element would cost more than
    // the rest of the fetch.
    value v;
    v.v_type = 0;
    v.v_ind = 0;
    v.v_val.vchar.vlen = 0;
    if (const int32_t rc = dkw_rt.rdataval(elem, cd->get_sqltype, var->sqllen, &v); rc != 0)
        return rc;
    if (var->sqllen == 0)
        var->sqllen = v.v_val.vchar.vlen + 1;
    if (var->sqldata == nullptr) {
        var->sqldata = static_cast<char *>(std::malloc(static_cast<size_t>(var->sqllen > 0 ? var->sqllen : 1)));
        if (var->sqldata == nullptr)
            return -208;
    }
    const int32_t code = dkw_code(v.v_type);
    if (v.v_ind == 0 && var->sqltype == CINTTYPE && var->sqllen == 4 &&
        (code == vlm_sql::SQLINT || code == vlm_sql::SQLSERIAL || code == vlm_sql::SQLDATE)) {
        // A present 32-bit value into its own host type: what the conversion would store.
        const int32_t word = v.v_val.vlng;
        std::memcpy(var->sqldata, &word, sizeof word);
        if (var->sqlind != nullptr)
            *var->sqlind = 0;
        return 0;
    }
    return dkw_rt.rvalcvar(&v, var->sqldata, var->sqltype, var->sqllen, var->sqlind);
}

// A value in the packed form of the element type (a new block, freed by the caller): 0 or
// an error number.
int32_t bind_and_pack(tq_connection *conn, tq_coll_desc *cd, void *val, char **out, int32_t *outlen)
{
    *out = nullptr;
    *outlen = 0;
    sqlvar_struct *var = cd->put_bind;
    tq_type_desc *etd = element_type(cd->coll);
    tq_data_column tmp{};
    vlm_set_data_column(&tmp, var, etd, cd->coll->querymode, val, 0, 0);
    int32_t rc = vlm_bind_data_column(conn, var, &tmp, etd);
    if (rc == 0 && nested_var(var)) {
        auto *inner = reinterpret_cast<vlm_collection_t *>(var->sqldata);
        rc = inner != nullptr ? dkw_rt.vlm_coll_tuple(inner) : -1;
        char *env = rc == 0 ? static_cast<char *>(std::aligned_alloc(8, 24)) : nullptr;
        if (rc == 0 && env == nullptr)
            rc = -208;
        if (rc == 0 && (rc = dkw_rt.vlm_coll_set_nested_coll(inner, env)) == 0) {
            *out = env;
            *outlen = 20;
        } else {
            std::free(env);
        }
    } else if (rc == 0) {
        value v{};
        int16_t ind = 0;
        const int32_t ctype = var->sqltype;
        rc = dkw_rt.rcvarval(var->sqldata, ctype, &v, dkw_rt.rtypmsize(var->sqltype, var->sqllen), &ind);
        const int32_t sqltype = dkw_rt.rtosqltype(var->sqltype);
        const int32_t size = rc == 0 ? rdatasize(dkw_code(sqltype), var->sqllen, v) : 0;
        if (rc == 0 && size <= 0)
            rc = -1;
        char *buf = rc == 0 ? static_cast<char *>(std::malloc(static_cast<size_t>(size))) : nullptr;
        if (rc == 0 && buf == nullptr)
            rc = -208;
        if (rc == 0 && (rc = dkw_rt.rvaldata(&v, buf, sqltype, var->sqllen)) == 0) {
            *out = buf;
            *outlen = dkw_qualified_code(dkw_code(sqltype)) ? var->sqllen : size;
        } else {
            std::free(buf);
        }
    }
    vlm_destroy_data_column(&tmp);
    return rc;
}

void free_desc(tq_coll_desc *cd)
{
    vlm_destroy_data_column(&cd->mval);
    for (sqlvar_struct *var : {cd->get_bind, cd->put_bind})
        if (var != nullptr) {
            vlm_free_sqlvar(var);
            std::free(var);
        }
    vlm_clstfree(cd, DKW_COLL_DESC);
}

// The cursor flag of an element just deleted through it (its next move does not advance).
constexpr uint16_t CUR_DELETED = 0x4;

// The descriptor's cursor at `position` (0: before the first element).  A cursor that
// already stands there is not moved: a seek goes from the start, and walking a value element
// by element would cost the square of its length.
int32_t move_to(tq_coll_desc *cd, int32_t position)
{
    if (cd->icur.cur_position == position && (cd->icur.cur_flags & CUR_DELETED) == 0)
        return 0;
    const int32_t rc = dkw_rt.vlm_coll_pos(cd->coll->icoll, &cd->icur, position);
    return rc == NOT_FOUND ? 0 : rc;
}

// True for an element type whose values are unpacked into a plain buffer of a fixed size
// (no text, varying-length, large-object or nested value): completing such a value cell
// does nothing, and the buffer can take the next element.
bool fixed_size_item(const sqlvar_struct *var)
{
    const int32_t code = dkw_code(var->sqltype);
    return !dkw_char_code(code) && var->sqltype != CSTRINGTYPE && !nested_var(var) && !dkw_complex_code(code) &&
           code != vlm_sql::SQLBYTES &&
           code != vlm_sql::SQLTEXT && var->sqltype != CLOCTYPE && var->sqltype != CVARBINARYTYPE &&
           var->sqltype != CLVARCHARTYPE && code != vlm_sql::SQLLVARCHAR && var->sqllen > 0;
}

// True when the value cell still holds the buffer the previous element was unpacked into.
bool reusable_cell(const tq_coll_desc *cd)
{
    const tq_data_column &col = cd->mval;
    return cd->fixed_cell && col.valkind == DKW_KIND_NORMAL && col.flags == (DKW_COL_OWNED | DKW_COL_HEAP) &&
           col.value != nullptr && cd->get_bind->sqldata == col.value && cd->get_bind->sqlind == &col.indvar;
}

bool own_collection(tq_connection *conn, const tq_collection *c)
{
    if (c->conn == conn)
        return true;
    vlm_client_error_param(conn, TQ_LIB_USAGE, -7402, "TQ_COLLECTION:conn");
    return false;
}

} // namespace

extern "C" {

VLM_API tq_collection *tq_collection_create(tq_connection *conn, tq_typeid *type)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    if (type == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    tq_type_desc *td = tq_type_typedesc(conn, type);
    vlm_cltypeinfo_struct *ti = nullptr;
    if (td == nullptr || vlm_make_cltypeinfo(conn, td, &ti) != 0)
        return nullptr;
    tq_collection *c = vlm_new_tq_collection(conn, td);
    if (c == nullptr) {
        std::free(ti);
        return nullptr;
    }
    if (const int32_t rc = dkw_rt.vlm_coll_init(c->icoll, ti, 1, nullptr, 0); rc != 0) {
        std::free(ti);
        vlm_free_tq_collection(c);
        handled(conn, rc);
        return nullptr;
    }
    c->icoll->cl_flags |= COLL_OWNS_TYPEINFO;
    c->flags |= DKW_COLL_OWN_TYPE;
    return c;
}

VLM_API tq_collection *tq_collection_copy(tq_connection *conn, tq_collection *coll)
{
    if (bad_pair(conn, coll, DKW_COLLECTION) || !own_collection(conn, coll))
        return nullptr;
    tq_collection *c = vlm_new_tq_collection(conn, coll->td);
    if (c == nullptr)
        return nullptr;
    if (const int32_t rc = vlm_copy_tq_collection(c, coll); rc != 0) {
        vlm_free_tq_collection(c);
        handled(conn, rc);
        return nullptr;
    }
    return c;
}

VLM_API int32_t tq_collection_free(tq_connection *conn, tq_collection *coll)
{
    if (bad_pair(conn, coll, DKW_COLLECTION) || !own_collection(conn, coll))
        return -1;
    return vlm_free_tq_collection(coll) == 0 ? 0 : -1;
}

VLM_API tq_coll_desc *tq_collection_open_with_options(tq_connection *conn, tq_collection *coll, long)
{
    if (bad_pair(conn, coll, DKW_COLLECTION))
        return nullptr;
    if (coll->icoll == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7401);
        return nullptr;
    }
    auto *cd = static_cast<tq_coll_desc *>(vlm_clstalloc(sizeof(tq_coll_desc), DKW_COLL_DESC));
    if (cd == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    const uint32_t tag = cd->magic;
    std::memset(static_cast<void *>(cd), 0, sizeof *cd);
    cd->magic = tag;
    cd->coll = coll;
    int32_t rc = dkw_rt.vlm_coll_open(coll->icoll, &cd->icur);
    if (rc == 0) {
        cd->flags |= DKW_CD_OPEN;
        cd->icur.cur_flags |= 0x2;
        if ((coll->flags & DKW_COLL_OWN_TYPE) != 0)
            cd->icur.cur_flags &= static_cast<uint16_t>(~0x1u);
        else
            cd->icur.cur_flags |= 0x1;
        tq_type_desc *td = coll->td;
        if (td == nullptr || ((td->flags & DKW_TD_INCOMPLETE) != 0 && dkw_complete_type_desc(td) != 0) ||
            td->element == nullptr)
            rc = -1;
    }
    if (rc == 0) {
        cd->get_bind = static_cast<sqlvar_struct *>(std::calloc(1, sizeof(sqlvar_struct)));
        cd->put_bind = static_cast<sqlvar_struct *>(std::calloc(1, sizeof(sqlvar_struct)));
        if (cd->get_bind == nullptr || cd->put_bind == nullptr) {
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
            rc = -1;
        } else {
            vlm_result_sqlvar(cd->get_bind, coll->td->element, coll->querymode);
            vlm_param_sqlvar(cd->put_bind, coll->td->element, coll->querymode);
            cd->get_sqltype = dkw_rt.rtosqltype(cd->get_bind->sqltype);
            cd->fixed_cell = fixed_size_item(cd->get_bind);
            const int32_t code = dkw_code(cd->get_sqltype);
            cd->int_cell = cd->fixed_cell && cd->get_bind->sqltype == CINTTYPE && cd->get_bind->sqllen == 4 &&
                           coll->td->element->byvalue != 0 &&
                           (code == vlm_sql::SQLINT || code == vlm_sql::SQLSERIAL || code == vlm_sql::SQLDATE);
        }
    }
    if (rc == 0 && coll->icoll->cl_typed == 0) {
        vlm_cltypeinfo_struct *ti = nullptr;
        if (vlm_make_cltypeinfo(conn, coll->td, &ti) != 0) {
            rc = -1;
        } else {
            coll->icoll->cl_typeinfo = ti;
            coll->icoll->cl_typed = 1;
            coll->icoll->cl_flags |= COLL_OWNS_TYPEINFO;
        }
    }
    if (rc != 0) {
        if ((cd->flags & DKW_CD_OPEN) != 0)
            dkw_rt.vlm_coll_close(coll->icoll, &cd->icur);
        free_desc(cd);
        handled(conn, rc);
        return nullptr;
    }
    return cd;
}

VLM_API tq_coll_desc *tq_collection_open(tq_connection *conn, tq_collection *coll)
{
    return tq_collection_open_with_options(conn, coll, 0);
}

VLM_API int32_t tq_collection_close(tq_connection *conn, tq_coll_desc *cd)
{
    if (bad_pair(conn, cd, DKW_COLL_DESC))
        return -1;
    const int32_t tupled = dkw_rt.vlm_coll_tuple(cd->coll->icoll);
    const int32_t closed = (cd->flags & DKW_CD_OPEN) != 0 ? dkw_rt.vlm_coll_close(cd->coll->icoll, &cd->icur) : 0;
    free_desc(cd);
    const int32_t rc = closed != 0 ? closed : tupled;
    return rc == 0 ? 0 : handled(conn, rc);
}

VLM_API int32_t tq_collection_fetch(tq_connection *conn, tq_coll_desc *cd, int32_t action, long jump, void **value,
                                    long *length)
{
    if (bad_pair(conn, cd, DKW_COLL_DESC))
        return -1;
    if (value == nullptr || length == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return -1;
    }
    if (bad_action(conn, cd, action, jump))
        return -1;
    vlm_collection_t *icoll = cd->coll->icoll;
    const int32_t target = target_of(action, jump, cd->icur.cur_position, icoll->cl_cardinality, false);
    if (target == BAD_ACTION) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7567);
        return -1;
    }
    if (target == OUTSIDE)
        return NO_ELEMENT;
    if (const int32_t rc = move_to(cd, target - 1); rc != 0)
        return handled(conn, rc);
    char *elem = nullptr;
    int32_t elen = 0;
    const int32_t got = dkw_rt.vlm_coll_next(icoll, &cd->icur, &elem, &elen);
    if (got == NOT_FOUND)
        return NO_ELEMENT;
    if (got != 0)
        return handled(conn, got);
    if (cd->int_cell && elen == 4 && reusable_cell(cd) && cd->mval.vallen == 4) {
        // A present INTEGER, SERIAL or DATE element (4 big-endian bytes, the NULL word
        // excepted) into the previous element's buffer, as the loader and the conversion
        // would store it, and given by value.
        const auto *b = reinterpret_cast<const unsigned char *>(elem);
        const auto word = static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                                               (static_cast<uint32_t>(b[2]) << 8) | b[3]);
        if (word != INT32_MIN) {
            std::memcpy(cd->mval.value, &word, sizeof word);
            cd->mval.indvar = 0;
            *value = reinterpret_cast<void *>(static_cast<intptr_t>(word));
            *length = cd->mval.vallen;
            return cd->mval.valkind & ~0x40;
        }
    }
    tq_type_desc *etd = element_type(cd->coll);
    if (reusable_cell(cd)) {
        // The previous element's buffer of this fixed-size type takes the next one.
        cd->mval.indvar = 0;
    } else {
        vlm_destroy_data_column(&cd->mval);
        cd->mval = tq_data_column{};
        if (vlm_init_data_column(conn, &cd->mval, cd->get_bind, etd, cd->coll->querymode) != 0)
            return -1;
    }
    if (const int32_t rc = unpack_element(cd, elem); rc != 0)
        return handled(conn, rc);
    if (!cd->fixed_cell)
        vlm_complete_data_column(conn, &cd->mval, cd->get_bind, etd, cd->coll->querymode);
    const tq_data_column &col = cd->mval;
    if (col.indvar == -1) {
        *value = nullptr;
        *length = 0;
        return DKW_KIND_NULL;
    }
    if (etd != nullptr && etd->byvalue != 0 && col.value != nullptr &&
        (col.vallen == 1 || col.vallen == 2 || col.vallen == 4))
        *value = reinterpret_cast<void *>(static_cast<intptr_t>(dkw_by_value(col.value, col.vallen)));
    else
        *value = col.value;
    *length = col.vallen;
    return col.valkind & ~0x40;
}

VLM_API int32_t tq_collection_insert(tq_connection *conn, tq_coll_desc *cd, void *val, int32_t action, long jump)
{
    if (bad_pair(conn, cd, DKW_COLL_DESC) || bad_action(conn, cd, action, jump))
        return -1;
    vlm_collection_t *icoll = cd->coll->icoll;
    const int32_t code = coll_code(cd);
    int32_t target = AT_END;
    if (code != vlm_sql::SQLSET && code != vlm_sql::SQLMULTISET) {
        target = target_of(action, jump, cd->icur.cur_position, icoll->cl_cardinality, true);
        if (target == BAD_ACTION) {
            vlm_client_error(conn, TQ_LIB_USAGE, -7567);
            return -1;
        }
        if (target == OUTSIDE)
            return NO_ELEMENT;
    }
    char *bytes = nullptr;
    int32_t len = 0;
    if (const int32_t rc = bind_and_pack(conn, cd, val, &bytes, &len); rc != 0)
        return handled(conn, rc);
    int32_t rc = 0;
    if (target == AT_END)
        cd->icur.cur_position = icoll->cl_cardinality;
    else
        rc = move_to(cd, target);
    if (rc == 0)
        rc = dkw_rt.vlm_coll_insert(icoll, bytes, len, target);
    std::free(bytes);
    return rc == 0 ? 0 : handled(conn, rc);
}

VLM_API int32_t tq_collection_update(tq_connection *conn, tq_coll_desc *cd, void *val, int32_t action, long jump)
{
    if (bad_pair(conn, cd, DKW_COLL_DESC) || bad_action(conn, cd, action, jump))
        return -1;
    vlm_collection_t *icoll = cd->coll->icoll;
    const int32_t target = target_of(action, jump, cd->icur.cur_position, icoll->cl_cardinality, false);
    if (target == BAD_ACTION) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7567);
        return -1;
    }
    if (target == OUTSIDE)
        return NO_ELEMENT;
    char *bytes = nullptr;
    int32_t len = 0;
    if (const int32_t rc = bind_and_pack(conn, cd, val, &bytes, &len); rc != 0)
        return handled(conn, rc);
    int32_t rc = move_to(cd, target);
    if (rc == 0)
        rc = dkw_rt.vlm_coll_update(icoll, &cd->icur, bytes, len);
    std::free(bytes);
    return rc == 0 ? 0 : handled(conn, rc);
}

VLM_API int32_t tq_collection_delete(tq_connection *conn, tq_coll_desc *cd, int32_t action, long jump)
{
    if (bad_pair(conn, cd, DKW_COLL_DESC) || bad_action(conn, cd, action, jump))
        return -1;
    vlm_collection_t *icoll = cd->coll->icoll;
    const int32_t target = target_of(action, jump, cd->icur.cur_position, icoll->cl_cardinality, false);
    if (target == BAD_ACTION) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7567);
        return -1;
    }
    if (target == OUTSIDE)
        return -1;
    int32_t rc = move_to(cd, target);
    if (rc == 0)
        rc = dkw_rt.vlm_coll_delete(icoll, &cd->icur, 0);
    return rc == 0 ? 0 : handled(conn, rc);
}

} // extern "C"
