// SQLProcedures' and SQLProcedureColumns' queries, the parameter type table, the completion
// of entries and the column-name match (cat_procs.h).
#include "catalog/cat_procs.h"

#include "catalog/cat_frame.h"
#include "types/sqltype.h"

#include <algorithm>

#include <cstring>

namespace {

// Builds the catalog queries for procedures and procedure columns, fills the gaps of parsed
// parameter entries from a static type table, and matches column names against LIKE patterns. The
// two text builders only compose SQL; running it is left to the caller. An entry's completion
// depends on the one before it, so a list must be completed from first to last. The pattern
// matcher works on plain zero-terminated strings and touches no statement state.
bool pc_like_at(const char *n, const char *p)
{
    for (; *p != 0; ++p) {
        if (*p == '%') {
            while (*p == '%')
                ++p;
            // A pattern ending in "%" covers whatever is left of the name, even nothing.
            if (*p == 0)
                return true;
            // Each remaining suffix is tried, the empty one included, so this loop returns by
            // itself and never falls through. For "abc" against "%c" the suffixes "abc" and "bc"
            // fail and "c" matches.
            for (const char *k = n;; ++k) {
                if (pc_like_at(k, p))
                    return true;
                if (*k == 0)
                    return false;
            }
        }
        if (*n == 0)
            return false;
        if (*p == '_') {
            ++n;
            continue;
        }
        // A backslash makes the next byte literal, so "\_" matches only an underscore; as the
        // pattern's last byte it stands for itself.
        if (*p == '\\' && p[1] != 0)
            ++p;
        if (*n != *p)
            return false;
        ++n;
    }
    // The pattern is used up, so the match holds only if the name is too: "ab" is not covered by
    // "a".
    return *n == 0;
}

}   // namespace

// Searched from the top by odbc_type until the 9999 row, which must stay last because it alone
// ends the loop. Date and time types appear under both their ODBC 3 codes (91, 92, 93) and their
// ODBC 2 codes (9, 10, 11).
const cli_proc_param_type cli_proc_param_types[] = {
    {"INTEGER", 4, 10, 4, 0, 10},
    {"SMALLINT", 5, 5, 2, 0, 10},
    {"VARCHAR", 12, -1, -1, -1, -1},
    {"CHAR", 1, 1, 1, -1, -1},
    {"DECIMAL", 3, -1, -1, -1, 10},
    {"DOUBLE PRECISION", 8, 15, 8, -1, 10},
    {"FLOAT", 6, 15, 8, -1, 10},
    {"NUMERIC", 2, -1, -1, -1, 10},
    {"REAL", 7, 7, 4, -1, 10},
    {"DATE", 91, 10, 6, -1, -1},
    {"TIME", 92, 8, 6, -1, -1},
    {"", 93, 25, 16, -1, -1},
    {"LONG VARCHAR", -1, -1, -1, -1, -1},
    {"LONG VARBINARY", -4, -1, -1, -1, -1},
    {"BIGINT", -5, 20, 20, 0, 10},
    {"BINARY", -2, -1, -1, -1, -1},
    {"VARBINARY", -3, -1, -1, -1, -1},
    {"BIT", -7, 1, 1, 0, 2},
    {"TINYINT", -6, 3, 1, 0, 10},
    {"SQLUDTVAR", 40, -1, -1, -1, -1},
    {"SQLUDTFIXED", 41, -1, -1, -1, -1},
    {"DATE", 9, 10, 6, -1, -1},
    {"TIME", 10, 8, 6, -1, -1},
    {"", 11, 25, 16, -1, -1},
    {"unsupported type", -110, -1, -1, -1, -1},
    {nullptr, 9999, 0, 0, 0, 0},
};

SQLRETURN cli_procedures_text(cli_stmt *stmt, const cli_procs_args &a, const char *qualifier, std::string *text,
                              int32_t *warn)
{
    *text = std::string("select 'Q', p.owner, p.procname, '', '', '', 'R', 1 from ") + qualifier +
            "velmorta.sysprocedures p ";
    if (a.schema != nullptr)
        *text += std::string(a.equal ? " where p.owner = '" : " where p.owner like '") +
                 cli_cat_owner_inside(a.schema) + "' ";
    // Without a schema this condition is the first and opens with "where"; after one it continues
    // with "and". On failure *text already holds the beginning of the query, so it must not be
    // used after CLI_ERROR.
    if (a.procedure != nullptr) {
        std::string name;
        if (!cli_cat_object_inside(stmt, a.procedure, &name, warn))
            return CLI_ERROR;
        *text += std::string(a.schema != nullptr ? " and " : " where ") +
                 (a.equal ? " p.procname = '" : " p.procname like '") + name + "' ";
    }
    *text += " order by 1, 2, 3 ";
    return CLI_OK;
}

