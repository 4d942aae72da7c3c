// Routines and casts: descriptors of server routines looked up once per connection by their
// signature and kept in the connection's cache, casts built around the server's conversion
// routine, and their execution through the runtime's fast path.
#include "dkw_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlmfparam.h"

namespace {

// A ROUTINE is looked up at the server and has a handle; a CAST is built here from two types and
// runs through the ROUTINE in its castfunc. Both kinds share the connection's list.
constexpr int32_t ROUTINE = 1;
constexpr int32_t CAST = 2;
// The arguments are the packed value, then type id and qualifier of the source, then the same two
// of the target. The call in call_step must keep this order.
constexpr char CAST_ROUTINE[] = "function velmorta.tq_cast_datum(clientbinval, int, int, int, int)";
constexpr char TYPEDESC_ROUTINE[] = "function tq_get_typedesc";

// Adds up the bytes, so the order of characters does not count: "ab" and "ba" both give 195. It
// only sorts out candidates, and dkw_routine_lookup compares the texts as well. The cast to signed
// char gives the same sum whether plain char is signed or not.
uint32_t signature_hash(const char *text)
{
    uint32_t h = 0;
    for (const char *p = text; *p != '\0'; ++p)
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

bool bad_func(const tq_func_desc *fd) { return vlm_checkp(fd, DKW_FUNC_DESC) != 0; }

// The item of a routine's argument or result of the type.
void routine_sqlvar(sqlvar_struct *var, tq_type_desc *td)
{
    // Chooses how a value travels: character types as zero-terminated strings, qualified types
    // with their qualifier as length, fixed opaque types as binary with their type name, and the
    // rest as for a binary query result.
    const int32_t code = dkw_code(td->tyid.tid);
    var->sqlxid = td->tyid.xid;
    if (dkw_char_code(code)) {
        var->sqltype = CSTRINGTYPE;
        var->sqllen = 0;
    } else if (dkw_qualified_code(code)) {
        var->sqltype = static_cast<int16_t>(code);
        var->sqllen = td->qualifier != 0 ? td->qualifier : td->length;
    } else if (code == vlm_sql::SQLUDTFIXED) {
        var->sqltype = CFIXEDBINARYTYPE;
        var->sqllen = td->length;
        if (td->name != nullptr) {
            // The item owns its type name, so an earlier one is freed before the copy takes its
            // place.
            std::free(var->sqltypename);
            var->sqltypename = vlm_strdup(td->name);
            var->sqltypelen = static_cast<int16_t>(std::strlen(td->name));
        }
    } else {
        vlm_result_sqlvar(var, td, DKW_MODE_BINARY);
    }
}

// Frees a descriptor with everything it owns (unlinked already).
void free_func_desc(tq_func_desc *fd)
{
    // Also takes descriptors that were only partly built, which is why the type arrays are tested
    // for null although the counts may be set already.
    std::free(fd->signature);
    vlm_free_fparam(fd->fparam);
    for (int32_t i = 0; i < fd->nargs && fd->argtype != nullptr; ++i)
        vlm_release_typedesc(fd->argtype[i]);
    for (int32_t i = 0; i < fd->nvals && fd->valtype != nullptr; ++i)
        vlm_release_typedesc(fd->valtype[i]);
    std::free(fd->argtype);
    std::free(fd->valtype);
    vlm_freeda(fd->argda);
    vlm_freeda(fd->valda);
    std::free(fd->args);
    std::free(fd->vals);
    // A cast holds a reference on its conversion routine. Giving it back can unlink and free that
    // routine, so it must still be in a usable list at this point; vlm_free_func_desc_list clears
    // castfunc beforehand for this reason.
    if (fd->castfunc != nullptr && fd->type == CAST)
        tq_routine_end(fd->conn, fd->castfunc);
    vlm_clstfree(fd, DKW_FUNC_DESC);
}

// Puts the descriptor at the front, so the newest one is found first. The list holds no reference
// of its own.
void link_head(tq_connection *conn, tq_func_desc *fd)
{
    fd->prev = nullptr;
    fd->next = conn->func_desc_list;
    if (fd->next != nullptr)
        fd->next->prev = fd;
    conn->func_desc_list = fd;
}

// The head is moved only if it is this descriptor, so one that was never linked leaves the list as
// it is. Clearing both links makes a second call harmless.
void unlink_desc(tq_connection *conn, tq_func_desc *fd)
{
    if (fd->prev != nullptr)
        fd->prev->next = fd->next;
    else if (conn->func_desc_list == fd)
        conn->func_desc_list = fd->next;
    if (fd->next != nullptr)
        fd->next->prev = fd->prev;
    fd->next = fd->prev = nullptr;
}

tq_func_desc *new_func_desc(tq_connection *conn, int32_t type, const char *signature)
{
    auto *fd = static_cast<tq_func_desc *>(vlm_clstalloc(sizeof(tq_func_desc), DKW_FUNC_DESC));
    if (fd == nullptr)
        return nullptr;
    // The allocator has already written the tag that vlm_checkp tests, and it is carried over the
    // clearing of the rest.
    const uint32_t tag = fd->magic;
    std::memset(static_cast<void *>(fd), 0, sizeof *fd);
    fd->magic = tag;
    fd->conn = conn;
    fd->type = type;
    // The signature is copied, so the caller may free its own text right after.
    fd->signature = vlm_strdup(signature);
    if (fd->signature == nullptr) {
        vlm_clstfree(fd, DKW_FUNC_DESC);
        return nullptr;
    }
    fd->hash = signature_hash(signature);
    return fd;
}

// The items, columns and types of one side (arguments or results) from the entries: 0, or
// the error number.
int32_t set_up_side(tq_connection *conn, int32_t n, const tq_fp_typeinfo *entries, sqlda **da,
                    tq_data_column **cols, tq_type_desc ***types)
{
    *da = vlm_new_sqlda(n);
    *cols = static_cast<tq_data_column *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(tq_data_column)));
    *types = static_cast<tq_type_desc **>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(tq_type_desc *)));
    // The arrays have at least one element, so a null pointer means lack of memory even for a side
    // with no entries. What was allocated is left for the caller to free through free_func_desc.
    if (*da == nullptr || *cols == nullptr || *types == nullptr)
        return -208;
    for (int32_t i = 0; i < n; ++i) {
        tq_typeid id = entries[i].tyid;
        tq_type_desc *td = tq_type_typedesc(conn, &id);
        if (td == nullptr)
            return -7402;
        // Each type is referenced for as long as the descriptor lives; free_func_desc drops the
        // references.
        vlm_ref_type_desc(td);
        (*types)[i] = td;
        routine_sqlvar(&(*da)->sqlvar[i], td);
    }
    return 0;
}

