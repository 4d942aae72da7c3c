// Type descriptors: reference-counted records in their connection's cache, made locally for
// the built-in types and from the describe records of columns, and their accessors.
#include "dkw_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sqltypes.h"

namespace {

// Stands in when a type has no owner: vlm_find_type_desc copies it for a column with a zero owner
// length, and tq_type_owner and tq_type_full_name fall back to it while the field is null.
constexpr char DEFAULT_OWNER[] = "velmorta";
constexpr size_t QUALIFIED_NAME = 45;

int32_t code_in(int32_t tid) { return tid & 0xff; }

// The parameterised built-ins, kept by code and qualifier (and the anonymous row type).
bool isbuiltinmultitype(int32_t code) { return code == -1 || dkw_parameterised_builtin(code); }

bool numeric_code(int32_t code) { return code == vlm_sql::SQLDECIMAL || code == vlm_sql::SQLMONEY; }
bool time_code(int32_t code) { return code == vlm_sql::SQLDATETIME || code == vlm_sql::SQLINTERVAL; }

// Packs a type's parameters into one number, which serves as the key within a code in the
// qualified_types list. For decimal(10,2) with a column record this gives 10 * 256 + 2 = 2562; a
// scale of -1 is stored as 255 in the low byte.
int32_t builtin_qualifier(int32_t code, int32_t length, const otherdesc *od)
{
    switch (code) {
    case vlm_sql::SQLCHAR:
    case vlm_sql::SQLVARCHAR:
    case vlm_sql::SQLNCHAR:
    case vlm_sql::SQLNVCHAR:
        return length;
    case vlm_sql::SQLDECIMAL:
    case vlm_sql::SQLMONEY:
        if (od != nullptr)
            return od->precision * 256 + (od->scale & 0xff);
        // A length above 255 has something in its high byte and is taken as already packed. A
        // smaller one is taken as carrying no parameters and gives 0.
        return length > 255 ? length : 0;
    case vlm_sql::SQLDATETIME:
    case vlm_sql::SQLINTERVAL:
        return length > 255 ? length : 0;
    default:
        return 0;
    }
}

// Undoes the low-byte form of -1: a packed 4351 is 16 * 256 + 255, so its scale part of 255
// becomes -1 again.
int32_t unit_part(int32_t v) { return v == 255 ? -1 : v; }

// Returns a malloc'd, terminated copy that its holder must free, or null for null text or no
// memory. A positive len is only an upper bound, so len 10 over "abc" copies three characters;
// with len zero or below the text must be terminated.
char *copy_counted(const char *text, int32_t len)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = len > 0 ? strnlen(text, static_cast<size_t>(len)) : std::strlen(text);
    auto *out = static_cast<char *>(std::malloc(n + 1));
    if (out != nullptr) {
        std::memcpy(out, text, n);
        out[n] = '\0';
    }
    return out;
}

void free_type_desc(tq_type_desc *td);

// Drops a reference; at none the descriptor goes when the release rule says so, or always
// when `always` (the cache being emptied).
void drop_reference(tq_type_desc *td, bool always)
{
    if (td == nullptr || vlm_checkp(td, DKW_TYPE_DESC) != 0)
        return;
    // The flag `always` skips the release rule, not the count: a descriptor that something else
    // still references survives the emptying of the cache. A plain built-in that reaches zero in
    // an ordinary release stays allocated, because its slot in builtin_types still points to it.
    if (--td->refcnt > 0)
        return;
    if (always || td->tyid.xid != 0 || isbuiltinmultitype(td->tyid.tid))
        free_type_desc(td);
}

// Gives back the references this descriptor holds on its source, element and constructor, then its
// own strings. It doesn't unlink the descriptor from a cache list, so the list's own reference
// must already be gone.
void free_type_desc(tq_type_desc *td)
{
    dkw_destroy_row_desc(td->row_desc);
    vlm_release_typedesc(td->source);
    vlm_release_typedesc(td->element);
    vlm_release_typedesc(td->constructor);
    // The names of these codes were borrowed from the runtime by make_builtin and must not be
    // freed. Datetime and interval are the exception, since their names are built in an allocated
    // buffer. The anonymous row type has tid -1, stays negative here and counts as owning its
    // name.
    const int32_t plain = td->tyid.tid & ~0x700;
    const bool static_name = plain >= 0 && (plain <= 18 || plain == vlm_sql::SQLLVARCHAR ||
                                            plain == vlm_sql::SQLSENDRECV || plain == vlm_sql::SQLBOOL);
    if (!static_name || time_code(plain))
        std::free(td->name);
    std::free(td->owner);
    std::free(td->fullname);
    vlm_clstfree(td, DKW_TYPE_DESC);
}

