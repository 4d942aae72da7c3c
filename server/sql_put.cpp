// The rows of an insert cursor: SQ_PUT carries a row size, a count and that many rows, each
// the packed values of the INSERT's described columns one after another (a row of varying
// size comes alone, in an SQ_PUT of its own).  Each row is read, its values bound to the
// INSERT's markers in order, and the INSERT run; the rows of one SQ_PUT go in as one unit of
// work (a savepoint), so that a failing row keeps those before it.  SQ_DONE answers a PUT
// with its rows (after SQ_INSERTDONE with the last SERIAL8 value given, when one was), SQ_PUTERR
// (the rows it put, then the error) a PUT whose row failed; the rest of that PUT's rows are
// read and dropped.  Rows that come one a PUT (a plain INSERT ... VALUES into an ordinary
// table without SERIAL columns, a declared key or triggers) are held back and inserted by
// one statement of several rows; each PUT is answered as its row alone would have been, and
// when such a statement fails its rows go in one by one to meet the failure where it lies.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "sql_engine.h"

namespace vs {

namespace {

// A row size no row has, or one that is no size of the INSERT's rows.
sql_error size_refused(int32_t size, int32_t described)
{
    return our_error(e_failed, "rows of " + std::to_string(size) + " bytes for an insert whose rows have " +
                                   std::to_string(described));
}

// The SERIAL and SERIAL8 columns of a table (name, code).
std::vector<std::pair<std::string, int32_t>> serials_of(const std::vector<column> &cols)
{
    std::vector<std::pair<std::string, int32_t>> out;
    for (const column &c : cols)
        if (c.type.code == t_serial || c.type.code == t_serial8)
            out.emplace_back(c.name, c.type.code);
    return out;
}

std::vector<std::pair<std::string, int32_t>> read_serials(sqlite3 *db, const std::string &table)
{
    std::vector<column> cols;
    sqlite3_stmt *info = nullptr;
    if (table.empty() || sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &info, nullptr) !=
                             SQLITE_OK)
        return {};
    sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info) == SQLITE_ROW) {
        const unsigned char *decl = sqlite3_column_text(info, 1);
        column c;
        c.name = reinterpret_cast<const char *>(sqlite3_column_text(info, 0));
        c.type = declared_type(decl != nullptr ? reinterpret_cast<const char *>(decl) : "");
        cols.push_back(std::move(c));
    }
    sqlite3_finalize(info);
    return serials_of(cols);
}

// The statement of the text at *st, prepared the first time it is asked for; false when it
// does not prepare.
bool put_prepared(sqlite3 *db, sqlite3_stmt **st, const char *text)
{
    if (*st == nullptr && sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(*st);
        *st = nullptr;
        return false;
    }
    return true;
}

// A one-row step of a statement with one value of an integer column: its value, or -1.
int64_t put_pragma_value(sqlite3 *db, sqlite3_stmt **st, const char *text)
{
    if (!put_prepared(db, st, text))
        return -1;
    int64_t v = -1;
    if (sqlite3_step(*st) == SQLITE_ROW)
        v = sqlite3_column_int64(*st, 0);
    sqlite3_reset(*st);
    return v;
}

bool table_has_serials(sqlite3 *db, statement &s) { return !table_serials(db, s).empty(); }

// Runs one of the PUT's savepoint statements, prepared the first time; false when it fails.
bool run_unit(sqlite3 *db, sqlite3_stmt **st, const char *text)
{
    if (!put_prepared(db, st, text))
        return false;
    const int rc = sqlite3_step(*st);
    sqlite3_reset(*st);
    return rc == SQLITE_DONE;
}

// Single-row PUTs held back: at most as many as the first, inserted by statements of these
// many rows each, largest first (the rest one by one).  A statement of more rows costs
// less a row; the smaller ones take what is left of a batch.
constexpr size_t gather_rows[statement::put_group_sizes] = {256, 32, 4};

bool put_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80) != 0; }

