// The statements of one connection: prepared on its SQLite database, described, bound, run
// and released by id; the database statements, which the server runs itself on the files
// of its data directory; and the transactions.  A statement's text runs as sent, but only
// in the connection's own database file: attaching another file is refused, as is any
// work past the statement time limit.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "int8.h"
#include "sql_catalog.h"
#include "sql_privs.h"
#include "sql_engine.h"
#include "sql_forms.h"
#include "sql_smartlo.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

namespace {

// The most statements a connection keeps prepared.
constexpr size_t statements_max = 1024;
constexpr int32_t id_max = 32767;
// The longest row the wire takes.
constexpr int32_t row_max = 32767;
// The longest value SQLite keeps: a row holds at most row_max bytes of its other columns,
// a TEXT or BYTE value at most 512 MiB (sql_blob.cpp).
constexpr int length_limit = (512 << 20) + (1 << 20);
// How long a statement waits for another connection's write.
constexpr int busy_ms = 10000;
// Transaction events of SQ_XACTSTAT: a transaction begun, committed, rolled back.
constexpr int32_t event_begin = 0, event_commit = 1, event_rollback = 2;
// Warning bits of a database statement's SQ_DONE.
constexpr int32_t warn_logged = 0x1, warn_ansi = 0x2, warn_full_engine = 0x4, warn_float_decimal = 0x8;

int deny_outside(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// The words of a statement text: names and keywords as written (quotes kept), punctuation
// one character a word.
// SET ISOLATION TO one of the four levels (words in any case, blanks around them, an
// optional ";" at the end): the level in capitals, else false.  Anything else after SET
// ISOLATION is no such statement and goes to SQLite, which refuses it.
bool isolation_level(std::string_view text, std::string *level)
{
    std::vector<std::string> w;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c == ';' && i + 1 >= text.size())) {
            if (!word.empty())
                w.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (w.size() != 5 || w[0] != "SET" || w[1] != "ISOLATION" || w[2] != "TO")
        return false;
    const std::string l = w[3] + " " + w[4];
    if (l != "DIRTY READ" && l != "COMMITTED READ" && l != "CURSOR STABILITY" && l != "REPEATABLE READ")
        return false;
    *level = l;
    return true;
}

std::vector<std::string> tokens(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            size_t j = s.find(close, i + 1);
            j = j == std::string_view::npos ? s.size() : j + 1;
            w.emplace_back(s.substr(i, j - i));
            i = j;
        } else if (std::isalnum(c) || c == '_' || c >= 0x80) {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                                    s[j] == '.' || static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            w.emplace_back(s.substr(i, j - i));
            i = j;
        } else {
            w.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    return w;
}

// The logging mode a database was made with (0 none, 1 log, 2 buffered, 3 ANSI); a database
// made otherwise is logged.
int32_t stored_log_mode(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int32_t mode = 1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const int v = sqlite3_column_int(st, 0);
        if (v >= 1 && v <= 4)
            mode = v - 1;
    }
    sqlite3_finalize(st);
    return mode;
}