// A built-in descriptor of the code, length and column record; null (after -208) without
// memory.
tq_type_desc *make_builtin(int32_t code, int32_t length, const otherdesc *od)
{
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // The new descriptor still has a count of zero and no connection; vlm_find_builtin_type_desc
    // sets both when it stores it.
    td->tyid.tid = code & 0xff;
    td->name = const_cast<char *>(dkw_rt.rtypname(code));
    td->align = static_cast<int16_t>(dkw_rt.rtypalign(1, code));
    td->length = td->maxlength = dkw_rt.rtypmsize(code, length);
    td->qualifier = builtin_qualifier(code, length, od);
    switch (code) {
    case vlm_sql::SQLCHAR:
    case vlm_sql::SQLVARCHAR:
    case vlm_sql::SQLNCHAR:
    case vlm_sql::SQLNVCHAR:
        // A length of -1 marks a variable-length type. The size limit stays in maxlength, one less
        // than the runtime's figure, and precision repeats it.
        td->length = -1;
        td->maxlength -= 1;
        td->precision = td->maxlength;
        break;
    case vlm_sql::SQLINT:
    case vlm_sql::SQLSERIAL:
        // A 32-bit value, whatever size the runtime's host of these codes has here.
        td->length = td->maxlength = 4;
        td->byvalue = 1;
        break;
    case vlm_sql::SQLSMALLINT:
    case vlm_sql::SQLDATE:
        td->byvalue = length <= 4 ? 1 : 0;
        break;
    case vlm_sql::SQLDECIMAL:
    case vlm_sql::SQLMONEY:
        // Defaults when no parameters are known: precision 16, with scale 2 for money and -1 for
        // decimal. A column record takes precedence over a packed length; without one, 2562 splits
        // into scale 2562 & 0xff = 2 and precision 2562 >> 8 = 10.
        td->scale = code == vlm_sql::SQLMONEY ? 2 : -1;
        td->precision = 16;
        if (od != nullptr) {
            td->scale = od->scale;
            td->precision = od->precision;
        } else if (length > 255) {
            td->scale = length & 0xff;
            td->precision = (length >> 8) & 0xff;
        }
        td->scale = unit_part(td->scale);
        break;
    case vlm_sql::SQLDATETIME:
    case vlm_sql::SQLINTERVAL: {
        if (length > 255) {
            td->scale = unit_part(length & 0xff);
            td->precision = unit_part((length >> 8) & 0xff);
        }
        // The unit text differs by qualifier, so the runtime's shared name can't be used and the
        // descriptor gets a buffer of its own.
        auto *name = static_cast<char *>(std::calloc(QUALIFIED_NAME, 1));
        if (name == nullptr) {
            // Freed directly and not through free_type_desc: the name is still the runtime's
            // string at this point, and free_type_desc would pass it to free because the code is a
            // time code.
            vlm_clstfree(td, DKW_TYPE_DESC);
            vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
            return nullptr;
        }
        std::snprintf(name, QUALIFIED_NAME, "%s", td->name != nullptr ? td->name : "");
        if (td->qualifier != 0) {
            char units[64] = {};
            const int32_t n = dkw_rt.rtudesc(code, td->qualifier, units);
            if (n > 0) {
                // Terminates the unit text at the returned length, held to the last index, 63, so
                // a longer result can't write past the array.
                units[n < static_cast<int32_t>(sizeof units) ? n : static_cast<int32_t>(sizeof units) - 1] = '\0';
                const size_t at = std::strlen(name);
                std::snprintf(name + at, QUALIFIED_NAME - at, " %s", units);
            }
        }
        td->name = name;
        break;
    }
    case vlm_sql::SQLLVARCHAR:
        td->length = -1;
        td->maxlength = 2048;
        // This extended id and the two below equal those in the opaque_forms table of
        // type_ids.cpp. Being non-zero, they also let the release rule free these descriptors at a
        // count of zero, unlike the other plain built-ins.
        td->tyid.xid = 1;
        break;
    case vlm_sql::SQLSENDRECV:
        td->length = -1;
        td->tyid.xid = 2;
        break;
    case vlm_sql::SQLBOOL:
        td->byvalue = 1;
        td->tyid.xid = 5;
        break;
    default:
        break;
    }
    return td;
}

