// The rows of an insert cursor: SQ_PUT carries a row size, a count and that many rows, each
// the packed values of the INSERT's described columns one after another (a row of varying
// size comes alone, in an SQ_PUT of its own).  Each row is read, its values bound to the
// INSERT's markers in order, and the INSERT run; the rows of one SQ_PUT go in as one unit of
// work (a savepoint), so that a failing row keeps those before it.  SQ_DONE answers a PUT
// with its rows (after SQ_INSERTDONE with the last SERIAL8 value given, when one was), SQ_PUTERR
// (the rows it put, then the error) a PUT whose row failed; the rest of that PUT's rows are
// read and dropped.
#include <sqlite3.h>

#include <algorithm>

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

// Whether the INSERT's table has SERIAL columns: looked up at the first PUT, and again
// whenever the database's schema has changed since.
bool table_has_serials(sqlite3 *db, statement &s)
{
    int64_t version = -1;
    if (s.schema_version == nullptr &&
        sqlite3_prepare_v3(db, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT, &s.schema_version, nullptr) !=
            SQLITE_OK) {
        sqlite3_finalize(s.schema_version);
        s.schema_version = nullptr;
    }
    if (s.schema_version != nullptr) {
        if (sqlite3_step(s.schema_version) == SQLITE_ROW)
            version = sqlite3_column_int64(s.schema_version, 0);
        sqlite3_reset(s.schema_version);
    }
    if (version < 0 || s.serials_known_at != version) {
        s.has_serials = has_serials(db, s.insert_table);
        s.serials_known_at = version;
    }
    return s.has_serials;
}

// Runs one of the PUT's savepoint statements, prepared the first time; false when it fails.
bool run_unit(sqlite3 *db, sqlite3_stmt **st, const char *text)
{
    if (*st == nullptr && sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(*st);
        *st = nullptr;
        return false;
    }
    const int rc = sqlite3_step(*st);
    sqlite3_reset(*st);
    return rc == SQLITE_DONE;
}

} // namespace

void sql_conn::ret_type_refused(const std::string &what, wire_out &out)
{
    fail(out, our_error(e_failed, what + " is not served"));
}

// One row decoded into the values at out, one a described column.  False with the error in
// err.
bool sql_conn::decode_row(statement &s, std::string_view row, bool exact, wire_out &err, bind_value *out)
{
    size_t at = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(row.data());
    for (const column &col : s.cols) {
        size_t used = 0;
        std::string why;
        const int32_t e = unpack_column(p + at, row.size() - at, wire_type(col.type, form_), form_, out++, &used, &why);
        if (e != 0) {
            fail(err, our_error(e, e == e_conversion ? col.name : why));
            return false;
        }
        at += used;
    }
    if (exact ? at != row.size() : at > row.size()) {
        fail(err, our_error(e_failed, "a row of " + std::to_string(row.size()) + " bytes whose values take " +
                                          std::to_string(at)));
        return false;
    }
    return true;
}

// One row's values (one a described column) bound and inserted.  False with the error in
// err.
bool sql_conn::put_row(statement &s, const bind_value *values, wire_out &err, int32_t *rowid, int32_t *serial,
                       std::string *serial8)
{
    int rows = 0;
    if (!bind_values(s, values, s.cols.size(), false, err) || !step_all(s, err, &rows))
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
    // The rows first, one after another in the connection's row buffer, which grows only
    // as their bytes come: the data of their TEXT and BYTE values follows the last of them.
    std::string &rows = put_rows_;
    rows.clear();
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = rows.size();
        rows.resize(at + whole);
        if (!in.take(reinterpret_cast<unsigned char *>(rows.data() + at), whole))
            return false;
    }
    const auto row_at = [&](size_t i) { return std::string_view(rows.data() + i * whole, static_cast<size_t>(size)); };
    // The decoded values, the described columns' of one row after another; they stay where
    // they are until the rows are in, so that SQLite binds their bytes without a copy.
    const size_t width = s->cols.size();
    std::vector<bind_value> &values = put_values_;
    wire_out err;
    size_t decoded = 0;
    bool ok = true;
    if (size != 0) {
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            if (values.size() < (i + 1) * width)
                values.resize((i + 1) * width);
            if (!decode_row(*s, row_at(i), exact, err, values.data() + i * width)) {
                ok = false;
                break;
            }
            ++decoded;
        }
    }
    // The values written, the failing row's included.
    const size_t filled = std::min(values.size(), (decoded + 1) * width);
    bool cut = false;
    for (size_t k = 0; k < decoded * width; ++k) {
        bind_value &v = values[k];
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
        decoded = 0;
    }
    arm_deadline();
    // A single row is a unit by itself: its INSERT is.
    const bool own_unit = count > 1 && run_unit(db_, &s->put_savepoint, "SAVEPOINT velmsrv_put");
    int32_t put = 0, rowid = 0, serial = 0;
    std::string serial8;
    const bool serials = table_has_serials(db_, *s);
    bool inserted = true;
    for (size_t i = 0; i < static_cast<size_t>(count) && inserted; ++i) {
        if (size == 0) {
            int n = 0;
            inserted = bind_values(*s, nullptr, 0, false, err) && step_all(*s, err, &n);
            rowid = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
        } else if (i < decoded) {
            inserted = put_row(*s, values.data() + i * width, err, &rowid, &serial, serials ? &serial8 : nullptr);
        } else {
            break;   // the row that could not be decoded
        }
        if (inserted)
            ++put;
    }
    ok = ok && inserted;
    if (own_unit)
        run_unit(db_, &s->put_release, "RELEASE velmsrv_put");
    // The statement keeps no pointer into the buffers, which the next PUT reuses; the room
    // of a batch far larger than usual, and of long values, is given back.
    sqlite3_clear_bindings(s->st);
    constexpr size_t rows_kept = 1 << 20, value_kept = 256;
    if (rows.capacity() > rows_kept)
        std::string().swap(rows);
    if (values.size() > rows_kept / sizeof(bind_value)) {
        std::vector<bind_value>().swap(values);
    } else {
        for (size_t k = 0; k < filled; ++k)
            if (values[k].s.capacity() > value_kept)
                std::string().swap(values[k].s);
    }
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
