// Connections: the record over one named runtime connection, its login, logout, reconnect
// and close, and the bracket that keeps the runtime's current connection in step with the
// connection a call works on.
#include "dkw_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Names of runtime connections opened with the current-connection concept on; the first
// name given ends in 2.
std::atomic<long> xacon_counter{1};


void drop_text(char *&text)
{
    std::free(text);
    text = nullptr;
}

thread_ctx *thread() { return vlm_get_thread(); }

// Frees the runtime connection's name.  The thread's current name is compared by address,
// so it never keeps one that is freed.
void forget_name(tq_connection *conn)
{
    if (thread_ctx *t = thread(); t != nullptr && conn->conn_var != nullptr && t->curr_conn_name == conn->conn_var)
        t->curr_conn_name = nullptr;
    drop_text(conn->conn_var);
}

// A heap copy of text up to its first at sign; null without memory.
char *before_at(const char *text)
{
    const char *at = std::strchr(text, '@');
    const size_t n = at != nullptr ? static_cast<size_t>(at - text) : std::strlen(text);
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// A heap text of the parts one after the other; null without memory.
char *joined(const char *a, const char *b, const char *c)
{
    const size_t size = std::strlen(a) + std::strlen(b) + std::strlen(c) + 1;
    auto *out = static_cast<char *>(std::malloc(size));
    if (out != nullptr)
        std::snprintf(out, size, "%s%s%s", a, b, c);
    return out;
}

// The name of the next runtime connection of conn.
char *connection_name(const tq_connection *conn)
{
    if (conn->currentconn_flag == 0)
        return vlm_generate_name("conn");
    auto *name = static_cast<char *>(std::malloc(32));
    if (name != nullptr)
        std::snprintf(name, 32, "Xacon%ld", xacon_counter.fetch_add(1) + 1);
    return name;
}

// Opens the runtime connection of conn for the database information info (which may be the
// connection's own conn_dinfo): 0, or -1 with the error raised.
int32_t connection_setup(tq_connection *conn, const tq_database_info *info)
{
    char *name = connection_name(conn);
    if (name == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    const char *database = info->database_name;
    tq_database_info defaults{};
    if (database == nullptr) {
        if (tq_get_default_database_info(&defaults) != 0) {
            std::free(name);
            vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "tq_get_default_database_info failed");
            return -1;
        }
        database = defaults.database_name != nullptr ? defaults.database_name : "";
    }
    const char *server = conn->conn_cinfo.server_name;
    char *env = nullptr;
    if (server != nullptr && server[0] != '\0')
        env = conn->currentconn_flag != 0 ? joined("@", server, "") : joined(database, "@", server);
    else
        env = vlm_strdup(database);
    if (env == nullptr) {
        std::free(name);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    char current_user[DKW_USER_NAME_BUFFER];
    vlm_get_username(current_user, sizeof current_user);
    const char *user = current_user;
    if (info->user_name != nullptr) {
        if (info->password != nullptr) {
            user = info->user_name;
        } else if (dkw_rt.stcmpr(info->user_name, current_user) != 0) {
            std::free(name);
            std::free(env);
            vlm_client_error(conn, TQ_LIB_USAGE, -7561);
            return -1;
        }
    }
    // The locale hook of a server-side library; a client has nothing to refuse here.
    void *credentials = nullptr;
    if (info->password != nullptr)
        credentials = dkw_rt.vlm_alloc_conn_user(user, info->password);
    dkw_rt.sqli_connect_open(1, 0, env, name, credentials, conn->currentconn_flag != 0 ? 0 : 1);
    if (credentials != nullptr)
        dkw_rt.vlm_free_conn_user(&credentials);
    if (vlm_check_error(nullptr) != 0) {
        std::free(name);
        std::free(env);
        return -1;
    }
    // The texts of the login before are freed as they are replaced (the password wiped).
    char *db_copy = before_at(env);
    char *user_copy = vlm_strdup(user);
    char *password_copy = info->password != nullptr ? vlm_strdup(info->password) : nullptr;
    std::free(conn->conn_dinfo.database_name);
    std::free(conn->conn_dinfo.user_name);
    dkw_wipe_free(conn->conn_dinfo.password);
    conn->conn_dinfo.database_name = db_copy;
    conn->conn_dinfo.user_name = user_copy;
    conn->conn_dinfo.password = password_copy;
    forget_name(conn);
    conn->conn_var = name;
    std::free(env);
    return 0;
}

// What a login and a reconnect do once the runtime connection is open: it is the current
// one; it goes dormant and gets its default query.  A query that cannot be made closes the
// runtime connection again: -1 after -208.
int32_t after_setup(tq_connection *conn)
{
    if (thread_ctx *t = thread(); t != nullptr)
        t->curr_conn_name = conn->conn_var;
    conn->conn_flags |= DKW_CONN_CONNECTED;
    tq_query *q = dkw_new_query(conn, nullptr);
    if (q == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        dkw_rt.sqli_connect_close(3, nullptr, 0, 0);
        vlm_invalidate_current_conn();
        conn->conn_flags &= ~DKW_CONN_CONNECTED;
        forget_name(conn);
        return -1;
    }
    vlm_make_connection_dormant(conn);
    conn->default_query = q;
    conn->q = q;
    return 0;
}

bool bad_connection(tq_connection *conn) { return vlm_checkp(conn, DKW_CONNECTION) != 0; }

// A valid connection and the record or buffer a call fills: false (after -7520 at level 6,
// with the parameter's name when given) for a null one.
bool refuses(tq_connection *conn, const void *out, const char *param = nullptr)
{
    if (bad_connection(conn))
        return true;
    if (out != nullptr)
        return false;
    if (param != nullptr)
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7520, param);
    else
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
    return true;
}

} // namespace