bool bad_desc(const tq_type_desc *td) { return vlm_checkp(td, DKW_TYPE_DESC) != 0; }

// A descriptor whose data still comes from the server: completed first, or false.
bool completed(tq_type_desc *td) { return (td->flags & DKW_TD_INCOMPLETE) == 0 || dkw_complete_type_desc(td) == 0; }
bool named(tq_type_desc *td) { return (td->flags & DKW_TD_PROVISIONAL) == 0 || dkw_refresh_type_name(td) == 0; }

} // namespace

// Returns a zeroed descriptor, so its count is 0 and its pointers are null; whoever stores it must
// add the first reference. The allocator's tag is saved across the memset because vlm_checkp needs
// it to recognise the block.
tq_type_desc *dkw_new_type_desc()
{
    auto *td = static_cast<tq_type_desc *>(vlm_clstalloc(sizeof(tq_type_desc), DKW_TYPE_DESC));
    if (td == nullptr)
        return nullptr;
    const uint32_t tag = td->magic;
    std::memset(static_cast<void *>(td), 0, sizeof *td);
    td->magic = tag;
    return td;
}

// Makes a distinct type take its layout from its source type and keeps a reference on that source,
// which free_type_desc releases. The old source pointer is overwritten without a release, so td
// must not have one yet. With a null source td keeps the values it had.
void dkw_clone_distinct_type_desc(tq_type_desc *td, tq_type_desc *src)
{
    vlm_ref_type_desc(src);
    td->source = src;
    if (src == nullptr)
        return;
    td->align = src->align;
    td->byvalue = src->byvalue;
    td->length = src->length;
    td->maxlength = src->maxlength;
    td->scale = src->scale;
    td->precision = src->precision;
    td->qualifier = src->qualifier;
}