bool same_word(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// A name as SQLite would read it: without its quotes.
std::string unquoted(const std::string &w)
{
    if (w.size() >= 2 && (w[0] == '"' || w[0] == '`' || w[0] == '['))
        return w.substr(1, w.size() - 2);
    return w;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text SQLite runs for a transaction statement written with WORK.
std::string without_work(const std::string &text)
{
    std::vector<std::string> w = tokens(text);
    if (w.size() >= 2 && same_word(w[1], "WORK") &&
        (same_word(w[0], "BEGIN") || same_word(w[0], "COMMIT") || same_word(w[0], "ROLLBACK")))
        return w[0];
    return text;
}

// The server's routines are the database's functions: EXECUTE PROCEDURE f(args) runs as
// SELECT f(args), its values the one row.
std::string procedure_call(const std::string &text)
{
    const std::string l = lower(text);
    const size_t at = l.find("procedure");
    return "select " + text.substr(at == std::string::npos ? 0 : at + 9);
}

// SELECT ... INTO TEMP name [WITH NO LOG]: the name and the SELECT without its INTO clause,
// or false for any other text.
bool into_temp(const std::string &text, std::string *name, std::string *select)
{
    const std::string l = lower(text);
    const size_t last = l.find_last_not_of(" \t\r\n;");
    if (last == std::string::npos)
        return false;
    // The words of the text's end, from the last one back: each start and its text.
    struct word {
        size_t at;
        std::string text;
    };
    std::vector<word> tail;
    size_t pos = last + 1;
    while (tail.size() < 6 && pos > 0) {
        size_t b = pos;
        while (b > 0 && (std::isalnum(static_cast<unsigned char>(l[b - 1])) != 0 || l[b - 1] == '_'))
            --b;
        if (b == pos || b == 0 || std::isspace(static_cast<unsigned char>(l[b - 1])) == 0)
            break;
        tail.push_back({b, l.substr(b, pos - b)});
        pos = b;
        while (pos > 0 && std::isspace(static_cast<unsigned char>(l[pos - 1])) != 0)
            --pos;
    }
    size_t i = 0;
    if (tail.size() >= 3 && tail[0].text == "log" && tail[1].text == "no" && tail[2].text == "with")
        i = 3;
    if (tail.size() < i + 3 || tail[i + 1].text != "temp" || tail[i + 2].text != "into" ||
        std::isdigit(static_cast<unsigned char>(tail[i].text[0])) != 0)
        return false;
    *name = text.substr(tail[i].at, tail[i].text.size());
    *select = text.substr(0, tail[i + 2].at);
    return true;
}

} // namespace

int engine_progress(void *p)
{
    return static_cast<sql_conn *>(p)->must_stop(0) ? 1 : 0;
}

namespace {

// The length of the log at which a commit calls for a checkpoint (SQLite's own).
constexpr int wal_checkpoint_pages = 1000;

} // namespace

// Called by SQLite after each commit with the pages of the log.  The connection's own
// database has its checkpoint after the batch's replies; any other (a transaction branch's)
// at once, as SQLite would.
int engine_wal_hook(void *p, sqlite3 *db, const char *name, int pages)
{
    auto *c = static_cast<sql_conn *>(p);
    if (pages < wal_checkpoint_pages)
        return SQLITE_OK;
    if (db == c->db_ && c->xa_ == nullptr)
        c->wal_pages_ = pages;
    else
        sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

void sql_conn::checkpoint_due()
{
    if (wal_pages_ == 0)
        return;
    wal_pages_ = 0;
    if (db_ != nullptr && xa_ == nullptr)
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

statement::~statement()
{
    sqlite3_finalize(put_savepoint);
    sqlite3_finalize(put_release);
    sqlite3_finalize(schema_version);
    sqlite3_finalize(temp_version);
    for (sqlite3_stmt *c : put_chunks)
        sqlite3_finalize(c);
    sqlite3_finalize(st);
}

sql_conn::sql_conn(const engine_config &cfg, sqlite3 *db, std::string database, wire_form form)
    : cfg_(cfg), db_(db), database_(std::move(database)), form_(form)
{
    form_.blobs = &blobs_;
    configure_db();
}

sql_conn::~sql_conn()
{
    xa_.reset();   // puts the connection's own statements back and ends open branches
    close_db();
}

void sql_conn::configure_db()
{
    if (db_ == nullptr)
        return;
    sqlite3_set_authorizer(db_, deny_outside, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, length_limit);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Connections write side by side: readers never wait for a writer, writers for each
    // other a while.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // A test peer: a commit survives the server's end, not the machine's.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // Pages are read through a mapping of the file, not a read call each.
    sqlite3_exec(db_, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busy_ms);
    sqlite3_progress_handler(db_, 1000, engine_progress, this);
    wal_pages_ = 0;
    sqlite3_wal_hook(db_, engine_wal_hook, this);
    add_functions(db_, this);
    add_form_functions(db_, cfg_.user);
    add_catalog(db_, catalog_place{cfg_.data_dir, cfg_.server_name, database_, cfg_.user});
    types_.attach(db_);
    form_.types = &types_;
    form_.coll_handles = cfg_.coll_handles ? &coll_handles_ : nullptr;
}

void sql_conn::close_db()
{
    cur_ = nullptr;
    stmts_.clear();
    wal_pages_ = 0;
    sqlite3_finalize(one_);
    one_ = nullptr;
    types_.attach(nullptr);
    if (db_ != nullptr)
        sqlite3_close(db_);
    db_ = nullptr;
    database_.clear();
}

void sql_conn::arm_deadline()
{
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg_.statement_ms);
    interrupted_ = false;
}

bool sql_conn::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

void sql_conn::fail(wire_out &out, const sql_error &e)
{
    if (failed_)
        return;
    put_error(out, e);
    failed_ = true;
}

bool sql_conn::need_db(wire_out &out)
{
    if (db_ != nullptr)
        return true;
    fail(out, our_error(e_no_database_open));
    return false;
}

// CREATE DATABASE name [IN space] [WITH LOG | WITH BUFFERED LOG | WITH LOG MODE ANSI] and
// DROP DATABASE name, each with an optional ";"; a name or space may be a marker.
bool sql_conn::database_clauses(statement &s, const std::vector<std::string> &w, wire_out &out)
{
    size_t at = 2;
    size_t end = w.size();
    if (end > at && w[end - 1] == ";")
        --end;
    auto word = [&](const char *kw) {
        if (at < end && same_word(w[at], kw)) {
            ++at;
            return true;
        }
        return false;
    };
    auto refuse = [&]() {
        fail(out, our_error(e_syntax, at < w.size() ? w[at] : (w.empty() ? "" : w.back())));
        return false;
    };
    if (at >= end)
        return refuse();
    s.db_marker = w[at] == "?";
    s.db_name = s.db_marker ? std::string() : unquoted(w[at]);
    ++at;
    if (s.type == st_create_database) {
        if (word("IN")) {
            if (at >= end)
                return refuse();
            s.space_marker = w[at] == "?";
            ++at;
        }
        if (word("WITH")) {
            if (word("BUFFERED")) {
                if (!word("LOG"))
                    return refuse();
                s.log_mode = 2;
            } else if (word("LOG")) {
                s.log_mode = 1;
                if (word("MODE")) {
                    if (!word("ANSI"))
                        return refuse();
                    s.log_mode = 3;
                }
            } else {
                return refuse();
            }
        }
    }
    if (at != end)
        return refuse();
    return true;
}

// The database name of a database statement: its word, or its bound CHAR value (trailing
// blanks dropped).  False (failed) for a value of another type or one that does not come.
bool sql_conn::database_name(const statement &s, std::string *name, wire_out &out)
{
    const size_t markers = (s.db_marker ? 1 : 0) + (s.space_marker ? 1 : 0);
    if (s.binds.size() != markers) {
        fail(out, our_error(e_failed, std::to_string(s.binds.size()) + " values for " + std::to_string(markers) +
                                          " parameters"));
        return false;
    }
    for (const bind_value &v : s.binds)
        if (v.kind != bind_value::text || (v.type != 0 && v.type != 13)) {
            fail(out, our_error(e_failed, "a database or storage space name that is no CHAR value"));
            return false;
        }
    if (!s.db_marker) {
        *name = s.db_name;
        return true;
    }
    std::string v = s.binds[0].s;
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    *name = v;
    return true;
}

void sql_conn::prepare(const std::string &text, wire_out &out)
{
    if (failed_)
        return;
    // The statement prepared now becomes the current one; one that fails leaves none, so that
    // what follows it for the current statement (a release) does not reach the one before.
    cur_ = nullptr;
    if (stmts_.size() >= statements_max) {
        fail(out, our_error(e_too_many_statements));
        return;
    }
    auto s = std::make_unique<statement>();
    s->text = text;
    s->type = statement_type(text);
    const std::vector<std::string> w = tokens(text);
    switch (s->type) {
    case st_create_database:
    case st_drop_database:
        if (!database_clauses(*s, w, out))
            return;
        break;
    case st_database:
    case st_database_exclusive: {
        const size_t at = s->type == st_database || s->type == st_database_exclusive ? 1 : 2;
        if (w.size() <= at || w.size() > at + 2 || (w.size() == at + 2 && w[at + 1] != ";" &&
                                                    s->type != st_database_exclusive)) {
            fail(out, our_error(e_syntax, w.size() > at ? w.back() : ""));
            return;
        }
        s->db_name = unquoted(w[at]);
        break;
    }
    case st_close_database:
        break;
    default: {
        if (!need_db(out))
            return;
        // A full engine takes the isolation levels, which SQLite has no statement for: the
        // statement runs as one of the engine's own and only notes the level.
        if (cfg_.full_engine && isolation_level(text, &s->isolation))
            break;
        // CREATE and DROP SYNONYM are the system catalog's (sql_catalog.cpp).
        if (synonym_statement(text)) {
            s->synonym = true;
            break;
        }
        if (statistics_statement(text)) {
            s->statistics = true;
            break;
        }
        // GRANT and REVOKE, and the stored routines' texts, are recorded there too (sql_privs.cpp).
        if (privilege_statement(text) || routine_statement(text)) {
            s->catalog_stmt = true;
            break;
        }
        if (s->type == st_procedure && stored_routine(db_, executed_routine(text))) {
            fail(out, our_error(e_failed, "the routine " + executed_routine(text) + " is kept as text, not run"));
            return;
        }
        // A SELECT's FOR UPDATE or FOR READ ONLY is the server's to keep, not SQLite's; so is
        // the CURRENT OF of an UPDATE or DELETE (sql_current.cpp).
        std::string base = text, select;
        if (s->type == st_select) {
            std::string without;
            bool for_update = false;
            if (without_for_clause(text, &without, &for_update)) {
                base = std::move(without);
                s->for_update = for_update;
            }
        } else if (s->type == st_update || s->type == st_delete) {
            std::string changed;
            if (current_of_clause(text, &changed, &s->current_of, &s->target_table))
                base = std::move(changed);
        }
        // The server's own forms (outer tables, DATETIME and INTERVAL literals, CURRENT...)
        // in SQLite's syntax.
        if (s->type == st_create_table || s->type == st_create_index)
            base = catalog_ddl_text(base);
        base = server_forms(catalog_text(character_subscripts(base)));
        if ((s->type == st_create_table || s->type == st_insert || s->type == st_update || s->type == st_other) &&
            !collection_text(*s, &base, out))
            return;
        if (s->type == st_select && into_temp(base, &s->temp_table, &select))
            s->type = st_select_into_temp;
        const std::string run = s->type == st_select_into_temp
                                    ? "create temp table " + s->temp_table + " as " + select
                                    : s->type == st_begin || s->type == st_commit || s->type == st_rollback
                                    ? without_work(text)
                                    : s->type == st_procedure ? procedure_call(text)
                                                              : base;
        const char *tail = nullptr;
        arm_deadline();
        int rc = sqlite3_prepare_v3(db_, run.c_str(), static_cast<int>(run.size()), 0, &s->st, &tail);
        if (rc != SQLITE_OK) {
            fail(out, sqlite_error(db_, rc, run));
            return;
        }
        std::string rest = tail != nullptr ? std::string(tail) : std::string();
        if (s->st == nullptr || rest.find_first_not_of(" \t\r\n;") != std::string::npos) {
            // Nothing to run, or a second statement after the first: one text, one statement.
            fail(out, our_error(e_syntax, s->st == nullptr ? "" : rest.substr(0, 40)));
            return;
        }
        if (sqlite3_column_count(s->st) > 0) {
            if (s->type != st_insert && s->type != st_update && s->type != st_delete &&
                s->type != st_procedure)
                s->type = st_select;
            if (!describe_result(*s, run, out))
                return;
            if (s->for_update && s->type == st_select)
                step_with_rowid(*s, run);
        } else if (s->type == st_insert && !describe_insert(*s)) {
            fail(out, our_error(e_no_table, s->insert_table));
            return;
        }
    }
    }
    // The lowest free id from the last one given.
    int32_t id = next_id_;
    while (stmts_.count(id) != 0)
        id = id >= id_max ? 1 : id + 1;
    next_id_ = id >= id_max ? 1 : id + 1;
    s->id = id;
    cur_ = s.get();
    stmts_[id] = std::move(s);
}

bool sql_conn::describe_insert(statement &s)
{
    // INSERT [OR word] INTO name [(columns)] ...
    const std::vector<std::string> w = tokens(s.text);
    size_t i = 1;
    if (i < w.size() && same_word(w[i], "OR"))
        i += 2;
    if (i < w.size() && same_word(w[i], "INTO"))
        ++i;
    if (i >= w.size())
        return false;
    s.insert_table = unquoted(w[i]);
    std::vector<std::string> named;
    if (i + 1 < w.size() && w[i + 1] == "(") {
        for (size_t j = i + 2; j < w.size() && w[j] != ")"; ++j)
            if (w[j] != ",")
                named.push_back(lower(unquoted(w[j])));
    }
    // The pragma itself (its table-valued form prepares it again for every use); the name
    // goes in as a quoted identifier.
    char *pragma = sqlite3_mprintf("PRAGMA table_info(\"%w\")", s.insert_table.c_str());
    sqlite3_stmt *info = nullptr;
    const int prc = pragma != nullptr ? sqlite3_prepare_v2(db_, pragma, -1, &info, nullptr) : SQLITE_NOMEM;
    sqlite3_free(pragma);
    if (prc != SQLITE_OK)
        return false;
    std::vector<column> all;
    arm_deadline();
    while (sqlite3_step(info) == SQLITE_ROW) {
        // cid, name, type, notnull, dflt_value, pk
        column c;
        c.name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
        const unsigned char *decl = sqlite3_column_text(info, 2);
        c.type = declared_type(decl != nullptr ? reinterpret_cast<const char *>(decl) : "");
        c.notnull = sqlite3_column_int(info, 3) != 0;
        all.push_back(std::move(c));
    }
    sqlite3_finalize(info);
    if (all.empty())
        return false;
    table_serials(db_, s, &all);
    if (named.empty()) {
        s.cols = all;
        return true;
    }
    for (const std::string &n : named)
        for (const column &c : all)
            if (lower(c.name) == n)
                s.cols.push_back(c);
    return true;
}

namespace {

constexpr int32_t udt_fixed = 41;
constexpr int32_t xid_boolean = 5;

} // namespace

col_type wire_type(const col_type &t, const wire_form &f)
{
    if (f.floats_as_decimal && t.code == t_float)
        return {t_decimal, (16 << 8) | 0xFF};
    if (f.floats_as_decimal && t.code == t_smallfloat)
        return {t_decimal, (8 << 8) | 0xFF};
    return t;
}

void sql_conn::describe(wire_out &out)
{
    if (failed_)
        return;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return;
    }
    const statement &s = *cur_;
    std::string names;
    int32_t size = 0;
    for (const column &c : s.cols) {
        size += packed_width(wire_type(c.type, form_));
        names += c.name;
        names += '\0';
    }
    if (size > row_max || names.size() > 0xFFFF) {
        fail(out, our_error(e_row_too_long));
        return;
    }
    const bool ext = (form_.caps & cap_extended) != 0;
    out.code(SQ_DESCRIBE);
    out.short16(s.type);
    out.short16(s.id);
    out.long32(0);
    out.short16(size);
    out.short16(static_cast<int32_t>(s.cols.size()));
    // A fault rule makes the name table longer than what follows.
    const bool longer = badlen_ && !badlen_rows_;
    out.short16(static_cast<int32_t>(names.size()) + (longer ? 2 : 0));
    if (longer)
        badlen_ = false;
    int32_t at = 0, name_at = 0;
    for (const column &c : s.cols) {
        const col_type t = wire_type(c.type, form_);
        const int32_t lo_xid = smart_lo_xid(t.code);
        // A collection, named row or distinct column: its type's id, name, owner, and the
        // named and distinct flags; a distinct type's source.
        const coll_type *coll = t.xid != 0 ? types_.find(t.xid) : nullptr;
        const int32_t flags = coll != nullptr ? coll->rows[0].type & (type_named | type_distinct) : 0;
        const int32_t word = (lo_xid != 0 ? udt_fixed : t.code) | flags | (c.notnull ? type_notnull : 0);
        out.short16(name_at);
        if (ext) {
            // BOOLEAN is described as the fixed-size opaque type of the boolean's type id,
            // BLOB and CLOB by their own ids and names.
            const bool boolean = t.code == t_bool && coll == nullptr;
            out.long32(at);
            out.short16(boolean ? (word & ~0xFF) | udt_fixed : word);
            out.long32(boolean ? xid_boolean : coll != nullptr ? t.xid : lo_xid);   // extended type id
            out.counted(coll != nullptr ? std::string_view(coll->owner) : "");    // owner
            out.counted(coll != nullptr ? std::string_view(coll->name) : smart_lo_type_name(t.code));   // type name
            out.short16(0);     // by reference
            out.short16(0);     // alignment
            out.long32((flags & type_distinct) != 0 ? t.code : 0);      // source type
            out.long32(t.len);
        } else {
            out.short16(at);
            out.short16(word);
            out.short16(t.len);
        }
        at += packed_width(t);
        name_at += static_cast<int32_t>(c.name.size()) + 1;
    }
    out.padded(names);
}

void sql_conn::want_done(wire_out &out)
{
    if (!failed_)
        done(out, 0, 0, 0, 0);
}

void sql_conn::done(wire_out &out, int32_t warn, int32_t rows, int32_t rowid, int32_t serial)
{
    // One append: an insert cursor's rows are answered by one of these each.
    unsigned char b[16];
    sqli_enc_short(SQ_DONE, b);
    sqli_enc_short(warn, b + 2);
    sqli_enc_long(rows, b + 4);
    sqli_enc_long(rowid, b + 8);
    sqli_enc_long(serial, b + 12);
    out.raw(std::string_view(reinterpret_cast<const char *>(b), sizeof b));
}

void sql_conn::use_id(int32_t id, wire_out &out)
{
    if (failed_)
        return;
    auto it = stmts_.find(id);
    if (it == stmts_.end()) {
        cur_ = nullptr;
        fail(out, our_error(e_statement_id, std::to_string(id)));
        return;
    }
    cur_ = it->second.get();
}

void sql_conn::bind(std::vector<bind_value> values)
{
    if (cur_ != nullptr && !failed_)
        cur_->binds = std::move(values);
}

void sql_conn::bind_refused(const std::string &what, wire_out &out)
{
    fail(out, our_error(e_failed, what + " are not taken"));
}

bool sql_conn::apply_binds(statement &s, wire_out &out)
{
    return bind_values(s, s.binds.data(), s.binds.size(), true, out);
}

bool sql_conn::bind_values(statement &s, const bind_value *values, size_t count, bool copy, wire_out &out)
{
    sqlite3_reset(s.st);
    // A statement WHERE CURRENT OF has a marker of its own after the client's.
    const int n = sqlite3_bind_parameter_count(s.st) - (s.current_of.empty() ? 0 : 1);
    if (static_cast<int64_t>(count) > n) {
        fail(out, our_error(e_failed, std::to_string(count) + " values for " + std::to_string(n) + " parameters"));
        return false;
    }
    if (!check_bound_types(s, values, count, out))
        return false;
    // Markers without a value are NULL; when every marker gets one, no clearing is needed.
    if (static_cast<int64_t>(count) < n)
        sqlite3_clear_bindings(s.st);
    const sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    for (size_t i = 0; i < count; ++i) {
        const bind_value &v = values[i];
        const int at = static_cast<int>(i) + 1;
        if (v.stream) {
            fail(out, our_error(e_failed, "a TEXT or BYTE value whose data did not come"));
            return false;
        }
        int rc = SQLITE_OK;
        switch (v.kind) {
        case bind_value::null:
            rc = sqlite3_bind_null(s.st, at);
            break;
        case bind_value::integer:
            rc = sqlite3_bind_int64(s.st, at, v.i);
            break;
        case bind_value::real:
            rc = sqlite3_bind_double(s.st, at, v.d);
            break;
        case bind_value::text:
            rc = sqlite3_bind_text(s.st, at, v.s.data(), static_cast<int>(v.s.size()), keep);
            break;
        case bind_value::blob:
            rc = sqlite3_bind_blob(s.st, at, v.s.data(), static_cast<int>(v.s.size()), keep);
            break;
        }
        if (rc != SQLITE_OK) {
            fail(out, sqlite_error(db_, rc, s.text));
            return false;
        }
    }
    return true;
}

bool sql_conn::step_all(statement &s, wire_out &out, int *rows)
{
    *rows = 0;
    arm_deadline();
    for (;;) {
        int rc = sqlite3_step(s.st);
        if (rc == SQLITE_ROW) {
            ++*rows;
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        fail(out, sqlite_error(db_, rc, s.text));
        sqlite3_reset(s.st);
        return false;
    }
    sqlite3_reset(s.st);
    return true;
}

void sql_conn::execute(wire_out &out)
{
    if (failed_)
        return;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return;
    }
    statement &s = *cur_;
    // Running the statement again ends a cursor that steps it.
    s.cursor.reset();
    if (s.st == nullptr) {
        run_db_statement(s, out);
        return;
    }
    if (s.type == st_begin || s.type == st_commit || s.type == st_rollback) {
        run_transaction(s.type, out);
        return;
    }
    if (!apply_binds(s, out))
        return;
    if (!s.current_of.empty() && !bind_current(s, out))
        return;
    int rows = 0;
    if (!step_all(s, out, &rows))
        return;
    if (!s.current_of.empty())
        after_current(s);
    if (s.type == st_create_table || s.type == st_drop_table || s.type == st_create_view || s.type == st_drop_view)
        catalog_objects_changed(db_, cfg_.user);
    if (s.type == st_create_table || s.type == st_create_index)
        catalog_ddl_done(db_, s.text);
    if (s.type == st_drop_table || s.type == st_drop_view)
        catalog_grants_changed(db_);
    int32_t rowid = 0, serial = 0;
    if (s.type == st_insert || s.type == st_update || s.type == st_delete)
        rows = sqlite3_changes(db_);
    if (s.type == st_select_into_temp)
        rows = temp_rows(s.temp_table);
    if (s.type == st_insert) {
        rowid = static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
        after_insert(s, &serial, out);
        if (failed_)
            return;
    }
    done(out, 0, rows, rowid, serial);
}

int32_t sql_conn::temp_rows(const std::string &table)
{
    sqlite3_stmt *st = nullptr;
    const std::string q = "select count(*) from temp.\"" + table + "\"";
    int32_t n = -1;
    if (sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

void sql_conn::after_insert(statement &s, int32_t *serial, wire_out &out)
{
    if (s.insert_table.empty() || sqlite3_changes(db_) != 1)
        return;
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db_);
    // The table's SERIAL and SERIAL8 columns: a row given none (NULL or 0) gets the next.
    for (const auto &[name, code] : table_serials(db_, s)) {
        char *sql = sqlite3_mprintf(
            "UPDATE \"%w\" SET \"%w\" = (SELECT coalesce(max(\"%w\"), 0) + 1 FROM \"%w\") "
            "WHERE rowid = ?1 AND coalesce(\"%w\", 0) = 0",
            s.insert_table.c_str(), name.c_str(), name.c_str(), s.insert_table.c_str(), name.c_str());
        char *get = sqlite3_mprintf("SELECT \"%w\" FROM \"%w\" WHERE rowid = ?1", name.c_str(),
                                    s.insert_table.c_str());
        sqlite3_stmt *up = nullptr, *sel = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &up, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(up, 1, rowid);
            rc = sqlite3_step(up);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db_, get, -1, &sel, nullptr);
        sqlite3_int64 value = 0;
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(sel, 1, rowid);
            if (sqlite3_step(sel) == SQLITE_ROW)
                value = sqlite3_column_int64(sel, 0);
        }
        if (rc != SQLITE_OK)
            fail(out, sqlite_error(db_, rc, s.text));
        sqlite3_finalize(up);
        sqlite3_finalize(sel);
        sqlite3_free(sql);
        sqlite3_free(get);
        if (rc != SQLITE_OK)
            return;
        if (code == t_serial) {
            *serial = static_cast<int32_t>(value);
        } else {
            vlm_int8_t x{};
            const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            x.data[0] = static_cast<uint32_t>(mag);
            x.data[1] = static_cast<uint32_t>(mag >> 32);
            x.sign = value < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
            unsigned char b[SQLI_INT8_SIZE];
            sqli_enc_int8(&x, b);
            out.code(SQ_INSERTDONE);
            out.raw(std::string_view(reinterpret_cast<char *>(b), sizeof b));
        }
    }
}

