// The common connect sequence: the connection's locale contexts, its translation library and
// name, the transport started once per process, the connect request through the
// association layer and the server's answer, and the session set up over the open
// association.  The password goes to the association layer only: every copy made on the
// way is wiped.
#include "session.h"

#include "connstr.h"
#include "dsn.h"
#include "proto/proto.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "core/lvx_contexts.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "net/asf.h"
#include "net/asfc_records.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "sqliapi.h"
#include "sqlrt/wire/sqlidebug.h"
#include "vlmenv.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int32_t cli_name_counter = 0;

namespace {

// The connect request's fixed words: the client's version text (eight characters and two
// blanks), its product stamp (eleven characters), the protocol and its number.
constexpr char client_version[] = "9.22.TC1  ";
constexpr char product_stamp[] = "velmodbc3.0";
static_assert(sizeof client_version == 11 && sizeof product_stamp == 12);
constexpr int32_t protocol_number = 305;
constexpr int32_t open_session = 3;
constexpr int32_t option_database = 2;
constexpr int32_t option_no_database = 6;
constexpr size_t server_bytes = 256;
constexpr size_t database_bytes = 260;

std::atomic<bool> g_transport_started{false};
// The locale contexts the driver has prepared (under the runtime's locale-context lock).
int32_t g_locale_contexts = 0;

bool proc_lock_take()
{
    const int rc = cli_proc_lock != nullptr ? plat_mutex_wait(cli_proc_lock) : PLAT_WAIT_FAILED;
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

void proc_lock_release() { plat_mutex_release(cli_proc_lock); }

// A narrow text that may hold the password: wiped when it goes.
struct secret {
    std::vector<char> bytes;
    ~secret() { wipe(); }
    void wipe()
    {
        volatile char *p = bytes.data();
        for (size_t i = 0; i < bytes.size(); ++i)
            p[i] = 0;
        bytes.clear();
    }
    void set(const std::string &text)
    {
        wipe();
        bytes.assign(text.begin(), text.end());
        bytes.push_back('\0');
    }
    const char *c_str() const { return bytes.empty() ? "" : bytes.data(); }
    bool empty() const { return bytes.size() <= 1; }
};

void wipe_string(std::string &s)
{
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

// A decimal setting of the runtime, read as atol reads it; false when unset or without
// digits.  A number past the range reads as the range's end.
bool setting_number(const char *name, long long *out)
{
    const char *v = vlm_getenv(name);
    if (v == nullptr || v[0] == '\0')
        return false;
    char *end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v, &end, 10);
    if (end == v)
        return false;
    *out = n;
    return true;
}

asf_callctl call_block(asf_assoc *assoc)
{
    asf_callctl call{};
    call.flags = ASF_CALL_SYNC;
    call.timeout = -1;
    call.ascid = assoc;
    return call;
}

SQLRETURN post_call(cli_handle *h, const asf_callctl &call, int32_t *warn)
{
    const int32_t code = call.asfcode < 0 ? call.asfcode : CLI_SRV_PROTOCOL;
    return cli_post_server_error(h, code, call.errstr[0] != '\0' ? call.errstr : nullptr, warn);
}

char *dup_or_null(const std::string &text) { return text.empty() ? nullptr : asfc_strdup(text.c_str()); }

// The records of one connect request, freed (and the password wiped) together.
struct request_records {
    asf_conninfo *ci = nullptr;
    asf_connitem *item = nullptr;
    evlist env{};
    bool env_built = false;
    char *servers = nullptr;
    ~request_records()
    {
        if (ci != nullptr && ci->cred.password != nullptr) {
            volatile char *p = ci->cred.password;
            while (*p != '\0')
                *p++ = '\0';
        }
        asf_conninfo_free(ci);
        asf_connitem_free(item);
        if (env_built)
            _osfreevlist(&env);
        std::free(servers);
    }
};

// The connection's server and database names as the connect sends them: converted to the
// data source's code set (the wide build always, the narrow build's database only when a
// library is loaded) and terminated.
SQLRETURN target_names(cli_dbc *dbc, std::string *server, std::string *database, int32_t *warn)
{
    const cli_connattrs &s = dbc->settings;
    char sbuf[server_bytes + 1] = {};
    char dbuf[database_bytes + 1] = {};
#if defined(CLI_WIDE)
    int32_t in = 2 * cli_wlen(s.server);
    int32_t out = static_cast<int32_t>(server_bytes);
    int32_t rc = cli_wide_to_dsn(dbc, s.server, &in, sbuf, &out);
    if (rc == 0) {
        sbuf[out < 0 ? 0 : out] = '\0';
        in = 2 * cli_wlen(s.database);
        out = static_cast<int32_t>(database_bytes);
        rc = cli_wide_to_dsn(dbc, s.database, &in, dbuf, &out);
        dbuf[rc == 0 && out >= 0 ? out : 0] = '\0';
    }
#else
    std::snprintf(sbuf, sizeof sbuf, "%s", reinterpret_cast<const char *>(s.server));
    int32_t in = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(s.database)));
    int32_t out = static_cast<int32_t>(database_bytes);
    int32_t rc = cli_narrow_to_dsn(dbc, s.database, &in, dbuf, &out);
    dbuf[rc == 0 && out >= 0 ? out : 0] = '\0';
#endif
    if (rc != 0)
        return cli_post_error(&dbc->h, -rc, warn);
    *server = sbuf;
    *database = dbuf;
    return CLI_OK;
}