extern "C" {

void vlm_ref_type_desc(tq_type_desc *td)
{
    if (td != nullptr)
        ++td->refcnt;
}

void vlm_release_typedesc(tq_type_desc *td) { drop_reference(td, false); }

// The list holds a reference of its own, so balanced releases by users never bring a cached
// descriptor to zero. There is no check for duplicates, so look the id up first. A descriptor has
// a single cache_next link and can be in only one list at a time.
void vlm_remember_typedesc(tq_connection *conn, tq_type_desc *td)
{
    vlm_ref_type_desc(td);
    td->cache_next = conn->types;
    conn->types = td;
}

// Returns a borrowed pointer; a caller that keeps it beyond the life of the cache must take its
// own reference.
tq_type_desc *vlm_lookup_typedesc(tq_connection *conn, tq_typeid *id)
{
    for (tq_type_desc *td = conn->types; td != nullptr; td = td->cache_next)
        if (tq_typeid_equals(&td->tyid, id) != 0)
            return td;
    return nullptr;
}

// Order matters here. Distinct types in the first list may hold references on plain built-ins, so
// they must go before the built-in slots are dropped. The other way round, a slot's drop would
// leave a count of 1, and the later ordinary release would reach zero without freeing it.
void vlm_clear_type_cache(tq_connection *conn)
{
    for (tq_type_desc **list : {&conn->types, &conn->qualified_types}) {
        tq_type_desc *td = *list;
        *list = nullptr;
        while (td != nullptr) {
            // Read before the drop, which may free the node.
            tq_type_desc *next = td->cache_next;
            drop_reference(td, true);
            td = next;
        }
    }
    // The plain built-ins, which the release rule keeps, go with the cache that made them.
    if (conn->builtin_types != nullptr)
        for (int32_t i = 0; i < DKW_BUILTIN_TYPES; ++i) {
            drop_reference(conn->builtin_types[i], true);
            conn->builtin_types[i] = nullptr;
        }
}

// Finds or makes the connection's one descriptor for a built-in and returns it borrowed. The code
// must come without flag bits, since it is used as an array index and compared whole.
tq_type_desc *vlm_find_builtin_type_desc(tq_connection *conn, int32_t sqltype, int32_t sqllen, otherdesc *od)
{
    if (sqltype < 0 || sqltype >= DKW_BUILTIN_TYPES)
        return nullptr;
    if (isbuiltinmultitype(sqltype)) {
        // Each parameter set gets its own descriptor: char(20) and char(30) have qualifiers 20 and
        // 30 and so two entries. A decimal described by precision 10 and scale 2 and one with a
        // packed length of 2562 share the same key.
        const int32_t q = builtin_qualifier(sqltype, sqllen, od);
        for (tq_type_desc *td = conn->qualified_types; td != nullptr; td = td->cache_next)
            if (td->tyid.tid == sqltype && td->qualifier == q)
                return td;
        tq_type_desc *td = make_builtin(sqltype, sqllen, od);
        if (td == nullptr)
            return nullptr;
        td->parent_conn = conn;
        td->refcnt = 1;
        td->cache_next = conn->qualified_types;
        conn->qualified_types = td;
        return td;
    }
    // A reference to the slot, so the new descriptor is stored as it is made. If that fails the
    // slot stays null and the next call tries again. Once it is filled, sqllen and od no longer
    // matter.
    tq_type_desc *&slot = conn->builtin_types[sqltype];
    if (slot == nullptr) {
        slot = make_builtin(sqltype, sqllen, od);
        if (slot == nullptr)
            return nullptr;
        slot->parent_conn = conn;
        slot->refcnt = 1;
    }
    return slot;
}

// Turns a column's wire type into the library's id and rewrites the column record to match, so
// callers must read sqltype and sqllen after this call. The id keeps the distinct type's own xid,
// while the column takes on the type whose data it really carries.
void vlm_typeid_from_sqli(tq_connection *conn, tq_typeid *id, sqlvar_struct *col, otherdesc *)
{
    id->tid = static_cast<int32_t>(col->sqltype);
    id->xid = col->sqlxid;
    // Named and unnamed rows get the same id form, in line with tq_typeid_equals, which ignores
    // this bit for rows.
    if (code_in(id->tid) == vlm_sql::SQLROW)
        id->tid &= ~SQLNAMED;
    constexpr int32_t distinct_opaque = SQLDLVARCHAR | SQLDBOOLEAN;
    if ((id->tid & (SQLDISTINCT | distinct_opaque)) == 0)
        return;
    const int32_t hi = id->tid & ~0xff;
    const int32_t code = code_in(id->tid);
    // A distinct type over boolean or lvarchar arrives as an opaque code plus a flag. The code is
    // replaced by the built-in one and both wire flags are cleared in favour of SQLDISTINCT.
    if ((id->tid & SQLDBOOLEAN) != 0 && (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED)) {
        id->tid = ((vlm_sql::SQLBOOL | hi) & ~distinct_opaque) | SQLDISTINCT;
        col->sqltype = vlm_sql::SQLBOOL;
        col->sqllen = dkw_rt.rtypmsize(vlm_sql::SQLBOOL, 0);
    } else if ((id->tid & SQLDLVARCHAR) != 0) {
        id->tid = ((vlm_sql::SQLLVARCHAR | hi) & ~distinct_opaque) | SQLDISTINCT;
        col->sqltype = vlm_sql::SQLLVARCHAR;
    } else if ((id->tid & SQLDISTINCT) != 0 && col->sqlsourceid == 0) {
        // Without a source id the source is identified by its code alone, so that code replaces
        // the column's type. The column's xid is cleared only after id->xid has taken it.
        const int32_t source = col->sqlsourcetype;
        id->tid = source | hi | SQLDISTINCT;
        col->sqltype = static_cast<int16_t>(source);
        col->sqlxid = 0;
        if (isbuiltinmultitype(source)) {
            // The column's own length is replaced by one from the distinct type's descriptor,
            // which may have to be fetched from the server. If none is found, sqllen stays as it
            // came.
            tq_typeid own{id->tid, id->xid};
            if (tq_type_desc *td = tq_type_typedesc(conn, &own); td != nullptr) {
                // Character sources take a plain length, numeric and time sources a packed one.
                // Without a stored qualifier it is packed again from the parts: precision 16 and
                // scale -1 give 16 * 256 + 255 = 4351.
                if (!numeric_code(source) && !time_code(source))
                    col->sqllen = td->maxlength;
                else if (td->qualifier != 0)
                    col->sqllen = td->qualifier;
                else
                    col->sqllen = td->precision * 256 + (td->scale == -1 ? 255 : td->scale);
            }
        } else {
            col->sqllen = dkw_rt.rtypmsize(source, col->sqllen);
        }
    }
}

// Resolves a described column to a cached descriptor: built-ins first, then the connection's list,
// and only then a new record filled from the column. The result is borrowed from the cache.
tq_type_desc *vlm_find_type_desc(tq_connection *conn, sqlvar_struct *col, otherdesc *od)
{
    tq_typeid id{};
    vlm_typeid_from_sqli(conn, &id, col, od);
    // Nullability is the column's, not its type's: a NOT NULL column has the type of its
    // nullable kind.
    if (dkw_builtin_code(id.tid))
        return vlm_find_builtin_type_desc(conn, col->sqltype & ~SQLNOTNULLABLE, col->sqllen, od);
    if (tq_type_desc *found = vlm_lookup_typedesc(conn, &id); found != nullptr) {
        if ((found->flags & DKW_TD_PROVISIONAL) != 0 && col->sqltypename != nullptr) {
            // The old name is replaced only once the copy exists, so a failed allocation leaves
            // both the name and the provisional flag in place for a later try.
            if (char *name = copy_counted(col->sqltypename, col->sqltypelen); name != nullptr) {
                std::free(found->name);
                found->name = name;
                found->flags &= ~DKW_TD_PROVISIONAL;
            }
        }
        return found;
    }
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    td->tyid = id;
    td->parent_conn = conn;
    const int32_t code = code_in(id.tid);
    // A column record doesn't carry the inner types of constructed and collection types. The flag
    // makes the accessors for element, constructor, row and source complete the descriptor on
    // first use.
    if (((code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED) && (id.tid & SQLNAMED) != 0) ||
        (code >= vlm_sql::SQLSET && code <= vlm_sql::SQLCOLLECTION))
        td->flags |= DKW_TD_INCOMPLETE;
    td->name = copy_counted(col->sqltypename, col->sqltypelen);
    td->owner = col->sqlownerlen != 0 ? copy_counted(col->sqlownername, col->sqlownerlen) : vlm_strdup(DEFAULT_OWNER);
    td->align = static_cast<int16_t>(dkw_rt.rtypalign(1, col->sqltype));
    td->length = td->maxlength = col->sqllen;
    const int32_t col_code = code_in(col->sqltype);
    if (col_code == vlm_sql::SQLUDTVAR || col_code == vlm_sql::SQLLVARCHAR)
        td->length = -1;
    // Values of one to four bytes are passed by value; a distinct type takes its source's setting
    // instead.
    td->byvalue = col->sqllen >= 1 && col->sqllen <= 4 ? 1 : 0;
    if (od != nullptr) {
        td->scale = od->scale;
        td->precision = od->precision;
    }
    // Comes after the column's values are set, because cloning overwrites them with the source's.
    // A built-in source is made locally with the column's length as its parameter; any other is
    // looked up by sqlsourceid and may be fetched.
    if ((id.tid & SQLDISTINCT) != 0) {
        const int32_t plain = id.tid & ~(SQLDISTINCT | SQLNOTNULLABLE);
        tq_type_desc *source = nullptr;
        if (dkw_builtin_code(plain)) {
            source = vlm_find_builtin_type_desc(conn, plain, td->maxlength, nullptr);
        } else {
            tq_typeid source_id{plain, col->sqlsourceid};
            source = tq_type_typedesc(conn, &source_id);
        }
        dkw_clone_distinct_type_desc(td, source);
    }
    vlm_remember_typedesc(conn, td);
    return td;
}

// Describes a whole result row as an anonymous row type with tid -1. It isn't put in the cache,
// since that id couldn't tell one row shape from another. The release rule accepts -1, so dropping
// the last reference frees it although its xid is 0.
tq_type_desc *vlm_get_type_desc(tq_connection *conn, sqlda *da, otherdesc *od)
{
    if (da == nullptr || da->sqld <= 0)
        return nullptr;
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    td->tyid.tid = -1;
    td->parent_conn = conn;
    td->row_desc = dkw_row_desc_from_sqlda(conn, da, od, td);
    return td;
}

VLM_API tq_type_desc *tq_type_typedesc(tq_connection *conn, tq_typeid *id)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    if (id == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7520, "type id");
        return nullptr;
    }
    // With no parameters to go by, length 1 is used: char becomes char(1), and decimal, since 1
    // isn't above 255, gets qualifier 0 and the default precision of 16.
    if (dkw_builtin_code(id->tid))
        return vlm_find_builtin_type_desc(conn, id->tid, 1, nullptr);
    if (tq_type_desc *td = vlm_lookup_typedesc(conn, id); td != nullptr)
        return td;
    // Only an id that is neither built-in nor cached costs a request to the server.
    return dkw_fetch_type_desc(conn, id);
}

