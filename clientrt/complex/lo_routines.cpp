// The smart-large-object operations the server runs as routines: each looks its routine up
// through the thread's handle cache, builds the input and output items of a fast-path call,
// runs it and takes the results back into the caller's records.
#include "complex/lo_records.h"

#include <cstring>

#include "core/strhash.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlda.h"
#include "sqltypes.h"
#include "vlmfparam.h"

namespace vlm_lo {

const char *const signatures[r_count] = {
    "function velmorta.vlm_lo_col_sbinfo(lvarchar,vlm_lo_spec)",
    "function velmorta.vlm_lo_create(vlm_lo_spec,integer,blob)",
    "function velmorta.vlm_lo_release(blob)",
    "function velmorta.vlm_lo_open(blob,integer)",
    "function velmorta.vlm_lo_close(integer)",
    "function velmorta.vlm_lo_seek(integer,int8,integer,int8)",
    "function velmorta.vlm_lo_lock(integer,int8,integer,int8,integer)",
    "function velmorta.vlm_lo_unlock(integer,int8,integer,int8)",
    "function velmorta.vlm_lo_tell(int,int8)",
    "function velmorta.vlm_lo_truncate(integer,int8)",
    "function velmorta.vlm_lo_from_file(int,lvarchar,int,int,int)",
    "function velmorta.vlm_lo_to_file(blob,lvarchar,int,int)",
    "function velmorta.vlm_lo_filename(blob,lvarchar)",
    "function velmorta.vlm_lo_alter(blob,vlm_lo_spec)",
    "function velmorta.vlm_lo_stat(int,vlm_lo_stat)",
};

sqlitcb *op_begin(int32_t *rc)
{
    *rc = -1;
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return nullptr;
    *rc = _sqclrca(s);
    if (*rc != 0)
        return nullptr;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return s;
}

int32_t record(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

bool has_cap(const sqlitcb *s, uint32_t bit)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && (c->caps & bit) != 0;
}

namespace {

// A cache entry: its key first (the signature, the server name and the connection name,
// each ended by a newline), kept in the same block as the entry.  A routine's handle belongs
// to the server and connection it was looked up on.
struct cache_entry {
    char *key;
    int32_t handle;
    char server[SQLI_DIAG_NAME_SIZE];
    char conn[SQLI_DIAG_NAME_SIZE];
};
constexpr int32_t cache_buckets = 13;

// The key of a signature on the thread's current server and connection, into out (room
// for the signature and both names).
size_t key_of(const char *signature, const sqlitcb *s, char *out)
{
    size_t n = 0;
    for (const char *part : {signature, s->diag_server, s->diag_conn}) {
        const size_t k = std::strlen(part);
        std::memcpy(out + n, part, k);
        n += k;
        out[n++] = '\n';
    }
    out[n] = '\0';
    return n;
}

} // namespace

int32_t routine_handle(const char *signature, int32_t *handle, sqlitcb *s)
{
    // The names are bounded by their fields; the signatures are the table's.
    char key[160 + 2 * SQLI_DIAG_NAME_SIZE];
    const size_t klen = key_of(signature, s, key);
    if (s->lo_cache != nullptr) {
        if (const auto *e = static_cast<const cache_entry *>(strhash_find(s->lo_cache, key)); e != nullptr) {
            *handle = e->handle;
            return 0;
        }
    }
    int32_t h = 0;
    if (const int32_t rc = _sqgetroutine(signature, nullptr, &h, s); rc != 0)
        return rc;
    auto *e = static_cast<cache_entry *>(crtv_zalloc(sizeof(cache_entry) + klen + 1));
    if (e == nullptr)
        return e_nomem;
    e->key = reinterpret_cast<char *>(e + 1);
    std::memcpy(e->key, key, klen + 1);
    e->handle = h;
    std::memcpy(e->server, s->diag_server, sizeof e->server);
    std::memcpy(e->conn, s->diag_conn, sizeof e->conn);
    if (s->lo_cache == nullptr)
        s->lo_cache = strhash_create(cache_buckets);
    if (s->lo_cache == nullptr || strhash_insert(s->lo_cache, e) == 0) {
        crtv_free(e);
        return e_nomem;
    }
    *handle = h;
    return 0;
}

namespace {

// The common start: the thread block and cleared sqlca, then the arguments.  Null (with
// *rc what the operation returns) when the operation ends here.
sqlitcb *start(bool args_present, int32_t *rc)
{
    sqlitcb *s = op_begin(rc);
    if (s == nullptr)
        return nullptr;
    if (!args_present) {
        *rc = record(e_arg, s);
        return nullptr;
    }
    return s;
}

// One routine call: its item arrays, the holders of its var-binary items and its image
// copies, all released when the call ends.
class call {
public:
    explicit call(sqlitcb *t) : s(t) {}
    // The start of an operation whose required arguments are there when args_present: the
    // thread block, the sqlca cleared, ni input and no output items.  Not ready(), with
    // what the operation returns in early, when it ends there.
    call(bool args_present, int ni, int no) : s(start(args_present, &early))
    {
        if (s != nullptr && !items(ni, no))
            early = sqli_sqlcode(s);
    }
    bool ready() const { return s != nullptr && in != nullptr && out != nullptr; }
    call(const call &) = delete;
    call &operator=(const call &) = delete;
    ~call()
    {
        crtv_free_if(in);
        crtv_free_if(out);
        for (unsigned char *p : images)
            crtv_free_if(p);
    }