// The error of a failed lookup or call, raised with the signature as its parameter.
void raise_with(tq_connection *conn, int32_t err, const char *param)
{
    // Zero means no error and -1 one that was raised further down, so nothing is reported twice.
    if (err == 0 || err == -1)
        return;
    // The level follows from the number; those not named here, such as -208 or -7543, count as
    // internal errors.
    const int32_t level = err == -7568 ? TQ_LIB_NOIMP
                          : err == -7401 ? TQ_LIB_USAGE
                          : err == -7400 ? TQ_LIB_BADARG
                                         : TQ_LIB_INTERR;
    if (param != nullptr)
        vlm_client_error_param(conn, level, err, param);
    else
        vlm_client_error(conn, level, err);
}

} // namespace

// The routine of a signature on the connection: from the cache, else looked up at the
// server (internal lookups are not counted as references).  Null with *err the error.
tq_func_desc *dkw_routine_lookup(tq_connection *conn, const char *signature, bool internal, int32_t *err)
{
    *err = 0;
    // The cache is searched first, so a signature costs a trip to the server only the first time.
    // The descriptor comes back with its count unchanged: a caller who keeps it must add a
    // reference.
    const uint32_t hash = signature_hash(signature);
    for (tq_func_desc *fd = conn->func_desc_list; fd != nullptr; fd = fd->next)
        if (fd->type == ROUTINE && fd->hash == hash && std::strcmp(fd->signature, signature) == 0)
            return fd;
    tq_func_desc *fd = new_func_desc(conn, ROUTINE, signature);
    if (fd == nullptr || (fd->fparam = vlm_new_fparam(0, 0)) == nullptr) {
        if (fd != nullptr)
            free_func_desc(fd);
        *err = -208;
        return nullptr;
    }
    if (vlm_make_current_conn(conn) != 0) {
        free_func_desc(fd);
        *err = -1;
        return nullptr;
    }
    const int32_t rc = dkw_rt._sqgetroutine(signature, fd->fparam, &fd->handle, nullptr);
    // Done before rc is looked at, so the connection is dormant on the failing path as well.
    vlm_make_connection_dormant(conn);
    if (rc != 0) {
        free_func_desc(fd);
        *err = rc;
        return nullptr;
    }
    tq_fparam *fp = fd->fparam;
    // The server's type ids are translated to the client's numbering before types are looked up by
    // them.
    for (int32_t i = 0; i < fp->nargs; ++i)
        vlm_be2fe_typeid(&fp->argType[i].tyid);
    for (int32_t i = 0; i < fp->nrets; ++i)
        vlm_be2fe_typeid(&fp->retType[i].tyid);
    // Changes the result type of this one routine from SQLLVARCHAR to SQLSENDRECV, and only in an
    // internal lookup. It has to happen before set_up_side, which derives the item and the type
    // from this entry.
    if (internal && std::strncmp(signature, TYPEDESC_ROUTINE, sizeof TYPEDESC_ROUTINE - 1) == 0 && fp->nrets == 1 &&
        dkw_code(fp->retType[0].tyid.tid) == vlm_sql::SQLLVARCHAR) {
        fp->retType[0].tyid.tid = vlm_sql::SQLSENDRECV;
        fp->retType[0].tyid.xid = 2;
    }
    // The counts are set before the sides are built so that free_func_desc, after a failure,
    // releases the types already referenced.
    fd->nargs = fp->nargs;
    fd->nvals = fp->nrets;
    int32_t e = set_up_side(conn, fd->nargs, fp->argType, &fd->argda, &fd->args, &fd->argtype);
    if (e == 0)
        e = set_up_side(conn, fd->nvals, fp->retType, &fd->valda, &fd->vals, &fd->valtype);
    if (e != 0) {
        free_func_desc(fd);
        *err = e;
        return nullptr;
    }
    // Linked only when complete, so a failed lookup leaves nothing in the cache and the next call
    // asks the server again.
    link_head(conn, fd);
    return fd;
}

