// The names of the connection whose open runs, for the diagnostics records the open makes:
// a refused CONNECT is reported with the server and connection it was meant for.
#include "sqlrt/sqli_diag.h"

#include "core/cfg_getenv.h"
#include "sqlrt/sqli_conn.h"
#include "vlmpaths.h"

#include <cstring>

namespace {

constexpr size_t database_size = 261;

void put_name(char *field, const char *text)
{
    const size_t n = text != nullptr ? strnlen(text, SQLI_DIAG_NAME_SIZE - 1) : 0;
    std::memcpy(field, text != nullptr ? text : "", n);
    field[n] = '\0';
}

} // namespace

void sqli_diag_opening(sqlitcb *s, const sqli_connection *c)
{
    if (s == nullptr)
        return;
    s->diag_opening = c;
    s->diag_opening_server[0] = '\0';
    if (c == nullptr)
        return;
    // The server part of the database text, else the default server.
    char server[SQLI_DIAG_NAME_SIZE];
    char database[database_size];
    int32_t path_flag = 0;
    int32_t dslash_flag = 0;
    if (c->dbenv != nullptr &&
        _gpdbenv(c->dbenv, server, sizeof server, database, sizeof database, &path_flag, &dslash_flag) == 0 &&
        server[0] != '\0')
        put_name(s->diag_opening_server, server);
    else
        put_name(s->diag_opening_server, vlm_getenv("VELMORTASERVER"));
}

bool sqli_conn_diag_names(const sqlitcb *s, const char **server, const char **name)
{
    const auto *c = static_cast<const sqli_connection *>(s->diag_opening);
    if (c == nullptr)
        return false;
    *server = c->server != nullptr ? c->server : s->diag_opening_server;
    *name = c->name != nullptr ? c->name : "";
    return true;
}