// The client context, the database context and the thread's current context for the
// connection.  Narrow build: the client context only.
SQLRETURN prepare_locales(cli_dbc *dbc, lvx_key *client_key, lvx_key *db_key, int32_t *warn)
{
    lvx_context *client = nullptr;
    {
        os_mutex_guard hold(lvx_list_lock);
        if (!hold.held())
            return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
        lvx_context *global = get_lvx_env() != nullptr ? &lvx_env : nullptr;
        // The first connect of the process makes the global context the client's, unless
        // the runtime has loaded it already for other values.
        if (g_locale_contexts == 0 && global != nullptr && global->settings != nullptr &&
            lvx_loaded_modes(global->settings) == 0) {
            lvx_settings *st = global->settings;
            if (lvx_set_value(st, LVX_CLIENT_LOCALE, client_key->values[LVX_CLIENT_LOCALE], false) != 0 ||
                lvx_set_value(st, LVX_DB_LOCALE, client_key->values[LVX_DB_LOCALE], false) != 0)
                return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
            if (const int32_t rc = lvx_env_switch(global); rc != 0)
                return cli_post_server_error(&dbc->h, rc == -2 ? CLI_SRV_NO_MEMORY : rc, nullptr, warn);
            ++g_locale_contexts;
            client = global;
        }
    }
    if (client == nullptr)
        (void)lvx_env_find(client_key, &client);
    if (!cli_wide_build) {
        db_key = nullptr;
    } else if (db_key != nullptr) {
        // A context already made for these values serves again: connections that come and
        // go do not grow the process's list.
        lvx_context *db = nullptr;
        if (lvx_env_find(db_key, &db) != 0) {
            if (const int32_t rc = lvx_env_create(db_key, &db, 0); rc != 0)
                return cli_post_server_error(&dbc->h, rc == -1 ? CLI_SRV_NO_MEMORY : rc, nullptr, warn);
        }
        dbc->db_lvx = db;
    }
    if (client == nullptr) {
        if (const int32_t rc = lvx_env_create(client_key, &client, 0); rc != 0)
            return cli_post_server_error(&dbc->h, rc == -1 ? CLI_SRV_NO_MEMORY : rc, nullptr, warn);
    }
    dbc->conninfo->client_lvx = client;
    set_lvx_env(client);
    return CLI_OK;
}

char *narrow_copy(const cli_char *text)
{
    const std::string t = cli_text_narrow(text);
    return crtv_dup(t.c_str());
}

} // namespace

void cli_locale_first_context(cli_dbc *dbc)
{
    os_mutex_guard hold(lvx_list_lock);
    if (!hold.held() || g_locale_contexts != 0)
        return;
    lvx_context *global = get_lvx_env() != nullptr ? &lvx_env : nullptr;
    if (global == nullptr || global->settings == nullptr || lvx_env_switch(global) != 0)
        return;
    ++g_locale_contexts;
    set_lvx_env(global);
    if (dbc->conninfo != nullptr)
        dbc->conninfo->client_lvx = global;
}

