// The system catalog's tables, the name rewriting that reaches them and the synonym
// statements (sql_catalog.h).
#include "sql_catalog.h"

#include "sql_engine.h"
#include "sql_rows.h"
#include "sql_privs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

namespace vs {

namespace {

using value = std::variant<std::monostate, int64_t, std::string>;
using row = std::vector<value>;

// rows_of picks the reader by this value: indexes, constraints, references and fragments have no
// case there and go through its default branch to key_rows, which adds no rows for a kind it does
// not know.
enum class which { tables, columns, defaults, synonyms, indexes, constraints, references, fragments,
                   tabauth, colauth, procedures, procbody };   // privileges and routines (sql_privs.h)

// One entry drives four things: the module add_catalog registers, the rows the table has of itself
// in systables and syscolumns, and the name catalog_text replaces. The rows built for a kind must
// give their values in the order of schema's columns, without the hidden one.
struct table_def {
    which kind;
    const char *module;   // the virtual table's name
    const char *name;     // the name after "velmorta."
    // Read by SQLite and also by own_columns, which counts on the form "CREATE TABLE x(...)" with
    // the closing parenthesis as its last character.
    const char *schema;   // its columns (the hidden last one takes another database's name)
    // Kept below first_user_tabid, so that it cannot meet the id of a user's table.
    int32_t tabid;        // its own id in systables
};

// module_aux keeps pointers to these entries for as long as a connection has the modules, so the
// array has to stay in static storage.
const table_def defs[] = {
    {which::tables, "velm_systables", "systables",
     "CREATE TABLE x(tabname VARCHAR(128), owner VARCHAR(32), tabid INTEGER, tabtype CHAR(1), nrows INTEGER, "
     "npused INTEGER, velm_db HIDDEN)",
     1},
    {which::columns, "velm_syscolumns", "syscolumns",
     "CREATE TABLE x(colname VARCHAR(128), tabid INTEGER, colno SMALLINT, coltype SMALLINT, collength SMALLINT, "
     "extended_id INTEGER, velm_db HIDDEN)",
     2},
    {which::defaults, "velm_sysdefaults", "sysdefaults",
     "CREATE TABLE x(tabid INTEGER, colno SMALLINT, type CHAR(1), \"default\" CHAR(256), velm_db HIDDEN)", 3},
    {which::synonyms, "velm_syssyntable", "syssyntable",
     "CREATE TABLE x(owner VARCHAR(32), tabname VARCHAR(128), servername VARCHAR(128), dbname VARCHAR(128), "
     "tabid INTEGER, btabid INTEGER, velm_db HIDDEN)",
     4},
    {which::indexes, "velm_sysindexes", "sysindexes",
     "CREATE TABLE x(idxname VARCHAR(128), owner VARCHAR(32), tabid INTEGER, idxtype CHAR(1), clustered CHAR(1), "
     "part1 SMALLINT, part2 SMALLINT, part3 SMALLINT, part4 SMALLINT, part5 SMALLINT, part6 SMALLINT, "
     "part7 SMALLINT, part8 SMALLINT, part9 SMALLINT, part10 SMALLINT, part11 SMALLINT, part12 SMALLINT, "
     "part13 SMALLINT, part14 SMALLINT, part15 SMALLINT, part16 SMALLINT, nunique INTEGER, leaves INTEGER, "
     "velm_db HIDDEN)",
     5},
    {which::constraints, "velm_sysconstraints", "sysconstraints",
     "CREATE TABLE x(constrid INTEGER, constrname VARCHAR(128), owner VARCHAR(32), tabid INTEGER, "
     "constrtype CHAR(1), idxname VARCHAR(128), velm_db HIDDEN)",
     6},
    {which::references, "velm_sysreferences", "sysreferences",
     "CREATE TABLE x(constrid INTEGER, \"primary\" INTEGER, ptabid INTEGER, updrule CHAR(1), delrule CHAR(1), "
     "velm_db HIDDEN)",
     7},
    {which::fragments, "velm_sysfragments", "sysfragments",
     "CREATE TABLE x(tabid INTEGER, fragtype CHAR(1), strategy CHAR(1), evalpos INTEGER, dbspace VARCHAR(128), "
     "velm_db HIDDEN)",
     8},
    // The recorded privileges and the stored routines' texts (sql_privs.h).
    {which::tabauth, "velm_systabauth", "systabauth",
     "CREATE TABLE x(grantor VARCHAR(32), grantee VARCHAR(32), tabid INTEGER, tabauth CHAR(8), velm_db HIDDEN)", 20},
    {which::colauth, "velm_syscolauth", "syscolauth",
     "CREATE TABLE x(grantor VARCHAR(32), grantee VARCHAR(32), tabid INTEGER, colno SMALLINT, colauth CHAR(3), "
     "velm_db HIDDEN)",
     21},
    {which::procedures, "velm_sysprocedures", "sysprocedures",
     "CREATE TABLE x(procname VARCHAR(128), owner VARCHAR(32), procid INTEGER, isproc CHAR(1), velm_db HIDDEN)", 22},
    {which::procbody, "velm_sysprocbody", "sysprocbody",
     "CREATE TABLE x(procid INTEGER, datakey CHAR(1), seqno INTEGER, data CHAR(256), velm_db HIDDEN)", 23},
};
// Added to the object's rowid in sqlite_schema: the object in row 1 gets tabid 101.
constexpr int32_t first_user_tabid = 100;
// Synonyms are numbered apart from the schema's objects.
constexpr int32_t first_synonym_tabid = 1000000;
constexpr const char *catalog_owner = "velmorta";

// Tests a database name before open_other makes a file path of it: 1 to 128 letters, digits or
// underscores, so a name with "/" or "." is refused.
bool plain_name(const std::string &s)
{
    if (s.empty() || s.size() > 128)
        return false;
    // isalnum takes values of unsigned char; a plain char above 0x7F could be negative and is
    // outside what it accepts.
    for (unsigned char c : s)
        if (std::isalnum(c) == 0 && c != '_')
            return false;
    return true;
}

// The velm_ tables are created by the first statement that has something to record, so readers ask
// here before they select from one. The name is compared exactly, and main keeps temporary tables
// out.
bool has_table(sqlite3 *db, const char *name)
{
    bool found = false;
    sql_each_row(db, "select 1 from main.sqlite_schema where type = 'table' and name = ?", {name},
             [&](sqlite3_stmt *) { found = true; });
    return found;
}

// A database's objects: tables and views (not SQLite's own or the server's velm_ tables).
struct object {
    // first_user_tabid plus the rowid in sqlite_schema. Index and constraint rows carry it, and
    // constraint ids are built from it.
    int32_t tabid;
    std::string name, owner;
    // 'T' for a table, 'V' for a view; keys_of and run_statistics pass over the views.
    char type;
    int64_t rows;
    int64_t pages = -1;   // recorded by UPDATE STATISTICS (-1: none, rows then counted)
};
// A row of velm_synonyms. towner and tname name the target; an empty db means that the target is
// in this same database, and rows_of then looks for its tabid.
struct synonym {
    int32_t tabid;
    std::string name, owner, kind, server, db, towner, tname;
};

// ---- statistics, indexes, constraints and fragments ------------------------------------

// name as a quoted SQLite name.
std::string sql_name(const std::string &name)
{
    // A double quote inside the name is doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The page rule: 2048-byte pages, each row taking its values' bytes (as text or blob) plus 4;
// no rows, no pages.  Over the given columns of table (all of them when none are given).
int64_t stored_pages(sqlite3 *db, const std::string &table, const std::vector<std::string> &cols, int64_t *rows)
{
    // The SQL is built from the column names and adds up the byte lengths of the values over the
    // whole table, so the cost grows with the table. A null value counts as 0 bytes, and its row
    // still costs the 4.
    std::vector<std::string> names = cols;
    if (names.empty())
        sql_each_row(db, "select name from pragma_table_info(?)", {table},
                 [&](sqlite3_stmt *st) { names.push_back(sql_text_at(st, 0)); });
    // Starting from "0" keeps the expression valid when there is no column to add.
    std::string sum = "0";
    for (const std::string &c : names)
        sum += " + coalesce(length(cast(" + sql_name(c) + " as blob)), 0)";
    int64_t n = 0, bytes = 0;
    // sum over no rows is NULL; the outer coalesce makes it 0.
    sql_each_row(db, ("select count(*), coalesce(sum(" + sum + "), 0) from main." + sql_name(table)).c_str(), {},
             [&](sqlite3_stmt *st) {
                 n = sqlite3_column_int64(st, 0);
                 bytes = sqlite3_column_int64(st, 1);
             });
    // A caller that needs just the pages passes null, as key_rows does.
    if (rows != nullptr)
        *rows = n;
    // Adding 2047 rounds up. 100 rows with 5000 bytes of values take 5400 bytes, (5400 + 2047) /
    // 2048 = 3 pages.
    return n == 0 ? 0 : (bytes + 4 * n + 2047) / 2048;
}

// The counts UPDATE STATISTICS recorded (velm_stats) in place of the live ones.
void recorded_statistics(sqlite3 *db, std::vector<object> *objs)
{
    // Without the table the live counts stay, and pages stays -1, which rows_of takes as "not
    // recorded".
    if (!has_table(db, "velm_stats"))
        return;
    for (object &o : *objs)
        sql_each_row(db, "select nrows, npused from main.velm_stats where name = ?", {o.name}, [&](sqlite3_stmt *st) {
            // Once recorded, these numbers are shown whatever the table holds now, until UPDATE
            // STATISTICS runs again or catalog_ddl_done removes them.
            o.rows = sqlite3_column_int64(st, 0);
            o.pages = sqlite3_column_int64(st, 1);
        });
}

// Built in steps: the names from sqlite_schema, then the recorded owners over fallback_owner, then
// a count of each table's rows, and last the recorded statistics, which must come after the count
// because they replace it. A view is not counted and starts with 0 rows.
std::vector<object> objects_of(sqlite3 *db, const std::string &fallback_owner)
{
    std::vector<object> out;
    // In LIKE an underscore stands for any character, so it is escaped: "velm_stats" is left out,
    // while a user's table "velmx1" is listed.
    sql_each_row(db,
             "select rowid, type, name from main.sqlite_schema where type in ('table', 'view') and "
             "name not like 'sqlite\\_%' escape '\\' and name not like 'velm\\_%' escape '\\' order by rowid",
             {}, [&](sqlite3_stmt *st) {
                 out.push_back({static_cast<int32_t>(first_user_tabid + sqlite3_column_int(st, 0)), sql_text_at(st, 2),
                                fallback_owner, sql_text_at(st, 1) == "view" ? 'V' : 'T', 0});
             });
    if (has_table(db, "velm_owners"))
        for (object &o : out)
            sql_each_row(db, "select owner from main.velm_owners where name = ?", {o.name},
                     [&](sqlite3_stmt *st) { o.owner = sql_text_at(st, 0); });
    for (object &o : out)
        if (o.type == 'T')
            sql_each_row(db, ("select count(*) from main.\"" + o.name + "\"").c_str(), {},
                     [&](sqlite3_stmt *st) { o.rows = sqlite3_column_int64(st, 0); });
    recorded_statistics(db, &out);
    return out;
}

// Gives an empty list while no synonym statement has created velm_synonyms.
std::vector<synonym> synonyms_of(sqlite3 *db)
{
    std::vector<synonym> out;
    if (!has_table(db, "velm_synonyms"))
        return out;
    sql_each_row(db,
                 "select id, name, owner, kind, servername, dbname, towner, tname from main.velm_synonyms order by id",
                 {}, [&](sqlite3_stmt *st) {
                     // Synonym 1 gets tabid 1000001, far from the ids made of small rowids.
                     out.push_back({first_synonym_tabid + sqlite3_column_int(st, 0), sql_text_at(st, 1),
                                    sql_text_at(st, 2), sql_text_at(st, 3), sql_text_at(st, 4), sql_text_at(st, 5),
                                    sql_text_at(st, 6), sql_text_at(st, 7)});
                 });
    return out;
}

// The column list of a CREATE TABLE x(...) schema text, for the catalog's own tables.
std::vector<std::pair<std::string, std::string>> own_columns(const char *schema)
{
    // Splits the schema text at its commas and gives pairs of name and type: "tabname
    // VARCHAR(128)" becomes tabname and VARCHAR(128). syscolumns describes the catalog's tables
    // from these pairs, and hidden_column counts them.
    std::vector<std::pair<std::string, std::string>> cols;
    std::string s = schema;
    // Cuts up to the first "(", and the next line drops the closing ")", so that only the column
    // list remains.
    s = s.substr(s.find('(') + 1);
    s.pop_back();
    size_t at = 0;
    while (at < s.size()) {
        // depth keeps a comma inside a type's parentheses from ending the item. It is unsigned,
        // but adding -1 wraps around to the right value as long as the parentheses match.
        size_t depth = 0, e = at;
        for (; e < s.size() && !(depth == 0 && s[e] == ','); ++e)
            depth += s[e] == '(' ? 1 : s[e] == ')' ? -1 : 0;
        std::string item = s.substr(at, e - at);
        at = e + 1;
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        const size_t sp = item.find(' ');
        std::string name = item.substr(0, sp), type = sp == std::string::npos ? "" : item.substr(sp + 1);
        // velm_db is not a column the user should find in syscolumns, and leaving it out makes the
        // size of the result equal to its index.
        if (type == "HIDDEN")
            continue;
        // Names that SQLite needs quoted, "default" and "primary", are listed without their
        // quotes.
        if (!name.empty() && name.front() == '"')
            name = name.substr(1, name.size() - 2);
        cols.emplace_back(name, type);
    }
    return cols;
}

// Shared by the catalog's own columns and the users' ones, so both have their types read by
// declared_type. colno counts from 1.
void column_rows(std::vector<row> *rows, int32_t tabid, int colno, const std::string &name, const std::string &decl,
                 bool notnull)
{
    const col_type t = declared_type(decl);
    // NOT NULL is carried inside coltype, as type_notnull added to the type's code. The length
    // passes through int16_t because collength is a SMALLINT.
    rows->push_back({ascii_lower(name), int64_t{tabid}, int64_t{colno}, int64_t{t.code + (notnull ? type_notnull : 0)},
                     int64_t{static_cast<int16_t>(t.len)}, int64_t{t.xid}});
}

// One index of sysindexes: a constraint's (named " <tabid>_<n>") or one CREATE INDEX made.
struct index_row {
    // The leading blank of a constraint's index name tells it from the usual names of CREATE
    // INDEX; constraint_row::index holds the same text, and key_rows joins the two by it.
    std::string name, owner;
    int32_t tabid = 0;
    char type = 'D', clustered = ' ';
    std::vector<int32_t> parts;   // column numbers, negative for a descending part
    // Lower-case names in step with parts; a part that is an expression has number 0 and an empty
    // name here.
    std::vector<std::string> columns;
};
struct constraint_row {
    // tabid * 100 plus the constraint's number within its table: the third constraint of table 101
    // is 10103.
    int32_t id = 0;
    std::string name, owner;
    int32_t tabid = 0;
    char type = 'P';
    std::string index;            // empty: none (a check constraint)
    std::vector<int32_t> parts;   // P and U: the key columns
    // R: the referenced table and its columns (none: its primary key) and the rules.
    std::string ref_table;
    std::vector<std::string> ref_columns;
    // 'C' for CASCADE and 'R' for any other action.
    char update_rule = 'R', delete_rule = 'R';
};
// Must agree with part1 to part16 in the schema of sysindexes; with another number the values
// after them, nunique and leaves, would land in the wrong columns.
constexpr int32_t index_parts = 16;

// The keys of the database's tables, constraints first (primary key, unique, foreign, check),
// each table's own indexes after them.
void keys_of(sqlite3 *db, const std::vector<object> &objs, std::vector<index_row> *indexes,
             std::vector<constraint_row> *constraints)
{
    // Asked once here, so that the loop over the indexes does not repeat the lookup.
    const bool clustered_list = has_table(db, "velm_clustered");
    for (const object &o : objs) {
        if (o.type != 'T')
            continue;
        // cid counts from 0 and the catalog from 1, hence the + 1. Number 0 is then free to mean
        // "no such column".
        std::vector<std::pair<std::string, int32_t>> colno;   // lower-case name, number
        std::vector<std::pair<int32_t, int32_t>> pk;           // place in the key, column number
        sql_each_row(db, "select cid, name, pk from pragma_table_info(?)", {o.name}, [&](sqlite3_stmt *st) {
            colno.emplace_back(ascii_lower(sql_text_at(st, 1)), sqlite3_column_int(st, 0) + 1);
            if (sqlite3_column_int(st, 2) > 0)
                pk.emplace_back(sqlite3_column_int(st, 2), sqlite3_column_int(st, 0) + 1);
        });
        // Gives 0 for a name the table does not have.
        auto number_of = [&](const std::string &name) {
            for (const auto &[n, no] : colno)
                if (n == ascii_lower(name))
                    return no;
            return int32_t{0};
        };
        // The reverse of number_of; number 0, an expression's, gives an empty name.
        auto name_of = [&](int32_t no) {
            for (const auto &[n, c] : colno)
                if (c == no)
                    return n;
            return std::string();
        };
        // One counter for all kinds of constraint of the table, so ids and names depend on the
        // order of the add calls below. Changing that order renumbers existing constraints.
        int32_t n = 0;
        // Makes the constraint's row and, except for a check, the index row that goes with it. The
        // reference returned points into the constraints vector and holds until the next add,
        // which may move the elements; the foreign key code fills in its fields at once for that
        // reason.
        auto add = [&](char ctype, char itype, const std::vector<int32_t> &parts) -> constraint_row & {
            ++n;
            constraint_row c;
            c.id = o.tabid * 100 + n;
            c.name = std::string(ctype == 'R' ? "r" : ctype == 'C' ? "c" : "u") + std::to_string(o.tabid) + "_" +
                     std::to_string(n);
            c.owner = o.owner;
            c.tabid = o.tabid;
            c.type = ctype;
            c.parts = parts;
            // A foreign key gets an index row too, although SQLite builds no index for one; the
            // row exists in the catalog alone.
            if (ctype != 'C') {
                index_row i;
                i.name = " " + std::to_string(o.tabid) + "_" + std::to_string(n);
                i.owner = o.owner;
                i.tabid = o.tabid;
                i.type = itype;
                i.parts = parts;
                // A descending part has a negative number, so the sign is removed before the name
                // is looked up.
                for (int32_t p : parts)
                    i.columns.push_back(name_of(p < 0 ? -p : p));
                c.index = i.name;
                indexes->push_back(i);
            }
            constraints->push_back(c);
            return constraints->back();
        };
        if (!pk.empty()) {
            std::sort(pk.begin(), pk.end());
            std::vector<int32_t> parts;
            for (const auto &[place, no] : pk)
                parts.push_back(no);
            add('P', 'U', parts);
        }
        // The indexes SQLite keeps: unique constraints' and those CREATE INDEX made.
        struct sqlite_index {
            std::string name;
            bool unique;
            // SQLite's mark for where the index came from: "u" a UNIQUE constraint, "c" CREATE
            // INDEX, "pk" the primary key. The "pk" ones are passed over, since the primary key
            // was taken from the columns above, which also covers an INTEGER PRIMARY KEY that has
            // no index.
            std::string origin;
        };
        std::vector<sqlite_index> own;
        sql_each_row(db, "select name, \"unique\", origin from pragma_index_list(?) order by seq desc", {o.name},
                 [&](sqlite3_stmt *st) {
                     own.push_back({sql_text_at(st, 0), sqlite3_column_int(st, 1) != 0, sql_text_at(st, 2)});
                 });
        // index_xinfo also lists columns that SQLite adds to find the row; key = 1 keeps the ones
        // that were declared.
        auto parts_of = [&](const std::string &idx) {
            std::vector<int32_t> parts;
            sql_each_row(db, "select cid, \"desc\" from pragma_index_xinfo(?) where key = 1 order by seqno", {idx},
                     [&](sqlite3_stmt *st) {
                         // SQLite gives cid -1 for the rowid and -2 for an expression, so after
                         // the + 1 anything not above 0 is no table column.
                         const int32_t no = sqlite3_column_int(st, 0) + 1;
                         // The third column in descending order has cid 2, so no is 3 and the part
                         // is -3.
                         parts.push_back(no <= 0 ? 0 : sqlite3_column_int(st, 1) != 0 ? -no : no);
                     });
            return parts;
        };
        for (const sqlite_index &x : own)
            if (x.origin == "u")
                add('U', 'U', parts_of(x.name));
        // Foreign keys, in the order the table declares them.
        std::vector<int32_t> fk_ids;
        // SQLite gives the foreign key declared last the id 0, so descending ids bring back the
        // order of the declarations.
        sql_each_row(db, "select distinct id from pragma_foreign_key_list(?) order by id desc", {o.name},
                 [&](sqlite3_stmt *st) { fk_ids.push_back(sqlite3_column_int(st, 0)); });
        for (int32_t id : fk_ids) {
            std::vector<int32_t> parts;
            std::string table, on_update, on_delete;
            std::vector<std::string> to;
            // The id is passed as a string; without the cast it would be compared as text with a
            // whole number and match nothing. Ordering by seq keeps the columns of a composite key
            // in step.
            sql_each_row(db, "select \"table\", \"from\", \"to\", on_update, on_delete from pragma_foreign_key_list(?) "
                         "where id = cast(? as integer) order by seq",
                     {o.name, std::to_string(id)}, [&](sqlite3_stmt *st) {
                         table = sql_text_at(st, 0);
                         parts.push_back(number_of(sql_text_at(st, 1)));
                         // "to" is NULL when REFERENCES names no columns. ref_columns then stays
                         // empty, which key_rows reads as the primary key of the referenced table.
                         if (sqlite3_column_type(st, 2) != SQLITE_NULL)
                             to.push_back(ascii_lower(sql_text_at(st, 2)));
                         on_update = sql_text_at(st, 3);
                         on_delete = sql_text_at(st, 4);
                     });
            constraint_row &c = add('R', 'D', parts);
            // Lower-cased, as are the column names, because key_rows compares them with
            // lower-cased ones.
            c.ref_table = ascii_lower(table);
            c.ref_columns = to;
            // SET NULL, SET DEFAULT, RESTRICT and NO ACTION are all shown as 'R'.
            c.update_rule = on_update == "CASCADE" ? 'C' : 'R';
            c.delete_rule = on_delete == "CASCADE" ? 'C' : 'R';
        }
        // Check constraints: each CHECK of the table's text.
        std::string sql;
        sql_each_row(db, "select sql from main.sqlite_schema where type = 'table' and name = ?", {o.name},
                 [&](sqlite3_stmt *st) { sql = sql_text_at(st, 0); });
        for (const sql_token &t : sql_tokens(sql))
            if (sql_word(t, "CHECK"))
                add('C', ' ', {});
        // A second pass over the same list, so that the indexes of CREATE INDEX come after those
        // of the constraints.
        for (const sqlite_index &x : own) {
            if (x.origin != "c")
                continue;
            index_row i;
            i.name = x.name;
            i.owner = o.owner;
            i.tabid = o.tabid;
            i.type = x.unique ? 'U' : 'D';
            i.parts = parts_of(x.name);
            for (int32_t p : i.parts)
                i.columns.push_back(name_of(p < 0 ? -p : p));
            // velm_clustered is filled by catalog_ddl_done and holds the index's name as SQLite
            // spells it, which is what x.name is.
            if (clustered_list)
                sql_each_row(db, "select 1 from main.velm_clustered where name = ?", {x.name},
                         [&](sqlite3_stmt *) { i.clustered = 'C'; });
            indexes->push_back(i);
        }
    }
}

// The rows of sysindexes, sysconstraints, sysreferences and sysfragments.
void key_rows(sqlite3 *db, which kind, const std::vector<object> &objs, std::vector<row> *rows)
{
    // Fragments do not depend on keys, so this case returns before keys_of does its work.
    if (kind == which::fragments) {
        if (!has_table(db, "velm_fragments"))
            return;
        for (const object &o : objs)
            sql_each_row(db, "select evalpos, dbspace from main.velm_fragments where name = ? order by evalpos",
                     {o.name}, [&](sqlite3_stmt *st) {
                         // The type and the strategy are constants because round robin is the one
                         // kind of fragmentation that catalog_ddl_done records.
                         rows->push_back({int64_t{o.tabid}, std::string("T"), std::string("R"),
                                          int64_t{sqlite3_column_int(st, 0)}, sql_text_at(st, 1)});
                     });
        return;
    }
    // Both lists are built whatever the kind, since the rows of sysreferences need the index
    // columns as well as the constraints.
    std::vector<index_row> indexes;
    std::vector<constraint_row> constraints;
    keys_of(db, objs, &indexes, &constraints);
    switch (kind) {
    case which::indexes:
        for (const index_row &i : indexes) {
            // index_row carries just the tabid, while the statements below need the table's name.
            std::string table;
            for (const object &o : objs)
                if (o.tabid == i.tabid)
                    table = o.name;
            row r{i.name, i.owner, int64_t{i.tabid}, std::string(1, i.type), std::string(1, i.clustered)};
            // Unused places are filled with 0, so that a row has the full number of columns; parts
            // after the sixteenth are not shown.
            for (int32_t k = 0; k < index_parts; ++k)
                r.emplace_back(int64_t{k < static_cast<int32_t>(i.parts.size()) ? i.parts[static_cast<size_t>(k)] : 0});
            // nunique: the distinct values of the first key column; leaves: the key's pages.
            int64_t distinct = 0;
            // When the first part is an expression there is no column to count, and nunique stays
            // 0. Nulls are not counted, as count(distinct) passes over them.
            if (!i.columns.empty() && !i.columns[0].empty())
                sql_each_row(
                    db, ("select count(distinct " + sql_name(i.columns[0]) + ") from main." + sql_name(table)).c_str(),
                    {}, [&](sqlite3_stmt *st) { distinct = sqlite3_column_int64(st, 0); });
            // The expression parts are dropped, as stored_pages can only add up named columns.
            std::vector<std::string> key;
            for (const std::string &c : i.columns)
                if (!c.empty())
                    key.push_back(c);
            r.emplace_back(int64_t{distinct});
            // An empty list would make stored_pages measure all columns of the table, so a key
            // without any named column is given 0 pages here.
            r.emplace_back(int64_t{key.empty() ? 0 : stored_pages(db, table, key, nullptr)});
            rows->push_back(r);
        }
        break;
    case which::constraints:
        // A check constraint has no index name, which appears as NULL and not as an empty text.
        for (const constraint_row &c : constraints)
            rows->push_back({int64_t{c.id}, c.name, c.owner, int64_t{c.tabid}, std::string(1, c.type),
                             c.index.empty() ? value{} : value{c.index}});
        break;
    case which::references:
        for (const constraint_row &c : constraints) {
            if (c.type != 'R')
                continue;
            // The referenced key: the primary key, or the unique key of the columns named.
            int32_t ptabid = 0;
            // ptabid stays 0 and primary NULL when no table of that name exists, which SQLite
            // allows for a foreign key.
            for (const object &o : objs)
                if (ascii_lower(o.name) == c.ref_table)
                    ptabid = o.tabid;
            value primary;
            for (const constraint_row &p : constraints) {
                if (p.tabid != ptabid || (p.type != 'P' && p.type != 'U'))
                    continue;
                // Without named columns just the primary key can match. With named ones the lists
                // are compared in order, so (b, a) does not match a key declared as (a, b).
                bool match = p.type == 'P' && c.ref_columns.empty();
                if (!c.ref_columns.empty()) {
                    std::vector<std::string> names;
                    for (const index_row &i : indexes)
                        if (i.name == p.index)
                            names = i.columns;
                    match = names == c.ref_columns;
                }
                // The first match is kept. keys_of adds a table's primary key before its unique
                // keys, so the primary key wins when both have the same columns.
                if (match && std::holds_alternative<std::monostate>(primary))
                    primary = int64_t{p.id};
            }
            rows->push_back({int64_t{c.id}, primary, int64_t{ptabid}, std::string(1, c.update_rule),
                             std::string(1, c.delete_rule)});
        }
        break;
    default:
        break;
    }
}

// systabauth and syscolauth: the recorded grants on the tables that exist.
std::vector<row> privilege_rows(sqlite3 *db, which kind, const std::vector<object> &objs)
{
    // Goes from the objects to the grants, so a grant recorded for a name that is not a table or
    // view now yields no row.
    std::vector<row> rows;
    if (!has_table(db, "velm_tabauth"))
        return rows;
    for (const object &o : objs) {
        if (kind == which::tabauth) {
            // velm_tabauth is searched with the lower-case table name, while objects keep the
            // spelling they were created with.
            sql_each_row(db, "select grantor, grantee, tabauth from main.velm_tabauth where tabname = ? order by rowid",
                     {ascii_lower(o.name)}, [&](sqlite3_stmt *st) {
                         rows.push_back({sql_text_at(st, 0), sql_text_at(st, 1), int64_t{o.tabid}, sql_text_at(st, 2)});
                     });
            continue;
        }
        // Joins the grants to the live column list, which gives the column number and drops a
        // grant whose column is gone. a.colname is compared with a lower-cased name.
        sql_each_row(db,
                 "select a.grantor, a.grantee, c.cid + 1, a.colauth from main.velm_colauth a, pragma_table_info(?) c "
                 "where a.tabname = ? and lower(c.name) = a.colname order by c.cid, a.rowid",
                 {o.name, ascii_lower(o.name)}, [&](sqlite3_stmt *st) {
                     rows.push_back({sql_text_at(st, 0), sql_text_at(st, 1), int64_t{o.tabid},
                                     int64_t{sqlite3_column_int(st, 2)}, sql_text_at(st, 3)});
                 });
    }
    return rows;
}

// sysprocedures and sysprocbody: the stored routines, their texts in pieces as written.
std::vector<row> routine_rows(sqlite3 *db, which kind)
{
    std::vector<row> rows;
    if (!has_table(db, "velm_routines"))
        return rows;
    sql_each_row(db, "select procid, procname, owner, isproc, body from main.velm_routines order by procid", {},
             [&](sqlite3_stmt *st) {
                 const int64_t id = sqlite3_column_int64(st, 0);
                 if (kind == which::procedures) {
                     rows.push_back({sql_text_at(st, 1), sql_text_at(st, 2), id, sql_text_at(st, 3)});
                     // Leaves the callback for this routine, not routine_rows; the next routine
                     // follows.
                     return;
                 }
                 const std::string body = sql_text_at(st, 4);
                 // The text is cut every routine_piece bytes and numbered from 1. A body one byte
                 // longer than routine_piece gives two rows, the second with a single byte; an
                 // empty body gives none.
                 for (size_t at = 0, seq = 1; at < body.size(); at += routine_piece, ++seq)
                     rows.push_back({id, std::string("T"), static_cast<int64_t>(seq), body.substr(at, routine_piece)});
             });
    return rows;
}

// The rows of one catalog table over db.
std::vector<row> rows_of(sqlite3 *db, which kind, const std::string &fallback_owner)
{
    // The one entry for all kinds, over this connection's database or another one opened by
    // vt_filter. It only reads, which current_rows depends on: a write here would change the state
    // it compares.
    std::vector<row> rows;
    const std::vector<object> objs = objects_of(db, fallback_owner);
    const std::vector<synonym> syns = synonyms_of(db);
    switch (kind) {
    case which::tables:
        for (const table_def &d : defs)
            rows.push_back({std::string(d.name), std::string(catalog_owner), int64_t{d.tabid}, std::string("T"),
                            int64_t{0}, int64_t{0}});
        // Recorded pages are used when there are some. Otherwise npused is a mere token, 0 for an
        // empty object and 1 for any other, because measuring pages means reading the whole table.
        for (const object &o : objs)
            rows.push_back({ascii_lower(o.name), o.owner, int64_t{o.tabid}, std::string(1, o.type), int64_t{o.rows},
                            int64_t{o.pages >= 0 ? o.pages : o.rows == 0 ? 0 : 1}});
        for (const synonym &s : syns)
            rows.push_back({ascii_lower(s.name), s.owner, int64_t{s.tabid}, s.kind, int64_t{0}, int64_t{0}});
        break;
    case which::columns:
        for (const table_def &d : defs) {
            int colno = 1;
            // The catalog's tables describe themselves from the same text that SQLite was given,
            // so a column added to a schema shows up here without further change.
            for (const auto &[name, type] : own_columns(d.schema))
                column_rows(&rows, d.tabid, colno++, name, type, false);
        }
        for (const object &o : objs)
            sql_each_row(db, "select cid, name, type, \"notnull\" from pragma_table_info(?)", {o.name},
                         [&](sqlite3_stmt *st) {
                             column_rows(&rows, o.tabid, sqlite3_column_int(st, 0) + 1, sql_text_at(st, 1),
                                         sql_text_at(st, 2), sqlite3_column_int(st, 3) != 0);
                         });
        break;
    case which::defaults:
        // dflt_value is the default as SQL text, so a string still has its quotes while a number
        // or an expression is passed on as it stands.
        for (const object &o : objs)
            sql_each_row(db, "select cid, dflt_value from pragma_table_info(?) where dflt_value is not null", {o.name},
                     [&](sqlite3_stmt *st) {
                         // A quoted literal is kept without its quotes, as stored.
                         std::string v = sql_text_at(st, 1);
                         if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
                             std::string t;
                             // Runs between the outer quotes and takes a doubled quote once:
                             // 'it''s' becomes it's.
                             for (size_t i = 1; i + 1 < v.size(); ++i) {
                                 t += v[i];
                                 if (v[i] == '\'' && v[i + 1] == '\'')
                                     ++i;
                             }
                             v = t;
                         }
                         rows.push_back(
                             {int64_t{o.tabid}, int64_t{sqlite3_column_int(st, 0) + 1}, std::string("L"), v});
                     });
        break;
    case which::synonyms:
        for (const synonym &s : syns) {
            // btabid stays NULL for a target in another database, and also for one that is itself
            // a synonym, since the search goes over tables and views.
            value base;
            const bool local = s.db.empty();
            if (local)
                for (const object &o : objs)
                    if (ascii_lower(o.name) == ascii_lower(s.tname))
                        base = int64_t{o.tabid};
            rows.push_back({s.towner, ascii_lower(s.tname), s.server.empty() ? value{} : value{s.server},
                            s.db.empty() ? value{} : value{s.db}, int64_t{s.tabid}, base});
        }
        break;
    case which::tabauth:
    case which::colauth:
        rows = privilege_rows(db, kind, objs);
        break;
    case which::procedures:
    case which::procbody:
        rows = routine_rows(db, kind);
        break;
    default:
        key_rows(db, kind, objs, &rows);
        break;
    }
    return rows;
}

// A qualifier "db" or "db@server": the database's name, or false when it names another server
// or a name no database file can have.
bool qualifier_db(const catalog_place &place, const std::string &qual, std::string *db, std::string *why)
{
    // "sales@srv1" gives the database sales and goes on if srv1 is this server's name; without "@"
    // the whole text is the database. *db is written even when the result is false.
    const size_t at = qual.find('@');
    *db = qual.substr(0, at);
    if (at != std::string::npos && qual.substr(at + 1) != place.server_name) {
        *why = "no such server: " + qual.substr(at + 1);
        return false;
    }
    // Has to come before open_other, which puts the name into a path unchanged.
    if (!plain_name(*db)) {
        *why = "no such database: " + *db;
        return false;
    }
    return true;
}

// Opens another database of the data folder to read its catalog (read-only).
sqlite3 *open_other(const catalog_place &place, const std::string &db, std::string *why)
{
    // Without a data folder there is no place where other databases could be found.
    if (place.data_dir.empty()) {
        *why = "no such database: " + db;
        return nullptr;
    }
    sqlite3 *other = nullptr;
    const std::string path = place.data_dir + "/" + db + ".db";
    // Read-only mode also means that a missing file is an error and is not created.
    // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link. The caller closes the handle it
    // gets.
    if (sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same.
        sqlite3_close(other);
        *why = "no such database: " + db;
        return nullptr;
    }
    return other;
}

// ---- the virtual tables ----------------------------------------------------------------

struct module_aux {
    // Points into defs; place and user are copies, so they do not depend on the caller of
    // add_catalog.
    const table_def *def;
    catalog_place place;
    std::string user;
};

// SQLite sees just base and hands its address back, and the callbacks cast it to the whole struct.
// base must therefore stay the first member; the same holds for cat_cursor.
struct cat_vtab {
    sqlite3_vtab base{};
    sqlite3 *db = nullptr;
    const module_aux *aux = nullptr;
    // The rows last read from this database and the database's state they were read in.
    std::vector<row> cached;
    // Empty until the first read, which current_rows takes as a reason to load.
    std::vector<int64_t> cached_at;
};

// The database's state: commits of other connections, this one's row changes, its schema.
std::vector<int64_t> database_state(sqlite3 *db)
{
    // data_version does not move for this connection's own writes, and total_changes does not
    // count a schema change, so no single number would do.
    std::vector<int64_t> out{sqlite3_total_changes64(db)};
    for (const char *q : {"pragma main.data_version", "pragma main.schema_version"})
        sql_each_row(db, q, {}, [&](sqlite3_stmt *st) { out.push_back(sqlite3_column_int64(st, 0)); });
    return out;
}

// The rows of the table over its own database, read again only when the database changed
// since they were last read: a join reads an inner table once per outer row.
const std::vector<row> &current_rows(cat_vtab *v)
{
    // The state is taken before the rows. If another connection commits in between, the older
    // state is kept with the rows, and the next call sees the difference and reads again.
    std::vector<int64_t> now = database_state(v->db);
    if (v->cached_at.empty() || now != v->cached_at) {
        v->cached = rows_of(v->db, v->aux->def->kind, v->aux->user);
        v->cached_at = std::move(now);
    }
    return v->cached;
}

struct cat_cursor {
    sqlite3_vtab_cursor base{};
    // A copy of the rows, so that a scan under way keeps its rows when the cache of the table is
    // loaded anew.
    std::vector<row> rows;
    size_t at = 0;
    // The argument as given, returned as the value of the hidden column.
    std::string qualifier;
};

int vt_connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **)
{
    const auto *a = static_cast<const module_aux *>(aux);
    // Done before the allocation, so that a failure leaves nothing to free. On success SQLite owns
    // the object and gives it back to vt_disconnect.
    int rc = sqlite3_declare_vtab(db, a->def->schema);
    if (rc != SQLITE_OK)
        return rc;
    auto *v = new cat_vtab;
    v->db = db;
    v->aux = a;
    *out = &v->base;
    return SQLITE_OK;
}

int vt_disconnect(sqlite3_vtab *v)
{
    delete reinterpret_cast<cat_vtab *>(v);
    return SQLITE_OK;
}

// The hidden column is last and SQLite counts columns from 0, so its index is the number of
// visible ones: 6 for systables.
int hidden_column(const table_def *d) { return static_cast<int>(own_columns(d->schema).size()); }

// Looks for the database argument. SQLite passes velm_systables('sales') as an equality on the
// hidden column, and idxNum 1 tells vt_filter that the argument is there.
int vt_best_index(sqlite3_vtab *v, sqlite3_index_info *info)
{
    const int hidden = hidden_column(reinterpret_cast<cat_vtab *>(v)->aux->def);
    info->idxNum = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn != hidden || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // The argument's value is not known yet in this plan. Refusing makes SQLite try another
        // join order; accepting would run the scan without the name and read the current database
        // in its place.
        if (c.usable == 0)
            return SQLITE_CONSTRAINT;
        // Makes the value argv[0] of vt_filter. omit tells SQLite that it need not test the
        // equality again.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
    }
    info->estimatedCost = 1000;
    return SQLITE_OK;
}