// The end of the quoted name or literal that starts at i (past its closing quote; a
// doubled quote stays inside), or npos when it does not end.
size_t put_quote_end(std::string_view t, size_t i)
{
    const char close = t[i] == '[' ? ']' : t[i];
    for (size_t j = i + 1; j < t.size(); ++j) {
        if (t[j] != close)
            continue;
        if (close != ']' && j + 1 < t.size() && t[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return std::string_view::npos;
}

// An INSERT INTO ... VALUES (...) whose one VALUES list ends the text (a ';' and blanks
// may follow): the text up to the end of the list and the list itself.  False for any
// other shape (INSERT OR, a SELECT, DEFAULT VALUES, several lists, comments).
bool put_values_list(std::string_view t, std::string *head, std::string *list)
{
    size_t i = 0, depth = 0, open = std::string_view::npos, close = std::string_view::npos;
    int word = 0;   // the words met at depth 0 before VALUES: INSERT, INTO
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            i = put_quote_end(t, i);
            if (i == std::string_view::npos)
                return false;
            continue;
        }
        if ((c == '-' && i + 1 < t.size() && t[i + 1] == '-') || (c == '/' && i + 1 < t.size() && t[i + 1] == '*'))
            return false;
        if (close != std::string_view::npos) {
            if (c != ';' && !std::isspace(static_cast<unsigned char>(c)))
                return false;   // something after the list
            ++i;
            continue;
        }
        if (c == '(') {
            if (depth == 0 && open == std::string_view::npos && word < 0)
                open = i;
            ++depth;
        } else if (c == ')') {
            if (depth == 0)
                return false;
            if (--depth == 0 && open != std::string_view::npos)
                close = i;
        } else if (put_word_char(c) && (i == 0 || !put_word_char(t[i - 1]))) {
            size_t j = i;
            while (j < t.size() && put_word_char(t[j]))
                ++j;
            std::string w(t.substr(i, j - i));
            for (char &ch : w)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (depth == 0) {
                if (word == 0 && w != "insert")
                    return false;
                if (word == 1 && w != "into")
                    return false;
                if (word >= 0 && w == "values") {
                    word = -1;
                } else if (word < 0) {
                    return false;   // a word between VALUES and its list
                } else {
                    ++word;
                }
            }
            i = j;
            continue;
        }
        ++i;
    }
    if (close == std::string_view::npos)
        return false;
    *head = std::string(t.substr(0, close + 1));
    *list = std::string(t.substr(open, close + 1 - open));
    return true;
}

// Whether the rows of an insert into the table may go in several to a statement with
// every answer as for one row a statement: an ordinary table of the main database with a
// rowid of its own (no declared primary key, so each row's rowid follows the one before),
// and no trigger on it, nor a temporary table of its name.
bool put_table_gathers(sqlite3 *db, const std::string &table)
{
    if (table.empty())
        return false;
    sqlite3_stmt *q = nullptr;
    const char *text =
        "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"
        "        AND sql NOT LIKE 'CREATE VIRTUAL%'),"
        "       (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE),"
        "       (SELECT count(*) FROM sqlite_temp_master WHERE name = ?1 COLLATE NOCASE"
        "        OR tbl_name = ?1 COLLATE NOCASE),"
        "       (SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0)";
    if (sqlite3_prepare_v2(db, text, -1, &q, nullptr) != SQLITE_OK) {
        sqlite3_finalize(q);
        return false;
    }
    sqlite3_bind_text(q, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    bool yes = false;
    if (sqlite3_step(q) == SQLITE_ROW)
        yes = sqlite3_column_int(q, 0) == 1 && sqlite3_column_int(q, 1) == 0 && sqlite3_column_int(q, 2) == 0 &&
              sqlite3_column_int(q, 3) == 0;
    sqlite3_finalize(q);
    return yes;
}

} // namespace

bool sql_conn::may_gather(statement &s)
{
    if (gather_looked_ == &s)
        return gather_answer_;
    gather_looked_ = &s;
    gather_answer_ = false;
    if (!ahead_ok_ || xa_ != nullptr)
        return false;
    if (s.text_gathers < 0) {
        // The text and its markers: each described column takes one plain marker.
        const int n = sqlite3_bind_parameter_count(s.st);
        bool ok = n > 0 && static_cast<size_t>(n) == s.cols.size() &&
                  put_values_list(s.text, &s.values_head, &s.values_list);
        for (int i = 1; ok && i <= n; ++i)
            ok = sqlite3_bind_parameter_name(s.st, i) == nullptr;
        for (const column &c : s.cols) {
            const int32_t code = wire_type(c.type, form_).code;
            ok = ok && code != t_byte && code != t_text;
        }
        s.text_gathers = ok ? 1 : 0;
    }
    if (s.text_gathers == 0)
        return false;
    const int64_t temp = put_pragma_value(db_, &s.temp_version, "PRAGMA temp.schema_version");
    if (table_has_serials(db_, s))
        return false;
    if (temp < 0 || s.serials_known_at < 0)
        return false;
    if (s.gather_known_at != s.serials_known_at || s.gather_temp_at != temp) {
        s.table_gathers = put_table_gathers(db_, s.insert_table);
        s.gather_known_at = s.serials_known_at;
        s.gather_temp_at = temp;
    }
    gather_answer_ = s.table_gathers;
    return gather_answer_;
}

void sql_conn::put_run_end(wire_out &out)
{
    put_gathered(out);
    gather_looked_ = nullptr;
}

sqlite3_stmt *sql_conn::chunk_statement(statement &s, int i)
{
    if (s.put_chunks[i] != nullptr || s.chunk_refused[i])
        return s.put_chunks[i];
    std::string text = s.values_head;
    for (size_t k = 1; k < gather_rows[i]; ++k) {
        text += ", ";
        text += s.values_list;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK ||
        st == nullptr || sqlite3_bind_parameter_count(st) != static_cast<int>(gather_rows[i] * s.cols.size())) {
        sqlite3_finalize(st);
        s.chunk_refused[i] = true;
        return nullptr;
    }
    s.put_chunks[i] = st;
    return st;
}

namespace {

// SQ_PUTERR for a PUT whose one row failed with the error in err (an SQ_ERR).
void put_refused_row(wire_out &out, wire_out &err)
{
    const std::string_view e = err.bytes();
    out.code(SQ_PUTERR);
    out.long32(0);
    out.raw(e.size() >= 2 ? e.substr(2) : e);
}

} // namespace

bool sql_conn::put_rows_singly(statement &s, size_t from, size_t to, wire_out &out)
{
    const size_t width = s.cols.size();
    for (size_t r = from; r < to; ++r) {
        wire_out err;
        int32_t rowid = 0, serial = 0;
        if (!put_row(s, gather_values_.data() + r * width, err, &rowid, &serial, nullptr)) {
            put_refused_row(out, err);
            return false;
        }
        done(out, 0, 1, rowid, serial);
    }
    return true;
}

void sql_conn::put_gathered(wire_out &out)
{
    if (gathered_ == 0)
        return;
    statement &s = *gather_stmt_;
    const size_t n = gathered_, width = s.cols.size();
    gathered_ = 0;
    gather_stmt_ = nullptr;
    size_t at = 0;
    bool ok = true;
    while (ok && at < n) {
        int which = -1;
        for (int i = 0; i < static_cast<int>(statement::put_group_sizes) && which < 0; ++i)
            if (n - at >= gather_rows[i] && chunk_statement(s, i) != nullptr)
                which = i;
        if (which < 0) {
            ok = put_rows_singly(s, at, at + 1, out);
            ++at;
            continue;
        }
        const size_t k = gather_rows[which];
        sqlite3_stmt *st = s.put_chunks[which];
        const bind_value *v = gather_values_.data() + at * width;
        int rc = SQLITE_OK;
        for (size_t j = 0; j < k * width && rc == SQLITE_OK; ++j) {
            const int p = static_cast<int>(j) + 1;
            switch (v[j].kind) {
            case bind_value::null: rc = sqlite3_bind_null(st, p); break;
            case bind_value::integer: rc = sqlite3_bind_int64(st, p, v[j].i); break;
            case bind_value::real: rc = sqlite3_bind_double(st, p, v[j].d); break;
            case bind_value::text:
                rc = sqlite3_bind_text(st, p, v[j].s.data(), static_cast<int>(v[j].s.size()), SQLITE_STATIC);
                break;
            case bind_value::blob:
                rc = sqlite3_bind_blob(st, p, v[j].s.data(), static_cast<int>(v[j].s.size()), SQLITE_STATIC);
                break;
            }
        }
        if (rc != SQLITE_OK) {
            // A value SQLite does not take here: the rows one by one meet it as before.
            sqlite3_clear_bindings(st);
            ok = put_rows_singly(s, at, at + k, out);
            at += k;
            continue;
        }
        const bool in_txn = in_transaction();
        arm_deadline();
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(st);
            // Each row's rowid is one past the one before it.
            const sqlite3_int64 last = sqlite3_last_insert_rowid(db_);
            for (size_t j = 0; j < k; ++j)
                done(out, 0, 1, static_cast<int32_t>(last - static_cast<sqlite3_int64>(k - 1 - j)), 0);
            at += k;
            continue;
        }
        const sql_error e = sqlite_error(db_, rc, s.text);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if ((rc & 0xFF) == SQLITE_INTERRUPT || interrupted_ || in_transaction() != in_txn) {
            // Stopped, or the transaction went with the failure: the first row of these
            // meets it; none of them went in.
            wire_out err;
            fail(err, e);
            put_refused_row(out, err);
            ok = false;
            break;
        }
        // The statement took none of them back: one by one, the rows before the one that
        // fails go in, and that one answers as it would alone.
        ok = put_rows_singly(s, at, at + k, out);
        at += k;
    }
    // A group's statement has every marker bound again before each step, so what it still
    // points at is never read; the INSERT's own statement, which other requests run, lets
    // go of the rows' values.
    sqlite3_clear_bindings(s.st);
    constexpr size_t value_kept = 256;
    for (size_t j = 0; j < n * width; ++j)
        if (gather_values_[j].s.capacity() > value_kept)
            std::string().swap(gather_values_[j].s);
}

