// SQLite's failures as the server's error numbers, through one table.  Each number has its
// text in the runtime's message files (clientrt/msg/sqlrt.txt), so a client shows it as it
// shows its own; the ISAM word carries SQLite's extended result code, and the message
// parameter the name or text the message refers to.
#include <sqlite3.h>

#include <cstring>

#include "sql_engine.h"

namespace vs {

namespace {

// A row of the table: an extended result code (or a primary one, matched when no extended
// row matches), the words the SQLite message starts with (empty: any), our number, and
// whether the parameter is the word after the match (a name) or SQLite's whole message.
struct error_row {
    int rc;
    const char *starts;
    int32_t code;
    enum { none, name_after, message } param;
};

const error_row table[] = {
    {SQLITE_ERROR, "no such table: ", e_no_table, error_row::name_after},
    {SQLITE_ERROR, "no such column: ", e_no_column, error_row::name_after},
    {SQLITE_ERROR, "no such index: ", e_no_index, error_row::name_after},
    {SQLITE_ERROR, "table ", e_table_exists, error_row::name_after},   // "table t already exists"
    {SQLITE_ERROR, "index ", e_index_exists, error_row::name_after},
    {SQLITE_ERROR, "near ", e_syntax, error_row::name_after},
    {SQLITE_ERROR, "incomplete input", e_syntax, error_row::none},
    {SQLITE_ERROR, "unrecognized token", e_syntax, error_row::message},
    {SQLITE_ERROR, "cannot start a transaction within a transaction", e_in_transaction,
     error_row::none},
    {SQLITE_ERROR, "cannot commit - no transaction is active", e_no_transaction, error_row::none},
    {SQLITE_ERROR, "cannot rollback - no transaction is active", e_no_transaction,
     error_row::none},
    {SQLITE_ERROR, "", e_failed, error_row::message},
    {SQLITE_CONSTRAINT_UNIQUE, "", e_duplicate, error_row::message},
    {SQLITE_CONSTRAINT_PRIMARYKEY, "", e_duplicate, error_row::message},
    {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: ", e_not_null, error_row::name_after},
    {SQLITE_CONSTRAINT_CHECK, "", e_check, error_row::message},
    {SQLITE_CONSTRAINT_FOREIGNKEY, "", e_foreign_key, error_row::none},
    {SQLITE_CONSTRAINT_TRIGGER, "", e_raised, error_row::message},
    {SQLITE_CONSTRAINT, "", e_check, error_row::message},
    {SQLITE_BUSY, "", e_locked, error_row::none},
    {SQLITE_LOCKED, "", e_locked, error_row::none},
    {SQLITE_READONLY, "", e_readonly, error_row::none},
    {SQLITE_IOERR, "", e_file, error_row::none},
    {SQLITE_CORRUPT, "", e_file, error_row::none},
    {SQLITE_FULL, "", e_file, error_row::none},
    {SQLITE_CANTOPEN, "", e_file, error_row::none},
    {SQLITE_NOTADB, "", e_file, error_row::none},
    {SQLITE_INTERRUPT, "", e_time_limit, error_row::none},
    {SQLITE_AUTH, "", e_outside, error_row::none},
    {SQLITE_TOOBIG, "", e_row_too_long, error_row::none},
    {SQLITE_MISMATCH, "", e_conversion, error_row::none},
    {SQLITE_RANGE, "", e_failed, error_row::message},
};

// The longest parameter a message takes.
constexpr size_t param_max = 255;

std::string name_after(const std::string &msg, size_t at)
{
    std::string rest = msg.substr(at);
    // "near "X": syntax error": the token between the quotes.
    if (!rest.empty() && rest[0] == '"') {
        size_t end = rest.find('"', 1);
        return rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    size_t end = rest.find(' ');
    return rest.substr(0, end);
}

} // namespace

sql_error our_error(int32_t code, std::string param)
{
    sql_error e;
    e.code = code;
    e.param = param.substr(0, param_max);
    return e;
}

sql_error sqlite_error(sqlite3 *db, int rc, std::string_view text)
{
    const int ext = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    const std::string msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int primary = ext & 0xFF;
    const error_row *hit = nullptr;
    for (int pass = 0; pass < 2 && hit == nullptr; ++pass) {
        for (const error_row &r : table) {
            if (r.rc != (pass == 0 ? ext : primary))
                continue;
            if (msg.compare(0, std::strlen(r.starts), r.starts) != 0)
                continue;
            // "table t already exists" and "index i already exists" only.
            if ((r.code == e_table_exists || r.code == e_index_exists) &&
                msg.find(" already exists") == std::string::npos)
                continue;
            hit = &r;
            break;
        }
    }
    sql_error e;
    e.code = hit != nullptr ? hit->code : e_failed;
    e.isam = ext;
    if (hit == nullptr || hit->param == error_row::message)
        e.param = msg.substr(0, param_max);
    else if (hit->param == error_row::name_after)
        e.param = name_after(msg, std::strlen(hit->starts)).substr(0, param_max);
    if (db != nullptr) {
        int off = sqlite3_error_offset(db);
        if (off >= 0 && static_cast<size_t>(off) <= text.size())
            e.offset = off;
    }
    if (e.code == e_raised) {
        // A trigger's RAISE: the client reads the SQLSTATE and the text after the number.
        e.sqlstate = "U0001";
        e.text = e.param;
    }
    return e;
}

void put_error(wire_out &out, const sql_error &e)
{
    out.code(SQ_ERR);
    out.short16(e.code);
    out.short16(e.isam);
    out.short16(e.offset > 32767 ? 32767 : e.offset);
    out.counted(e.param);
    if (!e.sqlstate.empty()) {
        out.padded(e.sqlstate.substr(0, 5));
        out.counted(e.text);
    }
}

} // namespace vs
