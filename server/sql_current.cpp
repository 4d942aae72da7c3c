// Cursors FOR UPDATE and the statements that change their current rows.  A SELECT's
// FOR UPDATE [OF columns] or FOR READ ONLY, which SQLite lacks, is taken off its text (no row
// is locked).  A SELECT FOR UPDATE over one table steps the table's rowid after its described
// columns; a plain cursor over it sends one row a fetch, and the row sent last is its current
// row.  UPDATE t SET ... WHERE CURRENT OF c and DELETE FROM t WHERE CURRENT OF c run with the
// clause as "rowid = ?", the current row's rowid bound after the client's values.
#include <sqlite3.h>

#include <cctype>

#include "sql_engine.h"

namespace vs {

namespace {

using tk = sql_token::kind_t;

bool is_op(const sql_token &t, const char *o) { return t.kind == tk::op && t.text == o; }

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The longest cursor name the server takes.
constexpr size_t cursor_name_max = 128;

// The tokens before a trailing ";".
size_t without_semicolon(const std::vector<sql_token> &w)
{
    size_t n = w.size();
    while (n > 0 && is_op(w[n - 1], ";"))
        --n;
    return n;
}

// Where the tokens of the outer level end that read INTO TEMP name [WITH NO LOG] (n when
// the text has none).
size_t into_temp_at(const std::vector<sql_token> &w, size_t n)
{
    size_t end = n;
    if (end >= 3 && sql_word(w[end - 1], "LOG") && sql_word(w[end - 2], "NO") && sql_word(w[end - 3], "WITH"))
        end -= 3;
    if (end >= 3 && sql_word(w[end - 3], "INTO") && sql_word(w[end - 2], "TEMP") &&
        (w[end - 1].kind == tk::name || w[end - 1].kind == tk::quoted))
        return end - 3;
    return n;
}

} // namespace

bool without_for_clause(const std::string &text, std::string *without, bool *for_update)
{
    const std::vector<sql_token> w = sql_tokens(text);
    const size_t n = without_semicolon(w);
    const size_t end = into_temp_at(w, n);
    // FOR READ ONLY, or FOR UPDATE [OF name [, name]...], just before end.
    size_t from = end;
    if (end >= 3 && sql_word(w[end - 3], "FOR") && sql_word(w[end - 2], "READ") && sql_word(w[end - 1], "ONLY")) {
        from = end - 3;
        *for_update = false;
    } else {
        // Back over an OF list: names and commas, then OF.
        size_t j = end;
        bool list = false;
        while (j >= 2 && (w[j - 1].kind == tk::name || w[j - 1].kind == tk::quoted)) {
            if (is_op(w[j - 2], ",")) {
                j -= 2;
                continue;
            }
            if (sql_word(w[j - 2], "OF")) {
                j -= 2;
                list = true;
            }
            break;
        }
        const size_t at = list ? j : end;
        if (at >= 2 && sql_word(w[at - 2], "FOR") && sql_word(w[at - 1], "UPDATE")) {
            from = at - 2;
            *for_update = true;
        }
    }
    if (from == end)
        return false;
    const size_t cut = w[from].at;
    const size_t resume = end < w.size() ? w[end].at : text.size();
    *without = text.substr(0, cut) + (resume < text.size() ? " " + text.substr(resume) : "");
    return true;
}

bool current_of_clause(const std::string &text, std::string *run, std::string *name, std::string *table)
{
    const std::vector<sql_token> w = sql_tokens(text);
    const size_t n = without_semicolon(w);
    // ... WHERE CURRENT OF name at the end.
    if (n < 4 || !sql_word(w[n - 4], "WHERE") || !sql_word(w[n - 3], "CURRENT") || !sql_word(w[n - 2], "OF"))
        return false;
    const sql_token &c = w[n - 1];
    if (c.kind != tk::name && c.kind != tk::quoted)
        return false;
    const std::string raw = text.substr(c.at, c.to - c.at);
    if (c.text.empty() || raw.size() > cursor_name_max)
        return false;
    for (const char ch : raw)
        if (std::iscntrl(static_cast<unsigned char>(ch)) != 0)
            return false;
    // UPDATE [OR word] table ..., DELETE FROM table ...
    size_t t = 1;
    if (sql_word(w[0], "UPDATE")) {
        if (t + 1 < n && sql_word(w[t], "OR"))
            t += 2;
    } else if (sql_word(w[0], "DELETE") && t < n && sql_word(w[t], "FROM")) {
        ++t;
    } else {
        return false;
    }
    if (t >= n - 4 || (w[t].kind != tk::name && w[t].kind != tk::quoted))
        return false;
    // A schema-qualified name: its last part.
    while (t + 2 < n - 4 && is_op(w[t + 1], ".") && (w[t + 2].kind == tk::name || w[t + 2].kind == tk::quoted))
        t += 2;
    *table = w[t].text;
    *name = c.kind == tk::quoted ? c.text : raw;
    *run = text.substr(0, w[n - 3].at) + "rowid = ?" + (n < w.size() ? text.substr(c.to) : "");
    return true;
}

void sql_conn::step_with_rowid(statement &s, const std::string &run)
{
    const std::vector<sql_token> w = sql_tokens(run);
    const size_t n = without_semicolon(w);
    // SELECT list FROM table [[AS] alias] [WHERE ...] [ORDER BY ...] [LIMIT ...], one SELECT
    // of one table, without DISTINCT, grouping or aggregates: its rows are rows of the table.
    if (n < 4 || !sql_word(w[0], "SELECT") || sql_word(w[1], "DISTINCT"))
        return;
    size_t from = 0;
    int depth = 0;
    for (size_t i = 1; i < n; ++i) {
        const sql_token &t = w[i];
        if (is_op(t, "("))
            ++depth;
        else if (is_op(t, ")"))
            --depth;
        static const char *const refused[] = {"UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "JOIN",
                                              "WINDOW", "OVER", "COUNT", "SUM", "AVG", "MIN", "MAX",
                                              "TOTAL", "GROUP_CONCAT", "VALUES"};
        for (const char *r : refused)
            if (sql_word(t, r))
                return;
        if (depth == 0 && sql_word(t, "FROM") && from == 0)
            from = i;
        if (depth == 0 && from != 0 && is_op(t, ","))
            return;   // a second table
        if (from != 0 && i > from && is_op(t, "(") && i == from + 1)
            return;   // a subquery
    }
    if (from == 0 || from + 1 >= n || (w[from + 1].kind != tk::name && w[from + 1].kind != tk::quoted))
        return;
    size_t k = from + 1;
    std::string ref = run.substr(w[k].at, w[k].to - w[k].at);
    std::string table = w[k].text;
    if (k + 2 < n && is_op(w[k + 1], ".") && (w[k + 2].kind == tk::name || w[k + 2].kind == tk::quoted)) {
        k += 2;
        ref = run.substr(w[from + 1].at, w[k].to - w[from + 1].at);
        table = w[k].text;
    }
    ++k;
    if (k < n && sql_word(w[k], "AS"))
        ++k;
    static const char *const clauses[] = {"WHERE", "ORDER", "LIMIT", "INDEXED", "NOT"};
    bool clause = k >= n;
    for (const char *c : clauses)
        clause = clause || sql_word(w[k], c);
    if (!clause && (w[k].kind == tk::name || w[k].kind == tk::quoted)) {
        ref = run.substr(w[k].at, w[k].to - w[k].at);   // its alias
        ++k;
    }
    const std::string text = run.substr(0, w[from].at) + ", " + ref + ".rowid " + run.substr(w[from].at);
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), 0, &st, &tail) != SQLITE_OK ||
        st == nullptr || sqlite3_column_count(st) != static_cast<int>(s.cols.size()) + 1 ||
        (tail != nullptr && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos)) {
        sqlite3_finalize(st);
        return;   // a view, or no table SQLite gives a rowid: no cursor over it updates
    }
    sqlite3_finalize(s.st);
    s.st = st;
    s.rowid_col = static_cast<int>(s.cols.size());
    s.update_table = table;
}