int vt_open(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *c = new cat_cursor;
    *out = &c->base;
    return SQLITE_OK;
}

int vt_close(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<cat_cursor *>(c);
    return SQLITE_OK;
}

int vt_filter(sqlite3_vtab_cursor *cur, int idx, const char *, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<cat_cursor *>(cur);
    auto *v = reinterpret_cast<cat_vtab *>(cur->pVtab);
    // SQLite may filter the same cursor many times, once for each outer row of a join, so the rows
    // and the place are reset first.
    c->rows.clear();
    c->at = 0;
    std::string db;
    if (idx == 1 && argc == 1) {
        const unsigned char *t = sqlite3_value_text(argv[0]);
        // A NULL argument becomes an empty name, which qualifier_db refuses, so it ends in an
        // error and not in the current database.
        c->qualifier = t != nullptr ? reinterpret_cast<const char *>(t) : "";
        std::string why;
        if (!qualifier_db(v->aux->place, c->qualifier, &db, &why)) {
            // SQLite frees zErrMsg with sqlite3_free, so the text must come from sqlite3_mprintf,
            // and a message still there has to be freed before it is replaced.
            sqlite3_free(v->base.zErrMsg);
            v->base.zErrMsg = sqlite3_mprintf("%s", why.c_str());
            return SQLITE_ERROR;
        }
    }
    // The current database is served from the cache, whether it was named or not. Going through
    // its own connection also shows changes that are not committed yet.
    if (db.empty() || db == v->aux->place.database) {
        c->rows = current_rows(v);
        return SQLITE_OK;
    }
    std::string why;
    sqlite3 *other = open_other(v->aux->place, db, &why);
    if (other == nullptr) {
        sqlite3_free(v->base.zErrMsg);
        v->base.zErrMsg = sqlite3_mprintf("%s", why.c_str());
        return SQLITE_ERROR;
    }
    // Waits up to 10 seconds for a lock that another connection holds on that file.
    sqlite3_busy_timeout(other, 10000);
    // Nothing is cached for another database: it is opened, read in full and closed for each call.
    c->rows = rows_of(other, v->aux->def->kind, v->aux->user);
    sqlite3_close(other);
    return SQLITE_OK;
}

