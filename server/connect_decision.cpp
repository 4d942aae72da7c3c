// The answer to a connect request: the login first (against the user table, refusing
// whatever the table cannot vouch for), then the database the request's options name.
#include "net/asfc_records.h"
#include "platform/user_table.h"
#include "velmsrv.h"

namespace vs {

namespace {

constexpr int32_t bad_login = -951;
constexpr int32_t no_password = -952;
constexpr int32_t malformed_request = -408;
// The warning word of an acceptance that opened a database.
constexpr int32_t opened_database = 0x1;
// Option kinds whose primary value is a database to open ("-d").
constexpr int32_t opt_database = 2;
constexpr int32_t opt_database_or_server = 11;

std::string text(const char *t) { return t != nullptr ? t : ""; }

std::string database_of(const asf_connitem *item)
{
    if (item != nullptr && item->kind == ASFC_ITEM_OPTIONS && item->ptr != nullptr) {
        const auto *o = static_cast<const asf_connopts *>(item->ptr);
        if (o->kind == opt_database || o->kind == opt_database_or_server)
            return text(o->primary);
    }
    return "";
}

void open_database(const server_config &cfg, connect_decision *d)
{
    if (d->database.empty()) {
        // A full engine says so without a database too.
        d->warning = cfg.sqli.full_engine ? 0x4 : 0;
        d->why = "accepted without a database";
        return;
    }
    d->sql_error = db_open(cfg.data_dir, d->database, cfg.no_create, &d->db, &d->why);
    if (d->sql_error != 0)
        d->param = d->database;
    if (d->sql_error == 0) {
        // As the database statements report it (sql_stmt.cpp): an ANSI database, floats
        // that travel as DECIMAL.
        d->warning = (cfg.sqli.no_log ? 0 : opened_database) | (cfg.sqli.ansi ? 0x2 : 0) |
                     (cfg.sqli.floats_as_decimal ? 0x8 : 0) |
                     (cfg.sqli.full_engine ? 0x4 : 0);
        d->why = "accepted with its database";
    }
}

} // namespace

connect_decision connect_decide(const server_config &cfg, const asf_conninfo *ci,
                                const asf_connitem *item)
{
    connect_decision d;
    if (ci == nullptr) {
        d.sql_error = bad_login;
        d.why = "no connection information";
        return d;
    }
    d.user = text(ci->cred.user);
    d.database = database_of(item);
    // The caller's -1 stands for the default, which the client puts in the request: a
    // request never carries it, nor any other value below 1.
    if (ci->proto.version < 1 || ci->proto.revision < 1) {
        d.sql_error = malformed_request;
        d.why = "the protocol information holds version " + std::to_string(ci->proto.version) +
                " and transport revision " + std::to_string(ci->proto.revision) +
                ", where a request carries 1 or more (the defaults 61 and 1)";
        return d;
    }
    d.param = d.user;
    if (d.user.empty()) {
        d.sql_error = bad_login;
        d.why = "no user";
        return d;
    }
    if (ci->cred.password == nullptr || ci->cred.password[0] == '\0') {
        d.sql_error = no_password;
        d.why = "no password";
        return d;
    }
    int32_t rc = login_check(cfg.users, d.user, ci->cred.password);
    if (rc != PLAT_USER_OK) {
        d.sql_error = bad_login;
        d.why = rc == PLAT_USER_REFUSED ? "bad user or password"
                : rc == PLAT_USER_BAD_ENTRY ? "the user's entry cannot be read"
                                            : "the user table cannot be used";
        return d;
    }
    open_database(cfg, &d);
    return d;
}

connect_decision connect_decide_verified(const server_config &cfg, const std::string &user,
                                         const asf_connitem *item)
{
    connect_decision d;
    d.user = user;
    d.database = database_of(item);
    d.param = d.user;
    if (d.user.empty()) {
        d.sql_error = bad_login;
        d.why = "the modules verified no user";
        return d;
    }
    open_database(cfg, &d);
    if (d.sql_error == 0)
        d.why += " (verified by the modules)";
    return d;
}

} // namespace vs
