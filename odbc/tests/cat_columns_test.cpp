// SQLColumns' query: the select list by server version and ODBC behaviour, the owner, table
// and column conditions, and the parts of local synonyms and of synonyms into another
// database (with their names as single-quoted literals and the column restriction).
#include "catalog/cat_columns.h"
#include "cat_locale.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The query is compared byte for byte, so the runs of blanks and the uneven commas belong to the
// expected text. The list is 12 items up to 'R', six more from d.default to 18 under ODBC 3, and
// c.extended_id last from server version 900: 12 + 6 + 1 gives the 19 counted at the end.
const std::string list3 = " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, "
                          "10, 11, 'R' ,d.default,14,15,16,c.colno,18, c.extended_id  from ";
// Differs from list3 in x.tabname alone. There x is the local systables, so the row carries the
// synonym's own name, while the owner and the column data come from the target table in the other
// database.
const std::string syn3 = " select 'Q', t.owner, x.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, "
                         "10, 11, 'R' ,d.default,14,15,16,c.colno,18, c.extended_id  from ";
// Ends in an open "db:" because the parts go on differently: the main part continues with
// "velmorta.syscolumns" directly, the local synonym's part puts a blank before it.
const std::string head3 = list3 + "db:velmorta.systables t, OUTER db:velmorta.sysdefaults d, db:";
// sysdefaults is joined as OUTER, so a column without a default still gives its row.
const std::string main3 =
    head3 + "velmorta.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno";
// Sorting is by position, since across a UNION the third item is t.tabname in one part and
// x.tabname in another. The clause begins with a blank and a given name's condition in the main
// part ends with one, so two blanks meet after "like 't'" but one after "like '%'".
const std::string order = " order by 1, 2, 3, 7 ";

