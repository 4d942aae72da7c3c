// Type data from the server: the packed description that the server's type-description
// routines return for a type id or a type name, read into a descriptor.  The reader checks
// every field against the data's end, bounds counts by the bytes left before it allocates,
// and refuses a chain of nested fetches deeper than a limit or coming back to a type it is
// reading, so that no answer of a server makes it read past its data or recurse without end.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char SERVER_FAILED[] = "server failed to return type data";
constexpr char UNPACK_FAILED[] = "failed to unpack type data from server";
constexpr char BY_ID[] = "function tq_get_typedesc(int,int)";
constexpr char BY_NAME[] = "function tq_get_typedesc(lvarchar)";

// Fetches under way on this thread (a type's data naming types not yet known leads to
// further fetches): their ids, and how deep the chain is.
constexpr int32_t FETCH_DEPTH_LIMIT = 16;
thread_local tq_typeid fetching[FETCH_DEPTH_LIMIT];
thread_local int32_t fetch_depth = 0;

// The bytes of a qualified type identifier.
constexpr int32_t QUALIFIED_ID_SIZE = 2 + 4 + 4 + 4 + 4 + 2 + 2 + 1 + 4;

struct qualified_id {
    tq_typeid id;          // client form
    int32_t server_code;   // the code word as the server sent it
    int32_t ctor_xid;
    int32_t length;
    int32_t maxlength;
    int16_t precision;
    int16_t scale;
    uint8_t nullable;
};

struct reader {
    const unsigned char *p;
    const unsigned char *end;

    bool take(void *out, size_t n)
    {
        if (static_cast<size_t>(end - p) < n)
            return false;
        std::memcpy(out, p, n);
        p += n;
        return true;
    }
    bool i16(int16_t *v) { return take(v, sizeof *v); }
    bool i32(int32_t *v) { return take(v, sizeof *v); }
    bool u8(uint8_t *v) { return take(v, sizeof *v); }
    size_t left() const { return static_cast<size_t>(end - p); }

    bool qid(qualified_id *q)
    {
        int16_t code = 0;
        int32_t reserved = 0;
        if (!i16(&code) || !i32(&q->id.xid) || !i32(&q->ctor_xid) || !i32(&q->length) || !i32(&q->maxlength) ||
            !i16(&q->precision) || !i16(&q->scale) || !u8(&q->nullable) || !i32(&reserved))
            return false;
        q->server_code = code;
        q->id.tid = code;
        vlm_be2fe_typeid(&q->id);
        if (q->maxlength < q->length)
            q->maxlength = q->length;
        const int32_t c = dkw_code(q->id.tid);
        if (q->length == 0 || c == vlm_sql::SQLUDTVAR || dkw_char_code(c))
            q->length = -1;
        if (q->maxlength == 0)
            q->maxlength = -1;
        return true;
    }