VLM_API tq_typeid *tq_typedesc_typeid(tq_type_desc *td) { return bad_desc(td) ? nullptr : &td->tyid; }

VLM_API char *tq_type_typename(tq_type_desc *td)
{
    if (bad_desc(td) || !named(td))
        return nullptr;
    return td->name;
}

VLM_API char *tq_type_owner(tq_type_desc *td)
{
    if (bad_desc(td))
        return nullptr;
    return td->owner != nullptr ? td->owner : const_cast<char *>(DEFAULT_OWNER);
}

// Built on first use and kept until the descriptor is freed. The name is settled by named() first,
// so a provisional one never ends up in the stored text.
VLM_API char *tq_type_full_name(tq_type_desc *td)
{
    if (bad_desc(td) || !named(td))
        return nullptr;
    if (td->fullname == nullptr) {
        const char *owner = td->owner != nullptr ? td->owner : DEFAULT_OWNER;
        const char *name = td->name != nullptr ? td->name : "";
        // The extra two bytes are the dot and the terminator: "velmorta" and "point" need 8 + 5 +
        // 2 = 15.
        const size_t size = std::strlen(owner) + std::strlen(name) + 2;
        td->fullname = static_cast<char *>(std::malloc(size));
        if (td->fullname == nullptr) {
            vlm_client_error(td->parent_conn, TQ_LIB_INTERR, -208);
            return nullptr;
        }
        std::snprintf(td->fullname, size, "%s.%s", owner, name);
    }
    return td->fullname;
}