int vt_next(sqlite3_vtab_cursor *cur)
{
    ++reinterpret_cast<cat_cursor *>(cur)->at;
    return SQLITE_OK;
}

int vt_eof(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<cat_cursor *>(cur);
    return c->at >= c->rows.size() ? 1 : 0;
}

int vt_column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int i)
{
    auto *c = reinterpret_cast<cat_cursor *>(cur);
    const row &r = c->rows[c->at];
    // An index past the row's values is the hidden column. This works only while the rows have
    // exactly as many values as there are visible columns; a shorter row would show the qualifier
    // in a visible one.
    if (static_cast<size_t>(i) >= r.size()) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, as the cursor's strings may go before
        // the value is used.
        sqlite3_result_text(ctx, c->qualifier.c_str(), -1, SQLITE_TRANSIENT);
        return SQLITE_OK;
    }
    const value &x = r[static_cast<size_t>(i)];
    if (const auto *n = std::get_if<int64_t>(&x))
        sqlite3_result_int64(ctx, *n);
    else if (const auto *s = std::get_if<std::string>(&x))
        sqlite3_result_text(ctx, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int vt_rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *id)
{
    *id = static_cast<sqlite3_int64>(reinterpret_cast<cat_cursor *>(cur)->at + 1);
    return SQLITE_OK;
}