    // The item arrays; false with -406 recorded when they cannot be had.
    bool items(int ni, int no)
    {
        nin = ni;
        nout = no;
        in = static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(ni)));
        out = static_cast<sqlvar_struct *>(crtv_zalloc(sizeof(sqlvar_struct) * static_cast<size_t>(no)));
        if (in == nullptr || out == nullptr) {
            record(e_nomem, s);
            return false;
        }
        return true;
    }

    void handle(sqlvar_struct &v, vlm_lo_ts *h) { binary(v, reinterpret_cast<unsigned char *>(h->loh), handle_size, "blob"); }

    // A zeroed image buffer of n bytes behind a var-binary item; null with -406 recorded.
    unsigned char *image(sqlvar_struct &v, size_t n, const char *tname)
    {
        auto *p = static_cast<unsigned char *>(crtv_zalloc(n));
        if (p == nullptr) {
            record(e_nomem, s);
            return nullptr;
        }
        images[nimages++] = p;
        binary(v, p, n, tname);
        return p;
    }

    // A 32-bit integer: the C int host type, as SQL INTEGER's own host type is a C long.
    // An integer result the operation does not use.
    void ignore(sqlvar_struct &v) { integer(v, &ignored); }

    static void integer(sqlvar_struct &v, int32_t *p)
    {
        v.sqltype = CINTTYPE;
        v.sqllen = 4;
        v.sqldata = reinterpret_cast<char *>(p);
    }
    static void int8(sqlvar_struct &v, vlm_int8_t *p)
    {
        v.sqltype = vlm_sql::SQLINT8;
        v.sqllen = static_cast<int32_t>(sizeof(vlm_int8_t));
        v.sqldata = reinterpret_cast<char *>(p);
    }
    static void text(sqlvar_struct &v, const char *t, int32_t len)
    {
        v.sqltype = vlm_sql::SQLLVARCHAR;
        v.sqllen = len;
        v.sqldata = const_cast<char *>(t);
        v.sqltypename = const_cast<char *>("lvarchar");
        v.sqltypelen = 8;
    }

    // The length the server gave a var-binary output item.
    static int32_t length_of(const sqlvar_struct &v) { return reinterpret_cast<const vlm_Varlena *>(v.sqldata)->vl_len; }

    // Looks the routine up and runs it: the fast path's status, or the lookup's error.
    int32_t run(routine r)
    {
        int32_t h = 0;
        if (const int32_t rc = routine_handle(signatures[r], &h, s); rc < 0)
            return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : record(rc, s);
        sqlda din{};
        din.sqld = static_cast<int16_t>(nin);
        din.sqlvar = in;
        sqlda dout{};
        dout.sqld = static_cast<int16_t>(nout);
        dout.sqlvar = out;
        ran = true;
        status = _sqfastpath(h, &din, &dout, nullptr, s);
        return status;
    }

    // After the conversions: the outcome into the diagnostics when the call went well; the
    // sqlcode.
    int32_t finish()
    {
        if (ran && status == 0)
            sqli_diag_record(s);
        return sqli_sqlcode(s);
    }

