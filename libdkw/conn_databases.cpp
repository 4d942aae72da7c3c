// The database operations that run on a temporary runtime connection: creating and dropping
// a database, and listing the databases of a server.
#include "dkw_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sqltypes.h"

namespace {


// "@" and the server: the connection's when it names one, else from the defaults as asked.
char *server_env(const tq_connection *conn, bool use_defaults)
{
    const char *server = conn != nullptr ? conn->conn_cinfo.server_name : nullptr;
    // An empty name counts as no name, so the fallbacks below still get their turn.
    if (server != nullptr && server[0] == '\0')
        server = nullptr;
    tq_connection_info defaults{};
    if (server == nullptr && use_defaults && tq_get_default_connection_info(&defaults) == 0)
        server = defaults.server_name;
    // The environment is consulted only while no name has been found. An empty name from the
    // defaults is not null, so it skips this step and ends as "default" below.
    if (server == nullptr)
        server = dkw_rt.vlm_getenv("VELMORTASERVER");
    if (server == nullptr || server[0] == '\0')
        server = "default";
    // The two extra bytes hold the at sign and the terminator: "srv" needs 3 + 2 = 5.
    const size_t size = std::strlen(server) + 2;
    auto *env = static_cast<char *>(std::malloc(size));
    if (env != nullptr)
        std::snprintf(env, size, "@%s", server);
    // The caller owns the text and frees it; null means the allocation failed.
    return env;
}

constexpr int32_t DROP = -1;

// The statement of a database operation: create with a logging mode (0 to 3) and with or
// without a storage space, or drop.  Null for a mode outside them.
const char *statement_text(int32_t logging, bool in_space)
{
    // Indexed by logging mode, then by storage space: mode 1 with a space gives " create database
    // ? in ? with log". The number of question marks must match the values bound in
    // database_statement, one without a space and two with one.
    static const char *const create[4][2] = {
        {" create database ?", " create database ? in ?"},
        {" create database ? with log", " create database ? in ? with log"},
        {" create database ? with buffered log", " create database ? in ? with buffered log"},
        {" create database ? with log mode ansi", " create database ? in ? with log mode ansi"},
    };
    // Tested before the range check, which would otherwise turn away -1 as an unknown mode.
    if (logging == DROP)
        return " drop database ?";
    if (logging < 0 || logging > 3)
        return nullptr;
    return create[logging][in_space ? 1 : 0];
}

void bind_text(const char *text)
{
    // The length includes the terminator, so "stores" is bound with length 7.
    dkw_rt.sqli_mt_ibind(CCHARTYPE, const_cast<char *>(text), static_cast<int32_t>(std::strlen(text) + 1), 0, nullptr,
                         0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0);
}

// Creates (logging 0 to 3) or drops (DROP) a database: 0, or -1.
int32_t database_statement(tq_connection *conn, tq_database_info *info, const char *space, int32_t logging)
{
    if (tq_init_library(0) == -1)
        return -1;
    // The connection may be null; it only supplies the server name and receives some of the
    // errors. One that is already connected is refused.
    if (conn != nullptr && (vlm_checkp(conn, DKW_CONNECTION) != 0 || (conn->conn_flags & DKW_CONN_CONNECTED) != 0))
        return -1;
    if (info == nullptr || info->database_name == nullptr)
        return -1;
    // Without a password no credentials are built below, so a named user is accepted only when it
    // equals the current user; another name raises -7561.
    if (info->user_name != nullptr && info->password == nullptr) {
        char current_user[DKW_USER_NAME_BUFFER];
        vlm_get_username(current_user, sizeof current_user);
        if (dkw_rt.stcmpr(info->user_name, current_user) != 0) {
            vlm_client_error(conn, TQ_LIB_USAGE, -7561);
            return -1;
        }
    }
    char *env = server_env(conn, true);
    char *name = vlm_generate_name("conn");
    // Either allocation may have failed. Freeing a null pointer does nothing, so one branch covers
    // both cases.
    if (env == nullptr || name == nullptr) {
        std::free(env);
        std::free(name);
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return -1;
    }
    void *credentials = nullptr;
    if (info->user_name != nullptr && info->password != nullptr)
        credentials = dkw_rt.vlm_alloc_conn_user(info->user_name, info->password);
    // The open below changes the runtime's current connection. Were the thread to keep its old
    // name, vlm_make_current_conn would take that connection for current and skip the switch.
    vlm_invalidate_current_conn();
    dkw_rt.sqli_connect_open(1, 0, env, name, credentials, 1);
    if (credentials != nullptr)
        dkw_rt.vlm_free_conn_user(&credentials);
    int32_t rc = -1;
    if (vlm_check_error(nullptr) == 0) {
        const bool in_space = logging != DROP && space != nullptr && space[0] != '\0';
        // No text means an unknown mode: rc stays -1, and control still reaches the close below.
        if (const char *text = statement_text(logging, in_space); text != nullptr) {
            // The names go as bound CHAR values, never inside the statement's text.
            sqlda *in = dkw_rt.sqli_mt_alloc_isqlda(0, in_space ? 2 : 1);
            bind_text(info->database_name);
            // The order of the binds follows the question marks: database first, then space.
            if (in_space)
                bind_text(space);
            const char *const pieces[] = {text, nullptr};
            _vlm_statement record{0, -1};
            dkw_rt.sqli_stmt(1, &record, pieces, in != nullptr ? in->sqld : 0, in != nullptr ? in->sqlvar : nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
            // The outcome is read before the close, so the close cannot replace the statement's
            // status.
            rc = vlm_check_error(nullptr) == 0 ? 0 : -1;
        }
        dkw_rt.sqli_connect_close(0, name, 0, 0);
    }
    std::free(name);
    std::free(env);
    return rc;
}

} // namespace

extern "C" {

// A caller's -1 equals DROP and would drop the named database, so it is passed on as 4, which
// statement_text refuses.
VLM_API int32_t tq_dbcreate(tq_connection *conn, tq_database_info *info, const char *dbspace, int32_t logging)
{
    // A mode outside 0 to 3 opens and closes the temporary connection and runs nothing.
    return database_statement(conn, info, dbspace, logging == DROP ? 4 : logging);
}

VLM_API int32_t tq_dbdrop(tq_connection *conn, tq_database_info *info)
{
    return database_statement(conn, info, nullptr, DROP);
}

// Returns the number of names, or -1. A null connection asks the runtime directly, a connected one
// is made current for the call, and an unconnected one gets a temporary runtime connection to its
// server.
VLM_API int32_t tq_get_dbnames(tq_connection *conn, char **names, int32_t n, char *buf, int32_t size)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (conn != nullptr && vlm_checkp(conn, DKW_CONNECTION) != 0)
        return -1;
    int32_t count = 0;
    if (conn == nullptr) {
        if (dkw_rt.sqgetdbs(&count, names, n, buf, size) < 0) {
            vlm_check_error(nullptr);
            count = -1;
        }
        return count;
    }
    // Read once, so that the clean-up at the end undoes the same set-up that was chosen here.
    const bool connected = (conn->conn_flags & DKW_CONN_CONNECTED) != 0;
    char *name = nullptr;
    if (connected) {
        if (vlm_make_current_conn(conn) != 0)
            return -1;
    } else {
        // With false the library's default connection information is passed over: a connection
        // without a server name goes to the environment, then to "default".
        char *env = server_env(conn, false);
        name = vlm_generate_name("conn");
        if (env == nullptr || name == nullptr) {
            std::free(env);
            std::free(name);
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
            return -1;
        }
        vlm_invalidate_current_conn();
        dkw_rt.sqli_connect_open(1, 0, env, name, nullptr, 1);
        // The environment text is finished with once the open returns, but the name has to live
        // until the close.
        std::free(env);
        if (vlm_check_error(conn) != 0) {
            std::free(name);
            return -1;
        }
    }
    if (dkw_rt.sqgetdbs(&count, names, n, buf, size) < 0) {
        vlm_check_error(conn);
        count = -1;
    }
    // A borrowed connection is only made dormant and stays open, while the temporary one is closed
    // by name before that name is freed.
    if (connected) {
        vlm_make_connection_dormant(conn);
    } else {
        dkw_rt.sqli_connect_close(0, name, 0, 0);
        vlm_invalidate_current_conn();
        std::free(name);
    }
    return count;
}

} // extern "C"