namespace {

// The first return value out of its column (which is destroyed): its kind, or -1.
int32_t take_first_value(tq_func_desc *fd, void **value, long *length)
{
    // The column is destroyed at the end, so the value has to be taken out of it first. A type
    // passed by value is put into the pointer word itself, so a four-byte 7 comes out as the
    // pointer value 7; other values come out as a pointer to them.
    tq_data_column &col = fd->vals[0];
    const tq_type_desc *td = fd->valtype[0];
    int32_t kind = col.valkind;
    // Either mark is enough for a null, which is reported by its kind and not as an error.
    if (col.valkind == DKW_KIND_NULL || col.indvar == -1) {
        *value = nullptr;
        *length = 0;
        kind = DKW_KIND_NULL;
    } else {
        *length = col.vallen;
        if (td != nullptr && td->byvalue != 0 && col.valkind == DKW_KIND_NORMAL) {
            // Only 1, 2 and 4 bytes can be turned into a word here; any other length gives -1.
            if (col.value == nullptr || (col.vallen != 1 && col.vallen != 2 && col.vallen != 4)) {
                kind = -1;
                *value = nullptr;
            } else {
                *value = reinterpret_cast<void *>(static_cast<intptr_t>(dkw_by_value(col.value, col.vallen)));
            }
        } else {
            *value = col.value;
            // Without this flag the destroy below leaves the memory alone, and ownership passes to
            // the caller.
            col.flags = static_cast<uint16_t>(col.flags & ~DKW_COL_OWNED);
        }
    }
    vlm_destroy_data_column(&col);
    // An empty column holds no stale pointer for the next call with the same descriptor or for a
    // second destroy.
    col = tq_data_column{};
    return kind;
}

// How a column frees an unpacked value of the type that is not passed by value.
uint16_t unpacked_owner(const tq_type_desc *td)
{
    // The choice must fit how the value was unpacked: rows and collections have flags of their
    // own, character types and those of negative length count as variable length, and the rest is
    // plain heap memory.
    const int32_t code = dkw_code(td->tyid.tid);
    if (code == vlm_sql::SQLROW)
        return DKW_COL_ROW;
    if (dkw_complex_code(code))
        return DKW_COL_COLLECTION;
    if (dkw_char_code(code) || td->length < 0)
        return DKW_COL_VARLEN;
    return DKW_COL_HEAP;
}

// One call of a routine or cast with its argument words: 0 with the first return value in
// its column, or the error number (-1 when it was raised already).
int32_t call_step(tq_connection *conn, tq_func_desc *fd, void **words)
{
    // A routine binds its arguments, prepares the result columns, calls the fast path and
    // completes the results. The arguments are destroyed on every path, the results only after an
    // error.
    if (fd->type == ROUTINE) {
        int32_t err = 0;
        // Counts the arguments to clean up, including the one whose binding failed: if the second
        // of three fails, bound ends at 2 and the first two are destroyed.
        int32_t bound = 0;
        for (; bound < fd->nargs; ++bound) {
            sqlvar_struct *var = &fd->argda->sqlvar[bound];
            vlm_set_data_column(&fd->args[bound], var, fd->argtype[bound], DKW_MODE_BINARY, words[bound], 0, 0);
            if ((err = vlm_bind_data_column(conn, var, &fd->args[bound], fd->argtype[bound])) != 0) {
                ++bound;
                break;
            }
        }
        if (err == 0) {
            dkw_rt.vlm_lvar_alloc(1);
            for (int32_t i = 0; i < fd->nvals; ++i) {
                sqlvar_struct *var = &fd->valda->sqlvar[i];
                const int32_t code = dkw_code(var->sqltype);
                if ((code == vlm_sql::SQLDATETIME || code == vlm_sql::SQLINTERVAL) && var->sqllen <= 255)
                    var->sqllen = 0;
                if (vlm_init_data_column(conn, &fd->vals[i], var, fd->valtype[i], DKW_MODE_BINARY) != 0)
                    err = -208;
            }
        }
        if (err == 0 && vlm_make_current_conn(conn) != 0)
            err = -1;
        else if (err == 0) {
            const int32_t rc = dkw_rt._sqfastpath(fd->handle, fd->argda, fd->valda, fd->fparam, nullptr);
            // The diagnostics are read while the connection is still current. The error has been
            // raised by then, so -1 keeps raise_with from adding another.
            const int32_t reported = vlm_check_error(conn);
            vlm_make_connection_dormant(conn);
            if (rc < 0 || reported != 0)
                err = -1;
        }
        if (err == 0)
            for (int32_t i = 0; i < fd->nvals; ++i) {
                vlm_complete_data_column(conn, &fd->vals[i], &fd->valda->sqlvar[i], fd->valtype[i], DKW_MODE_BINARY);
                const bool null = fd->vals[i].indvar == -1;
                if (null)
                    fd->vals[i].valkind = DKW_KIND_NULL;
                // Recorded beside the result because the value alone cannot show it: a null
                // pointer may also be a by-value 0. Callers reach the array through tq_fparam_get.
                fd->fparam->retNull[i] = null ? 1 : 0;
            }
        for (int32_t i = 0; i < bound; ++i) {
            vlm_destroy_data_column(&fd->args[i]);
            fd->args[i] = tq_data_column{};
        }
        if (err != 0)
            for (int32_t i = 0; i < fd->nvals; ++i) {
                vlm_destroy_data_column(&fd->vals[i]);
                fd->vals[i] = tq_data_column{};
            }
        return err;
    }
    if (fd->type != CAST)
        return -7402;
    // A cast packs the value with its type, sends it through the conversion routine and unpacks
    // the answer as the target type.
    tq_type_desc *src = fd->argtype[0];
    tq_type_desc *tgt = fd->valtype[0];
    auto *in = static_cast<TQ_LVARCHAR *>(vlm_pack_clientbinval(conn, words[0], src));
    if (in == nullptr)
        return -7546;
    // Copies are translated to the server's numbering, since the type descriptors are shared and
    // must keep the client's ids.
    tq_typeid s = src->tyid, t = tgt->tyid;
    vlm_fe2be_typeid(&s);
    vlm_fe2be_typeid(&t);
    // The routine takes one number for both purposes: the extended id if the type has one, else
    // its qualifier.
    const intptr_t squal = s.xid != 0 ? s.xid : src->qualifier;
    const intptr_t tqual = t.xid != 0 ? t.xid : tgt->qualifier;
    long failed = 0;
    // tq_routine_exec reads each argument as a void pointer, so the integers must be widened to
    // that size; a bare int would not match what va_arg takes. castfunc is a ROUTINE, so the
    // nesting ends after one level.
    void *out = tq_routine_exec(conn, fd->castfunc, &failed, in, reinterpret_cast<void *>(static_cast<intptr_t>(s.tid)),
                                reinterpret_cast<void *>(squal), reinterpret_cast<void *>(static_cast<intptr_t>(t.tid)),
                                reinterpret_cast<void *>(tqual));
    // Freed before the result is tested, so a failed call does not leak the packed argument.
    vlm_free_clientbinval(in);
    if (failed != 0)
        return -7543;
    sqlvar_struct *var = &fd->valda->sqlvar[0];
    // A null answer without a failure is an SQL null, and the last argument marks the column as
    // such.
    if (out == nullptr) {
        vlm_set_data_column(&fd->vals[0], var, tgt, DKW_MODE_BINARY, nullptr, 0, 1);
        return 0;
    }
    int32_t unpack_err = 0;
    void *value = vlm_unpack_clientbinval(conn, static_cast<TQ_LVARCHAR *>(out), tgt, &unpack_err);
    // The packed answer belongs to this function and is freed once the value has been unpacked,
    // whether or not that worked.
    vlm_free_clientbinval(static_cast<TQ_LVARCHAR *>(out));
    if (unpack_err != 0)
        return -7547;
    vlm_set_data_column(&fd->vals[0], var, tgt, DKW_MODE_BINARY | DKW_MODE_BYVALUE, value, 0, 0);
    // A value held in the word itself needs no freeing. Any other is marked as owned, with the way
    // to free it, so that take_first_value can hand it over or the column can destroy it.
    if (tgt->byvalue == 0 && value != nullptr)
        fd->vals[0].flags = static_cast<uint16_t>(DKW_COL_OWNED | unpacked_owner(tgt));
    return 0;
}

// Checks of both entry points: the connection and descriptor.
bool bad_call(tq_connection *conn, tq_func_desc *fd)
{
    return vlm_checkp(conn, DKW_CONNECTION) != 0 || bad_func(fd);
}

// A call and its first value (kind and value), raising its error with the signature.
int32_t run_call(tq_connection *conn, tq_func_desc *fd, void **words, void **value, long *length)
{
    // Both entry points end here: one call, then the first return value handed to the caller.
    const int32_t err = call_step(conn, fd, words);
    if (err != 0) {
        raise_with(conn, err, fd->signature);
        return -1;
    }
    // A routine without results gives 0, and the caller must look at nvals to tell this from a
    // value's kind.
    if (fd->nvals == 0) {
        *value = nullptr;
        *length = 0;
        return 0;
    }
    const int32_t kind = take_first_value(fd, value, length);
    // Only the first value is handed out, so the others are destroyed and their columns emptied
    // for the next call.
    for (int32_t i = 1; i < fd->nvals; ++i) {
        vlm_destroy_data_column(&fd->vals[i]);
        fd->vals[i] = tq_data_column{};
    }
    return kind;
}

} // namespace

