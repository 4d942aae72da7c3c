// The SQL runtime's side of the association layer: the one-time network set-up, the open
// request a CONNECT hands down and its reply, the steps that finish a fresh connection, the
// thin association wrappers and the connection user records.
#include "sqlrt/sqli_conn.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "decimal.h"
#include "net/asf.h"
#include "net/asf_assoc.h"
#include "net/asfc_records.h"
#include "net/srv_candidate.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"
#include "sqlrt/sqli_auth.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/wire/sqlidebug.h"
#include "vlmbytes.h"
#include "vlmenv.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t E_NOMEM = -406;
constexpr int32_t E_MALFORMED = -408;
constexpr int32_t E_NOENV = -1804;
constexpr int32_t E_INTERNAL = -1812;
constexpr int32_t E_NOPASSWORD = -952;
constexpr size_t server_max = 128;
constexpr size_t database_max = 260;
constexpr int32_t abort_at_once = 0x8000;
// The product stamp the connect target carries: eleven characters.
constexpr char product_stamp[] = "velmkit-9.2";
static_assert(sizeof product_stamp == 12, "the product stamp is eleven characters");
constexpr int32_t protocol_capability = 311;

thread_local int32_t t_signal_word = 0;

// A call block as every request of this layer starts it.
asf_callctl call_for(asf_assoc *a)
{
    asf_callctl c{};
    c.flags = ASF_CALL_SYNC;
    c.timeout = -1;
    c.ascid = a;
    return c;
}

void record_asf(const asf_callctl &c) { sqli_seterr_asf(c.asfcode, c.oserr, c.errstr); }

// A decimal setting; false when unset or not a number that fits.
bool setting_number(const char *name, long long *out)
{
    const char *v = vlm_getenv(name);
    if (v == nullptr || v[0] == '\0')
        return false;
    char *end = nullptr;
    errno = 0;
    long long n = std::strtoll(v, &end, 10);
    if (errno != 0 || end == v)
        return false;
    *out = n;
    return true;
}

// The records an open hands the association layer, freed together.
struct open_records {
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist env{};
    bool env_built = false;
    char *converted = nullptr;   // the address in the database code set
    char *primary = nullptr;     // the database part in the database code set
    ~open_records()
    {
        crtv_free(converted);
        crtv_free(primary);
        if (ci != nullptr && ci->cred.password != nullptr) {
            volatile char *p = ci->cred.password;
            while (*p != '\0')
                *p++ = '\0';
        }
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        if (env_built)
            _osfreevlist(&env);
    }
};

// The conversion of the thread's locale context from the client's code set into the
// database's, or null when there is none or DBAPICODE translates texts instead.
zq_cv_handle *database_converter() { return sqli_xlat_get()->on != 0 ? nullptr : sqli_conv_to_db(); }

} // namespace