int32_t cli_conn_number(cli_dbc *dbc, int32_t *counter, int32_t *warn)
{
    if (!proc_lock_take()) {
        cli_post_error(&dbc->h, CLI_E_LOCK, warn);
        return -1;
    }
    const int32_t n = ++*counter;
    proc_lock_release();
    return n;
}

int32_t cli_conn_attempts()
{
    long long n = 0;
    if (!setting_number("VELMORTACONRETRY", &n) || n < 1)
        return 1;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t cli_conn_timelimit()
{
    long long n = 0;
    if (!setting_number("VELMORTACONTIME", &n) || n <= 0)
        return -1;
    // Milliseconds past 32 bits are the largest limit there is, never a wrapped one.
    return n > INT32_MAX / 1000 ? INT32_MAX : static_cast<int32_t>(n * 1000);
}

void cli_server_version_parse(const char *text, int16_t *version, int16_t *owner_width)
{
    const char *p = text != nullptr ? text : "";
    if (const char *word = std::strstr(p, "Version"); word != nullptr)
        p = word;
    while (*p != '\0' && std::isdigit(static_cast<unsigned char>(*p)) == 0)
        ++p;
    int32_t v = 500;
    if (*p != '\0') {
        // "%d.%d", each part bounded so that the version stays a 16-bit number.
        int32_t major = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
            major = major < 1000 ? major * 10 + (*p - '0') : major;
            ++p;
        }
        int32_t minor = 0;
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
                minor = minor < 1000 ? minor * 10 + (*p - '0') : minor;
                ++p;
            }
        }
        v = major * 100 + minor;
        if (v > INT16_MAX)
            v = INT16_MAX;
    }
    *version = static_cast<int16_t>(v);
    *owner_width = static_cast<int16_t>(v < 920 ? 8 : 32);
}

bool cli_locale_snap_client(const cli_connattrs *settings, lvx_key *snapshot)
{
    snapshot->values[LVX_CLIENT_LOCALE] = narrow_copy(settings->client_locale);
    snapshot->values[LVX_DB_LOCALE] = narrow_copy(settings->db_locale);
    return snapshot->values[LVX_CLIENT_LOCALE] != nullptr && snapshot->values[LVX_DB_LOCALE] != nullptr;
}

bool cli_locale_snap_db(const cli_connattrs *settings, lvx_key *snapshot)
{
    snapshot->values[LVX_CLIENT_LOCALE] = narrow_copy(settings->db_locale);
    snapshot->values[LVX_DB_LOCALE] = narrow_copy(settings->db_locale);
    return snapshot->values[LVX_CLIENT_LOCALE] != nullptr && snapshot->values[LVX_DB_LOCALE] != nullptr;
}

void cli_locale_snap_free(lvx_key *snapshot)
{
    for (char *&v : snapshot->values) {
        crtv_free(v);
        v = nullptr;
    }
}

void cli_tmpenv_clear(cli_dbc *dbc)
{
    static const char *const cleared[5] = {"VELMORTASERVER=", "WIN32HOST=", "WIN32SERVICE=", "WIN32PROTOCOL=",
                                           "WIN32OPTIONS="};
    for (const char *c : cleared)
        vlm_putenv(c);
    for (char *&t : dbc->settings.env_texts) {
        std::free(t);
        t = nullptr;
    }
}

bool cli_transport_started() { return g_transport_started.load(std::memory_order_acquire); }

void cli_transport_forget() { g_transport_started.store(false, std::memory_order_release); }

