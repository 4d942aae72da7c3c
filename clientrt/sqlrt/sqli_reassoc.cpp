// Reassociation: the server's SQ_REASSOC names another server, database and connect
// options.  The reply reader keeps them in the thread's SQL block; after plain statements,
// database statements and EXECUTE IMMEDIATE the statement code calls sqli_reassoc, which
// moves the implicit default connection there, or refuses the move (-1808) while the
// program uses explicit connections.
#include "sqlrt/sqli_reassoc.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "net/asf.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/sqli_server.h"
#include "vlmenv.h"

#include <cstring>

namespace {

enum : int32_t { E_NOMEM = -406, E_MOVE_REFUSED = -1808 };
// The option kind that asks only for a check of the new server: opened and dropped again.
constexpr int32_t kind_probe = 5;
// The option kind of an open that names a database.
constexpr int32_t kind_database = 2;
constexpr size_t sqlerrm_kept = 71;

void reassoc_record(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

// Reads a counted text into *slot, reusing its memory; an empty text frees it and leaves
// null.  False when memory runs out (the text is skipped).
bool read_text(char **slot, sqli_iobuf *io)
{
    const int32_t len = sqli_getushort(io);
    if (len == 0) {
        crtv_free_if(*slot);
        *slot = nullptr;
        return true;
    }
    auto *p = static_cast<char *>(crtv_realloc(*slot, static_cast<size_t>(len) + 1));
    if (p == nullptr) {
        sqli_skip(len, io);
        return false;
    }
    *slot = p;
    sqli_getbytes(p, static_cast<size_t>(len), io);
    p[len] = '\0';
    return true;
}

// The database name in the client's code set, when the locale converts the server's; the
// text as sent when the conversion fails.
void to_client_code_set(char **slot)
{
    if (*slot == nullptr)
        return;
    const lvx_context *ctx = lvx_env_current();
    auto *cv = ctx != nullptr && ctx->settings != nullptr
                   ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
                   : nullptr;
    if (cv == nullptr)
        return;
    char *out = nullptr;
    if (lvx_conv_alloc(cv, *slot, nullptr, &out) < 0 || out == nullptr)
        return;
    crtv_free(*slot);
    *slot = out;
}

void set_sqlerrm(const char *a, const char *b, sqlitcb *s)
{
    sqlca_s *ca = s->sqlca;
    if (ca == nullptr)
        return;
    const size_t na = strnlen(a, sqlerrm_kept);
    std::memcpy(ca->sqlerrm, a, na);
    const size_t nb = b != nullptr ? strnlen(b, sqlerrm_kept - na) : 0;
    std::memcpy(ca->sqlerrm + na, b, nb);
    ca->sqlerrm[na + nb] = '\0';
}

// Aborts what an open of c left and frees the block.
void discard(sqli_connection *c, sqlitcb *s)
{
    if (c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr) {
        const int32_t keep = sqli_sqlcode(s);
        sqli_asf_abort(c->iobuf->io_call.ascid, SQLI_CLOSE_DETACH, s);
        c->iobuf->io_call.ascid = nullptr;
        if (keep != 0)
            reassoc_record(keep, s);
    }
    sqli_conn_free(c);
}

// Opens c with the record as its options and asks the association for its server.
int32_t open_with(sqli_connection *c, const asf_connopts *opts, sqlitcb *s)
{
    if (sqli_conn_request(c, reinterpret_cast<const int32_t *>(opts), 0, s, 0) != 0)
        return -1;
    char *server = nullptr;
    if (sqli_conn_srvinfo(c->iobuf->io_call.ascid, &server, s) != 0)
        return -1;
    crtv_free_if(c->server);
    c->server = server;
    return 0;
}

// The move of the implicit default connection to c, opened already: the old one goes, c
// takes its place.  0, or -1.
int32_t take_place(sqli_connection *c, sqlitcb *s)
{
    sqlca_s saved{};
    if (s->sqlca != nullptr)
        saved = *s->sqlca;
    sqli_conntab_guard table(s);
    if (!table.held()) {
        discard(c, s);
        return -1;
    }
    if (sqli_conn_claim(c, s) != 0) {
        table.unlock();
        discard(c, s);
        return -1;
    }
    // The table lock is the owner's to take again: the close runs under it.
    sqli_connect_close_tcb(4, nullptr, SQLI_CLOSE_ABORT, 1, s->back);
    if (s->sqlca != nullptr)
        *s->sqlca = saved;
    if (s->sqlcode != nullptr)
        *s->sqlcode = saved.sqlcode;
    const char *v = vlm_getenv("OPTOFC");
    c->optofc = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
    if (sqli_sqlcode(s) < 0 || sqli_conn_activate(c, s) != 0) {
        if (sqli_cur_conn(s) == c)
            sqli_conn_switch(nullptr, s);
        discard(c, s);
        return -1;
    }
    // The block is the table's from here on: a negotiation that fails drops the connection
    // and takes it out of the default slot again.
    sqli_default_conn = c;
    sqli_default_kind = 1;
    sqli_connect_mode = 1;
    uint32_t caps = 0;
    if (sqli_negotiate(s, &caps, c->srv_protocap) != 0)
        return -1;
    c->caps = caps;
    if ((caps & SQLI_CAP_INFO) == 0) {
        c->warn4 = 1;
        if (s->sqlca != nullptr)
            s->sqlca->sqlwarn.sqlwarn4 = 'W';
    }
    c->db_open = 1;
    if (s->back != nullptr)
        set_forkflag_tcb(1, s->back);
    sqli_diag_setnames(c->server, c->name, s);
    table.unlock();
    sqli_conn_sendenv(c, s);
    return 0;
}

} // namespace

void _sqg_reassoc(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    asf_connopts &r = s->reassoc;
    // A text that cannot be kept is still read past, so that the reply stays in step; the
    // request is then dropped whole.
    bool ok = read_text(&r.server, io);
    if (read_text(&r.primary, io))
        to_client_code_set(&r.primary);
    else
        ok = false;
    r.kind = sqli_getshort(io);
    r.flags = static_cast<uint32_t>(sqli_getlong(io));
    ok = read_text(&r.second, io) && ok;
    ok = read_text(&r.argument, io) && ok;
    if (!ok) {
        reassoc_record(E_NOMEM, s);
        s->reassoc_pending = 0;
        return;
    }
    s->reassoc_pending = 1;
}

int32_t sqli_reassoc(sqlitcb *s)
{
    if (s == nullptr || sqli_cur_conn(s) == nullptr)
        return -1;
    if (s->reassoc_pending == 0)
        return 0;
    s->reassoc_pending = 0;
    asf_connopts &r = s->reassoc;
    const bool implicit = sqli_conn_is_implicit(s) != 0;
    const bool may_move = sqli_connect_mode == 1 || implicit;
    const bool named = r.server != nullptr && r.server[0] != '\0';
    if (named && !may_move) {
        reassoc_record(E_MOVE_REFUSED, s);
        set_sqlerrm("@", r.server, s);
        return -1;
    }
    char *text = sqli_dbtext_join(named ? r.server : nullptr, r.primary != nullptr ? r.primary : "");
    if (text == nullptr) {
        reassoc_record(E_NOMEM, s);
        return -1;
    }
    sqli_connection *c = sqli_conn_new(text, nullptr, nullptr, 0, s);
    crtv_free(text);
    if (c == nullptr) {
        reassoc_record(E_NOMEM, s);
        return -1;
    }
    c->locale = s->back != nullptr ? s->back->lvx : nullptr;
    if (implicit && r.kind == kind_probe) {
        if (sqli_conn_request(c, reinterpret_cast<const int32_t *>(&r), 0, s, 0) == 0) {
            sqli_asf_abort(c->iobuf->io_call.ascid, SQLI_CLOSE_ABORT, s);
            c->iobuf->io_call.ascid = nullptr;
        }
        discard(c, s);
        return sqli_sqlcode(s);
    }
    if (may_move) {
        if (open_with(c, &r, s) != 0) {
            discard(c, s);
            return -1;
        }
        return take_place(c, s);
    }
    // Explicit connections and no server named: the new server is only tried, then the
    // program is told where it was asked to go.
    r.kind = kind_database;
    if (open_with(c, &r, s) == 0 && sqli_asf_release(c->iobuf->io_call.ascid, s) == 0) {
        c->iobuf->io_call.ascid = nullptr;
        reassoc_record(E_MOVE_REFUSED, s);
        set_sqlerrm(c->server != nullptr ? c->server : "", nullptr, s);
    }
    discard(c, s);
    return sqli_sqlcode(s);
}

char *sqli_dbtext_join(const char *server, const char *database)
{
    const size_t nd = database != nullptr ? std::strlen(database) : 0;
    const size_t ns = server != nullptr ? std::strlen(server) : 0;
    auto *out = static_cast<char *>(crtv_malloc(nd + (server != nullptr ? ns + 1 : 0) + 1));
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, database != nullptr ? database : "", nd);
    size_t at = nd;
    if (server != nullptr) {
        out[at++] = '@';
        std::memcpy(out + at, server, ns);
        at += ns;
    }
    out[at] = '\0';
    return out;
}

int32_t sqli_conn_is_implicit(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c == sqli_default_conn && sqli_default_kind == 1 ? 1 : 0;
}

int32_t sqli_conn_is_default(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c == sqli_default_conn ? 1 : 0;
}

void sqli_reassoc_forget(sqlitcb *s)
{
    if (s == nullptr)
        return;
    asf_connopts &r = s->reassoc;
    for (char **t : {&r.server, &r.primary, &r.second, &r.argument, &r.member, &r.group}) {
        crtv_free_if(*t);
        *t = nullptr;
    }
    s->reassoc_pending = 0;
}