int32_t sqli_conn_attempts()
{
    long long n = 0;
    if (!setting_number("VELMORTACONRETRY", &n) || n <= 0)
        return 1;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t sqli_conn_timelimit()
{
    // Seconds in the setting; a value whose milliseconds do not fit is no limit of ours.
    long long n = 0;
    if (!setting_number("VELMORTACONTIME", &n) || n <= 0 || n > INT32_MAX / 1000)
        return -1;
    return static_cast<int32_t>(n * 1000);
}

int32_t sqli_net_init(sqlitcb *s)
{
    // The flag is the one the unload reads (and clears once it has shut the layer down), so
    // it is read only under the set-up lock.
    os_mutex_guard setup(net_init_lock);
    if (!setup.held()) {
        _iqseterr_tcb(E_INTERNAL, s->back);
        return -1;
    }
    if (net_layer_used)
        return 0;
    asf_callctl c = call_for(nullptr);
    asf_request req;
    asf_request_init(ASF_INIT, &req);
    // No protocol entry of our own: the layer's table (the one entry with empty names and
    // -1 version and revision stands for exactly that).
    req.u.init.flags = static_cast<uint32_t>(t_signal_word) | 0x11u;
    req.u.init.lower[0] = t_signal_word;
    req.u.init.config = 10;
    req.u.init.config_kept[1] = 100;
    if (ASF_Call(&c, &req) != 0) {
        record_asf(c);
        return -1;
    }
    sqlidebug_init();
    net_layer_used = true;
    return 0;
}

char *sqli_srvlist_text(sqlitcb *s)
{
    asf_callctl c = call_for(nullptr);
    asf_request req;
    asf_request_init(ASF_SRVLIST, &req);
    req.u.srvlist.mode = 0;
    // The default address: the default server, then the servers the DBPATH search adds.
    req.u.srvlist.address.kind = 0;
    const int32_t was = sqli_srvlookup_mark(1);
    const int32_t rc = ASF_Call(&c, &req);
    sqli_srvlookup_mark(was);
    if (rc != 0) {
        record_asf(c);
        return nullptr;
    }
    srv_candidate_list *list = req.u.srvlist.list;
    std::string text;
    if (list != nullptr)
        for (int32_t i = 0; i < list->count; ++i) {
            const srv_candidate &cand = list->slots[i];
            text += "//";
            text += cand.server != nullptr ? cand.server : "";
            if (cand.database != nullptr && cand.database[0] != '\0') {
                if (cand.database[0] != '/')
                    text += "/";
                text += cand.database;
            }
            text += ":";
        }
    asf_srvlist_free(list);
    if (!text.empty())
        text.pop_back();
    char *out = crtv_dup(text.c_str());
    if (out == nullptr)
        _iqseterr_tcb(E_NOMEM, s->back);
    return out;
}

int32_t sqli_conn_reply(const asf_connitem *item, sqlitcb *s)
{
    const auto *st = item != nullptr && item->kind == ASFC_ITEM_STATUS
                         ? static_cast<const asf_connstatus *>(item->ptr)
                         : nullptr;
    if (st == nullptr || st->subkind != ASFC_STATUS_ERRORS) {
        _sqg_unexpected(s, 0);
        if (sqli_sqlcode(s) == 0)
            _iqseterr_tcb(E_MALFORMED, s->back);
        return -1;
    }
    if (st->sql_error > 0) {
        // No error of the server's is positive: the status is not one to take as given.
        _iqseterr_tcb(E_MALFORMED, s->back);
        return -1;
    }
    if (st->sql_error != 0) {
        // The first entry's message is the error's parameter (the user, the database).
        const asf_errentry *e = st->nentries > 0 ? st->entries : nullptr;
        const size_t n = e != nullptr && e->message != nullptr && e->length > 0 ? static_cast<size_t>(e->length) : 0;
        sqli_seterr_param(st->sql_error, st->isam_error, n > 0 ? e->message : nullptr, n, s);
        if (sqlca_s *ca = s->sqlca; ca != nullptr && e != nullptr)
            ca->sqlerrd[4] = e->offset;
        return -1;
    }
    // The warnings go to the sqlca and, as the connection statement's SQLSTATEs, to the
    // diagnostics area.
    sqli_setwarn(st->warning, s);
    return 0;
}

int32_t sqli_conn_address(const char *dbenv, const char **address, char **converted)
{
    *address = dbenv;
    *converted = nullptr;
    if (dbenv == nullptr || dbenv[0] == '\0')
        return 0;
    zq_cv_handle *cv = database_converter();
    if (cv == nullptr)
        return 0;
    set_lvxerrno(0);
    char *out = nullptr;
    if (lvx_conv_alloc(cv, dbenv, nullptr, &out) < 0 || out == nullptr) {
        alltcb *t = rt_check_alltcb();
        return t != nullptr && get_lvxerrno_tcb(t) == LVX_CONV_ENOMEM ? E_NOMEM : E_NOENV;
    }
    // The association layer splits the address in the client's code set again: a converted
    // text that no longer splits there would fail deep in the open with a misleading error.
    char server[server_max + 1];
    char database[database_max + 1];
    int32_t path_flag = 0;
    int32_t dslash = 0;
    if (_gpdbenv(out, server, sizeof server, database, sizeof database, &path_flag, &dslash) != 0 ||
        dslash != 0) {
        crtv_free(out);
        return E_NOENV;
    }
    *address = out;
    *converted = out;
    return 0;
}

int32_t sqli_conn_request(sqli_connection *c, const int32_t *options, int32_t implicit,
                          sqlitcb *s, int32_t archive)
{
    rmoninit();
    if (s->back != nullptr) {
        if (int32_t rc = lvx_init_tcb(s->back); rc != 0) {
            _iqseterr_tcb(rc, s->back);
            return -1;
        }
    }
    char *srvlist = sqli_srvlist_text(s);
    if (srvlist == nullptr)
        return -1;
    sqli_xlat_set_from_env();

    char server[server_max + 1] = {};
    char database[database_max + 1] = {};
    int32_t path_flag = 0;
    int32_t dslash = 0;
    int32_t kind = 7;
    if (c->dbenv != nullptr) {
        if (_gpdbenv(c->dbenv, server, sizeof server, database, sizeof database, &path_flag,
                     &dslash) != 0 ||
            dslash != 0) {
            crtv_free(srvlist);
            _iqseterr_tcb(E_NOENV, s->back);
            return -1;
        }
        kind = 3;
    }
    // The address travels in the database's code set (the server part of the options stays
    // the client's).
    const char *address = nullptr;
    char *converted = nullptr;
    if (int32_t rc = sqli_conn_address(c->dbenv, &address, &converted); rc != 0) {
        crtv_free(srvlist);
        _iqseterr_tcb(rc, s->back);
        return -1;
    }

    open_records rec;
    rec.converted = converted;
    // The database part the options carry goes in the database's code set as well.
    if (zq_cv_handle *cv = database[0] != '\0' ? database_converter() : nullptr; cv != nullptr) {
        set_lvxerrno(0);
        if (lvx_conv_alloc(cv, database, nullptr, &rec.primary) < 0 || rec.primary == nullptr) {
            crtv_free(srvlist);
            _iqseterr_tcb(E_NOMEM, s->back);
            return -1;
        }
    }
    rec.ci = asf_conninfo_new();
    rec.item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    bool ok = rec.ci != nullptr && rec.item != nullptr;
    if (ok) {
        asf_conninfo *ci = rec.ci;
        std::strcpy(ci->service, archive != 0 ? "vktape" : "srvexec");
        ci->version = asfc_strdup("9.250");
        ci->stamp = asfc_strdup(product_stamp);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = protocol_capability;
        ci->cred.kind = c->user_kind;
        if (c->user != nullptr)
            ci->cred.user = asfc_strdup(c->user);
        if (c->password != nullptr)
            ci->cred.password = asfc_strdup(c->password);
        ci->cred.local[1] = c->cred;
        ci->proto.version = -1;
        ci->proto.revision = -1;
        ok = ci->version != nullptr && ci->stamp != nullptr && ci->protocol != nullptr &&
             (c->user == nullptr || ci->cred.user != nullptr) &&
             (c->password == nullptr || ci->cred.password != nullptr);
    }
    if (ok) {
        auto *o = static_cast<asf_connopts *>(rec.item->ptr);
        if (options != nullptr) {
            // A caller's option record: kind, flags and six text pointers, taken as given.
            std::memcpy(o, options, sizeof *o);
            o->server = o->server != nullptr ? asfc_strdup(o->server) : nullptr;
            o->primary = o->primary != nullptr ? asfc_strdup(o->primary) : nullptr;
            o->second = o->argument = o->member = o->group = nullptr;
            if (o->kind != 1)
                _sqclrca(s);
        } else {
            o->kind = implicit != 0 ? (database[0] != '\0' ? 2 : 6) : 11;
            o->flags = 0x2u | (path_flag != 0 ? 0u : 0x1u);
            o->server = asfc_strdup(server);
            o->primary = asfc_strdup(rec.primary != nullptr ? rec.primary : database);
            ok = o->server != nullptr && o->primary != nullptr;
        }
    }
    if (ok && _oscpevlist(&rec.env, srvlist, nullptr) == 0)
        rec.env_built = true;
    else
        ok = false;
    crtv_free(srvlist);
    if (!ok) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return -1;
    }

    asf_callctl call = call_for(nullptr);
    call.timeout = sqli_conn_timelimit();
    asf_request req;
    asf_request_init(ASF_ASSOCOPEN, &req);
    req.u.open.flags = 0;
    req.u.open.address.kind = kind;
    req.u.open.address.text = kind == 3 ? const_cast<char *>(address) : nullptr;
    req.u.open.attempts = sqli_conn_attempts();
    req.u.open.status = c->assoc_status;
    req.u.open.parent = nullptr;
    req.u.open.conninfo = rec.ci;
    req.u.open.env = &rec.env;
    req.u.open.connitem = rec.item;
    if (ASF_Call(&call, &req) != 0) {
        if (call.asfcode == ASF_REFUSED && req.u.open.reply_connitem != nullptr) {
            // A refusal whose status holds no error still fails the open.
            if (sqli_conn_reply(req.u.open.reply_connitem, s) == 0 || sqli_sqlcode(s) >= 0)
                _iqseterr_tcb(E_MALFORMED, s->back);
            if (req.u.open.assoc != nullptr) {
                const int32_t keep = sqli_sqlcode(s);
                sqli_asf_abort(req.u.open.assoc, 1, s);
                _iqseterr_tcb(keep, s->back);
            }
        } else if (call.asfcode == E_NOPASSWORD && call.errstr[0] == '\0' && rec.ci->cred.user != nullptr) {
            // A login without a password is refused before anything is sent: its user is the
            // error's parameter, as in the server's refusal.
            sqli_seterr_param(call.asfcode, call.oserr, rec.ci->cred.user, std::strlen(rec.ci->cred.user), s);
        } else {
            record_asf(call);
        }
        return -1;
    }
    asf_assoc *a = req.u.open.assoc;
    if (sqli_conn_reply(req.u.open.reply_connitem, s) != 0) {
        // An open the server answered with an error is of no use: nothing may keep it.
        const int32_t keep = sqli_sqlcode(s);
        sqlca_s saved{};
        if (s->sqlca != nullptr)
            saved = *s->sqlca;
        sqli_asf_abort(a, 1, s);
        if (s->sqlca != nullptr)
            *s->sqlca = saved;
        _iqseterr_tcb(keep, s->back);
        return -1;
    }
    c->srv_protocap = req.u.open.peer_conninfo != nullptr ? req.u.open.peer_conninfo->capability : 0;
    c->iobuf->io_call = call_for(a);
    return 0;
}