void sql_conn::exselect(wire_out &out)
{
    if (failed_)
        return;
    if (cur_ == nullptr) {
        fail(out, our_error(e_statement_id));
        return;
    }
    statement &s = *cur_;
    if (!s.result) {
        execute(out);
        return;
    }
    s.cursor.reset();
    if (!apply_binds(s, out))
        return;
    blobs_.drop(s.id);
    form_.blob_stmt = s.id;
    arm_deadline();
    int rc = sqlite3_step(s.st);
    std::string row;
    int rows = 0;
    if (rc == SQLITE_ROW) {
        rows = 1;
        size_t col = 0;
        const int32_t e = pack_row(s.st, packed_shape(s, form_), form_, &row, &col);
        if (e != 0) {
            sqlite3_reset(s.st);
            fail(out, our_error(e, s.cols[col].name));
            return;
        }
        if (s.retyped) {
            std::string retyped;
            row = sent_form(s, form_, row, &retyped);
        }
        rc = sqlite3_step(s.st);
        if (rc == SQLITE_ROW) {
            sqlite3_reset(s.st);
            fail(out, our_error(e_not_one_row));
            return;
        }
    }
    const int steps = sqlite3_stmt_status(s.st, SQLITE_STMTSTATUS_VM_STEP, 1);
    sqlite3_reset(s.st);
    if (rc != SQLITE_DONE) {
        fail(out, sqlite_error(db_, rc, s.text));
        return;
    }
    if (row.size() > static_cast<size_t>(row_max)) {
        fail(out, our_error(e_row_too_long));
        return;
    }
    if (rows == 1) {
        const int32_t announced = static_cast<int32_t>(row.size()) + (badlen_ ? 2 : 0);
        badlen_ = false;
        out.code(SQ_TUPLE);
        out.short16(0);
        if ((form_.caps & cap_extended) != 0)
            out.long32(announced);
        else
            out.short16(announced);
        out.padded(row);
    }
    out.code(SQ_COST);
    out.long32(rows);
    out.long32(steps);
    done(out, 0, rows, 0, 0);
}

