// The system catalog's keys: sysindexes, sysconstraints, sysreferences and sysfragments
// over the tables, constraints and indexes a database holds (the statements as the server
// runs them: CREATE text in SQLite's terms, then the catalog's record), UPDATE STATISTICS and
// its counts in systables, and the ROWID pseudo column.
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

// A fixture holding one database: SetUp adds the catalog to a new SQLite file, creates the tables
// through ddl() and fills them with exec(), and the tests compare what rows() reads back from the
// catalog views. Only ddl() tells the catalog about a change; exec() goes straight to SQLite. The
// expected strings depend on the column order, constraint order and rows in SetUp, so a change
// there shifts many of them.
class CatalogKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = catalog_test::new_folder("velmkeys");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(sqlite3_open((dir_ + "/stores.db").c_str(), &db_), SQLITE_OK);
        add_catalog(db_, where());
        ddl("create table parent (a INTEGER, b CHAR(10), c INTEGER, note VARCHAR(20), PRIMARY KEY (a, b, c))");
        // UNIQUE, FOREIGN KEY and CHECK take places 1, 2 and 3 in the constraint ids and names,
        // while NOT NULL takes none. The columns id, pa, pb, pc and note are key parts 1 to 5.
        // REFERENCES parent names no columns, so it means the parent's primary key.
        ddl("create table child (id INTEGER NOT NULL, pa INTEGER, pb CHAR(10), pc INTEGER, note VARCHAR(20), "
            "UNIQUE (id), FOREIGN KEY (pa, pb, pc) REFERENCES parent ON DELETE CASCADE, CHECK (id > 0))");
        ddl("create distinct index ix_two on child (id, note desc)");
        ddl("create cluster index ix_dup on child (note)");
        ddl("create index ix_plain on child (pb)");
        ddl("create table frag (k INTEGER, name CHAR(10), PRIMARY KEY (k, name)) fragment by round robin in d1, d2");
        // This refers to a UNIQUE key that is not a primary key, so sysreferences has to find
        // child's first constraint.
        ddl("create table other_child (x INTEGER, FOREIGN KEY (x) REFERENCES child (id))");
        exec("insert into parent values (1, 'x', 1, 'p1'), (2, 'y', 2, 'p2')");
        // The ids are all different but note holds a, b, b, which gives the nunique values 3 for
        // ix_two and 2 for ix_dup.
        exec("insert into child values (1, 1, 'x', 1, 'a'), (2, 1, 'x', 1, 'b'), (3, 2, 'y', 2, 'b')");
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when SetUp stopped early, so db_ may still be null here;
        // sqlite3_close does nothing then. The database is closed before its folder is removed.
        sqlite3_close(db_);
        std::filesystem::remove_all(dir_);
    }
    // The statements in the tests rely on these values: "stores:" is taken as the current database
    // while "other:" gives -329, and alice is the owner in the expected rows.
    catalog_place where() const { return catalog_place{dir_, "velmsrv", "stores", "alice"}; }
    // A CREATE as the server runs it.
    void ddl(const std::string &sql)
    {
        const std::string run = catalog_ddl_text(sql);
        // A failed ASSERT leaves only this helper: the two catalog calls are skipped, but the
        // calling SetUp or test goes on.
        ASSERT_EQ(sqlite3_exec(db_, run.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << run << sqlite3_errmsg(db_);
        catalog_objects_changed(db_, "alice");
        // This gets the client's own text, not run, because FRAGMENT BY and CLUSTER have already
        // been taken out of run and sysfragments and the clustered column need them.
        catalog_ddl_done(db_, sql);
    }
    void exec(const std::string &sql)
    {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db_);
    }
    // The rows of a client's text as "a|b;c|d" (NULL as "~"), or "error: ...".
    std::string rows(const std::string &text) const
    {
        // The client's text passes through catalog_text first and server_forms second, and only
        // that result is run on SQLite.
        return catalog_test::rows_of(db_, server_forms(catalog_text(text)));
    }
    std::string dir_;
    sqlite3 *db_ = nullptr;
};