    // A string into *target (a length of 0 leaves it as it is); false past the end or for a
    // negative length.
    bool string(char **target)
    {
        int32_t n = 0;
        if (!i32(&n) || n < 0 || static_cast<size_t>(n) > left())
            return false;
        if (n == 0)
            return true;
        const size_t len = strnlen(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
        auto *copy = static_cast<char *>(std::malloc(len + 1));
        if (copy == nullptr)
            return false;
        std::memcpy(copy, p, len);
        copy[len] = '\0';
        p += n;
        std::free(*target);
        *target = copy;
        return true;
    }
};

// The descriptor of an element, source or field type: cached or fetched (extended types),
// else the cached built-in; referenced by the caller.
tq_type_desc *find_or_fetch(tq_connection *conn, const qualified_id &q)
{
    tq_typeid id = q.id;
    if (!dkw_builtin_code(id.tid))
        return tq_type_typedesc(conn, &id);
    otherdesc od{q.scale, q.precision, q.nullable};
    return vlm_find_builtin_type_desc(conn, dkw_code(id.tid), q.maxlength,
                                      q.scale != 0 || q.precision != 0 ? &od : nullptr);
}

void drop_members(tq_type_desc *td)
{
    vlm_release_typedesc(td->element);
    vlm_release_typedesc(td->source);
    vlm_release_typedesc(td->constructor);
    dkw_destroy_row_desc(td->row_desc);
    td->element = td->source = td->constructor = nullptr;
    td->row_desc = nullptr;
}

bool read_row_fields(tq_connection *conn, tq_type_desc *td, reader &r, int32_t count)
{
    // Each field takes an identifier and a name's length word at the least.
    if (static_cast<size_t>(count) > r.left() / (QUALIFIED_ID_SIZE + 4))
        return false;
    tq_row_desc *rd = dkw_new_row_desc(td, count);
    if (rd == nullptr)
        return false;
    td->row_desc = rd;
    for (int32_t i = 0; i < count; ++i) {
        qualified_id q{};
        if (!r.qid(&q))
            return false;
        tq_type_desc *field = find_or_fetch(conn, q);
        if (field == nullptr)
            return false;
        vlm_ref_type_desc(field);
        rd->column_types[i] = field;
        rd->colcnt = i + 1;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!r.string(&rd->column_names[i]))
            return false;
    return true;
}

bool read_members(tq_connection *conn, tq_type_desc *td, reader &r, const qualified_id &self, uint8_t kind)
{
    uint8_t ignored = 0;
    uint8_t distinct = 0;
    if (!r.u8(&ignored) || !r.u8(&distinct))
        return false;
    const int32_t code = dkw_code(td->tyid.tid);
    const int32_t raw = dkw_code(self.server_code);
    if (distinct != 0) {
        tq_type_desc *source = nullptr;
        if (raw == vlm_sql::SQLUDTVAR || raw == vlm_sql::SQLUDTFIXED) {
            qualified_id q{};
            if (!r.qid(&q))
                return false;
            source = find_or_fetch(conn, q);
        } else if (dkw_builtin_code(code)) {
            source = vlm_find_builtin_type_desc(conn, code, self.maxlength, nullptr);
        }
        if (source == nullptr)
            return false;
        dkw_clone_distinct_type_desc(td, source);
        return true;
    }
    int32_t count = 0;
    if (!r.i32(&count))
        return false;
    if (count <= 0)
        return true;
    if (code == vlm_sql::SQLROW)
        return read_row_fields(conn, td, r, count);
    if ((raw == vlm_sql::SQLUDTVAR || raw == vlm_sql::SQLUDTFIXED) && (td->tyid.tid & SQLNAMED) != 0) {
        if (kind == 'S') {
            qualified_id q{};
            if (!r.qid(&q))
                return false;
            tq_type_desc *element = find_or_fetch(conn, q);
            if (element == nullptr)
                return false;
            vlm_ref_type_desc(element);
            td->element = element;
        }
        if (kind == 'S' || kind == 'T') {
            tq_typeid cid{td->tyid.tid, self.ctor_xid};
            tq_type_desc *ctor = tq_type_typedesc(conn, &cid);
            if (ctor == nullptr)
                return false;
            vlm_ref_type_desc(ctor);
            td->constructor = ctor;
        }
        return true;
    }
    qualified_id q{};
    if (!r.qid(&q))
        return false;
    tq_type_desc *element = find_or_fetch(conn, q);
    if (element == nullptr)
        return false;
    vlm_ref_type_desc(element);
    td->element = element;
    return true;
}

bool fetching_now(const tq_typeid *id)
{
    for (int32_t i = 0; i < fetch_depth; ++i)
        if (fetching[i].tid == id->tid && fetching[i].xid == id->xid)
            return true;
    return false;
}

// Where a fetch by id gets its data (the server's routine, or a test's source).
dkw_type_data_fn data_source = &vlm_be_type_desc_by_id;

// A new descriptor nobody else holds, freed whatever its identifier would say about keeping
// it: its names are its own (read from the data), never the runtime's static ones.
void discard_new(tq_type_desc *td)
{
    td->tyid = {-1, -1};
    vlm_ref_type_desc(td);
    vlm_release_typedesc(td);
}

} // namespace

void dkw_set_type_data_source(dkw_type_data_fn fn) { data_source = fn != nullptr ? fn : &vlm_be_type_desc_by_id; }

int32_t dkw_read_type_data(tq_connection *conn, tq_type_desc *td, const char *data, int32_t len)
{
    if (data == nullptr || len <= 0)
        return -1;
    int16_t first = 0;
    if (len >= 2) {
        std::memcpy(&first, data, sizeof first);
        if (first == -1)
            return -1;
    }
    std::free(td->owner);
    std::free(td->name);
    td->owner = td->name = nullptr;
    drop_members(td);
    reader r{reinterpret_cast<const unsigned char *>(data), reinterpret_cast<const unsigned char *>(data) + len};
    qualified_id self{};
    int16_t align = 0;
    uint8_t byvalue = 0;
    uint8_t kind = 0;
    bool ok = r.qid(&self);
    if (ok) {
        td->tyid = self.id;
        td->length = self.length;
        td->maxlength = self.maxlength;
        td->scale = self.scale;
        td->precision = self.precision;
        ok = r.string(&td->owner) && r.string(&td->name) && r.i16(&align) && r.u8(&byvalue) && r.u8(&kind);
    }
    if (ok) {
        td->align = align;
        td->byvalue = byvalue;
        ok = read_members(conn, td, r, self, kind);
    }
    if (ok)
        return 0;
    // What was read of the members goes; the row description stays with what it has.
    tq_row_desc *rd = td->row_desc;
    td->row_desc = nullptr;
    drop_members(td);
    td->row_desc = rd;
    return -1;
}