void sql_conn::release()
{
    if (cur_ != nullptr) {
        blobs_.drop(cur_->id);
        stmts_.erase(cur_->id);
    }
    cur_ = nullptr;
}

void sql_conn::db_open(const std::string &name, bool exclusive, wire_out &out, int32_t create_mode)
{
    (void)exclusive;
    if (failed_)
        return;
    sqlite3 *db = nullptr;
    std::string why;
    int32_t rc = cfg_.data_dir.empty() ? e_no_database
                                       : vs::db_open(cfg_.data_dir, name, cfg_.no_create, &db, &why);
    if (rc != 0) {
        fail(out, our_error(rc, name));
        return;
    }
    // A database made by CREATE DATABASE keeps its logging mode (one more than the mode, so
    // that 0 is a database made otherwise, which reports itself logged).
    if (create_mode >= 0)
        sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(create_mode + 1)).c_str(), nullptr, nullptr,
                     nullptr);
    const int32_t stored = stored_log_mode(db);
    int32_t warn = stored == 0 || cfg_.no_log ? 0 : warn_logged;
    if (cfg_.ansi || stored == 3)
        warn |= warn_ansi;
    close_db();
    db_ = db;
    database_ = name;
    configure_db();
    done(out, warn | (cfg_.floats_as_decimal ? warn_float_decimal : 0) | (cfg_.full_engine ? warn_full_engine : 0), 0, 0,
         0);
}