SQLRETURN cli_transport_start(cli_dbc *dbc, int32_t *warn)
{
    if (cli_transport_started())
        return CLI_OK;
    if (!proc_lock_take())
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    SQLRETURN rc = CLI_OK;
    if (!cli_transport_started()) {
        asf_callctl call = call_block(nullptr);
        asf_request req;
        asf_request_init(ASF_INIT, &req);
        // The words 21, 4, 0, 10, 0 and 100, and no protocol entry of the driver's own: the
        // layer's table.
        req.u.init.flags = 21;
        req.u.init.lower[0] = 4;
        req.u.init.lower[1] = 0;
        req.u.init.config = 10;
        req.u.init.config_kept[0] = 0;
        req.u.init.config_kept[1] = 100;
        if (ASF_Call(&call, &req) != 0) {
            rc = post_call(&dbc->h, call, warn);
        } else {
            sqlidebug_init();
            // The runtime's detach shuts the layer down again.
            {
                os_mutex_guard setup(net_init_lock);
                net_layer_used = true;
            }
            g_transport_started.store(true, std::memory_order_release);
        }
    }
    proc_lock_release();
    return rc;
}

SQLRETURN cli_connect_result(cli_dbc *dbc, const asf_connstatus *result, int32_t *warn)
{
    if (result == nullptr || result->subkind != ASFC_STATUS_ERRORS || result->sql_error > 0)
        return cli_post_server_error(&dbc->h, CLI_SRV_PROTOCOL, nullptr, warn);
    if (result->sql_error == 0) {
        if (const int32_t w = result->warning; w != 0) {
            dbc->db_has_transactions = (w & 0x1) != 0 ? 1 : 0;
            dbc->db_implicit_transactions = (w & 0x2) != 0 ? 1 : 0;
            dbc->db_full_engine = (w & 0x4) != 0 ? 1 : 0;
            dbc->db_decimal_floats = (w & 0x8) != 0 ? 1 : 0;
        }
        return CLI_OK;
    }
    std::string param;
    const asf_errentry *e = result->nentries > 0 ? result->entries : nullptr;
    if (e != nullptr && e->message != nullptr && e->length > 0)
        param.assign(e->message, static_cast<size_t>(e->length));
    if (result->sql_error == CLI_SRV_NO_PASSWORD)
        param = cli_text_narrow(dbc->settings.uid);
    return cli_post_server_error(&dbc->h, result->sql_error, param.empty() ? nullptr : param.c_str(), warn);
}