extern "C" {

int32_t vlm_be_type_desc_by_id(tq_connection *conn, tq_typeid *id, TQ_LVARCHAR **out)
{
    *out = nullptr;
    int32_t err = 0;
    tq_func_desc *fd = dkw_routine_lookup(conn, BY_ID, true, &err);
    if (fd == nullptr)
        return err != 0 ? err : -1;
    long failed = 0;
    void *v = tq_routine_exec(conn, fd, &failed, reinterpret_cast<void *>(static_cast<intptr_t>(id->tid)),
                              reinterpret_cast<void *>(static_cast<intptr_t>(id->xid)));
    *out = static_cast<TQ_LVARCHAR *>(v);
    return static_cast<int32_t>(failed);
}

int32_t vlm_be_type_desc_by_name(tq_connection *conn, const char *name, TQ_LVARCHAR **out)
{
    *out = nullptr;
    int32_t err = 0;
    tq_func_desc *fd = dkw_routine_lookup(conn, BY_NAME, true, &err);
    if (fd == nullptr)
        return err != 0 ? err : -1;
    TQ_LVARCHAR *arg = tq_string_to_lvarchar(name);
    if (arg == nullptr)
        return -208;
    long failed = 0;
    *out = static_cast<TQ_LVARCHAR *>(tq_routine_exec(conn, fd, &failed, arg));
    tq_var_free(arg);
    return static_cast<int32_t>(failed);
}

tq_type_desc *vlm_type_desc_from_server(tq_connection *conn, tq_typeid *id, tq_type_desc *td)
{
    if (fetch_depth >= FETCH_DEPTH_LIMIT || fetching_now(id)) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, UNPACK_FAILED);
        return nullptr;
    }
    const bool made = td == nullptr;
    if (made) {
        td = dkw_new_type_desc();
        if (td == nullptr) {
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
            return nullptr;
        }
        td->tyid = *id;
        td->parent_conn = conn;
    }
    const tq_typeid asked = *id;
    tq_typeid server = *id;
    vlm_fe2be_typeid(&server);
    fetching[fetch_depth++] = asked;
    TQ_LVARCHAR *data = nullptr;
    const int32_t rc = data_source(conn, &server, &data);
    bool ok = false;
    if (rc != 0 || data == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, SERVER_FAILED);
    } else {
        tq_typeid wanted = asked;
        ok = dkw_read_type_data(conn, td, data->ptr, data->size) == 0 && tq_typeid_equals(&td->tyid, &wanted) != 0;
        if (!ok)
            vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, UNPACK_FAILED);
    }
    if (data != nullptr)
        tq_var_free(data);
    --fetch_depth;
    if (!ok) {
        if (made)
            discard_new(td);
        else
            td->tyid = asked;
        return nullptr;
    }
    td->flags = 0;
    if (made)
        vlm_remember_typedesc(conn, td);
    return td;
}

tq_type_desc *vlm_type_desc_from_server2(tq_connection *conn, const char *name)
{
    if (fetch_depth >= FETCH_DEPTH_LIMIT) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, UNPACK_FAILED);
        return nullptr;
    }
    TQ_LVARCHAR *data = nullptr;
    ++fetch_depth;
    const int32_t rc = vlm_be_type_desc_by_name(conn, name, &data);
    --fetch_depth;
    if (rc != 0 || data == nullptr) {
        if (data != nullptr)
            tq_var_free(data);
        return nullptr;
    }
    tq_type_desc *td = dkw_new_type_desc();
    if (td == nullptr) {
        tq_var_free(data);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    td->parent_conn = conn;
    td->tyid = {-1, -1};
    ++fetch_depth;
    const bool ok = dkw_read_type_data(conn, td, data->ptr, data->size) == 0;
    --fetch_depth;
    tq_var_free(data);
    if (!ok) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, UNPACK_FAILED);
        discard_new(td);
        return nullptr;
    }
    if (dkw_builtin_code(td->tyid.tid) && (td->tyid.tid & SQLDISTINCT) == 0) {
        // A built-in's data names the cached descriptor.
        const tq_typeid id = td->tyid;
        const int32_t maxlength = td->maxlength;
        otherdesc od{td->scale, td->precision, 0};
        const bool qualified = td->scale != 0 || td->precision != 0;
        std::free(td->name);
        std::free(td->owner);
        td->name = td->owner = nullptr;
        discard_new(td);
        return vlm_find_builtin_type_desc(conn, dkw_code(id.tid), maxlength, qualified ? &od : nullptr);
    }
    if (tq_type_desc *known = vlm_lookup_typedesc(conn, &td->tyid); known != nullptr) {
        // A type the cache has: its descriptor, not a second one.
        discard_new(td);
        return known;
    }
    td->flags = 0;
    vlm_remember_typedesc(conn, td);
    return td;
}

} // extern "C"