VLM_API int32_t tq_type_align(tq_type_desc *td) { return bad_desc(td) ? -1 : td->align; }
VLM_API uint8_t tq_type_byvalue(tq_type_desc *td) { return bad_desc(td) ? 0 : td->byvalue; }
// A bad descriptor gives 0 here and not -1, which is the regular answer for variable-length types.
VLM_API int32_t tq_type_length(tq_type_desc *td) { return bad_desc(td) ? 0 : td->length; }
VLM_API int32_t tq_type_maxlength(tq_type_desc *td) { return bad_desc(td) ? -1 : td->maxlength; }
VLM_API int32_t tq_type_scale(tq_type_desc *td) { return bad_desc(td) ? -1 : td->scale; }
VLM_API int32_t tq_type_precision(tq_type_desc *td) { return bad_desc(td) ? -1 : td->precision; }
VLM_API int32_t tq_type_qualifier(tq_type_desc *td) { return bad_desc(td) ? -1 : td->qualifier; }

// Like the three accessors after it, this may ask the server to complete the descriptor, and
// returns null if that fails. The pointer is borrowed: no reference is added for the caller.
VLM_API tq_type_desc *tq_type_element_typedesc(tq_type_desc *td)
{
    return bad_desc(td) || !completed(td) ? nullptr : td->element;
}

VLM_API tq_type_desc *tq_type_constructor_typedesc(tq_type_desc *td)
{
    return bad_desc(td) || !completed(td) ? nullptr : td->constructor;
}

VLM_API tq_row_desc *tq_get_row_desc_from_type_desc(tq_type_desc *td)
{
    return bad_desc(td) || !completed(td) ? nullptr : td->row_desc;
}

VLM_API tq_type_desc *tq_get_type_source_type(tq_type_desc *td)
{
    return bad_desc(td) || !completed(td) ? nullptr : td->source;
}

} // extern "C"

// Decides three things at once: which list a built-in is cached in, whether it is freed at a count
// of zero, and whether a type name may carry parameters. A code added here also needs a case in
// builtin_qualifier, or its variants would share the key 0.
bool dkw_parameterised_builtin(int32_t code)
{
    switch (code) {
    case vlm_sql::SQLCHAR:
    case vlm_sql::SQLDECIMAL:
    case vlm_sql::SQLMONEY:
    case vlm_sql::SQLDATETIME:
    case vlm_sql::SQLVARCHAR:
    case vlm_sql::SQLINTERVAL:
    case vlm_sql::SQLNCHAR:
    case vlm_sql::SQLNVCHAR:
        return true;
    default:
        return false;
    }
}