// The members not set here stay null. Without xUpdate the tables are read-only, and version 0
// means SQLite looks for none of the later callbacks.
sqlite3_module make_module()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr;   // eponymous only: no CREATE VIRTUAL TABLE of it
    m.xConnect = vt_connect;
    m.xBestIndex = vt_best_index;
    m.xDisconnect = vt_disconnect;
    m.xDestroy = vt_disconnect;
    m.xOpen = vt_open;
    m.xClose = vt_close;
    m.xFilter = vt_filter;
    m.xNext = vt_next;
    m.xEof = vt_eof;
    m.xColumn = vt_column;
    m.xRowid = vt_rowid;
    return m;
}
// add_catalog gives SQLite its address and SQLite does not copy it, so it has to outlive the
// connections.
const sqlite3_module catalog_module = make_module();

// NULL on either side gives NULL, as with SQL's own LIKE.
void like_function(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const unsigned char *t = sqlite3_value_text(argv[0]);
    const unsigned char *p = sqlite3_value_text(argv[1]);
    if (t == nullptr || p == nullptr) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, catalog_like(reinterpret_cast<const char *>(t), reinterpret_cast<const char *>(p)) ? 1 : 0);
}

// Length in bytes of the character at i, by its first byte; i must be inside s. A stray
// continuation byte counts as 1, and a character cut off by the end of the text counts as the
// bytes that are left, so the result does not run past the end.
size_t utf8_len(const std::string &s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return i + n <= s.size() ? n : s.size() - i;
}

