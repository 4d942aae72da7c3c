// GRANT and REVOKE, the stored routines' texts and character subscripts (sql_privs.h).
#include "sql_privs.h"

#include "sql_engine.h"
#include "sql_rows.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace vs {

namespace {

using pv_tok = sql_token;
using pv_kind = sql_token::kind_t;

// Parses GRANT, REVOKE, CREATE and DROP PROCEDURE or FUNCTION with a small token reader and
// records the outcome in three velm_ tables of the main database. run_catalog_statement picks the
// path: run_privileges or run_routine, each of which parses into a plain struct first, then makes
// the tables if needed, then writes. Privileges are kept as strings of fixed positions, read,
// changed one letter at a time and stored back, with an all-dash string standing for no row. Apart
// from these, character_subscripts rewrites name[a,b] as a substr call on the text alone.
bool op_is(const pv_tok &t, const char *s) { return t.kind == pv_kind::op && t.text == s; }

// The privileges' letters: table positions 0..7 (S U - I D X A R), column positions 0..2
// (S U R); -1 where the privilege has none.
struct privilege_letter {
    const char *word;
    char letter;
    int table_pos;
    int column_pos;
};
const privilege_letter privilege_letters[] = {
    {"SELECT", 's', 0, 0}, {"UPDATE", 'u', 1, 1}, {"INSERT", 'i', 3, -1}, {"DELETE", 'd', 4, -1},
    {"INDEX", 'x', 5, -1}, {"ALTER", 'a', 6, -1}, {"REFERENCES", 'r', 7, 2},
};
// These must be as long as the positions in privilege_letters reach (8 and 3), because changed()
// indexes the string without a check. They are also the value that makes a store function delete
// the row.
constexpr const char *no_table_auth = "--------";
constexpr const char *no_column_auth = "---";

struct privilege_item {
    // Points into the static privilege_letters array, so it stays valid for as long as the item
    // lives.
    const privilege_letter *p;
    std::vector<std::string> columns;   // empty: the table's privilege
};

struct privilege_text {
    bool revoke = false;
    std::vector<privilege_item> items;
    std::string table;
    std::vector<std::string> grantees;
    bool grant_option = false;
};

// A cursor over the tokens. Each matching method moves on only when it succeeds, so a failed match
// can be followed by another try at the same token, and an optional word is read by ignoring the
// result.
struct word_reader {
    std::vector<pv_tok> w;
    size_t i = 0;
    bool word(const char *x)
    {
        if (i < w.size() && sql_word(w[i], x)) {
            ++i;
            return true;
        }
        return false;
    }
    bool op(const char *x)
    {
        if (i < w.size() && op_is(w[i], x)) {
            ++i;
            return true;
        }
        return false;
    }
    // A name: a plain one in lower case, a quoted one as written.
    bool name(std::string *out)
    {
        if (i < w.size() && (w[i].kind == pv_kind::name || w[i].kind == pv_kind::quoted)) {
            *out = w[i].kind == pv_kind::name ? ascii_lower(w[i].text) : w[i].text;
            ++i;
            return true;
        }
        return false;
    }
    bool done() const { return i == w.size(); }
};

// Drops one closing semicolon so that done() holds at the real end of the statement. Empty text
// gives a reader on which every match fails.
word_reader reader(const std::string &text)
{
    word_reader r{sql_tokens(text), 0};
    if (!r.w.empty() && op_is(r.w.back(), ";"))
        r.w.pop_back();
    return r;
}

// On false, *p may be partly filled, and the caller must not use it.
bool parse_privileges(const std::string &text, privilege_text *p)
{
    word_reader r = reader(text);
    if (r.word("REVOKE"))
        p->revoke = true;
    else if (!r.word("GRANT"))
        return false;
    if (r.word("ALL")) {
        r.word("PRIVILEGES");
        // ALL becomes one item per table entry with no column list, so it follows the same path as
        // the privileges written out one by one.
        for (const privilege_letter &l : privilege_letters)
            p->items.push_back({&l, {}});
    } else {
        do {
            const privilege_letter *hit = nullptr;
            for (const privilege_letter &l : privilege_letters)
                if (r.word(l.word)) {
                    hit = &l;
                    break;
                }
            if (hit == nullptr)
                return false;
            privilege_item item{hit, {}};
            // Only GRANT, and only a privilege with a column position, may take a column list. For
            // the others the parenthesis stays unread, the ON below is not found and the statement
            // is refused, as with GRANT DELETE (a) ON t or REVOKE SELECT (a) ON t. This also
            // guarantees that an item with columns has a usable column_pos.
            if (!p->revoke && hit->column_pos >= 0 && r.op("(")) {
                do {
                    std::string c;
                    if (!r.name(&c))
                        return false;
                    item.columns.push_back(c);
                } while (r.op(","));
                if (!r.op(")"))
                    return false;
            }
            p->items.push_back(item);
        } while (r.op(","));
    }
    if (!r.word("ON") || !r.name(&p->table))
        return false;
    // owner.table: the owner is not kept apart.
    if (r.op(".") && !r.name(&p->table))
        return false;
    if (!(p->revoke ? r.word("FROM") : r.word("TO")))
        return false;
    do {
        std::string g;
        // A grantee in string quotes keeps its case, while a plain name goes through name() and is
        // lowered.
        if (r.i < r.w.size() && r.w[r.i].kind == pv_kind::string) {
            g = r.w[r.i++].text;
        } else if (!r.name(&g)) {
            return false;
        }
        p->grantees.push_back(g);
    } while (r.op(","));
    if (!p->revoke && r.word("WITH")) {
        if (!r.word("GRANT") || !r.word("OPTION"))
            return false;
        p->grant_option = true;
    }
    // Words left over after the last clause make the whole statement a syntax error rather than
    // being ignored.
    return r.done();
}

struct routine_text {
    bool drop = false;
    bool procedure = true;
    std::string name, owner;
};

bool parse_routine(const std::string &text, routine_text *t)
{
    word_reader r = reader(text);
    if (r.word("DROP")) {
        t->drop = true;
    } else if (r.word("CREATE")) {
        // DBA is optional and its presence is not kept apart; it survives only in the stored text.
        r.word("DBA");
    } else {
        return false;
    }
    if (r.word("FUNCTION"))
        t->procedure = false;
    else if (!r.word("PROCEDURE"))
        return false;
    if (!r.name(&t->name))
        return false;
    // The first name turns out to be the owner once a dot follows, so it is moved over and the
    // routine's name is read in its place. Without a dot the owner stays empty, and run_routine
    // fills in the user.
    if (r.op(".")) {
        t->owner = t->name;
        if (!r.name(&t->name))
            return false;
    }
    // DROP names the routine and at most its argument types; CREATE is taken as written.
    if (t->drop && !r.done() && !r.op("("))
        return false;
    return true;
}

// Called before each write path, so the tables come into being with the first statement that needs
// them. procname is unique by itself, without the owner: two owners cannot each have a routine of
// the same name. The primary keys of the two auth tables are what "insert or replace" relies on to
// overwrite a row.
void make_tables(sqlite3 *db)
{
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS main.velm_tabauth(tabname TEXT NOT NULL, grantor TEXT NOT NULL, "
                 "grantee TEXT NOT NULL, tabauth TEXT NOT NULL, PRIMARY KEY(tabname, grantor, grantee));"
                 "CREATE TABLE IF NOT EXISTS main.velm_colauth(tabname TEXT NOT NULL, colname TEXT NOT NULL, "
                 "grantor TEXT NOT NULL, grantee TEXT NOT NULL, colauth TEXT NOT NULL, "
                 "PRIMARY KEY(tabname, colname, grantor, grantee));"
                 "CREATE TABLE IF NOT EXISTS main.velm_routines(procid INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "procname TEXT NOT NULL UNIQUE, owner TEXT NOT NULL, isproc TEXT NOT NULL, body TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
}

// The letters after a grant (upper case with the grant option, never lowered by a grant
// without it) or a revoke ('-').
std::string changed(std::string auth, int pos, char letter, bool revoke, bool grant_option)
{
    char &c = auth[static_cast<size_t>(pos)];
    if (revoke)
        c = '-';
    else if (grant_option)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    else if (c != std::toupper(static_cast<unsigned char>(letter)))
        c = letter;
    return auth;
}

// With no row the callback does not run and the all-dash string is returned, so a first grant and
// a later one are handled alike.
std::string table_auth(sqlite3 *db, const std::string &table, const std::string &grantor, const std::string &grantee)
{
    std::string auth = no_table_auth;
    sql_each_row(db, "select tabauth from main.velm_tabauth where tabname = ? and grantor = ? and grantee = ?",
         {table, grantor, grantee}, [&](sqlite3_stmt *st) { auth = sql_text_at(st, 0); });
    return auth;
}

std::string column_auth(sqlite3 *db, const std::string &table, const std::string &column, const std::string &grantor,
                        const std::string &grantee)
{
    std::string auth = no_column_auth;
    sql_each_row(db,
         "select colauth from main.velm_colauth where tabname = ? and colname = ? and grantor = ? and grantee = ?",
         {table, column, grantor, grantee}, [&](sqlite3_stmt *st) { auth = sql_text_at(st, 0); });
    return auth;
}

// A string with nothing left in it deletes the row instead of storing dashes. Revoking something
// never granted thus ends as a delete that matches no row.
void store_table_auth(sqlite3 *db, const std::string &table, const std::string &grantor, const std::string &grantee,
                      const std::string &auth)
{
    if (auth == no_table_auth)
        sql_each_row(db, "delete from main.velm_tabauth where tabname = ? and grantor = ? and grantee = ?",
             {table, grantor, grantee}, [](sqlite3_stmt *) {});
    else
        sql_each_row(db, "insert or replace into main.velm_tabauth values (?, ?, ?, ?)",
                     {table, grantor, grantee, auth}, [](sqlite3_stmt *) {});
}

void store_column_auth(sqlite3 *db, const std::string &table, const std::string &column, const std::string &grantor,
                       const std::string &grantee, const std::string &auth)
{
    if (auth == no_column_auth)
        sql_each_row(db,
             "delete from main.velm_colauth where tabname = ? and colname = ? and grantor = ? and grantee = ?",
             {table, column, grantor, grantee}, [](sqlite3_stmt *) {});
    else
        sql_each_row(db, "insert or replace into main.velm_colauth values (?, ?, ?, ?, ?)",
             {table, column, grantor, grantee, auth}, [](sqlite3_stmt *) {});
}

// The table's name as the schema has it (any case), or empty when there is none.
std::string schema_table(sqlite3 *db, const std::string &table)
{
    std::string found;
    sql_each_row(db, "select name from main.sqlite_schema where type in ('table', 'view') and lower(name) = lower(?)",
         {table}, [&](sqlite3_stmt *st) { found = sql_text_at(st, 0); });
    return found;
}

bool has_column(sqlite3 *db, const std::string &table, const std::string &column)
{
    bool found = false;
    sql_each_row(db, "select 1 from pragma_table_info(?) where lower(name) = lower(?)", {table, column},
         [&](sqlite3_stmt *) { found = true; });
    return found;
}

// The table and all columns are checked before the first write, so an unknown name leaves the
// grants as they were. The user is the grantor in every row read or written: a REVOKE affects only
// what this user granted, and the same privilege from another grantor stays.
int32_t run_privileges(sqlite3 *db, const std::string &user, const std::string &text, std::string *param)
{
    privilege_text p;
    if (!parse_privileges(text, &p))
        return e_syntax;
    const std::string schema_name = schema_table(db, p.table);
    if (schema_name.empty()) {
        *param = p.table;
        return e_no_table;
    }
    // A REVOKE has no column lists, so this loop finds nothing to check for it.
    for (const privilege_item &item : p.items)
        for (const std::string &c : item.columns)
            if (!has_column(db, schema_name, c)) {
                *param = c;
                return e_no_column;
            }
    make_tables(db);
    for (const std::string &grantee : p.grantees) {
        // The table string is read once per grantee, gathers the changes of all items and is
        // stored once after them. Column strings are read and stored for each item, so two items
        // naming the same column, as in SELECT (a), UPDATE (a), build on each other and give
        // "su-".
        std::string auth = table_auth(db, p.table, user, grantee);
        for (const privilege_item &item : p.items) {
            if (item.columns.empty())
                auth = changed(auth, item.p->table_pos, item.p->letter, p.revoke, p.grant_option);
            for (const std::string &c : item.columns)
                store_column_auth(db, p.table, c, user, grantee,
                                  changed(column_auth(db, p.table, c, user, grantee), item.p->column_pos,
                                          item.p->letter, false, p.grant_option));
            // A revoke takes the privilege from the columns too.
            if (p.revoke && item.p->column_pos >= 0) {
                // The column names are collected before anything is stored, because the stores
                // change the very table this query walks.
                std::vector<std::string> cols;
                sql_each_row(db,
                             "select colname from main.velm_colauth where tabname = ? and grantor = ? and grantee = ?",
                             {p.table, user, grantee}, [&](sqlite3_stmt *st) { cols.push_back(sql_text_at(st, 0)); });
                for (const std::string &c : cols)
                    store_column_auth(db, p.table, c, user, grantee,
                                      changed(column_auth(db, p.table, c, user, grantee), item.p->column_pos,
                                              item.p->letter, true, false));
            }
        }
        store_table_auth(db, p.table, user, grantee, auth);
    }
    return 0;
}

// *param holds the routine's name from here on, also when the result is 0, and is replaced by a
// sentence when the routine already exists.
int32_t run_routine(sqlite3 *db, const std::string &user, const std::string &text, std::string *param)
{
    routine_text t;
    if (!parse_routine(text, &t))
        return e_syntax;
    make_tables(db);
    *param = t.name;
    if (t.drop) {
        if (!stored_routine(db, t.name))
            return -674;   // the routine is not known
        sql_each_row(db, "delete from main.velm_routines where procname = ?", {t.name}, [](sqlite3_stmt *) {});
        return 0;
    }
    if (stored_routine(db, t.name)) {
        *param = "routine " + t.name + " already exists";
        return e_failed;
    }
    const std::string owner = t.owner.empty() ? user : t.owner;
    // The whole statement is stored as the body, from CREATE on, and isproc is "t" for a procedure
    // and "f" for a function.
    if (!sql_each_row(db, "insert into main.velm_routines(procname, owner, isproc, body) values (?, ?, ?, ?)",
              {t.name, owner, t.procedure ? "t" : "f", text}, [](sqlite3_stmt *) {}))
        return e_failed;
    return 0;
}

}   // namespace

bool privilege_statement(const std::string &text)
{
    word_reader r = reader(text);
    // A GRANT or REVOKE of a table privilege (ON): anything else of those words is not ours.
    if (!(r.word("GRANT") || r.word("REVOKE")))
        return false;
    // ON may stand anywhere after the first word. GRANT CONNECT TO joe has none and is left to
    // others.
    for (const pv_tok &t : r.w)
        if (sql_word(t, "ON"))
            return true;
    return false;
}

// Looks only at the leading words. A text accepted here can still fail in parse_routine, for
// example when the name is missing.
bool routine_statement(const std::string &text)
{
    word_reader r = reader(text);
    if (r.word("CREATE")) {
        r.word("DBA");
        return r.word("PROCEDURE") || r.word("FUNCTION");
    }
    return r.word("DROP") && (r.word("PROCEDURE") || r.word("FUNCTION"));
}

// Whatever is not a routine statement goes to run_privileges, which answers e_syntax if it does
// not begin with GRANT or REVOKE.
int32_t run_catalog_statement(sqlite3 *db, const std::string &user, const std::string &text, std::string *param)
{
    return routine_statement(text) ? run_routine(db, user, text, param) : run_privileges(db, user, text, param);
}

bool stored_routine(sqlite3 *db, const std::string &name)
{
    bool found = false;
    sql_each_row(db, "select 1 from main.velm_routines where procname = ?", {ascii_lower(name)},
         [&](sqlite3_stmt *) { found = true; });
    return found;
}

std::string executed_routine(const std::string &text)
{
    word_reader r = reader(text);
    std::string name;
    if (r.word("EXECUTE") && (r.word("PROCEDURE") || r.word("FUNCTION")) && r.name(&name))
        return name;
    return "";
}

// Must run after the drop, since it compares with the schema as it stands. If the auth tables have
// not been made yet the call fails, and the result is ignored because there are no grants to
// remove.
void catalog_grants_changed(sqlite3 *db)
{
    sqlite3_exec(db,
                 "delete from main.velm_tabauth where lower(tabname) not in (select lower(name) from "
                 "main.sqlite_schema where type in ('table', 'view'));"
                 "delete from main.velm_colauth where lower(tabname) not in (select lower(name) from "
                 "main.sqlite_schema where type in ('table', 'view'))",
                 nullptr, nullptr, nullptr);
}

std::string character_subscripts(const std::string &text)
{
    // The tokenizer reads "[1,2]" as a bracketed name: one right after a (qualified) name,
    // holding two numbers, is a subscript.
    if (text.find('[') == std::string::npos)
        return text;
    const std::vector<pv_tok> w = sql_tokens(text);
    std::string out;
    // The end of the input already copied to out. A token that is passed over leaves it alone, so
    // its text is copied unchanged with the next piece or at the end.
    size_t at = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        const pv_tok &t = w[i];
        // The bracket must touch the name before it, so "a [1,2]" with a blank stays a bracketed
        // name. The test of the first character tells brackets from other quotes, which have the
        // same token kind.
        if (t.kind != pv_kind::quoted || text[t.at] != '[' || w[i - 1].kind != pv_kind::name || w[i - 1].to != t.at)
            continue;
        const std::string &in = t.text;
        const size_t comma = in.find(',');
        // Accepts digits with blanks around them. The limit of 9 digits keeps stol and the length
        // computed below within a 32-bit long. A third number, as in [1,2,3], fails here because
        // the second part still holds a comma.
        auto number = [](const std::string &s, long *v) {
            size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
            if (b == std::string::npos)
                return false;
            const std::string d = s.substr(b, e - b + 1);
            if (d.empty() || d.size() > 9 || d.find_first_not_of("0123456789") != std::string::npos)
                return false;
            *v = std::stol(d);
            return true;
        };
        long a = 0, b = 0;
        // A single number means one character: name[3] becomes substr(name, 3, 1).
        if (comma == std::string::npos) {
            if (!number(in, &a))
                continue;
            b = a;
        } else if (!number(in.substr(0, comma), &a) || !number(in.substr(comma + 1), &b)) {
            continue;
        }
        // Positions count from 1, and a reversed range such as [4,2] is left as written.
        if (a < 1 || b < a)
            continue;
        // The qualifier must go inside the call: t.name[2,4] becomes substr(t.name, 2, 3), with
        // the length from 4 - 2 + 1.
        size_t from = i - 1;
        if (i >= 3 && op_is(w[i - 2], ".") && w[i - 3].kind == pv_kind::name)
            from = i - 3;
        out += text.substr(at, w[from].at - at) + "substr(" + text.substr(w[from].at, w[i - 1].to - w[from].at) +
               ", " + std::to_string(a) + ", " + std::to_string(b - a + 1) + ")";
        at = t.to;
    }
    return out + text.substr(at);
}

}   // namespace vs