extern "C" {

// Frees a list that no connection points to any more, without regard to reference counts.
void vlm_free_func_desc_list(tq_func_desc *first)
{
    // Casts release their conversion routine through tq_routine_end, which would unlink it
    // from a list being freed: casts go first, then the rest.
    for (int pass = 0; pass < 2; ++pass) {
        tq_func_desc *fd = first;
        tq_func_desc *kept = nullptr;
        tq_func_desc *tail = nullptr;
        while (fd != nullptr) {
            // Read before the descriptor is freed, since the link goes with it.
            tq_func_desc *next = fd->next;
            if (pass == 1 || fd->type == CAST) {
                // The conversion routine is still alive here, because routines are freed only in
                // the second pass. With castfunc cleared, free_func_desc does not call
                // tq_routine_end.
                if (pass == 0 && fd->castfunc != nullptr)
                    fd->castfunc->refct--;
                fd->castfunc = nullptr;
                free_func_desc(fd);
            } else {
                // Relinks what stays into a list of its own, as the old links may point to casts
                // freed in this pass.
                fd->prev = tail;
                fd->next = nullptr;
                if (tail != nullptr)
                    tail->next = fd;
                else
                    kept = fd;
                tail = fd;
            }
            fd = next;
        }
        first = kept;
    }
}

// Gives the descriptor with one reference added, to be returned with tq_routine_end. Asking twice
// for a signature gives the same descriptor with a count of 2.
VLM_API tq_func_desc *tq_routine_get(tq_connection *conn, int32_t, const char *signature)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || vlm_validp(signature) != 0)
        return nullptr;
    int32_t err = 0;
    tq_func_desc *fd = dkw_routine_lookup(conn, signature, false, &err);
    if (fd == nullptr) {
        raise_with(conn, err, signature);
        return nullptr;
    }
    ++fd->refct;
    return fd;
}