int32_t sqli_conn_srvinfo(asf_assoc *a, char **server, sqlitcb *s)
{
    asf_callctl c = call_for(a);
    asf_request req;
    asf_request_init(ASF_CONTROL, &req);
    void *answer = nullptr;
    req.u.control.option = 7;
    req.u.control.value = &answer;
    if (ASF_Call(&c, &req) != 0) {
        record_asf(c);
        return -1;
    }
    auto *const *slot = static_cast<srv_candidate *const *>(answer);
    const srv_candidate *cand = slot != nullptr ? *slot : nullptr;
    if (cand == nullptr || cand->address_kind != 1) {
        _iqseterr_tcb(E_INTERNAL, s->back);
        return -1;
    }
    *server = crtv_dup(cand->server != nullptr ? cand->server : "");
    if (*server == nullptr) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return -1;
    }
    return 0;
}

int32_t sqli_conn_activate(sqli_connection *c, sqlitcb *s)
{
    sqli_conn_switch(c, s);
    sqli_iobuf_reset(c->iobuf);
    if (sqli_sqlcode(s) < 0) {
        sqli_conn_switch(nullptr, s);
        return sqli_sqlcode(s);
    }
    if (const sqlca_s *ca = s->sqlca; ca != nullptr) {
        c->warn1 = ca->sqlwarn.sqlwarn1 == 'W' ? 1 : 0;
        c->warn2 = ca->sqlwarn.sqlwarn2 == 'W' ? 1 : 0;
        c->warn3 = ca->sqlwarn.sqlwarn3 == 'W' ? 1 : 0;
        c->warn4 = ca->sqlwarn.sqlwarn4 == 'W' ? 1 : 0;
        c->warn6 = ca->sqlwarn.sqlwarn6 == 'W' ? 1 : 0;
        c->warn7 = ca->sqlwarn.sqlwarn7 == 'W' ? 1 : 0;
    }
    set_ansimode(c->warn2 != 0 ? 1 : 0);
    return 0;
}

