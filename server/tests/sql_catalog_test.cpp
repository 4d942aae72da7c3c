// The system catalog on SQLite connections of a data folder: its tables read through the
// names clients write, live over another connection's changes, with owners, defaults and
// synonyms (local and into another database), the case-sensitive LIKE with "\" escaping,
// and the refusals of qualifiers and synonym statements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog_rows.h"
#include "sql_catalog.h"
#include "sql_engine.h"
#include "sql_forms.h"

namespace {

using namespace vs;

// The fixture gives each test three SQLite connections over two database files in a fresh folder.
// a_ and b_ share stores.db as alice and bob, so a change made through one can be read through the
// other, and other_ holds other.db as carol for the queries that name a second database. Tables
// and views go through run, which executes the DDL and then has the owner recorded. Client queries
// go through rows, which rewrites the text before SQLite sees it and flattens the result to one
// string.
class Catalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = catalog_test::new_folder("velmcat");
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, with
        // the three handles still null.
        ASSERT_FALSE(dir_.empty());
        a_ = open("stores", "alice");
        b_ = open("stores", "bob");
        other_ = open("other", "carol");
        // This is the one object in other.db, and the queries from stores and the synonyms into
        // another database rely on its name, owner and two columns.
        run(other_, "create table remote_t (k INTEGER NOT NULL, name VARCHAR(20))", "carol");
    }
    void TearDown() override
    {
        // The handles are closed before the folder goes, so no connection still has its file open
        // when it is removed. sqlite3_close accepts a null handle, which covers a SetUp that
        // stopped early.
        sqlite3_close(a_);
        sqlite3_close(b_);
        sqlite3_close(other_);
        std::filesystem::remove_all(dir_);
    }
    sqlite3 *open(const std::string &db, const std::string &user)
    {
        sqlite3 *h = nullptr;
        // sqlite3_open creates a missing file, so the first open of a name also makes the
        // database. EXPECT is used because a fatal ASSERT cannot stand in a function that returns
        // a value.
        EXPECT_EQ(sqlite3_open((dir_ + "/" + db + ".db").c_str(), &h), SQLITE_OK);
        // Two connections write to stores.db. With the timeout, one that meets the other's lock
        // retries for up to 5000 ms instead of failing with SQLITE_BUSY at once.
        sqlite3_busy_timeout(h, 5000);
        add_catalog(h, place(db, user));
        return h;
    }
    // The folder and the server name are the same for each connection. A qualifier such as
    // other@velmsrv therefore names this server, while other@elsewhere is refused.
    catalog_place place(const std::string &db, const std::string &user) const
    {
        return catalog_place{dir_, "velmsrv", db, user};
    }
    // A CREATE or DROP as the server runs it: the statement, then the owners.
    void run(sqlite3 *h, const std::string &sql, const std::string &user)
    {
        // On failure ASSERT leaves run before the owners are updated, but it does not stop the
        // calling test, which goes on with its next line.
        ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(h);
        // This must follow the statement, since it works on the objects as they now stand. After a
        // CREATE the new object belongs to user, and after a DROP the old owner record goes.
        catalog_objects_changed(h, user);
    }
    // The rows of a client's text as "a|b;c|d" (NULL as "~"), or "error: ..." .
    static std::string rows(sqlite3 *h, const std::string &text)
    {
        // The catalog names are rewritten first and server_forms gets the result, which can still
        // contain OUTER, as the expected texts of the rewriting test show.
        return catalog_test::rows_of(h, server_forms(catalog_text(text)));
    }
    std::string dir_;
    sqlite3 *a_ = nullptr, *b_ = nullptr, *other_ = nullptr;
};