// Gives null for any arguments; when all of them are valid it also raises -7568.
VLM_API tq_func_desc *tq_routine_get_by_typeid(tq_connection *conn, int32_t, const char *name, const char *owner,
                                               int32_t, tq_typeid **)
{
    if (vlm_checkp(conn, DKW_CONNECTION) == 0 && vlm_validp(name) == 0 && vlm_validp(owner) == 0)
        vlm_client_error_param(conn, TQ_LIB_NOIMP, -7568, "tq_routine_get_by_typeid");
    return nullptr;
}

// Raises -7568 for a valid connection and descriptor, and the answer is -1 in either case.
VLM_API int32_t tq_routine_id_get(tq_connection *conn, tq_func_desc *fd)
{
    if (!bad_call(conn, fd))
        vlm_client_error_param(conn, TQ_LIB_NOIMP, -7568, "tq_routine_id_get");
    return -1;
}

// Finds or builds the cast between two types. The cache is matched on the descriptors' addresses,
// not on type ids or names. The result carries one reference for the caller.
VLM_API tq_func_desc *tq_td_cast_get(tq_connection *conn, tq_type_desc *source, tq_type_desc *target,
                                     uint8_t *status)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || vlm_checkp(source, DKW_TYPE_DESC) != 0 ||
        vlm_checkp(target, DKW_TYPE_DESC) != 0)
        return nullptr;
    if (status != nullptr)
        *status = 0;
    for (tq_func_desc *fd = conn->func_desc_list; fd != nullptr; fd = fd->next)
        if (fd->type == CAST && fd->nargs > 0 && fd->nvals > 0 && fd->argtype[0] == source &&
            fd->valtype[0] == target) {
            ++fd->refct;
            return fd;
        }
    const char *sname = source->name != nullptr ? source->name : "";
    const char *tname = target->name != nullptr ? target->name : "";
    // The ten bytes are "cast ", " as " and the terminating zero, 5 + 4 + 1. For int and date that
    // makes 3 + 4 + 10 = 17, and "cast int as date" has 16 characters.
    const size_t size = std::strlen(sname) + std::strlen(tname) + 10;
    char *signature = static_cast<char *>(std::malloc(size));
    // Preset for the failures of memory that leave the blocks below without setting an error of
    // their own.
    int32_t err = -208;
    tq_func_desc *fd = nullptr;
    if (signature != nullptr) {
        std::snprintf(signature, size, "cast %s as %s", sname, tname);
        fd = new_func_desc(conn, CAST, signature);
        std::free(signature);
    }
    if (fd != nullptr && (fd->fparam = vlm_new_fparam(1, 1)) != nullptr) {
        tq_fparam *fp = fd->fparam;
        fp->argType[0] = {source->tyid, source->length, static_cast<int16_t>(source->precision),
                          static_cast<int16_t>(source->scale)};
        fp->retType[0] = {target->tyid, target->length, static_cast<int16_t>(target->precision),
                          static_cast<int16_t>(target->scale)};
        fd->castfunc = dkw_routine_lookup(conn, CAST_ROUTINE, true, &err);
        if (fd->castfunc != nullptr) {
            // Keeps the conversion routine alive as long as the cast; free_func_desc gives the
            // reference back, also when building the cast fails further down.
            ++fd->castfunc->refct;
            fd->nargs = fd->nvals = 1;
            fd->argda = vlm_new_sqlda(1);
            fd->valda = vlm_new_sqlda(1);
            fd->args = static_cast<tq_data_column *>(std::calloc(1, sizeof(tq_data_column)));
            fd->vals = static_cast<tq_data_column *>(std::calloc(1, sizeof(tq_data_column)));
            fd->argtype = static_cast<tq_type_desc **>(std::calloc(1, sizeof(tq_type_desc *)));
            fd->valtype = static_cast<tq_type_desc **>(std::calloc(1, sizeof(tq_type_desc *)));
            if (fd->argda != nullptr && fd->valda != nullptr && fd->args != nullptr && fd->vals != nullptr &&
                fd->argtype != nullptr && fd->valtype != nullptr) {
                // The references keep both types, and with them the addresses the cache compares,
                // valid while the cast exists.
                vlm_ref_type_desc(source);
                fd->argtype[0] = source;
                vlm_ref_type_desc(target);
                fd->valtype[0] = target;
                routine_sqlvar(&fd->argda->sqlvar[0], source);
                routine_sqlvar(&fd->valda->sqlvar[0], target);
                fd->refct = 1;
                link_head(conn, fd);
                return fd;
            }
            // The lookup has set err to 0, so the lack of memory has to be entered again or
            // nothing would be raised.
            err = -208;
        }
    }
    if (fd != nullptr)
        free_func_desc(fd);
    raise_with(conn, err, nullptr);
    return nullptr;
}