// Matches from the two places on and calls itself for the rest after a "%". With the pattern sys%s
// and the text systables, "sys" is compared directly, then "s" is tried from place 3 on and fits
// at place 8, where both end.
bool like_at(const std::string &t, size_t ti, const std::string &p, size_t pi)
{
    while (pi < p.size()) {
        if (p[pi] == '%') {
            // A run of "%" means the same as one; skipping it here avoids a recursion for each
            // sign.
            while (pi < p.size() && p[pi] == '%')
                ++pi;
            if (pi == p.size())
                return true;
            // Steps by whole characters, so that a trial does not begin in the middle of one. The
            // step of 1 at the end of the text ends the loop.
            for (size_t k = ti; k <= t.size(); k += k < t.size() ? utf8_len(t, k) : 1)
                if (like_at(t, k, p, pi))
                    return true;
            return false;
        }
        if (ti >= t.size())
            return false;
        if (p[pi] == '_') {
            ti += utf8_len(t, ti);
            ++pi;
            continue;
        }
        // The character after a backslash stands for itself: a\_b matches a_b but not axb. A
        // backslash at the very end of the pattern is compared as a plain character.
        if (p[pi] == '\\' && pi + 1 < p.size())
            ++pi;
        const size_t n = utf8_len(p, pi);
        if (t.compare(ti, n, p, pi, n) != 0)
            return false;
        ti += n;
        pi += n;
    }
    // The pattern is used up, so any text left over means no match.
    return ti == t.size();
}