    int32_t early = 0;
    sqlitcb *s;
    sqlvar_struct *in = nullptr;
    sqlvar_struct *out = nullptr;
    int32_t status = 0;
    bool ran = false;

private:
    int32_t ignored = 0;

    void binary(sqlvar_struct &v, unsigned char *data, size_t n, const char *tname)
    {
        vlm_Varlena &vl = holders[nholders++];
        vl.vl_flags = 0;
        vl.vl_len = static_cast<int32_t>(n);
        vl.vl_olen = static_cast<int32_t>(n);
        vl.vl_dat = reinterpret_cast<char *>(data);
        v.sqltype = CVARBINARYTYPE;
        v.sqllen = static_cast<int32_t>(n);
        v.sqldata = reinterpret_cast<char *>(&vl);
        v.sqltypename = const_cast<char *>(tname);
        v.sqltypelen = static_cast<int16_t>(std::strlen(tname));
    }

    int nin = 0, nout = 0;
    vlm_Varlena holders[4]{};
    int nholders = 0;
    unsigned char *images[2]{};
    int nimages = 0;
};

// A specification as the connection takes it, into a new image behind item v.
bool spec_item(call &c, sqlvar_struct &v, const vlm_lo_create_spec_t *spec)
{
    const bool wide = has_cap(c.s, cap_long_images);
    unsigned char *img = c.image(v, wide ? spec_long : spec_short, "vlm_lo_spec");
    if (img == nullptr)
        return false;
    spec_to_image(spec, wide, img);
    return true;
}

// A routine on a descriptor and INT8 arguments whose only result is ignored (lock,
// unlock, truncate).
int32_t fd_call(routine r, int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *range, int32_t mode)
{
    int32_t rc = 0;
    sqlitcb *s = start(offset != nullptr && (r == r_truncate || range != nullptr), &rc);
    if (s == nullptr)
        return rc;
    call c(s);
    const int nin = r == r_truncate ? 2 : r == r_unlock ? 4 : 5;
    if (!c.items(nin, 1))
        return sqli_sqlcode(s);
    call::integer(c.in[0], &fd);
    call::int8(c.in[1], offset);
    if (r != r_truncate) {
        call::integer(c.in[2], &whence);
        call::int8(c.in[3], range);
    }
    if (r == r_lock)
        call::integer(c.in[4], &mode);
    c.ignore(c.out[0]);
    c.run(r);
    return c.finish();
}

// Seek and tell: the caller's position set to 0, sent last and received back.
int32_t position_call(routine r, int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *pos)
{
    call c(pos != nullptr && (r == r_tell || offset != nullptr), r == r_seek ? 4 : 2, 2);
    if (!c.ready())
        return c.early;
    vlm_int8cvint(0, pos);
    call::integer(c.in[0], &fd);
    if (r == r_seek) {
        call::int8(c.in[1], offset);
        call::integer(c.in[2], &whence);
        call::int8(c.in[3], pos);
    } else {
        call::int8(c.in[1], pos);
    }
    call::int8(c.out[0], pos);
    c.ignore(c.out[1]);
    c.run(r);
    return c.finish();
}

// A routine on a handle whose only result is ignored (release).
int32_t handle_call(routine r, vlm_lo_ts *handle)
{
    call c(handle != nullptr, 1, 1);
    if (!c.ready())
        return c.early;
    c.handle(c.in[0], handle);
    c.ignore(c.out[0]);
    c.run(r);
    return c.finish();
}

} // namespace

} // namespace vlm_lo

using namespace vlm_lo;