bool sql_conn::bind_current(statement &s, wire_out &out)
{
    // The open cursor of that name on this connection.
    cursor_state *c = nullptr;
    const statement *over = nullptr;
    for (auto &[id, other] : stmts_) {
        if (other->cursor != nullptr && !other->cursor->insert && other->cursor->name == s.current_of) {
            c = other->cursor.get();
            over = other.get();
            break;
        }
    }
    if (c == nullptr) {
        fail(out, our_error(e_cursor_not_open, s.current_of));
        return false;
    }
    if (!c->updatable) {
        fail(out, our_error(e_cursor_not_updatable, s.current_of));
        return false;
    }
    if (lower(over->update_table) != lower(s.target_table)) {
        fail(out, our_error(e_cursor_other_table, s.target_table));
        return false;
    }
    if (!c->has_current) {
        fail(out, our_error(e_no_current_row, s.current_of));
        return false;
    }
    const int at = sqlite3_bind_parameter_count(s.st);
    const int rc = sqlite3_bind_int64(s.st, at, c->current_rowid);
    if (rc != SQLITE_OK) {
        fail(out, sqlite_error(db_, rc, s.text));
        return false;
    }
    return true;
}

void sql_conn::after_current(statement &s)
{
    if (s.type != st_delete || sqlite3_changes(db_) == 0)
        return;
    for (auto &[id, other] : stmts_)
        if (other->cursor != nullptr && other->cursor->updatable && other->cursor->name == s.current_of)
            other->cursor->has_current = false;
}

} // namespace vs