using tok = sql_token;
using kind = sql_token::kind_t;

bool is_op(const tok &t, const char *s) { return t.kind == kind::op && t.text == s; }

}   // namespace

bool catalog_like(const std::string &text, const std::string &pattern) { return like_at(text, 0, pattern, 0); }

// Must run on a connection before a statement from catalog_text does, as that names these modules
// and velm_like. SQLite owns each aux and deletes it through the callback when the module goes.
void add_catalog(sqlite3 *db, const catalog_place &place)
{
    for (const table_def &d : defs) {
        auto *aux = new module_aux{&d, place, place.user};
        sqlite3_create_module_v2(db, d.module, &catalog_module, aux,
                                 [](void *p) { delete static_cast<module_aux *>(p); });
    }
    sqlite3_create_function_v2(db, "velm_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, like_function, nullptr,
                               nullptr, nullptr);
}

// Collects replacements by their place in the original text and joins them at the end, so no
// replacement moves the place of another. For example, "from sales@srv:velmorta.systables" becomes
// "from velm_systables('sales@srv')".
std::string catalog_text(const std::string &text)
{
    const std::vector<tok> w = sql_tokens(text);
    struct edit {
        // Places in the original text, to being one past the last character.
        size_t from, to;
        std::string with;
    };
    std::vector<edit> edits;
    bool catalog = false;
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        // "velmorta", or ":velmorta" after a qualifier (the tokenizer reads ":" and "@" with
        // the name after them, as markers).
        const bool bare = sql_word(w[i], "VELMORTA");
        const bool after = w[i].kind == kind::marker && ascii_lower(w[i].text) == ":velmorta";
        if ((!bare && !after) || !is_op(w[i + 1], "."))
            continue;
        const table_def *def = nullptr;
        for (const table_def &d : defs)
            if (w[i + 2].kind == kind::name && ascii_lower(w[i + 2].text) == d.name)
                def = &d;
        // Another name after "velmorta." is left as it is, for SQLite to report.
        if (def == nullptr)
            continue;
        size_t from = i;
        std::string qual;
        // "db: velmorta.x" and "db@server: velmorta.x", a blank after the colon.
        if (bare && i >= 2 && w[i - 1].kind == kind::marker && w[i - 1].text == ":") {
            // The tokens must touch, the end of one being the start of the next; this tells a
            // qualifier from a name that merely stands before a marker.
            if (i >= 3 && w[i - 2].kind == kind::marker && w[i - 2].text.size() > 1 && w[i - 2].text[0] == '@' &&
                w[i - 2].to == w[i - 1].at && w[i - 3].kind == kind::name && w[i - 3].to == w[i - 2].at) {
                qual = w[i - 3].text + w[i - 2].text;
                from = i - 3;
            } else if (w[i - 2].kind == kind::name && w[i - 2].to == w[i - 1].at) {
                qual = w[i - 2].text;
                from = i - 2;
            }
        }
        if (after) {
            if (i >= 2 && w[i - 1].kind == kind::marker && w[i - 1].text.size() > 1 && w[i - 1].text[0] == '@' &&
                w[i - 1].to == w[i].at && w[i - 2].kind == kind::name && w[i - 2].to == w[i - 1].at) {
                qual = w[i - 2].text + w[i - 1].text;
                from = i - 2;
            } else if (i >= 1 && w[i - 1].kind == kind::name && w[i - 1].to == w[i].at) {
                qual = w[i - 1].text;
                from = i - 1;
            } else {
                // ":velmorta" without a name touching it is an ordinary marker and stays.
                continue;
            }
        }
        std::string with = def->module;
        if (!qual.empty()) {
            std::string q;
            // The qualifier goes into an SQL string, so a single quote in it is doubled.
            for (char ch : qual)
                q += ch == '\'' ? std::string("''") : std::string(1, ch);
            with += "('" + q + "')";
        }
        // Starts at the qualifier when there is one, so the database's name is replaced along with
        // the table's.
        edits.push_back({w[from].at, w[i + 2].to, with});
        catalog = true;
        i += 2;
    }
    // A statement that names no catalog table comes back unchanged; the changes below, to LIKE
    // among them, must not reach the users' own queries.
    if (!catalog)
        return text;
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        // d.default: DEFAULT is a word SQLite takes only quoted.
        if (is_op(w[i + 1], ".") && sql_word(w[i + 2], "DEFAULT") && w[i + 2].kind == kind::name)
            edits.push_back({w[i + 2].at, w[i + 2].to, "\"default\""});
        // r.primary (sysreferences): another such word.
        if (is_op(w[i + 1], ".") && sql_word(w[i + 2], "PRIMARY"))
            edits.push_back({w[i + 2].at, w[i + 2].to, "\"primary\""});
        // a.b LIKE 'p' and a LIKE 'p': case-sensitive, "\" escaping.
        if (sql_word(w[i + 1], "LIKE") && w[i + 2].kind == kind::string && w[i].kind == kind::name) {
            // x NOT LIKE 'p': the operand stands before NOT.
            const bool negated = sql_word(w[i], "NOT");
            // NOT with no name before it has no operand that could be moved into the call.
            if (negated && (i == 0 || w[i - 1].kind != kind::name))
                continue;
            // e is the last token of the operand and b its first, which is two tokens earlier for
            // a name with a qualifier.
            const size_t e = negated ? i - 1 : i;
            size_t b = e;
            if (e >= 2 && is_op(w[e - 1], ".") && w[e - 2].kind == kind::name)
                b = e - 2;
            // "t.tabname NOT LIKE 'a%'" becomes "NOT velm_like(t.tabname, 'a%')". SQLite's own
            // LIKE ignores the case of ASCII letters and has no escape character unless one is
            // given.
            edits.push_back({w[b].at, w[i + 2].to,
                             std::string(negated ? "NOT " : "") + "velm_like(" +
                                 text.substr(w[b].at, w[e].to - w[b].at) + ", " +
                                 text.substr(w[i + 2].at, w[i + 2].to - w[i + 2].at) + ")"});
        }
    }
    // The two passes add their edits independently, while the joining below needs them from left
    // to right.
    std::sort(edits.begin(), edits.end(), [](const edit &a, const edit &b) { return a.from < b.from; });
    std::string out;
    size_t at = 0;
    for (const edit &e : edits) {
        // An edit that begins inside text already replaced is dropped, since its place is no
        // longer there.
        if (e.from < at)
            continue;
        out += text.substr(at, e.from - at) + e.with;
        at = e.to;
    }
    return out + text.substr(at);
}

