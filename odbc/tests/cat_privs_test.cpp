// The privilege and procedure catalog queries as the server receives them (golden texts:
// owner and name conditions, "=" or LIKE, empty names, quotes in names, folding), the
// parameter entries' completion from the parameter type table (sizes, radix, ordinals),
// the column-name match, and the LIKE types through the SQL type table.
#include "catalog/cat_frame.h"
#include "catalog/cat_privs.h"
#include "catalog/cat_procs.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the catalog code without a server: the SQL built for privileges and procedures is
// compared character by character with texts spelled out here, and the completion of parameter
// entries, the name match and the type lookup are run on small tables of cases. Each row below
// holds one union part, split where the from list goes; table_privileges joins the parts and adds
// the name conditions. Blanks count, also where a part begins without one. Both cases of the
// privilege letter are accepted, and the letter itself is selected as the seventh column, the
// place of IS_GRANTABLE.
const char *const table_parts[7][2] = {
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

// The condition goes into each part, because a union's members are filtered separately, while the
// ordering stands once at the end. It must be empty or begin with " and", as it follows a finished
// where clause.
std::string table_privileges(const std::string &cond)
{
    std::string out;
    for (const auto &p : table_parts)
        out += std::string(p[0]) + "db:velmorta.systables t, db:velmorta.systabauth ta " + p[1] + cond;
    return out + " order by 1, 2, 3, 6 ";
}

// The column privileges' seven parts as written out in full, each followed by cond.
std::string column_privileges(const std::string &c)
{
    // The from list of the parts that read grants made on single columns.
    const std::string col = "db:velmorta.systables t,db:velmorta.syscolumns c,db:velmorta.syscolauth ca ";
    // The from list of the parts that read table grants and spread them over the table's columns.
    const std::string tab = "db:velmorta.systables t,db:velmorta.systabauth ta,db:velmorta.syscolumns c ";
    // SELECT, UPDATE and REFERENCES come in pairs: first the column's own grants, then the
    // table's, where "not exists" drops a column that has its own grant of that privilege. So a
    // column-level UPDATE on price hides a table-level UPDATE there, but not on the other columns.
    // REFERENCES is position 3 in colauth and position 8 in tabauth. INSERT is read from the table
    // grants alone, so it has one part and the total is seven.
    return "select 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'SELECT',ca.colauth[1,1] from " + col +
           "where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (ca.colauth[1,1]='S' or "
           "ca.colauth[1,1]='s')" +
           c + " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'SELECT',ta.tabauth[1,1] from " +
           tab +
           "where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[1,1]='S' or ta.tabauth[1,1]='s') and not "
           "exists (select 1 from db:velmorta.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and "
           "(sca.colauth[1,1]='S' or sca.colauth[1,1]='s'))" +
           c + " union select 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'UPDATE',ca.colauth[2,2] from " +
           col +
           "where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (ca.colauth[2,2]='U' or "
           "ca.colauth[2,2]='u')" +
           c + " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'UPDATE',ta.tabauth[2,2] from " +
           tab +
           "where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[2,2]='U' or ta.tabauth[2,2]='u') and not "
           "exists (select 1 from db:velmorta.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and "
           "(sca.colauth[2,2]='U' or sca.colauth[2,2]='u'))" +
           c +
           " union select 'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'REFERENCES',ca.colauth[3,3] from " +
           col +
           "where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and (ca.colauth[3,3]='R' or "
           "ca.colauth[3,3]='r')" +
           c +
           " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'REFERENCES',ta.tabauth[8,8] from " +
           tab +
           "where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[8,8]='R' or ta.tabauth[8,8]='r') and not "
           "exists (select 1 from db:velmorta.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and "
           "(sca.colauth[3,3]='R' or sca.colauth[3,3]='r'))" +
           c + " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] from " +
           "db:velmorta.systables t,db:velmorta.syscolumns c,db:velmorta.systabauth ta where t.tabid=c.tabid and "
           "t.tabid=c.tabid and t.tabid=ta.tabid and (ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i') " +
           c + " order by 1,2,3,4,5,6";
}

TEST(CatalogPrivileges, TextsOfTheUnions)
{
    // The arguments are owner, table, column and the metadata-ID flag. For table privileges the
    // flag chooses between LIKE and "=" for both names. For column privileges owner and table are
    // compared with "=" either way, and only the column follows the flag. Unquoted table and
    // column names are folded, "Ite%" to 'ite%'. The quoted owner "Al'ce" loses its outer quotes,
    // keeps its capital and has the inner quote doubled, giving 'Al''ce'.
    const struct {
        const char *why;
        cli_privs_args a;
        bool columns;
        std::string text;
    } cases[] = {
        {"no names", {nullptr, nullptr, nullptr, false}, false, table_privileges("")},
        {"owner and table patterns, the table folded", {"alice", "Ite%", nullptr, false}, false,
         table_privileges(" and t.owner like 'alice'  and t.tabname like 'ite%' ")},
        {"metadata-ID under ODBC 3 compares with =", {"alice", "items", nullptr, true}, false,
         table_privileges(" and t.owner = 'alice'  and t.tabname = 'items' ")},
        {"empty names match nothing", {"", "", nullptr, false}, false,
         table_privileges(" and t.owner like ''  and t.tabname like '' ")},
        {"a quoted owner unquoted, quotes in names doubled", {"\"Al'ce\"", "o'brien", nullptr, false}, false,
         table_privileges(" and t.owner like 'Al''ce'  and t.tabname like 'o''brien' ")},
        {"one table's columns", {nullptr, "Items", nullptr, false}, true,
         column_privileges(" and t.tabname='items'")},
        {"owner, table and a column pattern", {"bob", "items", "P%", false}, true,
         column_privileges(" and t.owner='bob' and t.tabname='items' and c.colname like 'p%'")},
        {"the column compared with = under metadata-ID", {"bob", "items", "p%", true}, true,
         column_privileges(" and t.owner='bob' and t.tabname='items' and c.colname = 'p%'")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new fixture for each case, so that no diagnostic or setting of one case reaches the
        // next.
        stmt_fixture f;
        std::string text;
        // "db:" is the prefix expected before each system table's name in the text.
        const SQLRETURN rc = c.columns ? cli_column_privileges_text(&f.stmt, c.a, "db:", &text, &f.warn)
                                       : cli_table_privileges_text(&f.stmt, c.a, "db:", &text, &f.warn);
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
}

TEST(CatalogProcedures, TextsOfBothQueries)
{
    // Already has a where clause, so name conditions are added with "and". The condition seqno=1
    // takes one row of the body for each procedure; without it a routine whose text fills several
    // rows would be listed several times.
    const std::string cols_head = "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from "
                                  "db:velmorta.sysprocedures p, db:velmorta.sysprocbody b where p.procid=b.procid "
                                  "and b.datakey='T' and b.seqno=1";
    // Has no where clause, so the first condition given must open one, be it the owner's or the
    // name's. That is why a name alone gives " where  p.procname", with two blanks, and both
    // together give "and" between them.
    const std::string procs_head = "select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from "
                                   "db:velmorta.sysprocedures p ";
    const struct {
        const char *why;
        cli_procs_args a;
        bool columns;
        std::string text;
    } cases[] = {
        {"all procedures", {nullptr, nullptr, false}, false, procs_head + " order by 1, 2, 3 "},
        {"an owner pattern", {"al%", nullptr, false}, false, procs_head + " where p.owner like 'al%'  order by 1, 2, 3 "},
        {"a name without an owner", {nullptr, "UPD%", false}, false,
         procs_head + " where  p.procname like 'upd%'  order by 1, 2, 3 "},
        {"both, with =", {"alice", "upd_price", true}, false,
         procs_head + " where p.owner = 'alice'  and  p.procname = 'upd_price'  order by 1, 2, 3 "},
        {"columns of all", {nullptr, nullptr, false}, true, cols_head + " order by 1,2,3"},
        {"columns by owner and name", {"alice", "Upd_Price", false}, true,
         cols_head + " and p.owner like 'alice'  and p.procname like 'upd_price'  order by 1,2,3"},
        {"columns with =, a quote doubled", {"a'b", "p", true}, true,
         cols_head + " and p.owner = 'a''b'  and p.procname = 'p'  order by 1,2,3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        stmt_fixture f;
        std::string text;
        const SQLRETURN rc = c.columns ? cli_procedure_columns_text(&f.stmt, c.a, "db:", &text, &f.warn)
                                       : cli_procedures_text(&f.stmt, c.a, "db:", &text, &f.warn);
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(text, c.text);
    }
}

// Entries as the parser leaves them, completed: the sizes of the type table where the
// parser left 0, the buffer lengths of the character and decimal types, the radix always
// the table's, timestamps' size 25 and their own type names, the ordinals under ODBC 3.
TEST(CatalogProcedures, EntriesCompleted)
{
    // What the parser knows from the routine's text; a size of 0 means that the declaration gave
    // none.
    struct entry_in {
        int16_t odbc_type;
        const char *name;
        const char *type_name;
        int32_t column_size;
        int16_t decimal_digits;
        int16_t radix;
    };
    // Here -1 stands for a value that is not known or does not apply, and it reaches the
    // application as NULL.
    struct entry_out {
        const char *type_name;
        int32_t column_size;
        int16_t buffer_length;
        int16_t decimal_digits;
        int16_t radix;
        int32_t ordinal;
    };
    // INT without sizes takes its name INTEGER, size 10, length 4 and radix 10 from the type
    // table. DECIMAL(10,2) keeps its size and gets length 10 + 2 = 12. CHAR(20) has its length
    // equal to its size and loses the parser's radix 10, because the table has none for it. A
    // timestamp's size 3 is replaced by 25 while its 3 decimal digits stay, and its length is 16,
    // the size of the ODBC timestamp structure. BOOLEAN has no table entry, so its name is
    // replaced.
    const struct {
        const char *why;
        entry_in in[4];
        entry_out out[4];
    } cases[] = {
        {"two named parameters, two returned values",
         {{4, "a", "INT", 0, 0, 0}, {3, "b", "DECIMAL", 10, 2, 10}, {4, "", "INT", 0, 0, 0}, {1, "", "CHAR", 20, 0, 10}},
         {{"INTEGER", 10, 4, 0, 10, 1}, {"DECIMAL", 10, 12, 2, 10, 2}, {"INTEGER", 10, 4, 0, 10, 1},
          {"CHAR", 20, 20, -1, -1, 2}}},
        {"VARCHAR without a size, a datetime, an unknown type",
         {{12, "v", "VARCHAR", 0, 0, 0}, {11, "d", "DATETIME YEAR TO FRACTION", 3, 3, 10},
          {-110, "x", "BOOLEAN", 0, 0, 0}, {93, "", "", 0, 0, 0}},
         {{"VARCHAR", -1, -1, -1, -1, 1}, {"DATETIME YEAR TO FRACTION", 25, 16, 3, -1, 2},
          {"unsupported type", -1, -1, -1, -1, 3}, {"", 25, 16, -1, -1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        cli_cat_param_entry e[4] = {};
        for (int i = 0; i < 4; ++i) {
            // The kind is the same for all four entries, so here only the empty name marks a
            // returned value.
            e[i].kind = 1;
            e[i].odbc_type = c.in[i].odbc_type;
            std::strcpy(e[i].name, c.in[i].name);
            std::strcpy(e[i].type_name, c.in[i].type_name);
            e[i].column_size = c.in[i].column_size;
            e[i].decimal_digits = c.in[i].decimal_digits;
            e[i].radix = c.in[i].radix;
        }
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // Must run from the first entry to the last: an ordinal continues from the entry
            // before, which has to be complete by then. The first entry has none before it and
            // passes null. Named entries count 1, 2 and the first unnamed one starts again at 1.
            cli_proccol_complete(&e[i], i > 0 ? &e[i - 1] : nullptr, i, true);
            EXPECT_STREQ(e[i].type_name, c.out[i].type_name);
            EXPECT_EQ(e[i].column_size, c.out[i].column_size);
            EXPECT_EQ(e[i].buffer_length, c.out[i].buffer_length);
            EXPECT_EQ(e[i].decimal_digits, c.out[i].decimal_digits);
            EXPECT_EQ(e[i].radix, c.out[i].radix);
            EXPECT_EQ(e[i].ordinal, c.out[i].ordinal);
            // Stays 0 for the timestamps too; the datetime subcode is not filled in by this step.
            EXPECT_EQ(e[i].datetime_sub, 0);
            EXPECT_STREQ(e[i].nullable, "");
        }
    }
    // Under ODBC 2 no ordinal is set.
    cli_cat_param_entry e{};
    // The type is a known one, so the entry is completed as usual, and only the false version flag
    // keeps the ordinal at 0.
    e.odbc_type = 4;
    e.ordinal = 0;
    cli_proccol_complete(&e, nullptr, 0, false);
    EXPECT_EQ(e.ordinal, 0);
}

TEST(CatalogProcedures, ColumnNameMatch)
{
    // The whole name has to match: "a%c" takes "abc" but not "abcd". "%" also stands for nothing,
    // so "a%%c" takes "ac", and "_" stands for exactly one character, so "p_id" takes "pxid"
    // unless a backslash makes the underscore literal. A backslash at the end of the pattern
    // stands for itself. The match is case-sensitive, so "p%" does not take "P_ID"; a caller that
    // wants otherwise must fold the pattern first.
    const struct {
        const char *name;
        const char *pattern;
        bool match;
    } cases[] = {
        {"p_id", "p%", true},     {"price", "p%", true},   {"id", "p%", false},   {"p_id", "%", true},
        {"", "%", true},          {"", "", true},          {"a", "", false},      {"p_id", "p_id", true},
        {"pxid", "p_id", true},   {"pxid", "p\\_id", false}, {"p_id", "p\\_id", true}, {"abc", "a%c", true},
        {"abcd", "a%c", false},   {"ac", "a%%c", true},    {"P_ID", "p%", false}, {"ab", "_", false},
        {"a\\", "a\\", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli_cat_like_match(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// A LIKE-declared parameter's type by the referenced column's server type: the SQL type
// table's entries, -110 where it has none.
TEST(CatalogProcedures, LikeTypesThroughTheTypeTable)
{
    // The code decides the type: 11 and 12 have the same length word and give -4 and -1. Code
    // 0x102 gives 4 just as 2 does, so the bit above the low byte does not change the result.
    // Dates and timestamps come out as the ODBC 3 codes 91 and 93.
    const struct {
        int32_t code;
        int32_t length_word;
        int16_t odbc_type;
    } cases[] = {
        {0, 20, 1},  {1, 2, 5},   {2, 4, 4},       {3, 8, 8},   {4, 4, 7},    {5, 0x0a02, 3},  {6, 4, 4},
        {7, 4, 91},  {10, 0x0a, 93}, {11, 56, -4}, {12, 56, -1}, {13, 20, 12}, {0x102, 4, 4}, {9, 0, -110},
        {99, 0, -110},
    };
    stmt_fixture f;
    for (const auto &c : cases)
        EXPECT_EQ(cli_server_to_odbc_type(&f.stmt, c.code, c.length_word), c.odbc_type) << c.code;
    // A code without an entry, such as 9 or 99, is answered with -110 alone and leaves no
    // diagnostic on the statement, so one unknown parameter type does not turn into an error.
    EXPECT_EQ(f.stmt.h.diag_count, 0);
}

}   // namespace