// The ids are read from systables; constraint ids are the table's id times 100 plus the
// constraint's place in the table.
TEST_F(CatalogKeys, IndexesConstraintsReferencesAndFragments)
{
    const std::string p = rows("select tabid from velmorta.systables where tabname = 'parent'");
    const std::string c = rows("select tabid from velmorta.systables where tabname = 'child'");
    const std::string f = rows("select tabid from velmorta.systables where tabname = 'frag'");
    const std::string o = rows("select tabid from velmorta.systables where tabname = 'other_child'");
    // With a table id of 105, the second constraint would be 10502. If a lookup above gave no row
    // or an error text, stoi throws and the test fails.
    auto constr = [](const std::string &tabid, int k) { return std::to_string(std::stoi(tabid) * 100 + k); };
    // Index rows sorted by name start with the constraint indexes, since a blank sorts before
    // "ix_". ix_two on (id, note desc) reads 1|-5 because note is column 5, and unused parts are
    // 0. Constraint names start with u for unique and primary keys alike, r for references and c
    // for checks.
    const struct {
        const char *why;
        std::string text, want;
    } cases[] = {
        {"constraint indexes named with a leading blank, key parts as column numbers, a descending part negative, "
         "DISTINCT as unique, CLUSTER as C",
         "select i.idxname, i.owner, i.idxtype, i.clustered, i.part1, i.part2, i.part3, i.part4, i.part16 "
         "from velmorta.systables t, velmorta.sysindexes i where t.tabid = i.tabid and t.tabname = 'child' "
         "order by i.idxname",
         " " + c + "_1|alice|U| |1|0|0|0|0; " + c + "_2|alice|D| |2|3|4|0|0;ix_dup|alice|D|C|5|0|0|0|0;"
         "ix_plain|alice|D| |3|0|0|0|0;ix_two|alice|U| |1|-5|0|0|0"},
        {"the primary key's index over three columns",
         "select i.idxname, i.idxtype, i.part1, i.part2, i.part3 from velmorta.sysindexes i where i.tabid = " + p,
         " " + p + "_1|U|1|2|3"},
        {"nunique counts the first key column's values, leaves the key's pages",
         "select i.idxname, i.nunique, i.leaves from velmorta.sysindexes i where i.tabid = " + c +
             " and i.idxname in ('ix_dup', 'ix_two')  order by 1",
         "ix_dup|2|1;ix_two|3|1"},
        {"constraints: unique, foreign and check, each with its index (none for the check)",
         "select constrid, constrname, owner, constrtype, idxname from velmorta.sysconstraints where tabid = " + c +
             " order by constrid",
         constr(c, 1) + "|u" + c + "_1|alice|U| " + c + "_1;" + constr(c, 2) + "|r" + c + "_2|alice|R| " + c +
             "_2;" + constr(c, 3) + "|c" + c + "_3|alice|C|~"},
        {"the parent's primary key",
         "select constrname, constrtype, idxname from velmorta.sysconstraints where tabid = " + p,
         "u" + p + "_1|P| " + p + "_1"},
        {"a cascading delete and a restricted update; a reference to a unique key names that key",
         "select r.constrid, r.primary, r.ptabid, r.updrule, r.delrule from velmorta.sysreferences r order by 1",
         constr(c, 2) + "|" + constr(p, 1) + "|" + p + "|R|C;" + constr(o, 1) + "|" + constr(c, 1) + "|" + c + "|R|R"},
        {"a round-robin table's fragments",
         "select tabid, fragtype, strategy, evalpos, dbspace from velmorta.sysfragments order by evalpos",
         f + "|T|R|0|d1;" + f + "|T|R|1|d2"},
        {"the fragment count as the drivers ask it",
         "select count(*) from stores:velmorta.systables t, stores:velmorta.sysfragments f where t.tabid = f.tabid "
         "and f.fragtype = 'T' and t.tabname like 'frag' and t.owner like 'alice'",
         "2"},
        {"the catalog's own tables", "select tabname from velmorta.systables where tabid between 5 and 8 order by tabid",
         "sysindexes;sysconstraints;sysreferences;sysfragments"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(rows(k.text), k.want) << k.why;
}

TEST_F(CatalogKeys, ClausesSQLiteLacksAreTakenOut)
{
    // The comparison is exact, blanks included: removing CLUSTER leaves the blanks on both sides
    // of it, hence the two after UNIQUE. Words inside a quoted string must stay as they are, and
    // the FRAGMENT clause goes together with a closing semicolon.
    const struct {
        const char *text, *want;
    } cases[] = {
        {"create table f (k INTEGER) FRAGMENT BY ROUND ROBIN IN d1, d2", "create table f (k INTEGER) "},
        {"create table f (k INTEGER) fragment by round robin in d1;", "create table f (k INTEGER) "},
        {"create table f (k CHAR(20) DEFAULT 'fragment by round robin in d1')",
         "create table f (k CHAR(20) DEFAULT 'fragment by round robin in d1')"},
        {"create distinct cluster index i on t (k desc)", "create UNIQUE  index i on t (k desc)"},
        {"create cluster index i on t (k)", "create  index i on t (k)"},
        {"create unique index i on t (k)", "create unique index i on t (k)"},
        {"select 'cluster' from t", "select 'cluster' from t"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(catalog_ddl_text(k.text), k.want) << k.text;
    // A table made again has no fragments of the one before.
    exec("drop table frag");
    // The DROP went through exec(), so the catalog was not told of it; the old d1 and d2 entries
    // must still be gone once the new table is made.
    ddl("create table frag (k INTEGER)");
    EXPECT_EQ(rows("select count(*) from velmorta.sysfragments"), "0");
}

TEST_F(CatalogKeys, UpdateStatisticsRecordsRowsAndPages)
{
    std::string param;
    // No UPDATE STATISTICS has run yet, and the rows were inserted after the last CREATE, but the
    // three rows and one page are already expected here.
    EXPECT_EQ(rows("select nrows, npused from velmorta.systables where tabname = 'child'"), "3|1");
    // On an error, param names what was not found: the table for -206, even when the owner is what
    // differs, and the database or server for -329. An unquoted alice matches, but a quoted
    // "ALICE" does not. FOR TABLE without a name is accepted.
    const struct {
        const char *text;
        int32_t rc;
        const char *param;
    } cases[] = {
        {"UPDATE STATISTICS FOR TABLE child", 0, ""},
        {"update statistics low for table stores:alice.child", 0, ""},
        {"UPDATE STATISTICS MEDIUM FOR TABLE stores:\"alice\".child", 0, ""},
        {"UPDATE STATISTICS HIGH", 0, ""},
        {"UPDATE STATISTICS FOR TABLE", 0, ""},
        {"UPDATE STATISTICS FOR TABLE nosuch", -206, "nosuch"},
        {"UPDATE STATISTICS FOR TABLE bob.child", -206, "child"},
        {"UPDATE STATISTICS FOR TABLE \"ALICE\".child", -206, "child"},
        {"UPDATE STATISTICS FOR TABLE other:alice.child", -329, "other"},
        {"UPDATE STATISTICS FOR TABLE stores@elsewhere:alice.child", -329, "elsewhere"},
    };
    for (const auto &k : cases) {
        // Recognition looks at the form alone, so it is true for the statements that
        // run_statistics then refuses as well.
        EXPECT_TRUE(statistics_statement(k.text)) << k.text;
        // Without this, a name left by a failing case could be compared in the next one.
        param.clear();
        EXPECT_EQ(run_statistics(db_, where(), "alice", k.text, &param), k.rc) << k.text;
        EXPECT_EQ(param, k.param) << k.text;
    }
    for (const char *no : {"UPDATE STATISTICS FOR child", "UPDATE t SET statistics = 1", "UPDATE STATISTICS x"})
        EXPECT_FALSE(statistics_statement(no)) << no;
    // The counts stay as recorded until the next UPDATE STATISTICS.
    exec("insert into child select id + 10, pa, pb, pc, note from child");
    // The table now holds six rows, the new ids being 11 to 13.
    EXPECT_EQ(rows("select nrows, npused from velmorta.systables where tabname = 'child'"), "3|1");
    // Each pass doubles the table, so 6 rows become 6 * 128 = 768. Adding 100 * (1 + max(id)) puts
    // every new id above the old ones, as UNIQUE (id) needs: after a maximum of 13 the new ids
    // start at 1401.
    for (int k = 0; k < 7; ++k)
        exec("insert into child select id + 100 * (1 + (select max(id) from child)), pa, pb, pc, "
             "'a longer note to fill' from child");
    ASSERT_EQ(run_statistics(db_, where(), "alice", "UPDATE STATISTICS FOR TABLE child", &param), 0);
    // 768 rows of about 40 bytes each: the page rule's 2048-byte pages.
    const std::string counted = rows("select nrows, npused from velmorta.systables where tabname = 'child'");
    EXPECT_EQ(counted.substr(0, 4), "768|");
    // The page count follows the four characters "768|". At 40 bytes a row, 768 rows are 30720
    // bytes, or 15 pages of 2048, so the bound of 10 leaves room for the estimate.
    EXPECT_GT(std::stoi(counted.substr(4)), 10);
    // An empty table counts no pages at all, whereas child's three short rows counted one.
    EXPECT_EQ(rows("select nrows, npused from velmorta.systables where tabname = 'frag'"), "0|0");
}

TEST_F(CatalogKeys, RowidIsAPseudoColumn)
{
    // The id column is not child's primary key, so it is no alias for SQLite's rowid; the two
    // agree because SetUp inserted ids 1, 2 and 3 in order into an empty table.
    EXPECT_EQ(rows("select rowid from child where id = 3"), "3");
    // exec() does no rewriting, so this rowid is resolved by SQLite itself.
    exec("update child set note = 'changed' where rowid = 3");
    EXPECT_EQ(rows("select id, note from child order by id"), "1|a;2|b;3|changed");
}

}   // namespace