void dkw_wipe_free(char *&text)
{
    if (text == nullptr)
        return;
    volatile char *p = text;
    while (*p != '\0')
        *p++ = '\0';
    std::free(text);
    text = nullptr;
}

extern "C" {

int32_t vlm_make_current_conn(tq_connection *conn)
{
    if (conn->currentconn_flag != 0)
        return 0;
    if ((conn->conn_flags & DKW_CONN_CONNECTED) == 0) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7470);
        return 1;
    }
    thread_ctx *t = thread();
    if (t != nullptr && t->curr_conn_name == conn->conn_var)
        return 0;
    if (t != nullptr)
        t->curr_conn_name = conn->conn_var;
    // The call's result is the runtime's sqlcode after it.
    return dkw_rt.sqli_connect_set(0, conn->conn_var, 0) < 0 ? 1 : 0;
}

void vlm_make_connection_dormant(tq_connection *conn)
{
    if (conn->currentconn_flag != 0 || (conn->conn_flags & DKW_CONN_CONNECTED) == 0)
        return;
    thread_ctx *t = thread();
    if (t == nullptr || t->curr_conn_name != conn->conn_var)
        return;
    dkw_rt.sqli_connect_set(0, conn->conn_var, 1);
    t->curr_conn_name = nullptr;
}

void vlm_invalidate_current_conn(void)
{
    if (thread_ctx *t = thread(); t != nullptr)
        t->curr_conn_name = nullptr;
}