SQLRETURN cli_procedure_columns_text(cli_stmt *stmt, const cli_procs_args &a, const char *qualifier,
                                     std::string *text, int32_t *warn)
{
    const std::string q = qualifier;
    *text = "select 'Q',p.owner,p.procname,p.procid,5,6,'7',0,0,0,0,2,'R' from " + q + "velmorta.sysprocedures p, " +
            q + "velmorta.sysprocbody b where p.procid=b.procid and b.datakey='T' and b.seqno=1";
    // The join above has already opened the where clause, so both optional conditions can begin
    // with "and".
    if (a.schema != nullptr)
        *text += std::string(a.equal ? " and p.owner = '" : " and p.owner like '") + cli_cat_owner_inside(a.schema) +
                 "' ";
    if (a.procedure != nullptr) {
        std::string name;
        if (!cli_cat_object_inside(stmt, a.procedure, &name, warn))
            return CLI_ERROR;
        *text += std::string(a.equal ? " and p.procname = '" : " and p.procname like '") + name + "' ";
    }
    *text += " order by 1,2,3";
    return CLI_OK;
}

// Fills only sizes and digits that are still 0, so values taken from the declaration win over the
// table's; radix is replaced regardless. An entry whose type has no row keeps its ordinal and type
// name.
void cli_proccol_complete(cli_cat_param_entry *e, const cli_cat_param_entry *prev, int32_t index, bool odbc3)
{
    const cli_proc_param_type *row = nullptr;
    for (const cli_proc_param_type *t = cli_proc_param_types; t->odbc_type != 9999; ++t)
        if (t->odbc_type == e->odbc_type) {
            row = t;
            break;
        }
    if (row != nullptr) {
        // Types 93 and 11 keep the type name the entry came with.
        if (e->odbc_type != 93 && e->odbc_type != 11) {
            const size_t n = std::min(std::strlen(row->type_name), sizeof e->type_name - 1);
            std::memcpy(e->type_name, row->type_name, n);
            e->type_name[n] = 0;
        }
        if (e->column_size == 0)
            e->column_size = row->column_size;
        if (e->decimal_digits == 0)
            e->decimal_digits = row->decimal_digits;
        if (e->buffer_length == 0)
            e->buffer_length = static_cast<int16_t>(row->buffer_length);
        e->radix = row->radix;
        // For two named parameters followed by two unnamed values the ordinals are 1, 2, 1, 2. The
        // third case reads prev->ordinal, so prev must be completed already.
        if (odbc3) {
            // Returned values are numbered apart from the parameters before them.
            if (prev == nullptr)
                e->ordinal = 1;
            else if (e->name[0] == 0 && prev->name[0] != 0)
                e->ordinal = 1;
            else if (e->name[0] == 0)
                e->ordinal = prev->ordinal + 1;
            else
                e->ordinal = index + 1;
        }
        e->datetime_sub = 0;
        e->nullable[0] = 0;
    }
    // Runs after the table's defaults, because the length is derived from the final column size: a
    // DECIMAL of size 10 gets 12, room for the sign and the decimal point.
    if (e->odbc_type == 3 || e->odbc_type == 2)
        e->buffer_length = static_cast<int16_t>(e->column_size + 2);
    else if (e->odbc_type == 12 || e->odbc_type == 1)
        e->buffer_length = static_cast<int16_t>(e->column_size);
    else if (e->odbc_type == 93 || e->odbc_type == 11)
        e->column_size = 25;
}

void cli_proccol_fill_type(cli_stmt *stmt)
{
    // An index outside the block, or no block at all, leaves everything as it is; the first entry
    // has no predecessor to pass on.
    const int16_t i = stmt->param_index;
    if (stmt->param_block == nullptr || i < 0 || i >= CLI_PROC_PARAMS)
        return;
    cli_cat_param_entry *e = &stmt->param_block->entries[i];
    cli_proccol_complete(e, i > 0 ? e - 1 : nullptr, i, cli_is_odbc3(&stmt->h) != 0);
}

int16_t cli_server_to_odbc_type(cli_stmt *stmt, int32_t code, int32_t length_word)
{
    // The lookup of the SQL type table on a scratch statement of the connection, so that a
    // code without an entry posts nothing where the application sees it.
    cli_stmt scratch{};
    scratch.h.type = CLI_STMT;
    scratch.dbc = stmt->dbc;
    cli_descrec rec{};
    rec.length_word = length_word;
    int32_t warn = 0;
    // Only the low byte selects the type, so 0x102 is looked up as 2. Success alone is not enough:
    // the record must also have received a table entry.
    const bool found = cli_sqltype_by_server(&scratch, code & 0xFF, &rec, &warn) == CLI_OK && rec.type_entry != nullptr;
    cli_diag_free(&scratch.h);
    return found ? rec.type_entry->odbc_type : CLI_PROC_TYPE_UNKNOWN;
}

bool cli_cat_like_match(const char *name, const char *pattern) { return pc_like_at(name, pattern); }
