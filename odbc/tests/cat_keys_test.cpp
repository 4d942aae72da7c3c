// The key catalog's query texts as the server receives them: SQLStatistics' statistics row
// and index parts (8 or 16 key positions, the unique-only condition), its statistics update,
// SQLSpecialColumns' conditions, fragment count and two forms, SQLPrimaryKeys' parts, and
// SQLForeignKeys' conditions, probe and parts with their orderings.
#include "catalog/cat_keys.h"
#include "cat_locale.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A piece as the server receives it: "%s" the qualifier, "%d" the key position k.
std::string at_k(const char *piece, const std::string &q, int k)
{
    // A single left-to-right pass: inserted text is not scanned again, so a '%' inside the
    // qualifier would stay as it is.
    std::string out;
    for (const char *p = piece; *p != 0; ++p) {
        // At the last character p[1] reads the terminating NUL, so a trailing '%' is copied like
        // any other character, as is a '%' before any letter but s or d.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            out += p[1] == 's' ? q : std::to_string(k);
            // Steps over the letter; the loop's own ++p steps over the other character of the
            // pair.
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// Texts are compared character for character, so the runs of blanks inside these pieces count. The
// select list must keep the same 13 columns as the index parts, because they are joined by union
// and sorted by column number.
const char *const stat_other = " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, t.nrows, "
                               "t.npused, 'F' from %svelmorta.systables t where 1 = 1 ";
const char *const stat_std = " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, ' ', ' ', 'F' "
                             "from %svelmorta.systables t where 1 = 1 ";
// One k fills all three %d. For k = 3 the part selects 3 as the position, reads i.part3 and joins
// on ABS(i.part3), so a negative part number still finds its column.
const char *const idx_other =
    " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, c.colname, i.part%d, "
    "i.nunique, i.leaves, 'F' from %svelmorta.systables t, %svelmorta.sysindexes i, %svelmorta.syscolumns c where "
    "t.tabid = i.tabid and c.tabid = i.tabid and c.colno = ABS(i.part%d) ";
const char *const idx_std =
    " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, c.colname, i.part%d, ' ', "
    "' ', 'F' from %svelmorta.systables t, %svelmorta.sysindexes i, %svelmorta.syscolumns c where t.tabid = i.tabid "
    "and c.tabid = i.tabid and c.colno = ABS(i.part%d) ";

// Builds the expected text: the statistics row once with cond, then one index part per key
// position, each with index_cond. The two conditions are separate because the unique-only
// restriction names i.idxtype, and alias i exists only in the index parts. The statistics piece
// has no %d, so the 0 passed for it goes unused.
std::string statistics(bool standard, const std::string &q, const std::string &cond, const std::string &index_cond)
{
    std::string t = at_k(standard ? stat_std : stat_other, q, 0) + cond;
    // No separator is added here because the index pieces begin with " union ".
    for (int k = 1; k <= (standard ? 8 : 16); ++k)
        t += at_k(standard ? idx_std : idx_other, q, k) + index_cond;
    // Column 4 is 'Z' in the statistics row and the index type elsewhere, so descending order puts
    // that row ahead of types such as 'U'. Then come clustering, index owner, index name and key
    // position.
    return t + " order by 4 desc, 7, 5, 6, 8 ";
}

TEST(CatalogKeyTexts, StatisticsTexts)
{
    const struct {
        const char *why;
        cli_keys_table a;
        // The rows fill these flags by position, so a flag added or moved here shifts every row.
        // Only metadata_id together with odbc3 turns "like" into "="; either one alone keeps
        // "like".
        bool metadata_id, odbc3, standard, unique, delimident;
        std::string text;
    } cases[] = {
        {"other family: 16 key positions with the counts, like", {"alice", "Child"}, false, true, false, false, false,
         statistics(false, "db:", " and t.owner like 'alice'  and t.tabname like 'child' ",
                    " and t.owner like 'alice'  and t.tabname like 'child' ")},
        {"standard engine: 8 positions, blanks for the counts, no qualifier", {nullptr, "child"}, false, true, true,
         false, false, statistics(true, "", " and t.tabname like 'child' ", " and t.tabname like 'child' ")},
        {"SQL_INDEX_UNIQUE restricts the index parts, not the statistics row", {nullptr, "child"}, false, true, false,
         true, false,
         statistics(false, "db:", " and t.tabname like 'child' ", " and t.tabname like 'child'  and i.idxtype = 'U' ")},
        {"metadata-ID under ODBC 3 compares with =", {"alice", "child"}, true, true, false, false, false,
         statistics(false, "db:", " and t.owner = 'alice'  and t.tabname = 'child' ",
                    " and t.owner = 'alice'  and t.tabname = 'child' ")},
        {"metadata-ID under ODBC 2 keeps like", {nullptr, "child"}, true, false, false, false, false,
         statistics(false, "db:", " and t.tabname like 'child' ", " and t.tabname like 'child' ")},
        {"an empty table name matches nothing", {nullptr, ""}, false, true, false, false, false,
         statistics(false, "db:", " and 1 = 0  and t.tabname like '' ", " and 1 = 0  and t.tabname like '' ")},
        {"a quoted name under DELIMIDENT: its text between the quotes, unfolded", {"\"Big Boss\"", "\"My Tab\""},
         false, true, false, false, true,
         statistics(false, "db:", " and t.owner like 'Big Boss'  and t.tabname like 'My Tab' ",
                    " and t.owner like 'Big Boss'  and t.tabname like 'My Tab' ")},
        {"quoted without DELIMIDENT: folded, then unquoted", {nullptr, "\"My Tab\""}, false, true, false, false, false,
         statistics(false, "db:", " and t.tabname like 'my tab' ", " and t.tabname like 'my tab' ")},
        {"quotes in names stay inside their literals", {"o'x", "t' or 1=1 --"}, false, true, false, false, false,
         statistics(false, "db:", " and t.owner like 'o''x'  and t.tabname like 't'' or 1=1 --' ",
                    " and t.owner like 'o''x'  and t.tabname like 't'' or 1=1 --' ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new fixture per row keeps the DELIMIDENT setting and the warnings of one row out of
        // the next.
        stmt_fixture f;
        client_locale loc("en_US.819");
        // Has to be set before the text is built: with 1, "My Tab" in double quotes gives 'My
        // Tab', with 0 it gives 'my tab'.
        f.dbc()->delimident = c.delimident ? 1 : 0;
        std::string text;
        // The standard-engine rows pass an empty qualifier, which leaves plain velmorta.systables.
        // A failed ASSERT ends the whole test, so the rows after it do not run.
        ASSERT_EQ(cli_statistics_text(&f.stmt, c.a, c.metadata_id, c.odbc3, c.standard, c.unique,
                                      c.standard ? "" : "db:", &text, &f.warn),
                  SQL_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
}

// Here the names go into the statement as identifiers, not as string literals. Case and double
// quotes are therefore kept (alice.Child), and a name holding a blank, a quote or a dot outside
// double quotes is refused instead of escaped. Without an owner, null or empty, the qualifier is
// dropped too: "db:" with child gives just child.
TEST(CatalogKeyTexts, StatisticsUpdateStatement)
{
    const struct {
        cli_keys_table a;
        const char *qualifier;
        const char *text;   // NULL: refused with 11071
    } cases[] = {
        {{"alice", "child"}, "db:", "UPDATE STATISTICS FOR TABLE db:alice.child"},
        {{nullptr, "child"}, "db:", "UPDATE STATISTICS FOR TABLE child"},
        {{"", "child"}, "db:", "UPDATE STATISTICS FOR TABLE child"},
        {{"alice", "Child"}, "", "UPDATE STATISTICS FOR TABLE alice.Child"},
        {{"\"Big Boss\"", "\"My Tab\""}, "db:", "UPDATE STATISTICS FOR TABLE db:\"Big Boss\".\"My Tab\""},
        {{nullptr, "child; drop table child"}, "db:", nullptr},
        {{"alice'", "child"}, "db:", nullptr},
        {{nullptr, "a.b"}, "db:", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a.table);
        stmt_fixture f;
        client_locale loc("en_US.819");
        std::string text;
        const SQLRETURN rc = cli_statistics_update_text(&f.stmt, c.a, c.qualifier, &text, &f.warn);
        // A refused row has no text to compare, and comparing a std::string with a null pointer is
        // undefined, hence the continue below.
        if (c.text == nullptr) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(f.last_error(), 11071);
            continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
}

// Unlike the index parts of SQLStatistics, this piece has no leading " union ", so the caller
// joins the parts. The primary-key constraint leads to its index by idxname, and the index part
// number leads to the column. The position k appears only in the join, not in the result.
const char *const key_part =
    "SELECT 2, c.colname, c.coltype, 'T', c.colno, c.collength, 0, 1 FROM %svelmorta.systables t, "
    "%svelmorta.sysconstraints k, %svelmorta.sysindexes i, %svelmorta.syscolumns c WHERE k.tabid=t.tabid and "
    "k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid = i.tabid and c.colno = ABS(i.part%d)";

// Checks the condition row by row first, then the fragment count and both query forms once each
// with fixed arguments.
TEST(CatalogKeyTexts, SpecialColumnsTexts)
{
    const struct {
        const char *why;
        cli_keys_table a;
        // Each unsupported value adds its own " and 1 = 0 ", so SQL_ROWVER with scope 7 yields it
        // twice. The name conditions still follow.
        int32_t type, scope;
        bool metadata_id;
        // owner and table are the names handed back next to the condition: the table folded to
        // lower case, the owner as "" when none was given.
        const char *cond, *owner, *table;
    } cases[] = {
        {"best row id, current row", {nullptr, "Child"}, SQL_BEST_ROWID, SQL_SCOPE_CURROW, false,
         " and t.tabname like 'child' ", "", "child"},
        {"transaction scope, an owner", {"alice", "child"}, SQL_BEST_ROWID, SQL_SCOPE_TRANSACTION, false,
         " and t.owner like 'alice'  and t.tabname like 'child' ", "alice", "child"},
        {"SQL_ROWVER finds nothing", {nullptr, "child"}, SQL_ROWVER, SQL_SCOPE_CURROW, false,
         " and 1 = 0  and t.tabname like 'child' ", "", "child"},
        {"session scope finds nothing", {nullptr, "child"}, SQL_BEST_ROWID, SQL_SCOPE_SESSION, false,
         " and 1 = 0  and t.tabname like 'child' ", "", "child"},
        {"both", {nullptr, "child"}, SQL_ROWVER, 7, false, " and 1 = 0  and 1 = 0  and t.tabname like 'child' ", "",
         "child"},
        {"metadata-ID: =", {"alice", "child"}, SQL_BEST_ROWID, SQL_SCOPE_CURROW, true,
         " and t.owner = 'alice'  and t.tabname = 'child' ", "alice", "child"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        client_locale loc("en_US.819");
        std::string cond;
        // Passed without a separate length, so these sizes have to stay in step with what
        // cli_special_condition writes.
        char owner[67], table[257];
        ASSERT_EQ(cli_special_condition(&f.stmt, c.a, c.type, c.scope, c.metadata_id, true, &cond, owner, table,
                                        &f.warn),
                  SQL_SUCCESS);
        EXPECT_EQ(cond, c.cond);
        // EXPECT_STREQ compares the characters; EXPECT_EQ on these would compare addresses.
        EXPECT_STREQ(owner, c.owner);
        EXPECT_STREQ(table, c.table);
    }
    // The owner is passed before the table, but its condition comes last in the text. An
    // apostrophe in either name is doubled to stay inside its literal.
    EXPECT_EQ(cli_fragment_count_text("db:", "al'ice", "fr'ag"),
              "select count(*) from db:velmorta.systables t, db:velmorta.sysfragments f where t.tabid = f.tabid and "
              "f.fragtype = 'T' and t.tabname like 'fr''ag' and t.owner like 'al''ice'");
    // An empty owner leaves out the owner condition altogether; it does not become a match on ''.
    EXPECT_EQ(cli_fragment_count_text("", "", "frag"),
              "select count(*) from velmorta.systables t, velmorta.sysfragments f where t.tabid = f.tabid and "
              "f.fragtype = 'T' and t.tabname like 'frag'");
    const std::string cond = " and t.tabname like 'frag' ";
    // With false the result is one select with no ordering. The padding blanks inside the 'ROWID'
    // and 'INTEGER' literals are part of the expected text.
    EXPECT_EQ(cli_special_text("db:", false, cond),
              " select 1, 'ROWID       ', 4, 'INTEGER   ', 10, 4, 0, 2 from db:velmorta.systables t where t.tabtype = "
              "'T' " +
                  cond);
    std::string keys;
    // Sixteen parts, each with the condition, need fifteen " union " separators; the last part
    // takes the ordering instead.
    for (int k = 1; k <= 16; ++k)
        keys += at_k(key_part, "db:", k) + cond + (k < 16 ? " union " : " order by 1");
    EXPECT_EQ(cli_special_text("db:", true, cond), keys);
}

// Both %d take the same position: once as result column 5, which the final ordering uses, and once
// to pick the index part.
const char *const pk_part =
    " select 'Q', t.owner, t.tabname,  c.colname, %d, k.constrname from %svelmorta.systables t, "
    "%svelmorta.sysconstraints k, %svelmorta.sysindexes i,%svelmorta.syscolumns c where k.tabid=t.tabid and "
    "k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid=i.tabid and c.colno=ABS(i.part%d)";

// No metadata-ID or ODBC version is passed here, and names are compared with "=" throughout. The
// table name is folded (Parent gives 'parent') while the owner keeps its case (Alice stays
// 'Alice'). A quoted owner loses its outer quotes before the apostrophe in it is doubled.
TEST(CatalogKeyTexts, PrimaryKeysTexts)
{
    const struct {
        const char *why;
        cli_keys_table a;
        std::string cond;
    } cases[] = {
        {"a table: = always", {nullptr, "Parent"}, " and t.tabname = 'parent' "},
        {"an owner, never folded", {"Alice", "parent"}, " and t.owner = 'Alice'  and t.tabname = 'parent' "},
        {"a quoted owner", {"\"o'x\"", "p"}, " and t.owner = 'o''x'  and t.tabname = 'p' "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        client_locale loc("en_US.819");
        std::string want;
        // The separator goes before each part but the first, because pk_part does not carry one.
        for (int v = 1; v <= 16; ++v)
            want += (v > 1 ? " union " : "") + at_k(pk_part, "db:", v) + c.cond;
        // Sorts by qualifier, owner, table and key position, skipping column 4, the column name,
        // so that the columns come in key order.
        want += " order by 1, 2, 3, 5 ";
        std::string text;
        ASSERT_EQ(cli_primary_keys_text(&f.stmt, c.a, "db:", &text, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(text, want);
    }
}

// P and F before "velmorta." mark which side's qualifier belongs there, since at_k can insert only
// one. Columns 1 to 4 describe the primary-key side, 5 to 8 the foreign-key side, and 9 is the key
// position. The sysreferences table is read through the primary-key side.
const char *const fk_part =
    "SELECT 'Q',pt.owner,pt.tabname,pc.colname,'Q',ft.owner, ft.tabname,fc.colname,%d, "
    "r.updrule,r.delrule,fk.constrname,pk.constrname FROM Pvelmorta.systables pt, Pvelmorta.syscolumns pc, "
    "Pvelmorta.sysindexes pi, Pvelmorta.sysconstraints pk, Fvelmorta.systables ft, Fvelmorta.syscolumns fc, "
    "Fvelmorta.sysindexes fi, Fvelmorta.sysconstraints fk, Pvelmorta.sysreferences r WHERE pt.tabid=pc.tabid AND "
    "pc.tabid=pi.tabid AND pt.tabid=pk.tabid AND pk.constrid=r.primary AND r.constrid=fk.constrid AND "
    "pi.idxname=pk.idxname AND fi.idxname=fk.idxname AND ft.tabid=fc.tabid AND fc.tabid=fi.tabid AND "
    "ft.tabid=fk.tabid AND pc.colno=ABS(pi.part%d) AND fc.colno=ABS(fi.part%d)";

// The foreign-key part for position k with the primary-key side's qualifier p and the
// foreign-key side's f.
std::string fk_at(const std::string &p, const std::string &f, int k)
{
    // Fills in the position only; the piece has no %s, so the empty qualifier has no effect.
    std::string s = at_k(fk_part, "", k);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The letter counts as a mark only at the start or after a blank and right before
        // "velmorta.", so the F of FROM and the P of ABS(...) neighbours stay untouched. With p =
        // "one:", "Pvelmorta.systables pt" becomes "one:velmorta.systables pt". At the last
        // character i + 1 equals the size, which compare accepts.
        if ((s[i] == 'P' || s[i] == 'F') && s.compare(i + 1, 9, "velmorta.") == 0 && (i == 0 || s[i - 1] == ' ')) {
            out += s[i] == 'P' ? p : f;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Follows the order a caller needs: the condition is built first, and its result is then passed to
// the text builder. The probe is checked on its own afterwards.
TEST(CatalogKeyTexts, ForeignKeysTexts)
{
    const struct {
        const char *why;
        cli_keys_table pk, fk;
        // The number of key positions is an input to the text builder, unlike the fixed 16 of the
        // primary-key text: 3 gives three parts joined by two unions.
        int32_t positions;
        const char *pq, *fq;
        // The ordering depends on which table names are given. The primary-key table alone sorts
        // by columns 5, 6, 7 and 9, the foreign-key table alone by 1, 2, 3 and 9, and both
        // together by the position only. An owner without its table, such as bob, changes neither
        // the condition nor the ordering.
        std::string cond, pk_table, fk_table, order;
    } cases[] = {
        {"only the primary-key table: ordered by the foreign-key side", {nullptr, "Parent"}, {nullptr, nullptr}, 3,
         "db:", "db:", " and pt.tabname='parent' ", "parent", "", " order by 5,6,7,9 "},
        {"only the foreign-key table: ordered by the primary-key side", {nullptr, nullptr}, {"alice", "child"}, 1,
         "db:", "db:", " and ft.owner='alice'  and ft.tabname='child' ", "", "child", " order by 1,2,3,9 "},
        {"both, and a schema without its table restricts nothing", {"alice", "parent"}, {"bob", nullptr}, 2, "db:",
         "db:", " and pt.owner='alice'  and pt.tabname='parent' ", "parent", "", " order by 5,6,7,9 "},
        {"both tables, each side in its own catalog", {nullptr, "parent"}, {nullptr, "Child"}, 16, "one:", "two:",
         " and pt.tabname='parent'  and ft.tabname='child' ", "parent", "child", " order by 9 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        client_locale loc("en_US.819");
        std::string cond;
        // Both come back as "" when that side has no table name, and otherwise hold the folded
        // name.
        char pk_table[257], fk_table[257];
        ASSERT_EQ(cli_foreign_keys_condition(&f.stmt, c.pk, c.fk, &cond, pk_table, fk_table, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(cond, c.cond);
        EXPECT_STREQ(pk_table, c.pk_table.c_str());
        EXPECT_STREQ(fk_table, c.fk_table.c_str());
        std::string want;
        for (int r = 1; r <= c.positions; ++r)
            want += (r > 1 ? " union " : "") + fk_at(c.pq, c.fq, r) + c.cond;
        want += c.order;
        std::string text;
        // Takes the condition just produced, not the expected one, so a wrong condition shows up
        // in this comparison as well.
        ASSERT_EQ(cli_foreign_keys_text(&f.stmt, c.pk, c.fk, cond, c.positions, c.pq, c.fq, &text, &f.warn),
                  SQL_SUCCESS);
        EXPECT_EQ(text, want);
    }
    // The probe: one catalog, or each side's; table names as literals.
    const std::string probe = "SELECT i.idxname FROM db:velmorta.systables t, db:velmorta.sysindexes i             "
                              "WHERE ( t.tabname = 'parent' OR t.tabname = 'ch''ld' ) AND i.part2 <> 0 ";
    // Equal qualifiers give a single select that looks for either table name. The last argument
    // picks the part column, so 2 asks for an index whose part2 is not 0.
    EXPECT_EQ(cli_foreign_keys_probe("db:", "db:", "parent", "ch'ld", 2), probe);
    // An empty table name is still compared, as '', rather than dropped from the OR.
    EXPECT_EQ(cli_foreign_keys_probe("", "", "parent", "", 16),
              "SELECT i.idxname FROM velmorta.systables t, velmorta.sysindexes i             WHERE ( t.tabname = "
              "'parent' OR t.tabname = '' ) AND i.part16 <> 0 ");
    // With different qualifiers the same select is repeated for the second catalog, and both
    // halves look for both table names.
    EXPECT_EQ(cli_foreign_keys_probe("db:", "other:", "parent", "ch'ld", 2),
              probe + " union " +
                  "SELECT i.idxname FROM other:velmorta.systables t, other:velmorta.sysindexes i             WHERE ( "
                  "t.tabname = 'parent' OR t.tabname = 'ch''ld' ) AND i.part2 <> 0 ");
}

}   // namespace