VLM_API tq_connection *tq_server_connect(tq_connection_info *info)
{
    if (tq_init_library(0) == -1)
        return nullptr;
    if (info == nullptr) {
        vlm_client_error_param(nullptr, TQ_LIB_USAGE, -7520, "conn_info");
        return nullptr;
    }
    auto *conn = static_cast<tq_connection *>(vlm_clstalloc(sizeof(tq_connection), DKW_CONNECTION));
    if (conn == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    const uint32_t tag = conn->magic;
    std::memset(static_cast<void *>(conn), 0, sizeof *conn);
    conn->magic = tag;
    conn->builtin_types = static_cast<tq_type_desc **>(std::calloc(DKW_BUILTIN_TYPES, sizeof(tq_type_desc *)));
    conn->conn_cinfo.server_port = info->server_port;
    conn->conn_cinfo.server_name = vlm_strdup(info->server_name);
    conn->conn_cinfo.locale = vlm_strdup(info->locale);
    if (conn->builtin_types == nullptr || (info->server_name != nullptr && conn->conn_cinfo.server_name == nullptr) ||
        (info->locale != nullptr && conn->conn_cinfo.locale == nullptr)) {
        // Nothing of a connection that cannot be made stays allocated.
        std::free(conn->builtin_types);
        std::free(conn->conn_cinfo.server_name);
        std::free(conn->conn_cinfo.locale);
        vlm_clstfree(conn, DKW_CONNECTION);
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    conn->timeout = -1;
    return conn;
}

VLM_API int32_t tq_set_client_locale(tq_connection *conn, const char *locale)
{
    if (bad_connection(conn))
        return -1;
    char *copy = vlm_strdup(locale);
    if (locale != nullptr && copy == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    std::free(conn->client_locale);
    conn->client_locale = copy;
    return 0;
}

VLM_API int32_t tq_login(tq_connection *conn, tq_database_info *info)
{
    if (refuses(conn, info, "dbinfo"))
        return -1;
    if ((conn->conn_flags & DKW_CONN_LOGGED_IN) != 0) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7470);
        return -1;
    }
    if (connection_setup(conn, info) != 0 || after_setup(conn) != 0)
        return -1;
    conn->conn_flags |= DKW_CONN_LOGGED_IN;
    return 0;
}

VLM_API tq_connection *tq_open(const char *database, const char *user, const char *password)
{
    tq_connection_info cinfo{};
    tq_database_info dinfo{};
    if (tq_get_default_connection_info(&cinfo) != 0 || tq_get_default_database_info(&dinfo) != 0)
        return nullptr;
    tq_connection *conn = tq_server_connect(&cinfo);
    if (conn == nullptr)
        return nullptr;
    if (database != nullptr)
        dinfo.database_name = const_cast<char *>(database);
    if (user != nullptr)
        dinfo.user_name = const_cast<char *>(user);
    if (password != nullptr)
        dinfo.password = const_cast<char *>(password);
    if (tq_login(conn, &dinfo) == -1) {
        tq_close(conn);
        return nullptr;
    }
    return conn;
}

VLM_API int32_t tq_logout(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    if ((conn->conn_flags & DKW_CONN_CONNECTED) == 0)
        return 0;
    conn->conn_flags |= DKW_CONN_LOGOUT;
    if (dkw_query_finish(conn->q) == -1)
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
    while (conn->stmt_list != nullptr)
        if (dkw_drop_first_statement(conn) != 0)
            break;
    if (vlm_make_current_conn(conn) != 0) {
        conn->conn_flags &= ~DKW_CONN_LOGOUT;
        return -1;
    }
    dkw_rt.sqli_connect_close(3, nullptr, 0, 0);
    if (vlm_check_error(conn) != 0 && (conn->conn_flags & DKW_CONN_CONNECTED) != 0) {
        conn->conn_flags &= ~DKW_CONN_LOGOUT;
        return -1;
    }
    vlm_invalidate_current_conn();
    conn->conn_flags &= ~DKW_CONN_CONNECTED;
    forget_name(conn);
    dkw_free_query(conn->default_query);
    conn->default_query = nullptr;
    conn->q = nullptr;
    conn->conn_flags &= ~DKW_CONN_LOGOUT;
    return 0;
}

VLM_API int32_t tq_server_reconnect(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    if ((conn->conn_flags & DKW_CONN_CONNECTED) != 0) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7470);
        return -1;
    }
    // A connection found lost keeps its query records until the new runtime connection
    // gives it fresh ones.
    dkw_free_query(conn->default_query);
    conn->default_query = nullptr;
    conn->q = nullptr;
    if (connection_setup(conn, &conn->conn_dinfo) != 0)
        return -1;
    return after_setup(conn);
}

VLM_API int32_t tq_close(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    // Save sets first: their rows hold references on row and column types of the caches
    // cleared below.
    dkw_destroy_savesets(conn);
    if ((conn->conn_flags & DKW_CONN_CONNECTED) != 0)
        tq_logout(conn);
    while (conn->stmt_list != nullptr)
        dkw_drop_first_statement(conn);
    dkw_free_query(conn->default_query);
    conn->default_query = nullptr;
    conn->q = nullptr;
    forget_name(conn);
    drop_text(conn->conn_cinfo.server_name);
    drop_text(conn->conn_cinfo.locale);
    drop_text(conn->conn_dinfo.database_name);
    drop_text(conn->conn_dinfo.user_name);
    dkw_wipe_free(conn->conn_dinfo.password);
    drop_text(conn->client_locale);
    dkw_free_func_descs(conn);
    vlm_destroy_callbacks(conn);
    vlm_clear_type_cache(conn);
    std::free(conn->builtin_types);
    conn->builtin_types = nullptr;
    conn->timeout = -1;
    conn->timeout_callback = nullptr;
    conn->timeout_callback_data = nullptr;
    conn->timeout_flag = 0;
    vlm_clstfree(conn, DKW_CONNECTION);
    return 0;
}