// The target is looked up only when the source was found, so a failure is not followed by a second
// one.
VLM_API tq_func_desc *tq_cast_get(tq_connection *conn, tq_typeid *source, tq_typeid *target, uint8_t *status)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    tq_type_desc *s = tq_type_typedesc(conn, source);
    tq_type_desc *t = s != nullptr ? tq_type_typedesc(conn, target) : nullptr;
    if (s == nullptr || t == nullptr)
        return nullptr;
    return tq_td_cast_get(conn, s, t, status);
}

// The parameter block stays the descriptor's: the caller must not free it or use it after the last
// tq_routine_end.
VLM_API tq_fparam *tq_fparam_get(tq_connection *conn, tq_func_desc *fd)
{
    return bad_call(conn, fd) ? nullptr : fd->fparam;
}

// Gives back one reference. With a count of 2 the first call only lowers it to 1; the second takes
// the descriptor out of the cache and frees it, and the pointer is dead from then on.
VLM_API int32_t tq_routine_end(tq_connection *conn, tq_func_desc *fd)
{
    if (bad_call(conn, fd))
        return -1;
    if (--fd->refct > 0)
        return 0;
    // Uses the connection the descriptor was made on, whose list it is in, and not the one passed
    // in.
    unlink_desc(fd->conn, fd);
    free_func_desc(fd);
    return 0;
}