SQLRETURN cli_connect_request(cli_dbc *dbc, const char *database, int32_t *warn)
{
    request_records rec;
    if (cli_build_server_list(dbc, &rec.servers, warn) != CLI_OK)
        return CLI_ERROR;
    std::memset(dbc->assoc_words, 0, sizeof dbc->assoc_words);
    // The database's properties are the answer's alone: none stays from an earlier session.
    dbc->db_has_transactions = dbc->db_implicit_transactions = dbc->db_full_engine = dbc->db_decimal_floats = 0;
    // Nor does the server information of an earlier session's server.
    dbc->server_info = cli_srvinfo{};

    const cli_connattrs &s = dbc->settings;
    std::string user = cli_text_narrow(s.uid);
    secret password;
    {
        std::string plain = cli_text_narrow(s.pwd);
        password.set(plain);
        wipe_string(plain);
    }
    const std::string server = cli_text_narrow(s.server);
    rec.ci = asf_conninfo_new();
    rec.item = asf_connitem_new(ASFC_ITEM_OPTIONS);
    bool ok = rec.ci != nullptr && rec.item != nullptr;
    if (ok) {
        asf_conninfo *ci = rec.ci;
        std::snprintf(ci->service, sizeof ci->service, "%s", "srvexec");
        ci->version = asfc_strdup(client_version);
        ci->stamp = asfc_strdup(product_stamp);
        ci->protocol = asfc_strdup("sqli");
        ci->capability = protocol_number;
        ci->cred.kind = 1;
        ci->cred.user = dup_or_null(user);
        ci->cred.password = password.empty() ? nullptr : asfc_strdup(password.c_str());
        ci->proto.version = -1;
        ci->proto.revision = -1;
        ok = ci->version != nullptr && ci->stamp != nullptr && ci->protocol != nullptr &&
             (user.empty() || ci->cred.user != nullptr) && (password.empty() || ci->cred.password != nullptr);
    }
    password.wipe();
    if (ok) {
        auto *o = static_cast<asf_connopts *>(rec.item->ptr);
        o->kind = s.no_database != 0 ? option_no_database : option_database;
        o->flags = 3;
        o->server = asfc_strdup(server.c_str());
        o->primary = asfc_strdup(s.no_database != 0 ? "" : database);
        ok = o->server != nullptr && o->primary != nullptr;
    }
    if (!ok)
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    if (_oscpevlist(&rec.env, rec.servers, nullptr) != 0)
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    rec.env_built = true;

    asf_callctl call = call_block(nullptr);
    call.timeout = cli_conn_timelimit();
    asf_request req;
    asf_request_init(open_session, &req);
    req.u.open.flags = 0;
    req.u.open.address.kind = 3;
    req.u.open.address.text = dbc->conninfo->target;
    req.u.open.attempts = cli_conn_attempts();
    req.u.open.status = reinterpret_cast<uint8_t *>(dbc->assoc_words);
    req.u.open.conninfo = rec.ci;
    req.u.open.env = &rec.env;
    req.u.open.connitem = rec.item;
    if (ASF_Call(&call, &req) != 0) {
        if (call.asfcode == ASF_REFUSED) {
            // Opened, then refused: the server's answer says why, and the association goes.
            dbc->assoc = req.u.open.assoc;
            const asf_connitem *item = req.u.open.reply_connitem;
            const auto *status = item != nullptr && item->kind == ASFC_ITEM_STATUS
                                     ? static_cast<const asf_connstatus *>(item->ptr)
                                     : nullptr;
            if (cli_connect_result(dbc, status, warn) == CLI_OK)
                cli_post_server_error(&dbc->h, CLI_SRV_PROTOCOL, nullptr, warn);
            if (dbc->assoc != nullptr)
                cli_assoc_release(dbc, warn);
            dbc->assoc = nullptr;
            return CLI_ERROR;
        }
        if (call.asfcode == CLI_SRV_NO_PASSWORD && call.errstr[0] == '\0')
            return cli_post_server_error(&dbc->h, call.asfcode, user.empty() ? nullptr : user.c_str(), warn);
        return post_call(&dbc->h, call, warn);
    }
    dbc->assoc = req.u.open.assoc;
    const asf_connitem *item = req.u.open.reply_connitem;
    const auto *status =
        item != nullptr && item->kind == ASFC_ITEM_STATUS ? static_cast<const asf_connstatus *>(item->ptr) : nullptr;
    if (cli_connect_result(dbc, status, warn) != CLI_OK) {
        // An open the server answered with an error is of no use.
        cli_assoc_release(dbc, warn);
        dbc->assoc = nullptr;
        return CLI_ERROR;
    }
    const asf_conninfo *peer = req.u.open.peer_conninfo;
    cli_server_version_parse(peer != nullptr ? peer->version : nullptr, &dbc->server_version, &dbc->owner_width);
    dbc->server_caps = peer != nullptr ? peer->capability : 0;
    dbc->protocol_level = dbc->server_caps;
    return CLI_OK;
}