VLM_API int32_t tq_set_connection_user_data(tq_connection *conn, void *data)
{
    if (bad_connection(conn))
        return -1;
    conn->user_data = data;
    return 0;
}

VLM_API int32_t tq_get_connection_user_data(tq_connection *conn, void **data)
{
    if (refuses(conn, data, "data"))
        return -1;
    *data = conn->user_data;
    return 0;
}

VLM_API int32_t tq_get_connection_info(tq_connection *conn, tq_connection_info *info)
{
    if (refuses(conn, info))
        return -1;
    *info = conn->conn_cinfo;
    return 0;
}

VLM_API int32_t tq_get_database_info(tq_connection *conn, tq_database_info *info)
{
    if (bad_connection(conn) || tq_valid_login(conn) == 0 || refuses(conn, info))
        return -1;
    *info = conn->conn_dinfo;
    return 0;
}

VLM_API int32_t tq_valid_login(tq_connection *conn)
{
    if (conn != nullptr && (conn->conn_flags & DKW_CONN_CONNECTED) != 0)
        return 1;
    vlm_client_error(conn, TQ_LIB_USAGE, -7401);
    return 0;
}

VLM_API int32_t tq_server_version(tq_connection *conn, char *buf, long len)
{
    if (refuses(conn, buf))
        return -1;
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    const char *version = dkw_rt.sqli_server_version();
    int32_t rc = -1;
    if (version != nullptr && len > 0) {
        // At most len bytes, the terminator among them: a longer version is cut.
        const size_t n = std::min(std::strlen(version), static_cast<size_t>(len) - 1);
        std::memcpy(buf, version, n);
        buf[n] = '\0';
        rc = 0;
    }
    vlm_make_connection_dormant(conn);
    return rc;
}

VLM_API int32_t tq_iskws(tq_connection *conn)
{
    if (bad_connection(conn) || vlm_make_current_conn(conn) != 0)
        return -1;
    const int32_t answer = dkw_rt.vlm_iskws();
    vlm_make_connection_dormant(conn);
    return answer;
}

VLM_API int32_t tq_last_serial(tq_connection *conn, long *serial)
{
    if (refuses(conn, serial))
        return -1;
    *serial = conn->q != nullptr ? conn->q->last_serial : 0;
    return 0;
}

VLM_API int32_t tq_last_serial8(tq_connection *conn, vlm_int8_t *serial)
{
    if (refuses(conn, serial))
        return -1;
    if (conn->q != nullptr)
        dkw_rt.vlm_int8copy(&conn->q->last_serial8, serial);
    else
        dkw_rt.vlm_int8cvlong(0, serial);
    return 0;
}

VLM_API int32_t tq_enable_current_connection_concept(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    conn->currentconn_flag = 1;
    return 0;
}

VLM_API int32_t tq_disable_current_connection_concept(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    conn->currentconn_flag = 0;
    return 0;
}

// The exported forms check their handle, which the internal bracket leaves to its callers.
VLM_API int32_t tq_make_current_conn(tq_connection *conn)
{
    if (bad_connection(conn))
        return 1;
    return vlm_make_current_conn(conn);
}

VLM_API int32_t tq_make_connection_dormant(tq_connection *conn)
{
    if (bad_connection(conn))
        return -1;
    vlm_make_connection_dormant(conn);
    return 0;
}

} // extern "C"

namespace {

// The default callback's reconnect of a lost connection.
int32_t reconnect_lost(tq_connection *conn)
{
    return conn != nullptr ? tq_server_reconnect(conn) : -1;
}

struct reconnect_installer {
    reconnect_installer() { dkw_set_reconnect(&reconnect_lost); }
} install_reconnect;

} // namespace