void sql_conn::ret_type_refused(const std::string &what, wire_out &out)
{
    fail(out, our_error(e_failed, what + " is not served"));
}

// One row decoded into the values at out, one a described column (in the wire types put()
// worked out).  False with the error in err.
bool sql_conn::decode_row(statement &s, std::string_view row, bool exact, wire_out &err, bind_value *out)
{
    size_t at = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(row.data());
    std::string why;   // set only for a value that fails
    for (size_t i = 0; i < s.cols.size(); ++i) {
        size_t used = 0;
        const int32_t e = unpack_column(p + at, row.size() - at, s.put_types[i], form_, out++, &used, &why);
        if (e != 0) {
            fail(err, our_error(e, e == e_conversion ? s.cols[i].name : why));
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
    if (gathered_ > 0 && (s != gather_stmt_ || count != 1 || size == 0))
        put_gathered(out);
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
        if (!s->put_shape_known) {
            s->put_types.clear();
            s->put_described = 0;
            s->put_varying = false;
            s->put_images = false;
            for (const column &c : s->cols) {
                const col_type t = wire_type(c.type, form_);
                s->put_types.push_back(t);
                s->put_described += packed_width(t);
                // A collection's image counts nothing of its own in the described size: a
                // row that has one is longer than that.
                s->put_images = s->put_images || nested_kind(t.code);
                s->put_varying = s->put_varying || t.code == t_lvarchar || t.code == t_bool || t.code == t_sblob ||
                                 t.code == t_sclob || nested_kind(t.code) || t.xid != 0 ||
                                 (form_.varchar_actual && (t.code == t_varchar || t.code == t_nvarchar));
            }
            s->put_shape_known = true;
        }
        const int32_t described = s->put_described;
        const bool varying = s->put_varying;
        const bool fits = size == 0 ? s->cols.empty() || sqlite3_bind_parameter_count(s->st) == 0
                                    : size == described ||
                                          (varying && (size < described || s->put_images) && count <= 1);
        exact = !varying || size != described;
        if (!fits) {
            // The rows held back go first; one of them failing ends the batch before this.
            put_gathered(out);
            if (!failed_)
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
    // A row alone is held back to go in with the ones that follow it.
    if (count == 1 && size != 0 && (gathered_ > 0 || may_gather(*s))) {
        const size_t width = s->cols.size();
        // The row is read where it lies when its bytes have all come, else copied whole
        // first; its values are copies, so the bytes need not stay.
        const char *row = reinterpret_cast<const char *>(in.take_view(whole));
        if (row == nullptr) {
            put_rows_.resize(whole);
            if (!in.take(reinterpret_cast<unsigned char *>(put_rows_.data()), whole))
                return false;
            row = put_rows_.data();
        }
        if (gather_values_.size() < (gathered_ + 1) * width)
            gather_values_.resize((gathered_ + 1) * width);
        wire_out err;
        if (!decode_row(*s, std::string_view(row, static_cast<size_t>(size)), exact, err,
                        gather_values_.data() + gathered_ * width)) {
            // The rows before it go in first; one of them failing ends the batch there.
            failed_ = false;
            put_gathered(out);
            if (failed_)
                return true;
            failed_ = true;
            put_refused_row(out, err);
            return true;
        }
        gather_stmt_ = s;
        if (++gathered_ == gather_rows[0])
            put_gathered(out);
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

const std::vector<std::pair<std::string, int32_t>> &table_serials(sqlite3 *db, statement &s,
                                                                 const std::vector<column> *just_read)
{
    const int64_t version = put_pragma_value(db, &s.schema_version, "PRAGMA schema_version");
    if (just_read != nullptr) {
        s.serial_cols = serials_of(*just_read);
        s.serials_known_at = version;
    } else if (version < 0 || s.serials_known_at != version) {
        s.serial_cols = read_serials(db, s.insert_table);
        s.serials_known_at = version;
    }
    return s.serial_cols;
}

} // namespace vs