// Meant for after a change of objects: what has no owner yet is given to user, and what is gone is
// forgotten. Until then objects_of shows a new object with its fallback owner.
void catalog_objects_changed(sqlite3 *db, const std::string &user)
{
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS main.velm_owners(name TEXT PRIMARY KEY, owner TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    // "or ignore" keeps the owner recorded first, so another user's later statement does not take
    // over existing objects.
    sql_each_row(db,
             "insert or ignore into main.velm_owners select name, ? from main.sqlite_schema "
             "where type in ('table', 'view')",
             {user}, [](sqlite3_stmt *) {});
    // Without this, a table created again under an old name would still show the owner of the
    // dropped one.
    sqlite3_exec(db,
                 "delete from main.velm_owners where name not in (select name from main.sqlite_schema "
                 "where type in ('table', 'view'))",
                 nullptr, nullptr, nullptr);
}

namespace {

// The parts of a synonym statement.
struct synonym_text {
    bool drop = false;
    // kind is "P" unless the statement says PUBLIC, which makes it "S"; it is stored as it is and
    // appears as tabtype in systables.
    std::string kind = "P", name, server, db, owner, table;
};

// Reads the tokens from left to right with word and name, which move i on only when they match. A
// false result may leave *s partly filled.
bool parse_synonym(const std::string &text, synonym_text *s)
{
    std::vector<tok> w = sql_tokens(text);
    if (!w.empty() && is_op(w.back(), ";"))
        w.pop_back();
    size_t i = 0;
    auto word = [&](const char *x) {
        if (i < w.size() && sql_word(w[i], x)) {
            ++i;
            return true;
        }
        return false;
    };
    auto name = [&](std::string *out) {
        // An unquoted name is lower-cased and a quoted one keeps its spelling.
        if (i < w.size() && (w[i].kind == kind::name || w[i].kind == kind::quoted)) {
            *out = w[i].kind == kind::name ? ascii_lower(w[i].text) : w[i].text;
            ++i;
            return true;
        }
        return false;
    };
    if (word("DROP")) {
        s->drop = true;
        return word("SYNONYM") && name(&s->name) && i == w.size();
    }
    if (!word("CREATE"))
        return false;
    if (word("PUBLIC"))
        s->kind = "S";
    else if (word("PRIVATE"))
        s->kind = "P";
    if (!word("SYNONYM") || !name(&s->name) || !word("FOR"))
        return false;
    // [db[@server]:][owner.]t
    std::string first;
    // The tokenizer joins "@" and ":" to the name after them. "sales@srv:bob.t" comes as sales,
    // @srv, :bob, "." and t, and gives the database sales, server srv, owner bob and table t.
    if (i + 1 < w.size() && w[i].kind == kind::name && w[i + 1].kind == kind::marker) {
        s->db = w[i].text;
        ++i;
        if (w[i].text.size() > 1 && w[i].text[0] == '@') {
            s->server = w[i].text.substr(1);
            ++i;
        }
        // The name has to follow the colon directly; a colon on its own is refused here.
        if (i >= w.size() || w[i].kind != kind::marker || w[i].text.size() < 2 || w[i].text[0] != ':')
            return false;
        first = ascii_lower(w[i].text.substr(1));
        ++i;
    } else if (!name(&first)) {
        return false;
    }
    // Only the dot tells whether the name just read was the owner or already the table.
    if (i < w.size() && is_op(w[i], ".")) {
        ++i;
        s->owner = first;
        if (!name(&s->table))
            return false;
    } else {
        s->table = first;
    }
    // Tokens left over make the text no synonym statement.
    return i == w.size();
}

}   // namespace

bool synonym_statement(const std::string &text)
{
    // Uses the parser of run_synonym, so a text accepted here does not fail there with e_syntax.
    synonym_text s;
    return parse_synonym(text, &s);
}

// Returns 0 or an error code, with *param naming what the error is about. The target is checked
// before anything is inserted, so a synonym that cannot be resolved is not recorded.
int32_t run_synonym(sqlite3 *db, const catalog_place &place, const std::string &user, const std::string &text,
                    std::string *param)
{
    synonym_text s;
    if (!parse_synonym(text, &s))
        return e_syntax;
    // AUTOINCREMENT keeps SQLite from giving a dropped synonym's id to a new one, so a tabid is
    // not used again for another synonym.
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS main.velm_synonyms(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "name TEXT NOT NULL UNIQUE, owner TEXT NOT NULL, kind TEXT NOT NULL, servername TEXT, "
                 "dbname TEXT, towner TEXT, tname TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    *param = s.name;
    if (s.drop) {
        bool found = false;
        sql_each_row(db, "select 1 from main.velm_synonyms where name = ?", {s.name},
                     [&](sqlite3_stmt *) { found = true; });
        // The delete below reports nothing when no row matches, hence the search before it.
        if (!found)
            return e_no_table;
        sql_each_row(db, "delete from main.velm_synonyms where name = ?", {s.name}, [](sqlite3_stmt *) {});
        return 0;
    }
    // A name another object or synonym has is taken.
    bool taken = false;
    // sqlite_schema also holds indexes, so their names count as taken too.
    sql_each_row(db, "select 1 from main.sqlite_schema where lower(name) = ? union all "
                 "select 1 from main.velm_synonyms where name = ?",
             {s.name, s.name}, [&](sqlite3_stmt *) { taken = true; });
    if (taken)
        return e_table_exists;
    if (!s.server.empty() && s.server != place.server_name) {
        *param = s.server;
        return e_no_database;
    }
    // The target in this database: it must exist, and it is recorded without a database.
    if (s.db.empty() || s.db == place.database) {
        // With the database cleared, the target is stored like one written without a qualifier,
        // and rows_of can find its btabid.
        s.db.clear();
        s.server.clear();
        std::string owner;
        bool found = false;
        for (const object &o : objects_of(db, user))
            if (ascii_lower(o.name) == s.table) {
                found = true;
                owner = o.owner;
            }
        // In the current database the target may also be a synonym; in another database just
        // tables and views are searched.
        for (const synonym &y : synonyms_of(db))
            if (ascii_lower(y.name) == s.table) {
                found = true;
                owner = y.owner;
            }
        if (!found) {
            *param = s.table;
            return e_no_table;
        }
        // An owner written in the statement is kept; otherwise the target's own one is recorded.
        if (s.owner.empty())
            s.owner = owner;
    } else {
        std::string why;
        std::string dbname;
        // The server has been compared above, so the bare database name is passed and what is
        // tested is its form, before open_other builds a path with it.
        if (!qualifier_db(place, s.db, &dbname, &why)) {
            *param = s.db;
            return e_no_database;
        }
        sqlite3 *other = open_other(place, s.db, &why);
        if (other == nullptr) {
            *param = s.db;
            return e_no_database;
        }
        bool found = false;
        std::string owner;
        for (const object &o : objects_of(other, user))
            if (ascii_lower(o.name) == s.table) {
                found = true;
                owner = o.owner;
            }
        // Closed before the result is looked at, so that none of the returns below leaves the
        // handle open.
        sqlite3_close(other);
        if (!found) {
            *param = s.table;
            return e_no_table;
        }
        if (s.owner.empty())
            s.owner = owner;
    }
    bool ok = false;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "insert into main.velm_synonyms(name, owner, kind, servername, dbname, towner, tname) "
                           "values (?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr) == SQLITE_OK) {
        // The order must be that of the column list in the insert.
        const std::string *v[] = {&s.name, &user, &s.kind, &s.server, &s.db, &s.owner, &s.table};
        for (int k = 0; k < 7; ++k) {
            // Places 3 and 4 are the server and the database; empty ones are stored as NULL.
            if ((k == 3 || k == 4) && v[k]->empty())
                sqlite3_bind_null(st, k + 1);
            else
                sqlite3_bind_text(st, k + 1, v[k]->c_str(), -1, SQLITE_TRANSIENT);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    // Also reached when the prepare failed; st is null then, which sqlite3_finalize accepts.
    sqlite3_finalize(st);
    return ok ? 0 : e_failed;
}

}   // namespace vs

namespace vs {

namespace {

// CREATE TABLE's FRAGMENT BY ROUND ROBIN IN d1, d2 (the tokens from FRAGMENT on, and the
// spaces named), or false.
bool fragment_clause(const std::vector<sql_token> &w, size_t *from, std::vector<std::string> *spaces)
{
    // Looks for the five words in a row, wherever they stand. The bound i + 4 keeps the last of
    // them inside the list.
    for (size_t i = 0; i + 4 < w.size(); ++i) {
        if (!sql_word(w[i], "FRAGMENT") || !sql_word(w[i + 1], "BY") || !sql_word(w[i + 2], "ROUND") ||
            !sql_word(w[i + 3], "ROBIN") || !sql_word(w[i + 4], "IN"))
            continue;
        *from = i;
        spaces->clear();
        size_t k = i + 5;
        // Takes names as long as a comma follows: for "IN d1, d2" it gives d1 and d2 and stops at
        // what comes after d2.
        while (k < w.size() && (w[k].kind == sql_token::kind_t::name || w[k].kind == sql_token::kind_t::quoted)) {
            spaces->push_back(w[k].text);
            ++k;
            if (k < w.size() && is_op(w[k], ","))
                ++k;
            else
                break;
        }
        // The words without any name after them do not count as the clause.
        return !spaces->empty();
    }
    return false;
}

// CREATE [UNIQUE | DISTINCT] [CLUSTER] INDEX name ...: whether it is one, the tokens of
// DISTINCT and CLUSTER (npos: absent) and the index's name.
bool index_words(const std::vector<sql_token> &w, size_t *distinct, size_t *cluster, std::string *name)
{
    *distinct = *cluster = std::string::npos;
    // Walks the optional words in their fixed order. "create distinct cluster index ix on t(a)"
    // gives *distinct 1, *cluster 2 and the name ix.
    size_t i = 0;
    if (w.empty() || !sql_word(w[0], "CREATE"))
        return false;
    ++i;
    if (i < w.size() && (sql_word(w[i], "UNIQUE") || sql_word(w[i], "DISTINCT"))) {
        if (sql_word(w[i], "DISTINCT"))
            *distinct = i;
        ++i;
    }
    if (i < w.size() && sql_word(w[i], "CLUSTER"))
        *cluster = i++;
    if (i + 1 >= w.size() || !sql_word(w[i], "INDEX"))
        return false;
    ++i;
    // Passes over the three words IF NOT EXISTS.
    if (i + 2 < w.size() && sql_word(w[i], "IF"))
        i += 3;
    if (i >= w.size())
        return false;
    *name = w[i].kind == sql_token::kind_t::quoted ? w[i].text : ascii_lower(w[i].text);
    return true;
}

}   // namespace

// Makes the text that SQLite can run; what is taken out here is recorded by catalog_ddl_done from
// the original text. A statement without these words comes back unchanged.
std::string catalog_ddl_text(const std::string &text)
{
    const std::vector<sql_token> w = sql_tokens(text);
    size_t from = 0;
    std::vector<std::string> spaces;
    if (!w.empty() && sql_word(w[0], "CREATE") && fragment_clause(w, &from, &spaces)) {
        // The clause ends the statement (a closing ";" may follow).
        return text.substr(0, w[from].at);
    }
    size_t distinct = 0, cluster = 0;
    std::string name;
    if (!index_words(w, &distinct, &cluster, &name))
        return text;
    std::string out = text;
    // From the end, so that the earlier places stay.
    if (cluster != std::string::npos)
        out.replace(w[cluster].at, w[cluster].to - w[cluster].at, "");
    if (distinct != std::string::npos)
        out.replace(w[distinct].at, w[distinct].to - w[distinct].at, "UNIQUE");
    return out;
}

// Needs the statement as the client wrote it, since catalog_ddl_text has removed the very words it
// looks for, and needs it to have run already, because the index is looked up in sqlite_schema.
void catalog_ddl_done(sqlite3 *db, const std::string &text)
{
    const std::vector<sql_token> w = sql_tokens(text);
    if (w.size() >= 3 && sql_word(w[0], "CREATE") && sql_word(w[1], "TABLE")) {
        size_t at = 2;
        if (at + 2 < w.size() && sql_word(w[at], "IF"))
            at += 3;
        if (at >= w.size())
            return;
        const std::string table = w[at].text;
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS main.velm_fragments(name TEXT NOT NULL, evalpos INTEGER NOT NULL, "
                     "dbspace TEXT NOT NULL)",
                     nullptr, nullptr, nullptr);
        // A table made again starts without the fragments and counts of the one before.
        sql_each_row(db, "delete from main.velm_fragments where name = ?", {table}, [](sqlite3_stmt *) {});
        // Otherwise recorded_statistics would go on showing the old table's counts for the new
        // one.
        if (has_table(db, "velm_stats"))
            sql_each_row(db, "delete from main.velm_stats where name = ?", {table}, [](sqlite3_stmt *) {});
        size_t from = 0;
        std::vector<std::string> spaces;
        if (!fragment_clause(w, &from, &spaces))
            return;
        // The position is passed as text, and the INTEGER column turns it into a number, so
        // key_rows sorts 10 after 9. The first space named gets evalpos 0.
        for (size_t k = 0; k < spaces.size(); ++k)
            sql_each_row(db, "insert into main.velm_fragments values (?, ?, ?)", {table, std::to_string(k), spaces[k]},
                     [](sqlite3_stmt *) {});
        return;
    }
    size_t distinct = 0, cluster = 0;
    std::string name;
    if (!index_words(w, &distinct, &cluster, &name))
        return;
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS main.velm_clustered(name TEXT PRIMARY KEY)", nullptr, nullptr,
                 nullptr);
    // The index SQLite keeps under the name as written.
    std::string stored;
    // index_words gives an unquoted name in lower case, while keys_of looks in velm_clustered for
    // SQLite's exact spelling, so that spelling is fetched and stored.
    sql_each_row(db, "select name from main.sqlite_schema where type = 'index' and lower(name) = lower(?)", {name},
             [&](sqlite3_stmt *st) { stored = sql_text_at(st, 0); });
    // Removed first in either case: an index made again without CLUSTER loses its old mark.
    sql_each_row(db, "delete from main.velm_clustered where name = ?", {stored}, [](sqlite3_stmt *) {});
    if (cluster != std::string::npos)
        sql_each_row(db, "insert into main.velm_clustered values (?)", {stored}, [](sqlite3_stmt *) {});
}

namespace {

// UPDATE STATISTICS [LOW | MEDIUM | HIGH] [FOR TABLE [[db[@server]:][owner.]t]]: false when the
// text is not one.  table empty: every table.
struct statistics_text {
    std::string db, server, owner, table;
    // Decides how run_statistics compares the owner: exactly when it was quoted, without regard to
    // case otherwise.
    bool owner_quoted = false;
};

// LOW, MEDIUM and HIGH are accepted and not kept, so the same counts are made for all three.
bool parse_statistics(const std::string &text, statistics_text *s)
{
    std::vector<sql_token> w = sql_tokens(text);
    if (!w.empty() && is_op(w.back(), ";"))
        w.pop_back();
    size_t i = 0;
    auto word = [&](const char *x) {
        if (i < w.size() && sql_word(w[i], x)) {
            ++i;
            return true;
        }
        return false;
    };
    if (!word("UPDATE") || !word("STATISTICS"))
        return false;
    if (!word("LOW") && !word("MEDIUM"))
        word("HIGH");
    // The statement may end here or after FOR TABLE; the table stays empty and all tables are
    // chosen.
    if (i == w.size())
        return true;
    if (!word("FOR") || !word("TABLE"))
        return false;
    if (i == w.size())
        return true;
    std::string first;
    bool first_quoted = false;
    if (i + 1 < w.size() && w[i].kind == sql_token::kind_t::name && w[i + 1].kind == sql_token::kind_t::marker) {
        s->db = ascii_lower(w[i].text);
        ++i;
        if (w[i].text.size() > 1 && w[i].text[0] == '@') {
            s->server = w[i].text.substr(1);
            ++i;
        }
        if (i >= w.size() || w[i].kind != sql_token::kind_t::marker || w[i].text.empty() || w[i].text[0] != ':')
            return false;
        // ":t" carries the name in the marker itself. A colon on its own has a blank or a quoted
        // name after it, and the name is then the next token.
        if (w[i].text.size() > 1) {
            first = w[i].text.substr(1);
            ++i;
        } else {
            ++i;
            if (i >= w.size() || (w[i].kind != sql_token::kind_t::name && w[i].kind != sql_token::kind_t::quoted))
                return false;
            first_quoted = w[i].kind == sql_token::kind_t::quoted;
            first = w[i].text;
            ++i;
        }
    } else if (i < w.size() && (w[i].kind == sql_token::kind_t::name || w[i].kind == sql_token::kind_t::quoted)) {
        first_quoted = w[i].kind == sql_token::kind_t::quoted;
        first = w[i].text;
        ++i;
    } else {
        return false;
    }
    // As with a synonym, the dot makes the name read before it the owner.
    if (i < w.size() && is_op(w[i], ".")) {
        ++i;
        s->owner = first;
        s->owner_quoted = first_quoted;
        if (i >= w.size() || (w[i].kind != sql_token::kind_t::name && w[i].kind != sql_token::kind_t::quoted))
            return false;
        s->table = w[i].kind == sql_token::kind_t::quoted ? w[i].text : ascii_lower(w[i].text);
        ++i;
    } else {
        s->table = first_quoted ? first : ascii_lower(first);
    }
    return i == w.size();
}

}   // namespace

bool statistics_statement(const std::string &text)
{
    // The parsed parts are thrown away; run_statistics parses the text again.
    statistics_text s;
    return parse_statistics(text, &s);
}

int32_t run_statistics(sqlite3 *db, const catalog_place &place, const std::string &user, const std::string &text,
                       std::string *param)
{
    statistics_text s;
    if (!parse_statistics(text, &s))
        return e_syntax;
    // Only this server's current database is counted.
    if ((!s.server.empty() && s.server != place.server_name) ||
        (!s.db.empty() && s.db != ascii_lower(place.database))) {
        *param = s.server.empty() || s.server == place.server_name ? s.db : s.server;
        return e_no_database;
    }
    std::vector<object> objs = objects_of(db, user);
    // Points into objs, which must not change while this list is in use.
    std::vector<const object *> chosen;
    for (const object &o : objs) {
        if (o.type != 'T')
            continue;
        if (!s.table.empty() && ascii_lower(o.name) != s.table)
            continue;
        if (!s.owner.empty() && (s.owner_quoted ? o.owner != s.owner : ascii_lower(o.owner) != ascii_lower(s.owner)))
            continue;
        chosen.push_back(&o);
    }
    // Nothing to count is an error only when a table was named; a database without tables gives 0.
    if (!s.table.empty() && chosen.empty()) {
        *param = s.table;
        return e_no_table;
    }
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS main.velm_stats(name TEXT PRIMARY KEY, nrows INTEGER, npused INTEGER)",
                 nullptr, nullptr, nullptr);
    for (const object *o : chosen) {
        int64_t rows = 0;
        // The rows are counted afresh and not taken from the object, because objects_of may have
        // put the previously recorded number there.
        const int64_t pages = stored_pages(db, o->name, {}, &rows);
        // name is the primary key, so "or replace" keeps a single row for a table with its latest
        // counts.
        sql_each_row(db, "insert or replace into main.velm_stats values (?, ?, ?)",
                 {o->name, std::to_string(rows), std::to_string(pages)}, [](sqlite3_stmt *) {});
    }
    return 0;
}

}   // namespace vs