void sql_conn::db_close(wire_out &out)
{
    if (failed_ || !need_db(out))
        return;
    close_db();
    done(out, 0, 0, 0, 0);
}

void sql_conn::run_db_statement(statement &s, wire_out &out)
{
    // The catalog's own statements: 0, or an error number with its message parameter.
    const auto answer = [&](int32_t rc, const std::string &param) {
        if (rc != 0)
            fail(out, our_error(rc, param));
        else
            done(out, 0, 0, 0, 0);
    };
    std::string param;
    if (s.catalog_stmt) {
        const int32_t rc = run_catalog_statement(db_, cfg_.user, s.text, &param);
        answer(rc, param);
        return;
    }
    if (s.synonym) {
        const int32_t rc = run_synonym(db_, catalog_place{cfg_.data_dir, cfg_.server_name, database_, cfg_.user},
                                       cfg_.user, s.text, &param);
        answer(rc, param);
        return;
    }
    if (s.statistics) {
        const int32_t rc = run_statistics(db_, catalog_place{cfg_.data_dir, cfg_.server_name, database_, cfg_.user},
                                          cfg_.user, s.text, &param);
        answer(rc, param);
        return;
    }
    if (!s.isolation.empty()) {
        if (cfg_.lg != nullptr)
            cfg_.lg->line(cfg_.tag + " isolation " + s.isolation);
        done(out, 0, 0, 0, 0);
        return;
    }
    const int32_t type = s.type;
    std::string name = s.db_name;
    if ((type == st_create_database || type == st_drop_database) && !database_name(s, &name, out))
        return;
    std::string path;
    struct stat st{};
    switch (type) {
    case st_database:
    case st_database_exclusive:
        db_open(name, type == st_database_exclusive, out);
        return;
    case st_create_database:
        if (cfg_.data_dir.empty() || !db_file(cfg_.data_dir, name, &path) || cfg_.no_create) {
            fail(out, our_error(cfg_.no_create ? e_database_exists : e_no_database, name));
            return;
        }
        if (::lstat(path.c_str(), &st) == 0) {
            fail(out, our_error(e_database_exists, name));
            return;
        }
        db_open(name, false, out, s.log_mode);
        return;
    case st_drop_database:
        if (cfg_.data_dir.empty() || !db_file(cfg_.data_dir, name, &path) || ::lstat(path.c_str(), &st) != 0) {
            fail(out, our_error(e_no_database, name));
            return;
        }
        if (db_ != nullptr && name == database_) {
            fail(out, our_error(e_database_open, name));
            return;
        }
        if (::unlink(path.c_str()) != 0) {
            fail(out, our_error(e_file, name));
            return;
        }
        done(out, 0, 0, 0, 0);
        return;
    case st_close_database:
        db_close(out);
        return;
    default:
        fail(out, our_error(e_syntax));
        return;
    }
}

