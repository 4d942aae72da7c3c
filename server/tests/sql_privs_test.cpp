// Privileges and stored routines in the system catalog: GRANT and REVOKE of table and column
// privileges into systabauth and syscolauth (letters by position, upper case with the grant
// option), the refusals, the grants of a dropped table removed; CREATE PROCEDURE and
// FUNCTION kept as written in sysprocedures and sysprocbody in 256-byte pieces, DROP; and the
// character subscripts x[a,b].
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog_rows.h"
#include "sql_catalog.h"
#include "sql_engine.h"
#include "sql_forms.h"
#include "sql_privs.h"

namespace {

using namespace vs;

// Tests the privilege and routine catalog directly on a SQLite database, without a server. Each
// test starts with a fresh folder and database holding the tables items and orders, changes the
// catalog with GRANT, REVOKE, CREATE or DROP statements run as a chosen user, and reads the result
// back through catalog queries. Those queries pass through the text rewrites before SQLite sees
// them, so the later tests, which use the long texts of drivers, check the rewrites and the stored
// rows together. Results are compared as one string, which makes row order part of the
// expectation.
class CatalogPrivs : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown() still runs.
    void SetUp() override
    {
        dir_ = catalog_test::new_folder("velmpriv");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(sqlite3_open((dir_ + "/stores.db").c_str(), &db_), SQLITE_OK);
        // The catalog is added before the first table is created, and its user alice is the owner
        // that the expected rows show for the tables.
        add_catalog(db_, catalog_place{dir_, "velmsrv", "stores", "alice"});
        ddl("create table items (id INTEGER, name CHAR(20), price DECIMAL(8,2))");
        ddl("create table orders (id INTEGER, qty INTEGER)");
    }
    // The database is closed before its folder is removed. sqlite3_close() refuses while a
    // prepared statement is still open, so a test that prepares its own must finalize it first.
    void TearDown() override
    {
        sqlite3_close(db_);
        std::filesystem::remove_all(dir_);
    }
    void ddl(const std::string &sql)
    {
        // On failure this ASSERT leaves only ddl(), not the calling test, and the two catalog
        // updates below are then skipped.
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // SQLite is called directly here, so the helper itself has to tell the catalog about new
        // or dropped objects and then about their grants. Without these calls the catalog would
        // not follow the DDL.
        catalog_objects_changed(db_, "alice");
        catalog_grants_changed(db_);
    }
    // A statement of ours as the server runs it: 0 or its error, with param.
    int32_t stmt(const std::string &text, const std::string &user = "alice", std::string *param = nullptr)
    {
        // Checks that the text is recognised as a privilege or routine statement, also for texts
        // that are expected to fail. A miss is recorded and the statement is run all the same.
        EXPECT_TRUE(privilege_statement(text) || routine_statement(text)) << text;
        std::string p;
        // A local string always takes the parameter, so callers that don't care for it can leave
        // param null.
        const int32_t rc = run_catalog_statement(db_, user, text, &p);
        if (param != nullptr)
            *param = p;
        return rc;
    }
    // The rows of a client's text as "a|b;c|d" (NULL as "~"), or "error: ...".
    std::string rows(const std::string &text)
    {
        // The rewrites nest from the inside out: subscripts become substr() calls first, then the
        // catalog names are handled, then the server's forms. A text such as
        // stores:velmorta.systables t with t.x[1,1] is not SQLite syntax, so it can't be run
        // without them.
        return catalog_test::rows_of(db_, server_forms(catalog_text(character_subscripts(text))));
    }
    std::string dir_;
    // Null until SetUp() opens it; sqlite3_close() accepts null, so TearDown() also works after an
    // earlier failure.
    sqlite3 *db_ = nullptr;
};

// The order by table, grantor and grantee fixes the row order that the expected strings depend on.
// The join also means that a grant shows only if its table is in systables.
const char *const tabauth_q =
    "select t.tabname, ta.grantor, ta.grantee, ta.tabauth from velmorta.systables t, velmorta.systabauth ta "
    "where t.tabid = ta.tabid order by 1, 2, 3";