// Takes exactly nargs further arguments, each the size of a void pointer: small values in the word
// itself, others as addresses. A result that is not passed by value belongs to the caller.
VLM_API void *tq_routine_exec(tq_connection *conn, tq_func_desc *fd, long *error, ...)
{
    if (bad_call(conn, fd)) {
        if (error != nullptr)
            *error = -1;
        return nullptr;
    }
    // At least one element, so that null means lack of memory even for a routine without
    // arguments.
    void **words = static_cast<void **>(std::calloc(static_cast<size_t>(fd->nargs > 0 ? fd->nargs : 1), sizeof(void *)));
    if (words == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -208, fd->signature);
        if (error != nullptr)
            *error = -1;
        return nullptr;
    }
    va_list ap;
    va_start(ap, error);
    for (int32_t i = 0; i < fd->nargs; ++i)
        words[i] = va_arg(ap, void *);
    va_end(ap);
    void *value = nullptr;
    long length = 0;
    const int32_t kind = run_call(conn, fd, words, &value, &length);
    std::free(words);
    // A null result is no failure by itself: *error tells the two apart, and after a routine call
    // retNull shows an SQL null.
    if (error != nullptr)
        *error = kind < 0 ? -1 : 0;
    return kind < 0 ? nullptr : value;
}

