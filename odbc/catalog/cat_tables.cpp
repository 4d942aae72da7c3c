// SQLTables' query (cat_tables.h).
#include "catalog/cat_tables.h"

#include "catalog/cat_frame.h"
#include "util/drv_util.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A piece with each "%s" replaced by the qualifier.
std::string fill(const char *piece, const char *qualifier)
{
    std::string out;
    for (const char *p = piece; *p != 0; ++p) {
        // Only the pair "%s" is replaced; any other percent sign is copied as it is. With "db:"
        // the piece "from %svelmorta.systables" becomes "from db:velmorta.systables".
        if (p[0] == '%' && p[1] == 's') {
            out += qualifier;
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// The position in this array is also the index into chosen and select in cli_tables_text. Each
// part ends inside its where clause, so further conditions can be appended with "and".
const char *const object_parts[4] = {
    " select '1', owner, tabname, 'SYSTEM TABLE', '1' from %svelmorta.systables t where t.tabid < 99 and tabtype "
    "in ('T','V','S','P') ",
    " union select '2', owner, tabname, 'TABLE', '2' from %svelmorta.systables t where t.tabid > 99 and t.tabtype = "
    "'T' ",
    " union select '3', owner, tabname, 'VIEW', '3' from %svelmorta.systables t where t.tabid > 99 and t.tabtype = "
    "'V' ",
    " union select '4', owner, tabname, 'SYNONYM', '4' from %svelmorta.systables t where t.tabid > 99 and t.tabtype "
    "= 'S' ",
};
// systables only supplies rows to select constants from; the union removes duplicates and leaves
// one row per table type.
const char *const type_parts[4] = {
    " select '1', '1', '1', 'SYSTEM TABLE', '1' from %svelmorta.systables t where 1 = 1 ",
    " union select '2', '2', '2', 'TABLE', '2' from %svelmorta.systables t where 1 = 1 ",
    " union select '3', '3', '3', 'VIEW', '3' from %svelmorta.systables t where 1 = 1 ",
    " union select '4', '4', '4', 'SYNONYM', '4' from %svelmorta.systables t where 1 = 1 ",
};
// Column 4 is the table type, so rows come sorted by type first, then by owner and name.
const char *const order_by = " order by 4, 1, 2, 3 ";

bool absent(const char *text, int32_t len) { return text == nullptr || len == 0; }
// The null test in absent must come first, since text[0] is read only after it.
bool empty_or_absent(const char *text, int32_t len) { return absent(text, len) || text[0] == 0; }

// The table-type list's tokens: split at blanks, commas and single quotes.
std::vector<std::string> type_tokens(const char *types, int32_t len)
{
    std::vector<std::string> out;
    std::string cur;
    // The loop also handles the terminating zero as a separator, so that the last token is stored
    // before leaving. "'TABLE','VIEW'" gives TABLE and VIEW; "SYSTEM TABLE" gives two tokens.
    for (const char *p = types;; ++p) {
        const bool sep = *p == 0 || *p == ' ' || *p == ',' || *p == '\'';
        if (!sep) {
            cur += *p;
            continue;
        }
        // Neighbouring separators produce no empty token, so callers may read the first character
        // of each one.
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
        if (*p == 0)
            break;
    }
    // The first token is cut to the given length.
    if (!out.empty() && len != SQL_NTS && len >= 0 && static_cast<size_t>(len) < out[0].size())
        out[0].resize(static_cast<size_t>(len));
    return out;
}

}   // namespace

// Tests the special listings first, in a fixed order, and builds the general object query only
// when none applies. *form tells the caller which listing *text holds; with CLI_TABLES_NONE the
// text stays empty.
SQLRETURN cli_tables_text(cli_stmt *stmt, const cli_tables_args &a, const char *qualifier, int32_t *form,
                          std::string *text, int32_t *warn)
{
    text->clear();
    *form = CLI_TABLES_OBJECTS;
    // Must precede the refusal below, which would otherwise turn this success into an error.
    if (a.metadata_id && a.catalog != nullptr && std::strcmp(a.catalog, "%") == 0) {
        *form = CLI_TABLES_NONE;
        return CLI_OK;
    }
    if (a.catalog != nullptr && a.catalog_len == 1 && a.catalog[0] == '%' && absent(a.schema, a.schema_len) &&
        absent(a.table, a.table_len))
        return cli_post_error(&stmt->h, CLI_E_CAT_LIST, warn);
    // Both halves select the same constants beside the owner, so the union yields one row for an
    // owner of system and user tables alike.
    if (a.schema != nullptr && std::strcmp(a.schema, "%") == 0 && absent(a.catalog, a.catalog_len) &&
        absent(a.table, a.table_len)) {
        *form = CLI_TABLES_OWNERS;
        *text = fill(" select '1', owner, '1', '1', '1' from %svelmorta.systables t where t.tabid < 99 and tabtype "
                     "in ('T','V','S','P')",
                     qualifier) +
                fill(" union select '1', owner, '1', '1', '1' from %svelmorta.systables t where t.tabid > 99 ",
                     qualifier) +
                order_by;
        return CLI_OK;
    }
    // An empty schema counts as not given here, just as an empty table name does, so both still
    // allow the list of table types.
    const bool schema_given = a.schema != nullptr && a.schema[0] != 0 && a.schema_len != 0;
    const bool no_table = empty_or_absent(a.table, a.table_len);
    const bool types_percent = a.types != nullptr && std::strcmp(a.types, "%") == 0 &&
                               (a.types_len == 1 || a.types_len == SQL_NTS);
    if (!schema_given && no_table && types_percent) {
        *form = CLI_TABLES_TYPES;
        for (const char *p : type_parts)
            *text += fill(p, qualifier);
        *text += order_by;
        return CLI_OK;
    }
    std::string parts[4];
    for (int i = 0; i < 4; ++i)
        parts[i] = fill(object_parts[i], qualifier);
    if (a.catalog == nullptr && a.schema == nullptr && a.table == nullptr && a.types == nullptr) {
        // Drops the blank that ends the last part; order_by starts with one of its own, so the
        // words stay apart.
        parts[3].pop_back();
        for (const std::string &p : parts)
            *text += p;
        *text += order_by;
        return CLI_OK;
    }
    // The owner and table conditions, the same after every part.
    const bool equal = a.metadata_id && a.odbc3;
    std::string cond;
    // A null schema and an empty one differ: null adds a condition that accepts any owner pattern,
    // empty adds no owner condition.
    if (a.schema == nullptr) {
        cond += " and t.owner like '%'";
    } else if (a.schema[0] != 0) {
        char owner[67];
        cli_cat_unquote(a.schema, static_cast<int32_t>(std::strlen(a.schema)), owner, sizeof owner);
        cond += std::string(equal ? " and t.owner = '" : " and t.owner like '") + cli_cat_inside(owner) + "' ";
    }
    if (a.table != nullptr && a.table[0] != 0) {
        char name[257];
        // *text is still empty at this point, so an error leaves no half-built query behind.
        if (cli_cat_object_name(stmt, a.table, static_cast<int32_t>(std::strlen(a.table)), name, warn) != CLI_OK)
            return CLI_ERROR;
        cond += std::string(equal ? " and t.tabname = '" : " and t.tabname like '") + cli_cat_inside(name) + "' ";
    }
    // The table types select their parts; the others yield no rows.
    std::string select[4];
    if (a.types != nullptr && a.types[0] != 0) {
        bool chosen[4] = {false, false, false, false};
        std::vector<std::string> tokens = type_tokens(a.types, a.types_len);
        for (std::string &t : tokens) {
            // A token in double quotes keeps its case when delimited identifiers are on. The
            // others are folded, because the comparisons below use lower-case words.
            if (!(t[0] == '"' && stmt->dbc->delimident != 0)) {
                char work[257];
                std::snprintf(work, sizeof work, "%s", t.c_str());
                if (cli_fold_name(stmt->dbc, work, 0, warn) != CLI_OK)
                    return CLI_ERROR;
                t = work;
            }
        }
        for (size_t k = 0; k < tokens.size(); ++k) {
            const std::string &t = tokens[k];
            if (t == "%") {
                for (bool &c : chosen)
                    c = false;
                continue;
            }
            // The list was split at blanks, so "SYSTEM TABLE" arrives as two tokens and is joined
            // again here. Skipping the second keeps it from also choosing ordinary tables: "SYSTEM
            // TABLE,VIEW" chooses parts 0 and 2 only. A "system" in last place chooses nothing.
            if (t.rfind("system", 0) == 0 && k + 1 < tokens.size()) {
                const std::string &n = tokens[k + 1];
                if (n.size() == 5 && n.rfind("table", 0) == 0) {
                    chosen[0] = true;
                    ++k;
                }
                // Any other next word is taken as a word of its own.
                continue;
            }
            if (t == "table")
                chosen[1] = true;
            else if (t == "view")
                chosen[2] = true;
            else if (t == "synonym")
                chosen[3] = true;
        }
        // All four parts stay in the union and a false condition empties the unwanted ones, so the
        // query has the same shape for every choice. A list without a known type gives an empty
        // result.
        for (int i = 0; i < 4; ++i)
            select[i] = chosen[i] ? " and 1 = 1 " : " and 1 = 0 ";
    } else if (a.types != nullptr && a.types_len == 0 && no_table) {
        // An empty type list without a table name selects nothing; with a table name it does not
        // restrict the types.
        for (std::string &s : select)
            s = " and 1 = 0 ";
    }
    // The owner and table conditions are repeated in every part because each select of a union has
    // its own where clause.
    for (int i = 0; i < 4; ++i)
        *text += parts[i] + select[i] + cond;
    *text += order_by;
    return CLI_OK;
}
