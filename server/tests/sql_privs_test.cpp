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

#include "sql_catalog.h"
#include "sql_engine.h"
#include "sql_forms.h"
#include "sql_privs.h"

namespace {

using namespace vs;

class CatalogPrivs : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/velmprivXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(sqlite3_open((dir_ + "/stores.db").c_str(), &db_), SQLITE_OK);
        add_catalog(db_, catalog_place{dir_, "velmsrv", "stores", "alice"});
        ddl("create table items (id INTEGER, name CHAR(20), price DECIMAL(8,2))");
        ddl("create table orders (id INTEGER, qty INTEGER)");
    }
    void TearDown() override
    {
        sqlite3_close(db_);
        std::filesystem::remove_all(dir_);
    }
    void ddl(const std::string &sql)
    {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        catalog_objects_changed(db_, "alice");
        catalog_grants_changed(db_);
    }
    // A statement of ours as the server runs it: 0 or its error, with param.
    int32_t stmt(const std::string &text, const std::string &user = "alice", std::string *param = nullptr)
    {
        EXPECT_TRUE(privilege_statement(text) || routine_statement(text)) << text;
        std::string p;
        const int32_t rc = run_catalog_statement(db_, user, text, &p);
        if (param != nullptr)
            *param = p;
        return rc;
    }
    // The rows of a client's text as "a|b;c|d" (NULL as "~"), or "error: ...".
    std::string rows(const std::string &text)
    {
        const std::string q = server_forms(catalog_text(character_subscripts(text)));
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(db_);
        std::string out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            out += out.empty() ? "" : ";";
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *t = sqlite3_column_text(st, i);
                out += (i ? "|" : "") + (t ? std::string(reinterpret_cast<const char *>(t)) : std::string("~"));
            }
        }
        if (rc != SQLITE_DONE)
            out = std::string("error: ") + sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return out;
    }
    std::string dir_;
    sqlite3 *db_ = nullptr;
};

const char *const tabauth_q =
    "select t.tabname, ta.grantor, ta.grantee, ta.tabauth from velmorta.systables t, velmorta.systabauth ta "
    "where t.tabid = ta.tabid order by 1, 2, 3";
const char *const colauth_q =
    "select t.tabname, c.colname, ca.grantor, ca.grantee, ca.colauth from velmorta.systables t, "
    "velmorta.syscolumns c, velmorta.syscolauth ca where t.tabid = ca.tabid and c.tabid = t.tabid and "
    "c.colno = ca.colno order by 1, 2, 3, 4";

TEST_F(CatalogPrivs, GrantsAndRevokesAsLetters)
{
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
        sqlite3_exec(db_, "delete from velm_tabauth; delete from velm_colauth", nullptr, nullptr, nullptr);
        for (const auto &[user, text] : c.statements)
            EXPECT_EQ(stmt(text, user), 0) << text;
        EXPECT_EQ(rows(tabauth_q), c.tabauth);
        EXPECT_EQ(rows(colauth_q), c.colauth);
    }
}

TEST_F(CatalogPrivs, RefusalsAndStatementsNotOurs)
{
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
    EXPECT_EQ(stmt("grant select on orders to bob"), 0);
    EXPECT_EQ(stmt("grant update(qty) on orders to bob"), 0);
    ddl("drop table orders");
    ddl("create table orders (qty INTEGER)");
    EXPECT_EQ(rows(tabauth_q), "");
    EXPECT_EQ(rows(colauth_q), "");
}

TEST_F(CatalogPrivs, RoutinesKeptAsWrittenInPieces)
{
    const std::string body(600, 'x');
    const std::string long_text = "create procedure long_one(a int)\n  define v int; -- " + body + "\nend procedure";
    const std::string fn = "CREATE DBA FUNCTION Upd_Price(p_id INT) RETURNING INT, DECIMAL(10,2); RETURN 1, 2; "
                           "END FUNCTION;";
    EXPECT_EQ(stmt(long_text), 0);
    EXPECT_EQ(stmt(fn, "bob"), 0);
    EXPECT_EQ(stmt("create procedure carol.owned() end procedure"), 0);
    std::string param;
    EXPECT_EQ(stmt("create function upd_price() returning int; end function", "alice", &param), e_failed);
    EXPECT_EQ(rows("select procname, owner, procid, isproc from velmorta.sysprocedures order by procid"),
              "long_one|alice|1|t;upd_price|bob|2|f;owned|carol|3|t");
    // The pieces join into the text as written.
    std::string joined;
    int pieces = 0;
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_,
                                 catalog_text("select b.seqno, b.data from velmorta.sysprocbody b where b.procid = 1 "
                                              "and b.datakey = 'T' order by 1")
                                     .c_str(),
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        EXPECT_EQ(sqlite3_column_int(st, 0), ++pieces);
        const std::string piece = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        EXPECT_LE(piece.size(), routine_piece);
        joined += piece;
    }
    sqlite3_finalize(st);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(joined, long_text);
    EXPECT_EQ(rows("select b.seqno, b.data from velmorta.sysprocbody b where b.procid = 2"), "1|" + fn);
    EXPECT_TRUE(stored_routine(db_, "UPD_PRICE"));
    EXPECT_EQ(executed_routine("execute procedure upd_price(1)"), "upd_price");
    EXPECT_EQ(stmt("drop function upd_price"), 0);
    EXPECT_EQ(stmt("DROP PROCEDURE long_one;"), 0);
    EXPECT_FALSE(stored_routine(db_, "upd_price"));
    EXPECT_EQ(rows("select p.procname, count(*) from velmorta.sysprocedures p, velmorta.sysprocbody b "
                   "where p.procid = b.procid group by 1"),
              "owned|1");
}

TEST_F(CatalogPrivs, CharacterSubscripts)
{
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
    EXPECT_EQ(rows("select ta.tabauth[1,1], ta.tabauth[2,2], ta.tabauth[1,3] from velmorta.systabauth ta"),
              "S|-|S--");
}

}   // namespace