extern "C" {

VLM_API int32_t vlm_lo_col_info(const char *column, vlm_lo_create_spec_t *spec)
{
    call c(column != nullptr && spec != nullptr, 2, 2);
    if (!c.ready())
        return c.early;
    const bool wide = has_cap(c.s, cap_long_images);
    const size_t n = wide ? spec_long : spec_short;
    call::text(c.in[0], column, static_cast<int32_t>(std::strlen(column)) + 1);
    if (!spec_item(c, c.in[1], spec))
        return sqli_sqlcode(c.s);
    unsigned char *back = c.image(c.out[0], n, "vlm_lo_spec");
    if (back == nullptr)
        return sqli_sqlcode(c.s);
    c.ignore(c.out[1]);
    if (c.run(r_col_info) == 0) {
        if (call::length_of(c.out[0]) == static_cast<int32_t>(n))
            spec_from_image(back, wide, spec);
        else
            record(e_protocol, c.s);
    }
    return c.finish();
}

VLM_API int32_t vlm_lo_create(vlm_lo_create_spec_t *spec, int32_t mode, vlm_lo_ts *handle, int32_t *error)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr || spec == nullptr || handle == nullptr || error == nullptr) {
        if (s != nullptr)
            rc = record(e_arg, s);
        if (error != nullptr)
            *error = rc;
        return rc;
    }
    std::memset(handle->loh, 0, sizeof handle->loh);
    spec->def_open_flags |= create_open_mark;
    call c(s);
    if (!c.items(3, 2) || !spec_item(c, c.in[0], spec)) {
        *error = sqli_sqlcode(s);
        return *error;
    }
    int32_t fd = -1;
    call::integer(c.in[1], &mode);
    c.handle(c.in[2], handle);
    c.out[0] = c.in[2];
    call::integer(c.out[1], &fd);
    c.run(r_create);
    const int32_t code = c.finish();
    *error = c.ran ? c.status : code;
    if (!c.ran)
        return code;
    return c.status != 0 || code != 0 ? -1 : fd;
}

VLM_API int32_t vlm_lo_open(vlm_lo_ts *handle, int32_t mode, int32_t *error)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr || handle == nullptr || error == nullptr) {
        if (s != nullptr)
            rc = record(e_arg, s);
        if (error != nullptr)
            *error = rc;
        return rc;
    }
    *error = 0;
    call c(s);
    if (!c.items(2, 1)) {
        *error = sqli_sqlcode(s);
        return *error;
    }
    int32_t fd = -1;
    c.handle(c.in[0], handle);
    call::integer(c.in[1], &mode);
    call::integer(c.out[0], &fd);
    c.run(r_open);
    const int32_t code = c.finish();
    *error = c.ran ? c.status : code;
    if (!c.ran)
        return code;
    return c.status != 0 || code != 0 ? -1 : fd;
}

VLM_API int32_t vlm_lo_close(int32_t fd)
{
    call c(true, 1, 1);
    if (!c.ready())
        return c.early;
    call::integer(c.in[0], &fd);
    c.ignore(c.out[0]);
    c.run(r_close);
    return c.finish();
}

VLM_API int32_t vlm_lo_release(vlm_lo_ts *handle) { return handle_call(r_release, handle); }

VLM_API int32_t vlm_lo_seek(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *pos)
{
    return position_call(r_seek, fd, offset, whence, pos);
}

VLM_API int32_t vlm_lo_tell(int32_t fd, vlm_int8_t *pos) { return position_call(r_tell, fd, nullptr, 0, pos); }

VLM_API int32_t vlm_lo_lock(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *range, int32_t mode)
{
    return fd_call(r_lock, fd, offset, whence, range, mode);
}

VLM_API int32_t vlm_lo_unlock(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *range)
{
    return fd_call(r_unlock, fd, offset, whence, range, 0);
}

VLM_API int32_t vlm_lo_truncate(int32_t fd, vlm_int8_t *offset) { return fd_call(r_truncate, fd, offset, 0, nullptr, 0); }

VLM_API int32_t vlm_lo_alter(vlm_lo_ts *handle, vlm_lo_create_spec_t *spec)
{
    call c(handle != nullptr && spec != nullptr, 2, 1);
    if (!c.ready())
        return c.early;
    c.handle(c.in[0], handle);
    if (!spec_item(c, c.in[1], spec))
        return sqli_sqlcode(c.s);
    c.ignore(c.out[0]);
    c.run(r_alter);
    return c.finish();
}