void sql_conn::run_transaction(int32_t kind, wire_out &out)
{
    if (!need_db(out))
        return;
    // A database without a transaction log has no transactions to begin, end or undo.
    if (cfg_.no_log) {
        fail(out, our_error(kind == st_begin ? e_no_log : e_no_transaction));
        return;
    }
    const char *sql = kind == st_begin ? "BEGIN" : (kind == st_commit ? "COMMIT" : "ROLLBACK");
    arm_deadline();
    // An ANSI database is always inside a transaction: the end of one that did nothing
    // more than a statement already kept is no error.
    const bool nothing_open = kind != st_begin && sqlite3_get_autocommit(db_) != 0;
    int rc = cfg_.ansi && nothing_open ? SQLITE_OK : sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(out, sqlite_error(db_, rc, sql));
        return;
    }
    end_cursors(kind);
    if ((form_.caps & cap_extended) != 0) {
        out.code(SQ_XACTSTAT);
        out.short16(kind == st_begin ? event_begin : (kind == st_commit ? event_commit : event_rollback));
        out.short16(kind == st_begin ? 1 : 0);
        out.short16(kind == st_begin ? 0 : 1);
    }
    done(out, 0, 0, 0, 0);
}

void sql_conn::begin(wire_out &out)
{
    if (!failed_)
        run_transaction(st_begin, out);
}

void sql_conn::commit(wire_out &out)
{
    if (!failed_)
        run_transaction(st_commit, out);
}

void sql_conn::rollback(wire_out &out)
{
    if (!failed_)
        run_transaction(st_rollback, out);
}

} // namespace vs
