// SQLColumns' query (cat_columns.h).
#include "catalog/cat_columns.h"

#include "catalog/cat_frame.h"

#include <cstring>

namespace {

// name as a single-quoted literal's inside: each quote written twice.
std::string inside(const std::string &name)
{
    // O'Brien becomes O''Brien, so the quote in the name does not end the literal it is placed in.
    std::string out;
    for (char c : name) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// An empty or blank-padded server name means that the synonym's target has no server part.
bool blank_led(const std::string &s) { return s.empty() || s[0] == ' '; }

}   // namespace

// Must agree with the select lists in cli_columns_text: 12 base columns, 6 more for ODBC 3 and 1
// more for the extended id, so 12 + 6 + 1 = 19.
int32_t cli_columns_count(bool odbc3, bool v900) { return odbc3 ? (v900 ? 19 : 18) : (v900 ? 13 : 12); }

SQLRETURN cli_columns_text(cli_stmt *stmt, const cli_columns_args &a, const char *qualifier,
                           const std::vector<cli_cat_synonym> &synonyms, std::string *text, int32_t *warn)
{
    const std::string q = qualifier;
    // The same tail ends every select list, because the parts of a UNION must have equal column
    // counts.
    const char *extra = a.v900 ? (a.odbc3 ? ",d.default,14,15,16,c.colno,18, c.extended_id " : ", c.extended_id ")
                               : (a.odbc3 ? ",d.default,14,15,16,c.colno,18 " : "");
    const std::string tables_list =
        std::string(" select 'Q', t.owner, t.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, "
                    "'R' ") +
        extra + " from ";
    // Differs from tables_list in x.tabname: the row shows the synonym's name, not its target's.
    const std::string synonyms_list =
        std::string(" select 'Q', t.owner, x.tabname, c.colname, c.coltype,     'T', c.colno, c.collength, 9, 10, 11, "
                    "'R' ") +
        extra + " from ";
    // The main part up to the qualifier before velmorta.syscolumns.
    const std::string head =
        tables_list + q + "velmorta.systables t, " + "OUTER " + q + "velmorta.sysdefaults d, " + q;
    // The OUTER join to sysdefaults keeps columns that have no default. head stays separate
    // because the local synonym parts put their own where clause after it.
    const std::string main_part =
        head + "velmorta.syscolumns c where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno";
    const char *op = a.metadata_id ? " = '" : " like '";
    std::string cond;
    if (a.schema != nullptr) {
        // The owner is unquoted and cut to 66 bytes but not case-folded, unlike the table and
        // column names.
        char owner[67];
        cli_cat_unquote(a.schema, static_cast<int32_t>(std::strlen(a.schema)), owner, sizeof owner);
        cond += std::string(" and t.owner") + op + inside(owner) + "' ";
    } else {
        cond += " and t.owner like '%'";
    }
    // Declared outside the branch because the synonym loop matches x.tabname against it.
    char table[257] = {};
    if (a.table != nullptr) {
        // Both name conversions run before *text is assigned, so a failure leaves the caller's
        // string as it was.
        if (cli_cat_object_name(stmt, a.table, static_cast<int32_t>(std::strlen(a.table)), table, warn) != CLI_OK)
            return CLI_ERROR;
        cond += std::string(" and t.tabname") + op + inside(table) + "' ";
    } else {
        cond += " and t.tabname like '%'";
    }
    // Kept apart from cond for targets in other databases: those parts name the target's owner and
    // table themselves but still need the column filter.
    std::string column_cond;
    if (a.column != nullptr) {
        char column[257];
        if (cli_cat_object_name(stmt, a.column, static_cast<int32_t>(std::strlen(a.column)), column, warn) != CLI_OK)
            return CLI_ERROR;
        column_cond = std::string(" and c.colname") + op + inside(column) + "' ";
        cond += column_cond;
    }
    *text = main_part + cond;
    for (const cli_cat_synonym &s : synonyms) {
        if (s.base_id != -1) {
            // Here t is the synonym's own catalog row, filtered by cond, while c and d are tied to
            // the base table's id. The result thus carries the synonym's name with the base
            // table's columns.
            const std::string id = std::to_string(s.base_id);
            *text += " UNION " + head + " velmorta.syscolumns c where  t.tabtype in ('S','P') and  c.tabid =  " + id +
                     " and d.tabid = " + id + " and c.colno = d.colno" + cond;
            continue;
        }
        // The target's database (and server) stand before its catalog tables.
        const bool with_server = !blank_led(s.server);
        // Database stores on server srv gives "stores@srv".
        const std::string db = with_server ? s.database + "@" + s.server : s.database;
        // The name enters the query unquoted, so only one accepted as a qualifier may pass.
        if (!cli_cat_name_allowed(db.c_str(), true))
            continue;
        *text += " UNION " + synonyms_list + (with_server ? "" : " ") + db + ":velmorta.systables t, OUTER " + db +
                 ":velmorta.sysdefaults d, " + db + ":velmorta.syscolumns c, " + q +
                 "velmorta.systables x where t.tabid = c.tabid and d.tabid = t.tabid and c.colno = d.colno and "
                 "t.owner = '" +
                 inside(s.owner) + "' and t.tabname = '" + inside(s.table) + "' and x.tabname like '" + inside(table) +
                 "'" + (with_server ? " " : "") + column_cond;
    }
    *text += " order by 1, 2, 3, 7 ";
    return CLI_OK;
}