// The same call with its arguments in an array, giving the kind and length of the first value as
// well. The number of arguments must match the routine exactly.
VLM_API int32_t tq_routine_value(tq_connection *conn, tq_func_desc *fd, void **value, long *length, long *flags,
                                 int32_t nargs, void **args)
{
    if (bad_call(conn, fd))
        return -1;
    if (nargs > 0 && vlm_validp(args) != 0)
        return -1;
    if (nargs != fd->nargs) {
        vlm_client_error_param(conn, TQ_LIB_BADARG, -7400, "nargs");
        return -1;
    }
    if (fd->nvals > 0 && (vlm_validp(value) != 0 || vlm_validp(length) != 0))
        return -1;
    if (flags != nullptr)
        *flags = 0;
    void *v = nullptr;
    long len = 0;
    const int32_t kind = run_call(conn, fd, args, &v, &len);
    if (kind < 0)
        return -1;
    // Without a return value *value and *length are left as they were, which is why they may be
    // null for such a routine.
    if (fd->nvals == 0)
        return 0;
    *value = v;
    *length = len;
    // A value of variable length is reported through bit 0 of *flags and a return of 0; other
    // kinds are returned as they are.
    if (kind == DKW_KIND_VARLEN) {
        if (flags != nullptr)
            *flags |= 0x1;
        return 0;
    }
    return kind;
}

} // extern "C"

// The connection's list is emptied before anything is freed, so no lookup can reach a descriptor
// that is going away.
void dkw_free_func_descs(tq_connection *conn)
{
    tq_func_desc *first = conn->func_desc_list;
    conn->func_desc_list = nullptr;
    vlm_free_func_desc_list(first);
}