void sqli_conn_sendenv(sqli_connection *c, sqlitcb *s)
{
    if (sqli_sqlcode(s) != 0 || (c->caps & SQLI_CAP_INFO) == 0)
        return;
    evlist env{};
    if (_oscsevlist(&env) != 0) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return;
    }
    sqli_send_envinfo(&env, s);
    _osfreevlist(&env);
}

int32_t sqli_asf_abort(asf_assoc *a, int32_t mode, sqlitcb *s)
{
    (void)s;
    asf_callctl c = call_for(a);
    asf_request req;
    asf_request_init(ASF_ASSOCABORT, &req);
    req.u.abort.close_flags = mode == 2 ? 0 : abort_at_once;
    if (ASF_Call(&c, &req) != 0) {
        record_asf(c);
        return -1;
    }
    return 0;
}

int32_t sqli_asf_release(asf_assoc *a, sqlitcb *s)
{
    asf_callctl c = call_for(a);
    asf_request req;
    asf_request_init(ASF_ASSOCRELEASE, &req);
    req.u.release.close_flags = 0;
    if (ASF_Call(&c, &req) != 0) {
        sqli_asf_abort(a, 1, s);
        return -1;
    }
    return 0;
}

void sqli_asf_interrupt(asf_assoc *a, sqlitcb *)
{
    asf_callctl c = call_for(a);
    asf_request req;
    asf_request_init(ASF_INTERRUPT, &req);
    req.u.interrupt.word = 0;
    if (ASF_Call(&c, &req) != 0)
        record_asf(c);
}