TEST_F(Catalog, TablesColumnsAndDefaultsOfTheCurrentObjects)
{
    // The defaults cover separate cases: none at all, which reads as NULL, a plain text, a single
    // blank that must not turn into NULL or an empty string, and a doubled quote that comes back
    // as one.
    run(a_,
        "create table t (i INTEGER NOT NULL, d DECIMAL(8,2), s CHAR(10) DEFAULT 'abc', b CHAR(5) DEFAULT ' ', "
        "q CHAR(4) DEFAULT 'it''s', dt DATETIME YEAR_TO_SECOND)",
        "alice");
    // The view's column i is expected with type 2, not the 258 of the table's column, so NOT NULL
    // does not carry over into the view.
    run(a_, "create view v as select i from t", "alice");
    // Made by another connection after the first one's catalog was last read.
    EXPECT_EQ(rows(a_, "select tabname from velmorta.systables where tabid >= 100 order by tabid"), "t;v");
    // The name is created with a capital and expected back from systables in lower case, with bob
    // as owner although alice's connection reads it.
    run(b_, "create table Mixed (x SMALLINT)", "bob");
    // Worked values: INTEGER NOT NULL is 2 + 256 = 258, DECIMAL(8,2) is 8 * 256 + 2 = 2050, and
    // the DATETIME length is 14 * 256 + 0 * 16 + 10 = 3594. The counts of 3 are t, v and mixed, so
    // these cases must run before the drop below.
    const struct {
        const char *text, *want;
    } cases[] = {
        {"select tabname, owner, tabtype from velmorta.systables where tabid >= 100 order by tabid",
         "t|alice|T;v|alice|V;mixed|bob|T"},
        {"select tabname, owner from velmorta.systables where tabid < 100 order by tabid",
         "systables|velmorta;syscolumns|velmorta;sysdefaults|velmorta;syssyntable|velmorta;sysindexes|velmorta;"
         "sysconstraints|velmorta;sysreferences|velmorta;sysfragments|velmorta;systabauth|velmorta;"
         "syscolauth|velmorta;sysprocedures|velmorta;sysprocbody|velmorta"},
        // The qualified forms: the current database, and its server named.
        {"select count(*) from stores:velmorta.systables t where t.tabid > 99", "3"},
        {"select count(*) from stores@velmsrv:velmorta.systables t where t.tabid > 99", "3"},
        // Types: INTEGER + 256 for NOT NULL, DECIMAL(8,2) as precision and scale, CHAR(10),
        // DATETIME YEAR TO SECOND as its qualifier (14 digits, YEAR 0 to SECOND 10).
        {"select c.colname, c.colno, c.coltype, c.collength from velmorta.systables t, velmorta.syscolumns c "
         "where t.tabid = c.tabid and t.tabname = 't' order by c.colno",
         "i|1|258|4;d|2|5|2050;s|3|0|10;b|4|0|5;q|5|0|4;dt|6|10|3594"},
        {"select c.colname, c.coltype from velmorta.systables t, velmorta.syscolumns c "
         "where t.tabid = c.tabid and t.tabname = 'v'",
         "i|2"},
        // Defaults without their quotes (a quote inside as one), through the outer form the
        // drivers write, and d.default as they write it.
        {"select c.colname, d.default from velmorta.systables t, OUTER velmorta.sysdefaults d, "
         "velmorta.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno "
         "and t.tabname = 't' order by c.colno",
         "i|~;d|~;s|abc;b| ;q|it's;dt|~"},
        {"select nrows from velmorta.systables where tabname = 't'", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(a_, c.text), c.want) << c.text;
    // A dropped table leaves the catalog, and its owner record with it.
    run(b_, "drop table Mixed", "bob");
    EXPECT_EQ(rows(a_, "select tabname from velmorta.systables where tabid >= 100 order by tabid"), "t;v");
    // This reads the owner table itself, because a record left behind for a dropped table would
    // not show in systables.
    EXPECT_EQ(rows(a_, "select count(*) from velm_owners where name = 'Mixed'"), "0");
}

TEST_F(Catalog, LikeIsCaseSensitiveWithBackslashEscapes)
{
    // The C++ literals double each backslash, so "a\\_c" is the pattern a\_c and matches a real
    // underscore only. The accented text is five bytes but three characters, and it matches "_t_"
    // only if an underscore consumes a whole UTF-8 character rather than a byte.
    const struct {
        const char *text, *pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},       {"ABC", "abc", false},       {"abc", "a%", true},
        {"abc", "%c", true},        {"abc", "a_c", true},        {"ab", "a_c", false},
        {"a_c", "a\\_c", true},     {"abc", "a\\_c", false},     {"a%", "a\\%", true},
        {"ab", "a\\%", false},      {"", "%", true},             {"", "_", false},
        {"\xc3\xa9t\xc3\xa9", "_t_", true},                      {"xay", "%a%", true},
        {"a\\b", "a\\\\b", true},   {"abc", "abc%%", true},      {"abcd", "abc", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalog_like(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
    // The two names differ only where one has an underscore and the other an x, so an escaped and
    // an unescaped underscore give different rows below.
    run(a_, "create table ab_c (x INTEGER)", "alice");
    run(a_, "create table abxc (x INTEGER)", "alice");
    EXPECT_EQ(rows(a_, "select tabname from velmorta.systables t where t.tabname like 'ab\\_c'"), "ab_c");
    // SQLite's own LIKE ignores ASCII case and would return both tables here, so the empty result
    // shows that the rewritten comparison is in use.
    EXPECT_EQ(rows(a_, "select tabname from velmorta.systables t where t.tabname like 'AB%'"), "");
    EXPECT_EQ(rows(a_, "select tabname from velmorta.systables t where t.tabname like 'ab_c' order by 1"),
              "ab_c;abxc");
}

TEST_F(Catalog, TextsAreRewrittenOnlyWhereTheyReadTheCatalog)
{
    // A qualifier becomes the argument of a table-valued name, so db@srv:velmorta.syscolumns turns
    // into velm_syscolumns('db@srv'), with or without a blank after the colon. The column default
    // gets quotes because it is an SQL keyword. A LIKE is replaced only in a text that reads the
    // catalog, and a quoted string or an unknown velmorta table stays as written.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"select * from t where a like 'x%'", "select * from t where a like 'x%'"},
        {"select d.default from velmorta.sysdefaults d", "select d.\"default\" from velm_sysdefaults d"},
        {"select 1 from db:velmorta.systables t, OUTER db@srv:velmorta.syscolumns c",
         "select 1 from velm_systables('db') t, OUTER velm_syscolumns('db@srv') c"},
        {"select 1 from velmorta.systables t where t.owner like 'a%' and tabname not like 'b'",
         "select 1 from velm_systables t where velm_like(t.owner, 'a%') and NOT velm_like(tabname, 'b')"},
        {"select 'velmorta.systables' from velmorta.other", "select 'velmorta.systables' from velmorta.other"},
        {"SELECT 1 FROM VELMORTA.SYSTABLES", "SELECT 1 FROM velm_systables"},
        {"select 1 from db: velmorta.syscolumns c, db@s: velmorta.systables t",
         "select 1 from velm_syscolumns('db') c, velm_systables('db@s') t"},
    };
    // The comparison is exact, so the spacing and letter case of the untouched parts belong to the
    // expected result.
    for (const auto &c : cases)
        EXPECT_EQ(catalog_text(c.in), c.out) << c.in;
}

TEST_F(Catalog, AnotherDatabasesCatalog)
{
    // These run on alice's connection to stores, yet the owner comes back as carol, so it is read
    // from the other database. k is 2 + 256 = 258 with length 4, and name is type 13 with length
    // 20. The last case calls the rewritten name directly, with a path as the database name, and
    // expects the same refusal as for an unknown database.
    const struct {
        const char *text, *want;
    } cases[] = {
        {"select tabname, owner from other:velmorta.systables t where t.tabid > 99", "remote_t|carol"},
        {"select c.colname, c.coltype, c.collength from other@velmsrv:velmorta.systables t, "
         "other@velmsrv:velmorta.syscolumns c where t.tabid = c.tabid and t.tabid > 99 order by c.colno",
         "k|258|4;name|13|20"},
        {"select count(*) from nosuch:velmorta.systables", "error: no such database: nosuch"},
        {"select count(*) from other@elsewhere:velmorta.systables", "error: no such server: elsewhere"},
        {"select count(*) from velm_systables('../x')", "error: no such database: ../x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(a_, c.text), c.want) << c.text;
}

TEST_F(Catalog, Synonyms)
{
    run(a_, "create table base (k INTEGER, v CHAR(3) DEFAULT 'abc')", "alice");
    std::string param;
    // The statements run in order and build on each other: s1 fails the second time because it
    // exists by then, and s5 is created, dropped, and missing at the second drop. On success param
    // holds the synonym's name. On failure it holds the name at fault, which may be the table, the
    // database or the server.
    const struct {
        const char *text;
        int32_t rc;
        const char *param;
    } statements[] = {
        {"create synonym s1 for base", 0, "s1"},
        {"CREATE PUBLIC SYNONYM s2 FOR alice.base;", 0, "s2"},
        {"create private synonym s3 for other:remote_t", 0, "s3"},
        {"create synonym s4 for other@velmsrv:carol.remote_t", 0, "s4"},
        {"create synonym s5 for stores:base", 0, "s5"},
        {"create synonym s1 for base", e_table_exists, "s1"},
        {"create synonym base for base", e_table_exists, "base"},
        {"create synonym s6 for nosuch", e_no_table, "nosuch"},
        {"create synonym s6 for other:nosuch", e_no_table, "nosuch"},
        {"create synonym s6 for nosuch:base", e_no_database, "nosuch"},
        {"create synonym s6 for other@elsewhere:remote_t", e_no_database, "elsewhere"},
        {"drop synonym s5", 0, "s5"},
        {"drop synonym s5", e_no_table, "s5"},
    };
    for (const auto &s : statements) {
        // The text must first be recognised as a synonym statement, since SQLite has no such
        // syntax and could not run it itself.
        ASSERT_TRUE(synonym_statement(s.text)) << s.text;
        EXPECT_EQ(run_synonym(a_, place("stores", "alice"), "alice", s.text, &param), s.rc) << s.text;
        EXPECT_EQ(param, s.param) << s.text;
    }
    // Incomplete statements, a name of three dotted parts and TO in place of FOR are not
    // recognised, nor is another kind of CREATE.
    for (const char *not_one : {"create synonym", "create synonym s for", "create table s (x int)",
                                "create synonym s for a.b.c", "drop synonym", "create synonym s to t"})
        EXPECT_FALSE(synonym_statement(not_one)) << not_one;
    // Only s1 to s4 are left. PUBLIC gives type S, while PRIVATE or no keyword gives P. The local
    // synonyms carry base's id, 101, and null server and database names. The remote ones carry
    // names and a null id, with the server filled in only for s4, whose statement named it. s3
    // gets the owner carol although its statement left the owner out.
    const struct {
        const char *text, *want;
    } cases[] = {
        {"select tabname, owner, tabtype from velmorta.systables where tabid > 99 order by tabid",
         "base|alice|T;s1|alice|P;s2|alice|S;s3|alice|P;s4|alice|P"},
        // The drivers' synonym lookup: a local synonym's base id, a remote one's names.
        {"select t.servername, t.dbname, t.owner, t.tabname, t.btabid from stores:velmorta.syssyntable t, "
         "stores:velmorta.systables c where c.tabid = t.tabid and c.tabname like 's%' order by c.tabname",
         "~|~|alice|base|101;~|~|alice|base|101;~|other|carol|remote_t|~;velmsrv|other|carol|remote_t|~"},
        // Seen from the other connection too.
        {"select count(*) from velmorta.syssyntable", "4"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rows(a_, c.text), c.want) << c.text;
    }
    // b_ was opened before the synonyms were made, so its count comes from what a_ stored in the
    // shared database.
    EXPECT_EQ(rows(b_, "select count(*) from velmorta.syssyntable"), "4");
}

// The listings the drivers' SQLTables writes, as they write them, give their rows here.
TEST_F(Catalog, TableListingsOfTheDrivers)
{
    run(a_, "create table t (k INTEGER)", "alice");
    run(a_, "create view v as select k from t", "alice");
    run(b_, "create table u (k INTEGER)", "bob");
    std::string param;
    // The synonym has to be public, because the fourth part of the listing selects type S and a
    // private one has type P.
    ASSERT_EQ(run_synonym(a_, place("stores", "alice"), "alice", "create public synonym s for t", &param), 0);
    const std::string part[4] = {
        " select '1', owner, tabname, 'SYSTEM TABLE', '1' from stores:velmorta.systables t where t.tabid < 99 and "
        "tabtype in ('T','V','S','P') ",
        " union select '2', owner, tabname, 'TABLE', '2' from stores:velmorta.systables t where t.tabid > 99 and "
        "t.tabtype = 'T' ",
        " union select '3', owner, tabname, 'VIEW', '3' from stores:velmorta.systables t where t.tabid > 99 and "
        "t.tabtype = 'V' ",
        " union select '4', owner, tabname, 'SYNONYM', '4' from stores:velmorta.systables t where t.tabid > 99 and "
        "t.tabtype = 'S' ",
    };
    // sel holds one character per part: '1' adds a condition that is true, '0' one that is false,
    // and anything else adds nothing. "0110" thus keeps only tables and views. cond is repeated in
    // each part because a WHERE clause applies to its own SELECT of the union.
    auto objects = [&](const char *sel, const std::string &cond) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += part[i] + (sel[i] == '1' ? " and 1 = 1 " : sel[i] == '0' ? " and 1 = 0 " : "") + cond;
        // Column 4 is the kind, so the rows sort as SYNONYM, SYSTEM TABLE, TABLE, VIEW before the
        // owner and name count.
        return out + " order by 4, 1, 2, 3 ";
    };
    // UNION removes duplicates, so alice appears once in the owners listing although she owns
    // three objects, and the types listing gives one row per kind however many rows systables has.
    // The pattern 'sys%s' keeps eight of the twelve system tables, leaving out for example
    // syssyntable and sysprocbody, which do not end in s.
    const struct {
        const char *why;
        std::string text;
        const char *want;
    } cases[] = {
        {"owners",
         " select '1', owner, '1', '1', '1' from stores:velmorta.systables t where t.tabid < 99 and tabtype in "
         "('T','V','S','P') union select '1', owner, '1', '1', '1' from stores:velmorta.systables t where t.tabid > 99 "
         " order by 4, 1, 2, 3 ",
         "1|alice|1|1|1;1|bob|1|1|1;1|velmorta|1|1|1"},
        {"types",
         " select '1', '1', '1', 'SYSTEM TABLE', '1' from stores:velmorta.systables t where 1 = 1  union select '2', "
         "'2', '2', 'TABLE', '2' from stores:velmorta.systables t where 1 = 1  union select '3', '3', '3', 'VIEW', '3' "
         "from stores:velmorta.systables t where 1 = 1  union select '4', '4', '4', 'SYNONYM', '4' from "
         "stores:velmorta.systables t where 1 = 1  order by 4, 1, 2, 3 ",
         "4|4|4|SYNONYM|4;1|1|1|SYSTEM TABLE|1;2|2|2|TABLE|2;3|3|3|VIEW|3"},
        {"tables and views", objects("0110", " and t.owner like '%'"), "2|alice|t|TABLE|2;2|bob|u|TABLE|2;3|alice|v|VIEW|3"},
        {"system tables of one name", objects("1000", " and t.owner like '%'  and t.tabname like 'sys%s' "),
         "1|velmorta|syscolumns|SYSTEM TABLE|1;1|velmorta|sysconstraints|SYSTEM TABLE|1;1|velmorta|sysdefaults"
         "|SYSTEM TABLE|1;1|velmorta|sysfragments|SYSTEM TABLE|1;1|velmorta|sysindexes|SYSTEM TABLE|1;1|velmor"
         "ta|sysprocedures|SYSTEM TABLE|1;1|velmorta|sysreferences|SYSTEM TABLE|1;1|velmorta|systables|SYSTEM "
         "TABLE|1"},
        {"everything of one owner", objects("----", " and t.owner like 'alice' "),
         "4|alice|s|SYNONYM|4;2|alice|t|TABLE|2;3|alice|v|VIEW|3"},
        {"an owner compared literally", objects("----", " and t.owner = 'al%' "), ""},
        {"an empty owner", objects("----", " and t.owner like '' "), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(a_, c.text), c.want) << c.why;
}

// The column listings the drivers' SQLColumns writes, main part and synonym parts.
TEST_F(Catalog, ColumnListingsOfTheDrivers)
{
    // The INTERVAL length follows the same layout as a DATETIME: eight digits from DAY 4 to SECOND
    // 10 make 8 * 256 + 4 * 16 + 10 = 2122.
    run(a_,
        "create table t (i INTEGER NOT NULL, d DECIMAL(8,2), s CHAR(10) DEFAULT 'abc', b CHAR(5) DEFAULT ' ', "
        "iv INTERVAL DAY_TO_SECOND)",
        "alice");
    std::string param;
    ASSERT_EQ(run_synonym(a_, place("stores", "alice"), "alice", "create synonym s1 for t", &param), 0);
    ASSERT_EQ(run_synonym(a_, place("stores", "alice"), "alice", "create synonym s3 for other:remote_t", &param), 0);
    const std::string list = " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, "
                             "9, 10, 11, 'R' ,d.default,14,15,16,c.colno,18, c.extended_id  from ";
    // This differs from list only in taking the name from x, the local synonym's row, while the
    // owner still comes from t, the remote table. That is why the expected rows pair carol with
    // s3.
    const std::string syn = " select 'Q', t.owner, x.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, "
                            "9, 10, 11, 'R' ,d.default,14,15,16,c.colno,18, c.extended_id  from ";
    // The text stops right after a database qualifier, so whatever is appended must begin with the
    // syscolumns name. The synonym part below appends it with a leading blank, so a blank after
    // the colon has to be accepted.
    const std::string head = list + "stores:velmorta.systables t, OUTER stores:velmorta.sysdefaults d, stores:";
    const std::string main_part =
        head + "velmorta.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno";
    // Column 7 is the column number, which keeps the columns of a table in their declared order.
    const std::string order = " order by 1, 2, 3, 7 ";
    // The base table's id as the synonym lookup reads it.
    const std::string base = rows(a_, "select tabid from velmorta.systables where tabname = 't'");
    // The first argument is the pattern for the local synonym's name. The second is a further
    // condition, or empty text to keep each column of the remote table.
    auto remote = [&](const std::string &pattern, const std::string &column) {
        return " UNION " + syn +
               " other:velmorta.systables t, OUTER other:velmorta.sysdefaults d, other:velmorta.syscolumns c, "
               "stores:velmorta.systables x where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and "
               "t.owner = 'carol' and t.tabname = 'remote_t' and x.tabname like '" +
               pattern + "'" + column;
    };
    // For a local synonym, t is the synonym's own row, so its tabid does not lead to any columns.
    // The second SELECT therefore ties c and d to the base table's id and takes only the owner and
    // name from t, which gives s1 with column s of table t. An owner pattern of '' matches just an
    // empty owner, hence no rows.
    const struct {
        const char *why;
        std::string text;
        const char *want;
    } cases[] = {
        {"a table's columns: types, lengths, defaults as stored",
         main_part + " and t.owner like '%' and t.tabname like 't' " + order,
         "Q|alice|t|i|258|T|1|4|9|10|11|R|~|14|15|16|1|18|0;"
         "Q|alice|t|d|5|T|2|2050|9|10|11|R|~|14|15|16|2|18|0;"
         "Q|alice|t|s|0|T|3|10|9|10|11|R|abc|14|15|16|3|18|0;"
         "Q|alice|t|b|0|T|4|5|9|10|11|R| |14|15|16|4|18|0;"
         "Q|alice|t|iv|14|T|5|2122|9|10|11|R|~|14|15|16|5|18|0"},
        {"schema \"\": no rows", main_part + " and t.owner like ''  and t.tabname like 't' " + order, ""},
        {"a local synonym: its name and the base table's columns",
         main_part + " and t.owner like '%' and t.tabname like 's1'  and c.colname like 's' " + " UNION " + head +
             " velmorta.syscolumns c where  t.tabtype in ('S','P') and  c.tabid =  " + base +
             " and d.tabid = " + base + " and c.colno = d.colno and t.owner like '%' and t.tabname like 's1' "
             " and c.colname like 's' " + order,
         "Q|alice|s1|s|0|T|3|10|9|10|11|R|abc|14|15|16|3|18|0"},
        {"a synonym into another database", main_part + " and t.owner like '%' and t.tabname like 's3' " +
                                                 remote("s3", "") + order,
         "Q|carol|s3|k|258|T|1|4|9|10|11|R|~|14|15|16|1|18|0;Q|carol|s3|name|13|T|2|20|9|10|11|R|~|14|15|16|2|18|0"},
        {"the same with ColumnName",
         main_part + " and t.owner like '%' and t.tabname like 's3'  and c.colname like 'name' " +
             remote("s3", " and c.colname like 'name' ") + order,
         "Q|carol|s3|name|13|T|2|20|9|10|11|R|~|14|15|16|2|18|0"},
    };
    // The short label is printed on a failure because the query texts are too long to tell the
    // cases apart at a glance.
    for (const auto &c : cases)
        EXPECT_EQ(rows(a_, c.text), c.want) << c.why;
}

}   // namespace
