// SQLTablePrivileges' and SQLColumnPrivileges' queries and IS_GRANTABLE (cat_privs.h).
#include "catalog/cat_privs.h"

#include "catalog/cat_cols.h"
#include "catalog/cat_frame.h"

#include <cstring>

namespace {

// Builds the SQL texts that list table and column privileges, and turns a row's privilege letter
// into the grantable answer. Each union part tests one character position of tabauth or colauth
// for its letter in either case, and selects that same character last. The two builders first turn
// the caller's names into a condition, then add it to each part, because a where clause reaches
// only its own select. Once rows are back, cli_catcol_grantable reads the case of the selected
// letter.
struct pv_table_part {
    // Ends in "from " so that the qualified table names can follow; the aliases t and ta must
    // match those the builder writes.
    const char *select;
    const char *where;
};
// The first entry alone has no "union", so it must stay first.
const pv_table_part pv_table_parts[7] = {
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

// A column privilege's part: its word, its column letter's position and letter, the table
// letter's position, and whether it is the column grants' part or the table grants'.
std::string pv_column_part(const std::string &q, bool first, const char *word, int col_pos, char letter,
                           int tab_pos, bool column_grants)
{
    // The letter must be given in lower case: 's' - 'a' + 'A' gives 'S'.
    const std::string L(1, static_cast<char>(letter - 'a' + 'A')), l(1, letter);
    const std::string cp = std::to_string(col_pos), tp = std::to_string(tab_pos);
    const std::string col_test = "(ca.colauth[" + cp + "," + cp + "]='" + L + "' or ca.colauth[" + cp + "," + cp +
                                 "]='" + l + "')";
    std::string s = first ? "select " : " union select ";
    // Both forms end inside an open where clause, so the caller can append conditions that start
    // with " and" and use the aliases t and c.
    if (column_grants)
        return s + "'Q',t.owner,t.tabname,c.colname,ca.grantor,ca.grantee,'" + word + "',ca.colauth[" + cp + "," +
               cp + "] from " + q + "velmorta.systables t," + q + "velmorta.syscolumns c," + q +
               "velmorta.syscolauth ca where t.tabid=c.tabid and t.tabid=ca.tabid and c.colno=ca.colno and " +
               col_test;
    // The table grant is spread over the table's columns, except those with a syscolauth row for
    // the same letter. For REFERENCES the positions differ: tabauth[8,8] is tested here, but
    // colauth[3,3] in the exclusion.
    return s + "'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'" + word + "',ta.tabauth[" + tp + "," + tp +
           "] from " + q + "velmorta.systables t," + q + "velmorta.systabauth ta," + q +
           "velmorta.syscolumns c where t.tabid=ta.tabid and t.tabid=c.tabid and (ta.tabauth[" + tp + "," + tp +
           "]='" + L + "' or ta.tabauth[" + tp + "," + tp + "]='" + l + "') and not exists (select 1 from " + q +
           "velmorta.syscolauth sca where t.tabid=sca.tabid and sca.colno=c.colno and (sca.colauth[" + cp + "," + cp +
           "]='" + L + "' or sca.colauth[" + cp + "," + cp + "]='" + l + "'))";
}

}   // namespace

SQLRETURN cli_table_privileges_text(cli_stmt *stmt, const cli_privs_args &a, const char *qualifier,
                                    std::string *text, int32_t *warn)
{
    const std::string q = qualifier;
    std::string cond;
    // A null name adds no condition, so it does not narrow the result.
    if (a.schema != nullptr)
        cond += std::string(a.equal ? " and t.owner = '" : " and t.owner like '") + cli_cat_owner_inside(a.schema) +
                "' ";
    if (a.table != nullptr) {
        std::string name;
        if (!cli_cat_object_inside(stmt, a.table, &name, warn))
            return CLI_ERROR;
        cond += std::string(a.equal ? " and t.tabname = '" : " and t.tabname like '") + name + "' ";
    }
    // Cleared only after the names are converted, so a failed conversion leaves the caller's text
    // as it was.
    text->clear();
    for (const pv_table_part &p : pv_table_parts)
        *text += p.select + q + "velmorta.systables t, " + q + "velmorta.systabauth ta " + p.where + cond;
    *text += " order by 1, 2, 3, 6 ";
    return CLI_OK;
}

SQLRETURN cli_column_privileges_text(cli_stmt *stmt, const cli_privs_args &a, const char *qualifier,
                                     std::string *text, int32_t *warn)
{
    const std::string q = qualifier;
    std::string cond;
    // Owner and table are compared with "=" whatever a.equal says; only the column name can be a
    // pattern.
    if (a.schema != nullptr)
        cond += " and t.owner='" + cli_cat_owner_inside(a.schema) + "'";
    std::string name;
    if (!cli_cat_object_inside(stmt, a.table != nullptr ? a.table : "", &name, warn))
        return CLI_ERROR;
    // Added before the column is converted, because name is reused for it below.
    cond += " and t.tabname='" + name + "'";
    if (a.column != nullptr) {
        if (!cli_cat_object_inside(stmt, a.column, &name, warn))
            return CLI_ERROR;
        cond += std::string(a.equal ? " and c.colname = '" : " and c.colname like '") + name + "'";
    }
    *text = pv_column_part(q, true, "SELECT", 1, 's', 1, true) + cond +
            pv_column_part(q, false, "SELECT", 1, 's', 1, false) + cond +
            pv_column_part(q, false, "UPDATE", 2, 'u', 2, true) + cond +
            pv_column_part(q, false, "UPDATE", 2, 'u', 2, false) + cond +
            pv_column_part(q, false, "REFERENCES", 3, 'r', 3, true) + cond +
            pv_column_part(q, false, "REFERENCES", 3, 'r', 8, false) + cond +
            " union select 'Q',t.owner,t.tabname,c.colname,ta.grantor,ta.grantee,'INSERT',ta.tabauth[4,4] from " + q +
            "velmorta.systables t," + q + "velmorta.syscolumns c," + q +
            "velmorta.systabauth ta where t.tabid=c.tabid and t.tabid=c.tabid and t.tabid=ta.tabid and "
            "(ta.tabauth[4,4]='I' or ta.tabauth[4,4]='i') " +
            cond + " order by 1,2,3,4,5,6";
    // The single trailing order by sorts the whole union, by column position.
    return CLI_OK;
}

SQLRETURN cli_catcol_grantable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                               int32_t *warn)
{
    const char *letter = nullptr;
    int32_t n = 0;
    bool null = false;
    if (const SQLRETURN rc = cli_catcol_row_text(stmt, ird, &letter, &n, &null, warn); rc != CLI_OK)
        return rc;
    // Lower-case ASCII letters start at 97: 's' is 115 and gives "NO", 'S' is 83 and gives "YES".
    const bool lower = !null && n > 0 && static_cast<unsigned char>(letter[0]) > 96;
    // The lengths 2 and 3 are those of the two words without their terminators.
    return cli_catcol_put_bytes(stmt, target, length, lower ? 2 : 3, lower ? "NO" : "YES", ird, ard, warn);
}