namespace {

struct user_pair {
    const char *user;
    const char *password;
};
struct user_record {
    int32_t kind;
    union {
        user_pair *pair;
        int32_t cred;
    } u;
};

} // namespace

extern "C" {

int32_t sqli_signal_mode(int32_t, int32_t, int32_t mode)
{
    // Without the set-up lock (none before the runtime's start, or one that cannot be had)
    // the layer counts as not set up: the mode is kept for the set-up to come.
    bool ready = false;
    if (os_mutex_guard setup(net_init_lock); setup.held())
        ready = net_layer_used;
    if (!ready) {
        t_signal_word = mode == 0 || mode == 2 ? 4 : 0;
        return 0;
    }
    if (mode == 0)
        return 1;
    return asf_sigmode_stub(mode);
}

VLM_API void *vlm_alloc_conn_user(const char *user, const char *password)
{
    auto *r = static_cast<user_record *>(crtv_zalloc(sizeof(user_record)));
    auto *p = static_cast<user_pair *>(crtv_zalloc(sizeof(user_pair)));
    if (r == nullptr || p == nullptr) {
        crtv_free_if(r);
        crtv_free_if(p);
        _iqseterr(E_NOMEM);
        return nullptr;
    }
    p->user = user;
    p->password = password;
    r->kind = 1;
    r->u.pair = p;
    return r;
}

VLM_API void *vlm_alloc_conn_user_tcb(const char *user, const char *password, alltcb *)
{
    return vlm_alloc_conn_user(user, password);
}

VLM_API void *vlm_alloc_conn_user_tcb2(const char *user, const char *password, int32_t, alltcb *)
{
    return vlm_alloc_conn_user(user, password);
}

VLM_API void vlm_free_conn_user(void **record)
{
    if (record == nullptr || *record == nullptr)
        return;
    auto *r = static_cast<user_record *>(*record);
    if (r->kind == 1)
        crtv_free_if(r->u.pair);
    crtv_free(r);
    *record = nullptr;
}

VLM_API void *vlm_alloc_conn_cred(int32_t cred)
{
    auto *r = static_cast<user_record *>(crtv_zalloc(sizeof(user_record)));
    if (r == nullptr) {
        _iqseterr(E_NOMEM);
        return nullptr;
    }
    r->kind = 2;
    r->u.cred = cred;
    return r;
}

VLM_API void vlm_free_conn_cred(void **record)
{
    if (record == nullptr || *record == nullptr)
        return;
    crtv_free(*record);
    *record = nullptr;
}

} // extern "C"
