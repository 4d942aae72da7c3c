// The rows of an insert cursor: SQ_PUT carries a row size, a count and that many rows, each
// the packed values of the INSERT's described columns one after another (a row of varying
// size comes alone, in an SQ_PUT of its own).  Each row is read, its values bound to the
// INSERT's markers in order, and the INSERT run; the rows of one SQ_PUT go in as one unit of
// work (a savepoint), so that a failing row keeps those before it.  SQ_DONE answers a PUT
// with its rows (after SQ_INSERTDONE with the last SERIAL8 value given, when one was), SQ_PUTERR
// (the rows it put, then the error) a PUT whose row failed; the rest of that PUT's rows are
// read and dropped.
#include <sqlite3.h>

#include "sql_engine.h"

namespace vs {

namespace {

// A row size no row has, or one that is no size of the INSERT's rows.
sql_error size_refused(int32_t size, int32_t described)
{
    return our_error(e_failed, "rows of " + std::to_string(size) + " bytes for an insert whose rows have " +
                                   std::to_string(described));
}

// Whether the table has a SERIAL or SERIAL8 column, whose values an insert may give.
bool has_serials(sqlite3 *db, const std::string &table)
{
    if (table.empty())
        return false;
    sqlite3_stmt *info = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_info(?1)", -1, &info, nullptr) != SQLITE_OK)
        return true;   // the insert's own look finds out
    sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    bool any = false;
    while (!any && sqlite3_step(info) == SQLITE_ROW) {
        const unsigned char *decl = sqlite3_column_text(info, 0);
        const col_type t = declared_type(decl != nullptr ? reinterpret_cast<const char *>(decl) : "");
        any = t.code == t_serial || t.code == t_serial8;
    }
    sqlite3_finalize(info);
    return any;
}

} // namespace

void sql_conn::ret_type_refused(const std::string &what, wire_out &out)
{
    fail(out, our_error(e_failed, what + " is not served"));
}

// One row decoded into values.  False with the error in err.
bool sql_conn::decode_row(statement &s, std::string_view row, bool exact, wire_out &err,
                          std::vector<bind_value> *out)
{
    std::vector<bind_value> &values = *out;
    values.clear();
    values.reserve(s.cols.size());
    size_t at = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(row.data());
    for (const column &col : s.cols) {
        bind_value v;
        size_t used = 0;
        std::string why;
        const int32_t e = unpack_column(p + at, row.size() - at, wire_type(col.type, form_), form_, &v, &used, &why);
        if (e != 0) {
            fail(err, our_error(e, e == e_conversion ? col.name : why));
            return false;
        }
        at += used;
        values.push_back(std::move(v));
    }
    if (exact ? at != row.size() : at > row.size()) {
        fail(err, our_error(e_failed, "a row of " + std::to_string(row.size()) + " bytes whose values take " +
                                          std::to_string(at)));
        return false;
    }
    return true;
}

// One row's values bound and inserted.  False with the error in err.
bool sql_conn::put_row(statement &s, std::vector<bind_value> values, wire_out &err, int32_t *rowid,
                       int32_t *serial, std::string *serial8)
{
    s.binds = std::move(values);
    int rows = 0;
    if (!apply_binds(s, err) || !step_all(s, err, &rows))
        return false;
    *rowid = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
    if (serial8 == nullptr)
        return true;   // the table has no SERIAL or SERIAL8 column
    // SERIAL values as for SQ_EXECUTE; a SERIAL8's SQ_INSERTDONE is kept for the PUT's answer
    // (the last row's value).
    wire_out told;
    after_insert(s, serial, told);
    std::string_view e = told.bytes();
    constexpr size_t insertdone = 2 + 10;
    while (e.size() >= insertdone && static_cast<unsigned char>(e[1]) == SQ_INSERTDONE && e[0] == 0) {
        serial8->assign(e.substr(0, insertdone));
        e.remove_prefix(insertdone);
    }
    if (failed_) {
        err.raw(e);
        return false;
    }
    return true;
}

bool sql_conn::put(wire_in &in, int32_t size, int32_t count, wire_out &out)
{
    const size_t whole = static_cast<size_t>(size) + static_cast<size_t>(size & 1);
    statement *s = cur_;
    bool refused = failed_, exact = true;
    if (!refused && (s == nullptr || s->st == nullptr || s->type != st_insert || s->result)) {
        fail(out, s == nullptr ? our_error(e_statement_id)
                               : our_error(e_failed, "rows put to a statement that is not an INSERT"));
        refused = true;
    }
    if (!refused) {
        // Rows of a fixed size have the described size (VARCHAR at its actual length leaves
        // the rest of the row unused); a row with values of varying size may come alone and
        // shorter.
        int32_t described = 0;
        bool varying = false;
        for (const column &c : s->cols) {
            const col_type t = wire_type(c.type, form_);
            described += packed_width(t);
            varying = varying || t.code == t_lvarchar || t.code == t_bool ||
                      (form_.varchar_actual && (t.code == t_varchar || t.code == t_nvarchar));
        }
        const bool fits = size == 0 ? s->cols.empty() || sqlite3_bind_parameter_count(s->st) == 0
                                    : size == described || (varying && size < described && count <= 1);
        exact = !varying || size != described;
        if (!fits) {
            fail(out, size_refused(size, described));
            refused = true;
        }
    }
    if (refused) {
        for (int32_t i = 0; i < count; ++i)
            if (!in.skip(whole))
                return false;
        return true;
    }
    const std::vector<bind_value> kept = s->binds;
    // The rows first: the data of their TEXT and BYTE values follows the last of them.
    std::vector<std::string> rows;
    for (int32_t i = 0; i < count; ++i) {
        std::string row(whole, '\0');
        if (!in.take(reinterpret_cast<unsigned char *>(row.data()), whole))
            return false;
        row.resize(static_cast<size_t>(size));
        rows.push_back(std::move(row));
    }
    wire_out err;
    std::vector<std::vector<bind_value>> decoded;
    bool ok = true;
    if (size != 0) {
        for (const std::string &row : rows) {
            std::vector<bind_value> values;
            if (!decode_row(*s, row, exact, err, &values)) {
                ok = false;
                break;
            }
            decoded.push_back(std::move(values));
        }
    }
    bool cut = false;
    for (auto &values : decoded)
        for (bind_value &v : values) {
            if (!v.stream)
                continue;
            bool one_cut = false, malformed = false;
            if (!read_blob_stream(in, &v.s, &one_cut, &malformed))
                return false;
            v.stream = false;
            cut = cut || one_cut;
        }
    if (cut && ok) {
        fail(err, our_error(e_failed, "a TEXT or BYTE value the client could not send whole"));
        ok = false;
        decoded.clear();
    }
    arm_deadline();
    const bool own_unit = sqlite3_exec(db_, "SAVEPOINT velmsrv_put", nullptr, nullptr, nullptr) == SQLITE_OK;
    int32_t put = 0, rowid = 0, serial = 0;
    std::string serial8;
    const bool serials = has_serials(db_, s->insert_table);
    bool inserted = true;
    for (size_t i = 0; i < rows.size() && inserted; ++i) {
        if (size == 0) {
            s->binds.clear();
            int n = 0;
            inserted = apply_binds(*s, err) && step_all(*s, err, &n);
            rowid = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
        } else if (i < decoded.size()) {
            inserted = put_row(*s, std::move(decoded[i]), err, &rowid, &serial, serials ? &serial8 : nullptr);
        } else {
            break;   // the row that could not be decoded
        }
        if (inserted)
            ++put;
    }
    ok = ok && inserted;
    if (own_unit)
        sqlite3_exec(db_, "RELEASE velmsrv_put", nullptr, nullptr, nullptr);
    s->binds = kept;
    if (!ok) {
        // The error as SQ_PUTERR carries it: the rows put, then the body of its SQ_ERR.
        out.code(SQ_PUTERR);
        out.long32(put);
        out.raw(std::string_view(err.bytes()).substr(2));
        return true;
    }
    out.raw(serial8);
    done(out, 0, put, rowid, serial);
    return true;
}

} // namespace vs
