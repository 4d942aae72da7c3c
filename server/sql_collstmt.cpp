// Statements over collection and row columns: CREATE TABLE's SET, MULTISET, LIST and ROW
// types catalogued and kept under their ids, the literals of INSERT and UPDATE written as
// the element data SQLite keeps (a blob), and the columns their markers stand for, against
// which bound images are checked.
#include <sqlite3.h>

#include <cctype>

#include "sql_engine.h"

namespace vs {

namespace {

using tk = sql_token::kind_t;

// The kind is tested as well as the text, so a string or quoted name that holds a bracket or comma
// is not taken for punctuation.
bool is_op(const sql_token &t, const char *o) { return t.kind == tk::op && t.text == o; }
bool kind_word(const sql_token &t)
{
    return sql_word(t, "SET") || sql_word(t, "MULTISET") || sql_word(t, "LIST") || sql_word(t, "ROW");
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The index after the group opened at w[i] ("(" or "{"), or w.size().
size_t group_end(const std::vector<sql_token> &w, size_t i)
{
    // Both bracket kinds share one depth count, so a "{" list inside "(" is passed over as part of
    // the outer group.
    int depth = 0;
    for (size_t k = i; k < w.size(); ++k) {
        if (is_op(w[k], "(") || is_op(w[k], "{"))
            ++depth;
        else if ((is_op(w[k], ")") || is_op(w[k], "}")) && --depth == 0)
            return k + 1;
    }
    return w.size();
}

// The parts of tokens [from, to) split at their outer commas.
std::vector<std::pair<size_t, size_t>> split(const std::vector<sql_token> &w, size_t from, size_t to)
{
    // Nested groups are jumped whole. For the tokens a , f ( b , c ) numbered 0 to 7 the parts are
    // (0,1) and (2,8). An empty range still yields one part, whose two ends are equal, so callers
    // must check a part's length before reading its first token.
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = from;
    for (size_t k = from; k < to;) {
        if (is_op(w[k], "(") || is_op(w[k], "{")) {
            k = group_end(w, k);
            continue;
        }
        if (is_op(w[k], ",")) {
            parts.emplace_back(start, k);
            start = k + 1;
        }
        ++k;
    }
    parts.emplace_back(start, to);
    return parts;
}

std::string hex_blob(std::string_view d)
{
    // The bytes 0A FF become X'0AFF' and no bytes become X''. Going through unsigned char keeps
    // the shift from yielding a negative index for bytes above 7F.
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "X'";
    for (unsigned char c : d) {
        s += digits[c >> 4];
        s += digits[c & 0xF];
    }
    return s + "'";
}

} // namespace

const coll_type *sql_conn::collection_type(std::string_view text)
{
    // The reason for a failed definition is dropped here; the caller only sees a null pointer.
    std::string why;
    const int32_t id = types_.define(text, &why);
    return id == 0 ? nullptr : types_.find(id);
}

// Returns true when *run may go on, rewritten or as it was. Returns false once an error has been
// written to out, and *run is then unchanged, because it is assigned or edited only after the
// checks have passed.
bool sql_conn::collection_text(statement &s, std::string *run, wire_out &out)
{
    // Token offsets (at, to) refer to *run as it is now, so *run must not be edited until every
    // range has been collected.
    const std::vector<sql_token> w = sql_tokens(*run);
    // Replacements of text ranges, made from the last one back.
    struct change {
        size_t at, to;
        std::string with;
    };
    std::vector<change> changes;
    // CREATE ROW TYPE name (fields), CREATE DISTINCT TYPE name AS type, DROP TYPE name: the
    // catalog's statements in their place.
    if (s.type == st_other && w.size() >= 3 &&
        ((sql_word(w[0], "CREATE") && (sql_word(w[1], "ROW") || sql_word(w[1], "DISTINCT")) && sql_word(w[2], "TYPE")) ||
         (sql_word(w[0], "DROP") && sql_word(w[1], "TYPE")))) {
        const bool drop = sql_word(w[0], "DROP");
        // Index of the name token: DROP TYPE name has it at 2, CREATE ROW TYPE name at 3.
        const size_t at = drop ? 2 : 3;
        if (w.size() <= at || (w[at].kind != tk::name && w[at].kind != tk::quoted)) {
            fail(out, our_error(e_syntax, w.back().text));
            return false;
        }
        const std::string name = w[at].text;
        std::string end_text = *run;
        // Keeps the closing semicolon and blanks out of the definition text handed to
        // define_named. Only the tail is cut, so offsets before it still hold.
        end_text.erase(end_text.find_last_not_of(" \t\r\n;") + 1);
        int32_t code = 0;
        std::string why, sql;
        if (drop) {
            // After the dropped name nothing may follow except a single semicolon.
            if (w.size() > at + 1 && !(w.size() == at + 2 && is_op(w[at + 1], ";"))) {
                fail(out, our_error(e_syntax, w[at + 1].text));
                return false;
            }
            sql = types_.drop_named(name, &code, &why);
        } else {
            const bool row = sql_word(w[1], "ROW");
            size_t from = at + 1;
            // A distinct type needs AS before its source type, while a row type's fields follow
            // the name directly.
            if (!row && (from >= w.size() || !sql_word(w[from], "AS"))) {
                fail(out, our_error(e_syntax, from < w.size() ? w[from].text : name));
                return false;
            }
            from += row ? 0 : 1;
            if (from >= w.size()) {
                fail(out, our_error(e_syntax, name));
                return false;
            }
            sql = types_.define_named(name, row, end_text.substr(w[from].at), cfg_.user, &code, &why);
        }
        // An empty string is the failure signal, with code and why filled in; otherwise sql
        // replaces the user's statement.
        if (sql.empty()) {
            fail(out, our_error(code, why));
            return false;
        }
        *run = sql;
        return true;
    }
    if (s.type == st_create_table) {
        // A column's type: its name after "(" or ",", then the kind and its parentheses.
        for (size_t k = 2; k + 1 < w.size(); ++k) {
            // Looking two tokens back is why k starts at 2. In CREATE TABLE t ( a SET ( the word
            // SET is token 5, after the name a and "(". A column that is itself called set comes
            // straight after the bracket or comma and does not match.
            const bool column_type = (w[k - 1].kind == tk::name || w[k - 1].kind == tk::quoted) &&
                                     (is_op(w[k - 2], "(") || is_op(w[k - 2], ","));
            if (column_type && w[k].kind == tk::name && !types_.empty()) {
                // A named row or distinct type.
                if (const coll_type *t = types_.find_name(w[k].text); t != nullptr) {
                    // rows[0] describes the type itself. A distinct type is declared with its
                    // source type's code and length plus its own id, a row type as t_row with the
                    // id.
                    const type_row &r = t->rows[0];
                    changes.push_back({w[k].at, w[k].to,
                                       t->distinct() ? distinct_decl(t->id, r.code(), r.length) : stored_decl(t_row, t->id)});
                    continue;
                }
            }
            if (!kind_word(w[k]) || !is_op(w[k + 1], "(") || !column_type)
                continue;
            const size_t end = group_end(w, k + 1);
            if (end > w.size() || end == k + 1) {
                fail(out, our_error(e_syntax, w[k].text));
                return false;
            }
            const size_t to = w[end - 1].to;
            std::string why;
            const int32_t id = types_.define(std::string_view(*run).substr(w[k].at, to - w[k].at), &why);
            if (id == 0) {
                fail(out, our_error(e_syntax, why));
                return false;
            }
            // The id goes into the declared type, and a later INSERT or UPDATE gets it back
            // through declared_type and finds the type by it.
            changes.push_back({w[k].at, to, stored_decl(types_.find(id)->rows[0].code(), id)});
            // Continues after the closing bracket. A SET field inside a ROW would otherwise match
            // as a column of its own, and its range would overlap the one just recorded.
            k = end - 1;
        }
    } else if ((s.type == st_insert || s.type == st_update) && !types_.empty()) {
        // The table and, for each value given, the column it goes to.
        size_t i = 1;
        // OR and its action word, as in INSERT OR REPLACE, take two tokens.
        if (i < w.size() && sql_word(w[i], "OR"))
            i += 2;
        if (s.type == st_insert && i < w.size() && sql_word(w[i], "INTO"))
            ++i;
        if (i >= w.size() || (w[i].kind != tk::name && w[i].kind != tk::quoted))
            return true;
        const std::string table = w[i].text;
        ++i;
        // The table's columns and their declared types.
        std::vector<std::pair<std::string, col_type>> cols;
        sqlite3_stmt *info = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &info, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(info) == SQLITE_ROW) {
                // SQLite's text pointers last only until the next step, so the name is copied into
                // a string at once.
                const auto *n = reinterpret_cast<const char *>(sqlite3_column_text(info, 0));
                const auto *d = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
                cols.emplace_back(lower(n != nullptr ? n : ""), declared_type(d != nullptr ? d : ""));
            }
        }
        sqlite3_finalize(info);
        auto type_of = [&](const std::string &name) {
            for (const auto &c : cols)
                if (c.first == lower(name))
                    return c.second;
            // Code -1 marks a value whose column is not known; the literal pass and
            // check_bound_types both leave such values alone.
            return col_type{-1, 0};
        };
        // (column type, value tokens) pairs.
        std::vector<std::pair<col_type, std::pair<size_t, size_t>>> values;
        if (s.type == st_insert) {
            std::vector<col_type> targets;
            if (i < w.size() && is_op(w[i], "(")) {
                const size_t end = group_end(w, i);
                for (const auto &p : split(w, i + 1, end - 1))
                    targets.push_back(p.second == p.first + 1 ? type_of(w[p.first].text) : col_type{-1, 0});
                i = end;
            } else {
                // Without a column list, values go to the columns in declared order.
                for (const auto &c : cols)
                    targets.push_back(c.second);
            }
            if (i < w.size() && sql_word(w[i], "VALUES")) {
                ++i;
                // Each row of a multi-row VALUES is matched against the same targets; values
                // beyond the last target get code -1.
                while (i < w.size() && is_op(w[i], "(")) {
                    const size_t end = group_end(w, i);
                    const auto items = split(w, i + 1, end - 1);
                    for (size_t k = 0; k < items.size(); ++k)
                        values.push_back({k < targets.size() ? targets[k] : col_type{-1, 0}, items[k]});
                    i = end;
                    if (i < w.size() && is_op(w[i], ","))
                        ++i;
                }
            }
        } else if (i < w.size() && sql_word(w[i], "SET")) {
            size_t end = i + 1;
            // Groups are jumped, so a WHERE or FROM inside a subquery does not end the assignment
            // list.
            while (end < w.size() && !sql_word(w[end], "WHERE") && !sql_word(w[end], "FROM") &&
                   !sql_word(w[end], "RETURNING") && !is_op(w[end], ";"))
                end = is_op(w[end], "(") || is_op(w[end], "{") ? group_end(w, end) : end + 1;
            for (const auto &p : split(w, i + 1, end < w.size() ? end : w.size()))
                if (p.second >= p.first + 3 && is_op(w[p.first + 1], "="))
                    values.push_back({type_of(w[p.first].text), {p.first + 2, p.second}});
        }
        // Markers in order: the column each one stands for, where it stands alone.
        s.marker_types.clear();
        for (const sql_token &t : w)
            if (t.kind == tk::marker)
                s.marker_types.push_back({-1, 0});
        for (const auto &[type, span] : values) {
            // A marker inside a larger expression keeps -1, because the expression and not the
            // marker supplies the column's value.
            if (span.second != span.first + 1 || w[span.first].kind != tk::marker)
                continue;
            // The marker's position is the number of markers before it. In UPDATE t SET a = 5, b =
            // ? WHERE c = ? the first entry gets b's type and the second stays -1.
            size_t n = 0;
            for (size_t k = 0; k < span.first; ++k)
                n += w[k].kind == tk::marker ? 1 : 0;
            if (n < s.marker_types.size())
                s.marker_types[n] = type;
        }
        // Literals, and strings holding one, in collection columns.
        for (const auto &[type, span] : values) {
            if (!nested_kind(type.code) || span.second <= span.first)
                continue;
            const sql_token &first = w[span.first];
            std::string_view lit;
            if (span.second == span.first + 1 && first.kind == tk::string)
                lit = first.text;
            else if (kind_word(first) && literal_end(*run, first.at) == w[span.second - 1].to)
                lit = std::string_view(*run).substr(first.at, w[span.second - 1].to - first.at);
            else
                continue;
            const coll_type *ct = types_.find(type.xid);
            if (ct == nullptr) {
                fail(out, our_error(e_failed, "a column of a type that is not catalogued"));
                return false;
            }
            // Prepared on first need and kept in one_, so later literals reuse the same statement.
            if (one_ == nullptr && sqlite3_prepare_v2(db_, "SELECT ?1", -1, &one_, nullptr) != SQLITE_OK) {
                fail(out, sqlite_error(db_, sqlite3_errcode(db_), "SELECT ?1"));
                return false;
            }
            std::string data, why;
            const int32_t rc = literal_data(one_, ct->rows, 0, lit, &data, &why);
            if (rc != 0) {
                fail(out, our_error(rc, why));
                return false;
            }
            changes.push_back({first.at, w[span.second - 1].to, hex_blob(data)});
        }
    }
    // Values and column types were collected from left to right, so going backwards edits the
    // highest offsets first. Replacing bytes 30 to 36 with a longer blob leaves a change at 10 to
    // 16 still valid. With no changes the loop does not run.
    for (size_t k = changes.size(); k-- > 0;)
        run->replace(changes[k].at, changes[k].to - changes[k].at, changes[k].with);
    return true;
}

bool sql_conn::check_bound_types(const statement &s, const bind_value *values, size_t count, wire_out &out)
{
    for (size_t i = 0; i < count; ++i) {
        const bind_value &v = values[i];
        const col_type col = i < s.marker_types.size() ? s.marker_types[i] : col_type{-1, 0};
        // Values without a row description, and markers with no known column, are not checked.
        if (v.rows == nullptr || col.code < 0)
            continue;
        // A null ct covers both a column that is not a collection and an id missing from the
        // catalog. Either way a collection value is refused, and the message then shows the
        // column's numeric code instead of a type name.
        const coll_type *ct = nested_kind(col.code) ? types_.find(col.xid) : nullptr;
        if (ct == nullptr || !same_type(*v.rows, ct->rows)) {
            fail(out, our_error(e_conversion, "a " + type_text(*v.rows) + " value for a column of type " +
                                                  (ct != nullptr ? ct->name : std::to_string(col.code))));
            return false;
        }
    }
    return true;
}

} // namespace vs