VLM_API int32_t vlm_lo_stat(int32_t fd, vlm_lo_stat_t **st)
{
    int32_t rc = 0;
    sqlitcb *s = start(st != nullptr, &rc);
    if (s == nullptr)
        return rc;
    auto *rec = static_cast<vlm_lo_stat_t *>(crtv_zalloc(sizeof(vlm_lo_stat_t)));
    if (rec == nullptr)
        return record(e_nomem, s);
    int32_t code = 0;
    {
        call c(s);
        const bool wide = has_cap(s, cap_long_images);
        const size_t n = wide ? stat_long : stat_short;
        unsigned char *back = nullptr;
        if (c.items(2, 2)) {
            call::integer(c.in[0], &fd);
            unsigned char *sent = c.image(c.in[1], n, "vlm_lo_stat");
            back = sent != nullptr ? c.image(c.out[0], n, "vlm_lo_stat") : nullptr;
            if (back != nullptr) {
                stat_to_image(rec, wide, sent);
                c.ignore(c.out[1]);
                if (c.run(r_stat) == 0) {
                    if (call::length_of(c.out[0]) == static_cast<int32_t>(n))
                        stat_from_image(back, wide, rec);
                    else
                        record(e_protocol, s);
                }
            }
        }
        code = c.finish();
    }
    if (code == 0) {
        *st = rec;
        return 0;
    }
    crtv_free(rec);
    return code;
}

VLM_API int32_t vlm_lo_filename(vlm_lo_ts *handle, const char *fname, char *result, int32_t len)
{
    call c(handle != nullptr && fname != nullptr && result != nullptr, 2, 1);
    if (!c.ready())
        return c.early;
    c.handle(c.in[0], handle);
    call::text(c.in[1], fname, static_cast<int32_t>(std::strlen(fname)));
    call::text(c.out[0], result, len);
    c.run(r_filename);
    return c.finish();
}

VLM_API int32_t vlm_lo_copywithoffset_from_file(int32_t fd, const char *fname, int32_t flags, int32_t offset,
                                                int32_t amount)
{
    call c(fname != nullptr, 5, 1);
    if (!c.ready())
        return c.early;
    call::integer(c.in[0], &fd);
    call::text(c.in[1], fname, static_cast<int32_t>(std::strlen(fname)));
    call::integer(c.in[2], &flags);
    call::integer(c.in[3], &offset);
    call::integer(c.in[4], &amount);
    c.ignore(c.out[0]);
    c.run(r_from_file);
    return c.finish();
}

VLM_API char *vlm_lo_copy_to_file_sz(vlm_lo_ts *handle, const char *fname, int32_t flags, int32_t *size)
{
    int32_t rc = 0;
    sqlitcb *s = start(handle != nullptr && fname != nullptr && size != nullptr, &rc);
    if (s == nullptr)
        return nullptr;
    call c(s);
    if (!c.items(4, 2))
        return nullptr;
    c.handle(c.in[0], handle);
    call::text(c.in[1], fname, static_cast<int32_t>(std::strlen(fname)));
    call::integer(c.in[2], &flags);
    call::integer(c.in[3], size);
    call::integer(c.out[0], size);
    call::text(c.out[1], nullptr, 0);
    int16_t name_ind = 0;
    c.out[1].sqlind = &name_ind;
    const int32_t status = c.run(r_to_file);
    // The name's buffer is the fast path's, whatever became of the call.
    char *name = c.out[1].sqldata;
    c.out[1].sqldata = nullptr;
    char *copy = nullptr;
    if (status == 0 && (name == nullptr || name_ind < 0)) {
        record(e_noresult, s);
    } else if (status == 0) {
        copy = crtv_dup(name);
        if (copy == nullptr)
            record(e_nomem, s);
    }
    crtv_free_if(name);
    if (c.finish() != 0 && copy != nullptr) {
        crtv_free(copy);
        copy = nullptr;
    }
    return copy;
}

VLM_API int32_t vlm_lo_copy_to_file(vlm_lo_ts *handle, const char *fname, int32_t flags, char *result)
{
    int32_t rc = 0;
    sqlitcb *s = start(handle != nullptr && fname != nullptr && result != nullptr, &rc);
    if (s == nullptr)
        return rc;
    int32_t word = 0;
    char *name = vlm_lo_copy_to_file_sz(handle, fname, flags, &word);
    if (name == nullptr)
        return sqli_sqlcode(s);
    // The server names the file after the template: a dot and 16 hex digits at most.  The
    // caller's buffer is sized for that, so a longer name is not the server's to give.
    if (std::strlen(name) > std::strlen(fname) + 17) {
        crtv_free(name);
        return record(e_protocol, s);
    }
    std::strcpy(result, name);
    crtv_free(name);
    return 0;
}

} // extern "C"