// Column numbers repeat from table to table, so syscolumns is joined on both tabid and colno. Rows
// are ordered by column name, not by number.
const char *const colauth_q =
    "select t.tabname, c.colname, ca.grantor, ca.grantee, ca.colauth from velmorta.systables t, "
    "velmorta.syscolumns c, velmorta.syscolauth ca where t.tabid = ca.tabid and c.tabid = t.tabid and "
    "c.colno = ca.colno order by 1, 2, 3, 4";

TEST_F(CatalogPrivs, GrantsAndRevokesAsLetters)
{
    // Each letter has a fixed place. In tabauth these are select, update, a place that stays "-"
    // in all rows here, insert, delete, index, alter, references; in colauth select, update,
    // references. So select with the grant option and then a plain select, delete give S---d---:
    // the later grant adds d and doesn't lower S. A quoted "Carol" keeps its capital and therefore
    // sorts before bob.
    const struct {
        const char *why;
        std::vector<std::pair<std::string, std::string>> statements;   // user, text
        const char *tabauth;
        const char *colauth;
    } cases[] = {
        {"select with the grant option, insert without",
         {{"alice", "grant select on items to bob with grant option"}, {"alice", "grant insert on items to bob"}},
         "items|alice|bob|S--i----", ""},
        {"a grant without the option keeps an earlier option",
         {{"alice", "grant select on items to bob with grant option"}, {"alice", "grant select, delete on items to bob"}},
         "items|alice|bob|S---d---", ""},
        {"ALL to PUBLIC and two users",
         {{"alice", "GRANT ALL PRIVILEGES ON items TO public, bob, \"Carol\";"}},
         "items|alice|Carol|su-idxar;items|alice|bob|su-idxar;items|alice|public|su-idxar", ""},
        {"column grants of UPDATE and REFERENCES, a table UPDATE beside them",
         {{"alice", "grant update (price, name), references (id) on items to bob"},
          {"alice", "grant update on items to carol with grant option"}},
         "items|alice|carol|-U------",
         "items|id|alice|bob|--r;items|name|alice|bob|-u-;items|price|alice|bob|-u-"},
        {"grants by two grantors are kept apart",
         {{"alice", "grant index, alter on orders to bob"}, {"bob", "grant index on orders to carol"}},
         "orders|alice|bob|-----xa-;orders|bob|carol|-----x--", ""},
        {"a revoke clears the letters, its columns too, and an empty row goes",
         {{"alice", "grant select, update(qty) on orders to bob"}, {"alice", "grant delete on orders to carol"},
          {"alice", "revoke select, update on orders from bob"}, {"alice", "revoke insert on orders from carol"}},
         "orders|alice|carol|----d---", ""},
        {"revoke all", {{"alice", "grant all on items to bob"}, {"alice", "revoke all on items from bob"}}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // All cases share one database, so grants of the previous case have to go first or they
        // would be merged into the next one.
        sqlite3_exec(db_, "delete from velm_tabauth; delete from velm_colauth", nullptr, nullptr, nullptr);
        // Statements run in the order listed, each as its own user, because the user becomes the
        // grantor. Revoking a privilege that was not held, as for carol's insert, is also expected
        // to return 0.
        for (const auto &[user, text] : c.statements)
            EXPECT_EQ(stmt(text, user), 0) << text;
        // An empty expected string means no rows at all: a grant whose last letter is revoked must
        // vanish and not stay as a row of dashes.
        EXPECT_EQ(rows(tabauth_q), c.tabauth);
        EXPECT_EQ(rows(colauth_q), c.colauth);
    }
}

TEST_F(CatalogPrivs, RefusalsAndStatementsNotOurs)
{
    // For a missing table, column or routine, param is the name that wasn't found. The texts with
    // e_syntax are malformed or unsupported, among them a REVOKE with a column list, although
    // GRANT accepts one.
    const struct {
        const char *text;
        int32_t rc;
        const char *param;
    } cases[] = {
        {"grant select on nowhere to bob", e_no_table, "nowhere"},
        {"grant update (nothing) on items to bob", e_no_column, "nothing"},
        {"grant select on items bob", e_syntax, ""},
        {"grant fly on items to bob", e_syntax, ""},
        {"grant select on items to bob with option", e_syntax, ""},
        {"revoke update (price) on items from bob", e_syntax, ""},
        {"drop procedure none_such", -674, "none_such"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string param;
        EXPECT_EQ(stmt(c.text, "alice", &param), c.rc);
        // The parameter of a syntax error is left unchecked, so the empty strings in those rows
        // are only fillers.
        if (c.rc != e_syntax) {
            EXPECT_EQ(param, c.param);
        }
    }
    // Database-level grants and other words are not the catalog's.
    for (const char *t : {"grant dba to bob", "grant connect to public", "create table procedure_t (a int)",
                          "drop table procs", "select grant from t"})
        EXPECT_FALSE(privilege_statement(t) || routine_statement(t)) << t;
}

TEST_F(CatalogPrivs, GrantsOfADroppedTableGo)
{
    // One table grant and one column grant, so that the removal is checked in both places.
    EXPECT_EQ(stmt("grant select on orders to bob"), 0);
    EXPECT_EQ(stmt("grant update(qty) on orders to bob"), 0);
    ddl("drop table orders");
    // The table comes back under the same name and again with a column qty, so grants that were
    // kept by name would show up in the two queries below.
    ddl("create table orders (qty INTEGER)");
    EXPECT_EQ(rows(tabauth_q), "");
    EXPECT_EQ(rows(colauth_q), "");
}

TEST_F(CatalogPrivs, RoutinesKeptAsWrittenInPieces)
{
    // Makes the text span several pieces: 52 characters before the x's, 600 of them and 14 after
    // give 666, which in pieces of 256 is 256 + 256 + 154, so three rows.
    const std::string body(600, 'x');
    const std::string long_text = "create procedure long_one(a int)\n  define v int; -- " + body + "\nend procedure";
    const std::string fn = "CREATE DBA FUNCTION Upd_Price(p_id INT) RETURNING INT, DECIMAL(10,2); RETURN 1, 2; "
                           "END FUNCTION;";
    // The owner is the user who runs the statement unless the text names one: the third routine is
    // created by alice but belongs to carol.
    EXPECT_EQ(stmt(long_text), 0);
    EXPECT_EQ(stmt(fn, "bob"), 0);
    EXPECT_EQ(stmt("create procedure carol.owned() end procedure"), 0);
    std::string param;
    // The name is taken although the case and the owner differ, so routine names are unique in the
    // whole database regardless of case. The refused statement leaves no row behind, as the list
    // below shows.
    EXPECT_EQ(stmt("create function upd_price() returning int; end function", "alice", &param), e_failed);
    EXPECT_EQ(rows("select procname, owner, procid, isproc from velmorta.sysprocedures order by procid"),
              "long_one|alice|1|t;upd_price|bob|2|f;owned|carol|3|t");
    // The pieces join into the text as written.
    std::string joined;
    int pieces = 0;
    sqlite3_stmt *st = nullptr;
    // Prepared directly instead of through rows(), so that each piece can be measured before
    // joining. Only catalog_text() is applied, since the text has no subscripts or server forms.
    ASSERT_EQ(sqlite3_prepare_v2(db_,
                                 catalog_text("select b.seqno, b.data from velmorta.sysprocbody b where b.procid = 1 "
                                              "and b.datakey = 'T' order by 1")
                                     .c_str(),
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The sequence numbers have to start at 1 and have no gaps, or a reader joining by seqno
        // would get a damaged text.
        EXPECT_EQ(sqlite3_column_int(st, 0), ++pieces);
        // Copied into a string at once, because SQLite's pointer is valid only until the next step
        // or finalize.
        const std::string piece = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        EXPECT_LE(piece.size(), routine_piece);
        joined += piece;
    }
    // Needed before TearDown(), whose close would otherwise be refused.
    sqlite3_finalize(st);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(joined, long_text);
    // A text shorter than one piece is a single row with number 1, with its capitals and final
    // semicolon unchanged; only the name in sysprocedures is lowered.
    EXPECT_EQ(rows("select b.seqno, b.data from velmorta.sysprocbody b where b.procid = 2"), "1|" + fn);
    // The lookup ignores case, while executed_routine() only takes the name out of the call's text
    // and has no database to check it against.
    EXPECT_TRUE(stored_routine(db_, "UPD_PRICE"));
    EXPECT_EQ(executed_routine("execute procedure upd_price(1)"), "upd_price");
    // alice drops a function owned by bob, and it succeeds. The next statement shows that upper
    // case and a final semicolon are accepted as well.
    EXPECT_EQ(stmt("drop function upd_price"), 0);
    EXPECT_EQ(stmt("DROP PROCEDURE long_one;"), 0);
    EXPECT_FALSE(stored_routine(db_, "upd_price"));
    // After both drops only carol's routine is left, with its single piece.
    EXPECT_EQ(rows("select p.procname, count(*) from velmorta.sysprocedures p, velmorta.sysprocbody b "
                   "where p.procid = b.procid group by 1"),
              "owned|1");
}

TEST_F(CatalogPrivs, CharacterSubscripts)
{
    // A subscript gives first and last position, substr() a start and a length: x[2,4] becomes
    // substr(x, 2, 3) because 4 - 2 + 1 = 3, and y[3] has length 1. Left as they are: brackets
    // without a name directly before them, which SQLite reads as a quoted name, bounds that are
    // reversed or not numbers, and text inside string literals.
    const struct {
        const char *text;
        const char *run;
    } cases[] = {
        {"select ta.tabauth[1,1] from t", "select substr(ta.tabauth, 1, 1) from t"},
        {"select x[2,4], y[3] from t where x[1,1]='S'",
         "select substr(x, 2, 3), substr(y, 3, 1) from t where substr(x, 1, 1)='S'"},
        {"select [1,2] from t", "select [1,2] from t"},
        {"select x [1,2] from t", "select x [1,2] from t"},
        {"select x[2,1], x[a,b] from t", "select x[2,1], x[a,b] from t"},
        {"select 'x[1,1]' from t", "select 'x[1,1]' from t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(character_subscripts(c.text), c.run);
    EXPECT_EQ(stmt("grant select on items to bob with grant option"), 0);
    // The stored value begins with S-- after this grant, so the three subscripts return its first
    // letter, its second place and the first three together.
    EXPECT_EQ(rows("select ta.tabauth[1,1], ta.tabauth[2,2], ta.tabauth[1,3] from velmorta.systabauth ta"),
              "S|-|S--");
}

// ---- the drivers' own texts ---------------------------------------------------------------

const char *const driver_table_parts[7][2] = {
    {"select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'SELECT', ta.tabauth[1,1] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[1,1]='S' or ta.tabauth[1,1]='s')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'UPDATE', ta.tabauth[2,2] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[2,2]='U' or ta.tabauth[2,2]='u')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'INSERT', ta.tabauth[4,4] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'DELETE', ta.tabauth[5,5] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[5,5]='D' or ta.tabauth[5,5]='d')"},
    {"union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'INDEX', ta.tabauth[6,6] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[6,6]='X' or ta.tabauth[6,6]='x')"},
    {"union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'ALTER', ta.tabauth[7,7] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[7,7]='A' or ta.tabauth[7,7]='a')"},
    {" union select 'Q', t.owner, t.tabname, ta.grantor, ta.grantee, 'REFERENCES', ta.tabauth[8,8] from ",
     " where t.tabid = ta.tabid and (ta.tabauth[8,8]='R' or ta.tabauth[8,8]='r')"},
};

// SQLTablePrivileges' text with the condition after each part.
std::string table_privileges(const std::string &cond)
{
    std::string out;
    // The condition is added to each of the seven branches, because a WHERE applies only to its
    // own SELECT in a UNION. It has to begin with " and" and end in a blank or punctuation: two of
    // the parts start with "union" without a blank before it.
    for (const auto &p : driver_table_parts)
        out += std::string(p[0]) + "stores:velmorta.systables t, stores:velmorta.systabauth ta " + p[1] + cond;
    // Column 6 is the privilege word, so for one table INSERT comes before SELECT, whatever the
    // order of the branches.
    return out + " order by 1, 2, 3, 6 ";
}

// SQLColumnPrivileges' text: the column grants of a privilege, the table grants of it for
// the columns without one, and INSERT for every column.
std::string column_privileges(const std::string &c)
{
    const std::string col = "stores:velmorta.systables t,stores:velmorta.syscolumns c,stores:velmorta.syscolauth ca ";
    const std::string tab = "stores:velmorta.systables t,stores:velmorta.systabauth ta,stores:velmorta.syscolumns c ";
    std::string out;
    // The same privilege can have different places in the two strings, so cp is the subscript into
    // colauth and tp the one into tabauth: REFERENCES is 3 in the first and 8 in the second. L and
    // l are the letters with and without the grant option.
    const struct {
        const char *word;
        int cp, tp;
        char L, l;
    } privs[] = {{"SELECT", 1, 1, 'S', 's'}, {"UPDATE", 2, 2, 'U', 'u'}, {"REFERENCES", 3, 8, 'R', 'r'}};
    for (const auto &p : privs) {
        const std::string cp = std::to_string(p.cp), tp = std::to_string(p.tp), L(1, p.L), l(1, p.l);
        // The first branch starts the statement and all later ones need the union, which is
        // decided by whether out is still empty.
        out += std::string(out.empty() ? "select " : " union select ") +
               "'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'" + p.word + "',ca.colauth[" + cp + "," + cp +
               "] from " + col + "where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (ca.colauth[" +
               cp + "," + cp + "]='" + L + "' or ca.colauth[" + cp + "," + cp + "]='" + l + "')" + c;
        // Table grants count for a column only if no column grant of the same privilege exists on
        // it. The inner query compares table and column but not the grantee, so bob's update on
        // qty also hides carol's table-wide update for qty, while she is still listed for id.
        out += " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'" + std::string(p.word) +
               "',ta.tabauth[" + tp + "," + tp + "] from " + tab +
               "where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[" + tp + "," + tp + "]='" + L +
               "' or ta.tabauth[" + tp + "," + tp + "]='" + l +
               "') and not exists (select 1 from stores:velmorta.syscolauth sca where t.tabid=sca.tabid and "
               "sca.colno=c.colno and (sca.colauth[" +
               cp + "," + cp + "]='" + L + "' or sca.colauth[" + cp + "," + cp + "]='" + l + "'))" + c;
    }
    // Insert can't be granted by column, so this branch has no colauth counterpart and simply
    // repeats the table's grant for each column that meets the condition.
    return out +
           " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] from "
           "stores:velmorta.systables t,stores:velmorta.syscolumns c,stores:velmorta.systabauth ta where "
           "t.tabid=c.tabid and t.tabid=c.tabid and t.tabid=ta.tabid and (ta.tabauth[4,4]='I' or "
           "ta.tabauth[4,4]='i') " +
           c + " order by 1,2,3,4,5,6";
}

TEST_F(CatalogPrivs, DriverPrivilegeTextsAndTheirRows)
{
    // The grants give items only table privileges, and give orders a table grant to carol beside
    // column grants to bob and dave, so that both halves of the column text have rows to return.
    EXPECT_EQ(stmt("grant select on items to bob with grant option"), 0);
    EXPECT_EQ(stmt("grant insert on items to bob"), 0);
    EXPECT_EQ(stmt("grant update (qty) on orders to bob"), 0);
    EXPECT_EQ(stmt("grant update, references on orders to carol with grant option"), 0);
    EXPECT_EQ(stmt("grant references (qty) on orders to dave"), 0);
    // Column grants don't appear in the table text, so bob and dave are missing there for orders.
    // LIKE with an empty pattern matches only an empty name, hence no rows. The last case swaps
    // LIKE for =, where 'n%' is an ordinary string and no longer finds the column name.
    const struct {
        const char *why;
        std::string text;
        const char *want;
    } cases[] = {
        {"SELECT with the grant option and INSERT without for one grantee",
         table_privileges(" and t.owner like 'alice'  and t.tabname like 'items' "),
         "Q|alice|items|alice|bob|INSERT|i;Q|alice|items|alice|bob|SELECT|S"},
        {"every table's grants", table_privileges(""),
         "Q|alice|items|alice|bob|INSERT|i;Q|alice|items|alice|bob|SELECT|S;Q|alice|orders|alice|carol|REFERENCES|R;"
         "Q|alice|orders|alice|carol|UPDATE|U"},
        {"an empty owner matches none", table_privileges(" and t.owner like '' "), ""},
        {"an empty table matches none", table_privileges(" and t.tabname like '' "), ""},
        {"a column grant beside a table grant: each column shows the one that applies",
         column_privileges(" and t.tabname='orders'"),
         "Q|alice|orders|id|alice|carol|REFERENCES|R;Q|alice|orders|id|alice|carol|UPDATE|U;"
         "Q|alice|orders|qty|alice|bob|UPDATE|u;Q|alice|orders|qty|alice|dave|REFERENCES|r"},
        {"INSERT for every column, a column pattern",
         column_privileges(" and t.owner='alice' and t.tabname='items' and c.colname like 'n%'"),
         "Q|alice|items|name|alice|bob|INSERT|i;Q|alice|items|name|alice|bob|SELECT|S"},
        {"the same text compared with =", column_privileges(" and t.tabname='items' and c.colname = 'n%'"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rows(c.text), c.want) << c.why;
}

TEST_F(CatalogPrivs, DriverProcedureTextsAndTheirRows)
{
    // Routine numbers are given in order of creation, so upd_price is 1, upd_qty 2 and other 3;
    // the expected rows below rely on that.
    EXPECT_EQ(stmt("create procedure upd_price(p_id INT, OUT p_price DECIMAL(10,2)) RETURNING INT; end procedure"),
              0);
    EXPECT_EQ(stmt("create function upd_qty(q LIKE orders.qty) returning int, char(20); end function", "bob"), 0);
    EXPECT_EQ(stmt("create procedure other() end procedure"), 0);
    const std::string procs = "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from stores:velmorta.sysprocedures p ";
    // Restricting the join to b.seqno=1 gives one row per routine, however many pieces its text
    // has.
    const std::string cols = "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from "
                             "stores:velmorta.sysprocedures p, stores:velmorta.sysprocbody b where p.procid=b.procid "
                             "and b.datakey='T' and b.seqno=1";
    // Most of the selected values are constants that come back unchanged; what is really looked up
    // is the owner, the name and the number. As with tables, 'upd%' works as a pattern with LIKE
    // and finds nothing with =.
    const struct {
        std::string text;
        const char *want;
    } cases[] = {
        {procs + " where  p.procname like 'upd%'  order by 1, 2, 3 ", "Q|alice|upd_price||||R|1;Q|bob|upd_qty||||R|1"},
        {procs + " where p.owner like 'b%'  order by 1, 2, 3 ", "Q|bob|upd_qty||||R|1"},
        {procs + " where p.owner = 'alice'  and  p.procname = 'upd%'  order by 1, 2, 3 ", ""},
        {cols + " and p.procname like 'upd_price'  order by 1,2,3", "Q|alice|upd_price|1|5|6|7|0|0|0|0|2|R"},
        {cols + " order by 1,2,3", "Q|alice|other|3|5|6|7|0|0|0|0|2|R;Q|alice|upd_price|1|5|6|7|0|0|0|0|2|R;"
                                   "Q|bob|upd_qty|2|5|6|7|0|0|0|0|2|R"},
        // The reading of a routine's text: its piece count, then its pieces in order.
        {"select count(*) from stores:velmorta.sysprocbody p where p.procid=2 and p.datakey='T'", "1"},
        {"select p.seqno, p.data from stores:velmorta.sysprocbody p where p.procid=2 and p.datakey='T' order by 1",
         "1|create function upd_qty(q LIKE orders.qty) returning int, char(20); end function"},
        // The LIKE lookup of a parameter's type.
        {"select distinct coltype,collength from stores:velmorta.syscolumns c, stores:velmorta.systables t \t\t        "
         "where c.tabid = t.tabid and t.tabname = 'orders' and c.colname = 'qty'",
         "2|4"},
    };
    // The query text itself labels a failure, as these cases have no separate description.
    for (const auto &c : cases)
        EXPECT_EQ(rows(c.text), c.want) << c.text;
}

}   // namespace