TEST(CatalogColumns, TextsOfTheMainPartAndTheSynonyms)
{
    const std::vector<cli_cat_synonym> none;
    // The 105 is the base table's id and goes into the text twice, as c.tabid and d.tabid. The
    // names "alice" and "base" do not appear there, because the row keeps the owner and name of
    // the synonym, found by t.tabname.
    const std::vector<cli_cat_synonym> local{{105, "alice", "base", "", ""}};
    // With -1 there is no local id to join on, so the part finds the target by its owner and name
    // in the other database's systables.
    const std::vector<cli_cat_synonym> remote{{-1, "carol", "remote_t", "other", ""}};
    const std::vector<cli_cat_synonym> remote_srv{{-1, "o'x", "r't", "other", "velmsrv"}};
    // Either value, written before a colon, would change the from list: the first brings its own
    // table and comma, the second makes "other@a@b". The rest of the query is still built and the
    // call succeeds.
    const std::vector<cli_cat_synonym> bad{{-1, "carol", "t", "other:velmorta.systables x, y", ""},
                                           {-1, "carol", "t", "other", "a@b"}};
    const struct {
        const char *why;
        // In order: owner, table and column name, then the flags for metadata-ID, ODBC 3 and a
        // server from version 900.
        cli_columns_args a;
        const std::vector<cli_cat_synonym> *syn;
        std::string text;
    } cases[] = {
        {"all NULL", {nullptr, nullptr, nullptr, false, true, true}, &none,
         main3 + " and t.owner like '%' and t.tabname like '%'" + order},
        {"ODBC 2 from 900: the extended id alone",
         {nullptr, nullptr, nullptr, false, false, true}, &none,
         " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' , "
         "c.extended_id  from db:velmorta.systables t, OUTER db:velmorta.sysdefaults d, db:velmorta.syscolumns c "
         "where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner like '%' and t.tabname "
         "like '%'" + order},
        {"ODBC 3 before 900", {nullptr, nullptr, nullptr, false, true, false}, &none,
         " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R' "
         ",d.default,14,15,16,c.colno,18  from db:velmorta.systables t, OUTER db:velmorta.sysdefaults d, "
         "db:velmorta.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner "
         "like '%' and t.tabname like '%'" + order},
        {"ODBC 2 before 900: nothing more", {nullptr, nullptr, nullptr, false, false, false}, &none,
         " select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, 'R'  "
         "from db:velmorta.systables t, OUTER db:velmorta.sysdefaults d, db:velmorta.syscolumns c where t.tabid = "
         "c.tabid and d.tabid = t.tabid and c.colno = d.colno and t.owner like '%' and t.tabname like '%'" + order},
        {"schema \"\": compared with an empty literal", {"", "T", nullptr, false, true, true}, &none,
         main3 + " and t.owner like ''  and t.tabname like 't' " + order},
        {"metadata-ID: \"=\" for every name", {"al_ce", "t%", "C_1", true, true, true}, &none,
         main3 + " and t.owner = 'al_ce'  and t.tabname = 't%'  and c.colname = 'c_1' " + order},
        {"a quote in an owner stays inside its literal", {"o'x", "t", nullptr, false, true, true}, &none,
         main3 + " and t.owner like 'o''x'  and t.tabname like 't' " + order},
        {"a local synonym: the base table's columns under the synonym's row",
         {nullptr, "s1", nullptr, false, true, true}, &local,
         main3 + " and t.owner like '%' and t.tabname like 's1' " + " UNION " + head3 +
             " velmorta.syscolumns c where  t.tabtype in ('S','P') and  c.tabid =  105 and d.tabid = 105 and "
             "c.colno = d.colno and t.owner like '%' and t.tabname like 's1' " + order},
        {"a synonym into another database",
         {nullptr, "s3", nullptr, false, true, true}, &remote,
         main3 + " and t.owner like '%' and t.tabname like 's3' " + " UNION " + syn3 +
             " other:velmorta.systables t, OUTER other:velmorta.sysdefaults d, other:velmorta.syscolumns c, "
             "db:velmorta.systables x where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and "
             "t.owner = 'carol' and t.tabname = 'remote_t' and x.tabname like 's3'" + order},
        {"the same with ColumnName: the target's columns restricted too",
         {nullptr, "s3", "K", false, true, true}, &remote,
         main3 + " and t.owner like '%' and t.tabname like 's3'  and c.colname like 'k' " + " UNION " + syn3 +
             " other:velmorta.systables t, OUTER other:velmorta.sysdefaults d, other:velmorta.syscolumns c, "
             "db:velmorta.systables x where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and "
             "t.owner = 'carol' and t.tabname = 'remote_t' and x.tabname like 's3' and c.colname like 'k' " + order},
        {"a synonym on a named server, its names with quotes",
         {nullptr, "s'4", nullptr, false, true, true}, &remote_srv,
         main3 + " and t.owner like '%' and t.tabname like 's''4' " + " UNION " + syn3 +
             "other@velmsrv:velmorta.systables t, OUTER other@velmsrv:velmorta.sysdefaults d, "
             "other@velmsrv:velmorta.syscolumns c, db:velmorta.systables x where t.tabid = c.tabid and d.tabid = "
             "t.tabid and c.colno = d.colno and t.owner = 'o''x' and t.tabname = 'r''t' and x.tabname like 's''4' " +
             order},
        {"synonyms whose database cannot be a qualifier give no part",
         {nullptr, "s", nullptr, false, true, true}, &bad,
         main3 + " and t.owner like '%' and t.tabname like 's' " + order},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        // The expected texts have "T" and "C_1" in lower case, and folding depends on the client
        // locale, so it is fixed for the call.
        client_locale loc("en_US.819");
        std::string text;
        // The "db:" qualifier stands before every local catalog table. A synonym's part uses its
        // own database for t, d and c, and "db:" again for x.
        ASSERT_EQ(cli_columns_text(&f.stmt, c.a, "db:", *c.syn, &text, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
    // The count must agree with the select list for the same two flags: 12 columns, 6 more for
    // ODBC 3 and 1 more from version 900, so ODBC 2 on a new server has 13.
    const struct {
        bool odbc3, v900;
        int32_t count;
    } counts[] = {{true, true, 19}, {true, false, 18}, {false, true, 13}, {false, false, 12}};
    for (const auto &c : counts)
        EXPECT_EQ(cli_columns_count(c.odbc3, c.v900), c.count);
}

}   // namespace