SQLRETURN cli_connect_session(cli_dbc *dbc, int32_t *warn)
{
    // The runtime's first use on this thread reads the settings, which another thread's
    // environment allocation or connect may be writing under the process lock.
    if (!proc_lock_take())
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    dbc->rt_os_block = CheckOsInit();
    dbc->rt_gen_block = CheckGenInit();
    proc_lock_release();
    lvx_key client_key{};
    lvx_key db_key{};
    struct snaps_guard {
        lvx_key *a;
        lvx_key *b;
        ~snaps_guard()
        {
            cli_locale_snap_free(a);
            cli_locale_snap_free(b);
        }
    } snaps{&client_key, &db_key};
    if (!cli_locale_snap_client(&dbc->settings, &client_key) ||
        (cli_wide_build && !cli_locale_snap_db(&dbc->settings, &db_key)))
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    if (dbc->conninfo == nullptr) {
        dbc->conninfo = static_cast<cli_conninfo *>(std::calloc(1, sizeof(cli_conninfo)));
        if (dbc->conninfo == nullptr)
            return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    }
    // The thread's context goes back to what it was when the connect fails.
    lvx_context *thread_context = get_lvx_env();
    if (prepare_locales(dbc, &client_key, &db_key, warn) != CLI_OK) {
        if (thread_context != nullptr)
            set_lvx_env(thread_context);
        return CLI_ERROR;
    }

    // The translation library.
    if (!proc_lock_take()) {
        if (thread_context != nullptr)
            set_lvx_env(thread_context);
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    }
    int32_t client_cs = 0;
    int32_t db_cs = 0;
    const SQLRETURN loaded = cli_xlat_load(dbc, &client_cs, &db_cs, 0, warn);
    proc_lock_release();
    if (loaded != CLI_OK) {
        cli_xlat_unload(dbc, warn);
        if (thread_context != nullptr)
            set_lvx_env(thread_context);
        return loaded;
    }

    bool env_changed = false;
    bool proc_locked = false;
    auto fail = [&](SQLRETURN rc) {
        if (env_changed) {
            cli_tmpenv_clear(dbc);
            env_changed = false;
        }
        if (proc_locked) {
            proc_lock_release();
            proc_locked = false;
        }
        // Nothing of the session is kept: the association, the buffer and the texts go.
        if (dbc->assoc != nullptr) {
            int32_t ignored = 0;
            cli_assoc_release(dbc, &ignored);
            dbc->assoc = nullptr;
        }
        if (dbc->conninfo != nullptr)
            dbc->conninfo->rt.iobuf = nullptr;
        cli_free(dbc->msgbuf);
        dbc->msgbuf = nullptr;
        cli_conninfo_free(dbc);
        cli_xlat_unload(dbc, warn);
        set_forkflag(0);
        if (thread_context != nullptr)
            set_lvx_env(thread_context);
        return rc == CLI_OK ? CLI_ERROR : rc;
    };

    const int32_t number = cli_conn_number(dbc, &cli_name_counter, warn);
    if (number < 0)
        return fail(CLI_ERROR);
    char name[32];
    std::snprintf(name, sizeof name, "Conn%d", number);

    std::string server;
    std::string database;
    if (target_names(dbc, &server, &database, warn) != CLI_OK)
        return fail(CLI_ERROR);
    std::string target = dbc->settings.no_database != 0 ? "@" + server : database + "@" + server;
    if (cli_conninfo_set(dbc, target.c_str(), name, nullptr, nullptr, 1, warn) != CLI_OK)
        return fail(CLI_ERROR);

    if (cli_transport_start(dbc, warn) != CLI_OK)
        return fail(CLI_ERROR);

    // The runtime's settings name this connection's server from here to the environment
    // sent (the server-list step and the connect request read them): one connect at a
    // time, whether its server comes from a data source or from settings.
    if (!proc_lock_take())
        return fail(cli_post_error(&dbc->h, CLI_E_LOCK, warn));
    proc_locked = true;
    if ((dbc->settings.present & CLI_KW_DSN) == 0)
        env_changed = cli_srventry_env(dbc) != 0;

    if (cli_connect_request(dbc, database.c_str(), warn) != CLI_OK)
        return fail(CLI_ERROR);
    const char *delimident = vlm_getenv("DELIMIDENT");
    dbc->delimident = delimident != nullptr && delimident[0] == 'y' ? 1 : 0;
    if (cli_query_server_kind(dbc, warn) != CLI_OK)
        return fail(CLI_ERROR);
    if (cli_msgbuf_new(&dbc->h, dbc, &dbc->msgbuf, warn) != CLI_OK)
        return fail(CLI_ERROR);
    cli_set_protocol_features(dbc);
    set_forkflag(1);
    if (dbc->server_version != 500 && cli_send_env(dbc, warn) != CLI_OK)
        return fail(CLI_ERROR);

    if (env_changed) {
        cli_tmpenv_clear(dbc);
        env_changed = false;
    }
    proc_lock_release();
    proc_locked = false;
    cli_set_state(&dbc->h, CLI_DBC_CONNECTED);
    dbc->tx_open = 0;
    cli_apply_pending_attrs(dbc, warn);
    cli_apply_odbc_types_only(dbc);
    cli_autocommit_probe(dbc);
    cli_set_float_format(dbc);
    return CLI_OK;
}
