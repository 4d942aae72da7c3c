// The key catalog's query texts (cat_keys.h).
#include "catalog/cat_keys.h"

#include "catalog/cat_frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// A piece with each "%s" replaced by the next of the texts and each "%d" by the next
// number, in order.
std::string keys_piece(const char *piece, std::initializer_list<const char *> texts,
                       std::initializer_list<int32_t> numbers)
{
    // Texts and numbers come from two separate lists, so only the order within each kind matters.
    // With {"db:"} and {3}, "i.part%d from %st" becomes "i.part3 from db:t".
    std::string out;
    auto t = texts.begin();
    auto n = numbers.begin();
    // The scan runs over piece alone: an inserted text is not searched again, so a "%d" inside a
    // qualifier stays as it is. A marker whose list has run out is copied through literally, as is
    // any other "%".
    for (const char *p = piece; *p != 0; ++p) {
        if (p[0] == '%' && p[1] == 's' && t != texts.end()) {
            out += *t++;
            ++p;
            continue;
        }
        if (p[0] == '%' && p[1] == 'd' && n != numbers.end()) {
            out += std::to_string(*n++);
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// name between single quotes, each quote inside written twice.
std::string keys_literal(const char *name) { return "'" + cli_cat_inside(name) + "'"; }

// Builds a repeated-part text in two passes: emit writes the same pieces into the measuring
// and the writing text.  0, or 11061 (no memory, or more written than measured).
SQLRETURN keys_two_pass(cli_stmt *stmt, const std::function<void(cli_cat_text &)> &emit, const char *order,
                        std::string *text, int32_t *warn)
{
    // With no buffer, this text only counts. emit therefore has to produce the same pieces on both
    // calls, and must not depend on anything the first call changes.
    cli_cat_text measure;
    emit(measure);
    cli_cat_text t;
    // The order clause is not part of the measured text, so its length is asked for as extra
    // bytes. On failure the error is already posted and there is no buffer to free here.
    if (!cli_cat_text_alloc(stmt, measure, std::strlen(order), &t, warn))
        return CLI_ERROR;
    emit(t);
    t.put(order);
    // From here the buffer belongs to this function, so both this exit and the normal one free it.
    // *text is assigned only on success and keeps its former value otherwise.
    if (t.over) {
        std::free(t.buf);
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    }
    text->assign(t.buf, t.len);
    std::free(t.buf);
    return CLI_OK;
}

// The owner and table conditions of SQLStatistics and SQLSpecialColumns (alias t): the
// owner when a schema is given, the folded, unquoted table.
SQLRETURN keys_conditions(cli_stmt *stmt, const cli_keys_table &a, bool equal, std::string *cond, char *owner,
                          char *table, int32_t *warn)
{
    // With "like", wildcards in the names stay active; with "=", the names are compared as plain
    // text. Both names use the same operator.
    const char *op = equal ? " = " : " like ";
    // Both buffers are emptied first, so an absent name reads as "" to the caller. *cond is only
    // appended to, so what the caller put there beforehand stays in front.
    owner[0] = 0;
    table[0] = 0;
    if (a.schema != nullptr) {
        // The literal is built from the 67-byte buffer, so the caller's copy and the query hold
        // the same owner. An empty but non-NULL schema still adds a condition, comparing the owner
        // with ''.
        std::snprintf(owner, 67, "%s", cli_cat_owner(a.schema).c_str());
        *cond += std::string(" and t.owner") + op + keys_literal(owner) + " ";
    }
    if (a.table != nullptr) {
        // Folding can fail after the owner condition was appended, so *cond is incomplete when an
        // error is returned and must not be used.
        if (cli_cat_object_name(stmt, a.table, static_cast<int32_t>(std::strlen(a.table)), table, warn) != CLI_OK)
            return CLI_ERROR;
        *cond += std::string(" and t.tabname") + op + keys_literal(table) + " ";
    }
    return CLI_OK;
}

// "where 1 = 1" is there so that conditions, which all begin with " and ", can follow directly.
// The thirteen columns must line up in number and meaning with those of index_standard, which is
// joined to this text by union.
const char *const statistics_standard =
    " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, ' ', ' ', 'F' from %svelmorta.systables "
    "t where 1 = 1 ";
// Here columns 11 and 12 carry the table's nrows and npused; the index parts put i.nunique and
// i.leaves in the same places.
const char *const statistics_other =
    " select 'Q', t.owner, t.tabname, 'Z', ' ',         ' ', 'S', 0, ' ', 0, t.nrows, t.npused, 'F' from "
    "%svelmorta.systables t where 1 = 1 ";
// One select per key position: for k = 2 it reports 2 as the position and joins the column whose
// colno is the absolute value of i.part2. ABS lets a negative part find its column, while the
// selected i.part2 keeps its sign.
const char *const index_standard =
    " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, c.colname, i.part%d, ' ', "
    "' ', 'F' from %svelmorta.systables t, %svelmorta.sysindexes i, %svelmorta.syscolumns c where t.tabid = i.tabid "
    "and c.tabid = i.tabid and c.colno = ABS(i.part%d) ";
const char *const index_other =
    " union select 'Q', t.owner, t.tabname,  i.idxtype, i.owner, i.idxname, i.clustered, %d, c.colname, i.part%d, "
    "i.nunique, i.leaves, 'F' from %svelmorta.systables t, %svelmorta.sysindexes i, %svelmorta.syscolumns c where "
    "t.tabid = i.tabid and c.tabid = i.tabid and c.colno = ABS(i.part%d) ";

// The key-column form's column table takes the qualifier too, so that a catalog naming
// another database reads that database's columns.
const char *const special_key_part =
    "SELECT 2, c.colname, c.coltype, 'T', c.colno, c.collength, 0, 1 FROM %svelmorta.systables t, "
    "%svelmorta.sysconstraints k, %svelmorta.sysindexes i, %svelmorta.syscolumns c WHERE k.tabid=t.tabid and "
    "k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid = i.tabid and c.colno = ABS(i.part%d)";
// Yields eight columns, as the key-column form does. Its own where clause lets the condition text
// follow with " and ".
const char *const special_rowid =
    " select 1, 'ROWID       ', 4, 'INTEGER   ', 10, 4, 0, 2 from %svelmorta.systables t where t.tabtype = 'T' ";

// The constraint leads to its index by table and index name, and the index part leads to the
// column. Column 5 is the key position, which the order clause sorts on.
const char *const primary_key_part =
    " select 'Q', t.owner, t.tabname,  c.colname, %d, k.constrname from %svelmorta.systables t, "
    "%svelmorta.sysconstraints k, %svelmorta.sysindexes i,%svelmorta.syscolumns c where k.tabid=t.tabid and "
    "k.constrtype='P' and i.tabid=k.tabid and i.idxname=k.idxname and c.tabid=i.tabid and c.colno=ABS(i.part%d)";

// pt, pc, pi and pk describe the referenced side; ft, fc, fi and fk the referencing one; r links
// the two constraints. Using the same part number on both indexes pairs the nth column of one key
// with the nth of the other.
const char *const foreign_key_part =
    "SELECT 'Q',pt.owner,pt.tabname,pc.colname,'Q',ft.owner, ft.tabname,fc.colname,%d, "
    "r.updrule,r.delrule,fk.constrname,pk.constrname FROM %svelmorta.systables pt, %svelmorta.syscolumns pc, "
    "%svelmorta.sysindexes pi, %svelmorta.sysconstraints pk, %svelmorta.systables ft, %svelmorta.syscolumns fc, "
    "%svelmorta.sysindexes fi, %svelmorta.sysconstraints fk, %svelmorta.sysreferences r WHERE pt.tabid=pc.tabid AND "
    "pc.tabid=pi.tabid AND pt.tabid=pk.tabid AND pk.constrid=r.primary AND r.constrid=fk.constrid AND "
    "pi.idxname=pk.idxname AND fi.idxname=fk.idxname AND ft.tabid=fc.tabid AND fc.tabid=fi.tabid AND "
    "ft.tabid=fk.tabid AND pc.colno=ABS(pi.part%d) AND fc.colno=ABS(fi.part%d)";

const char *const probe_part =
    "SELECT i.idxname FROM %svelmorta.systables t, %svelmorta.sysindexes i             WHERE ( t.tabname = %s OR "
    "t.tabname = %s ) AND i.part%d <> 0 ";

}   // namespace

SQLRETURN cli_statistics_text(cli_stmt *stmt, const cli_keys_table &a, bool metadata_id, bool odbc3,
                              bool standard_engine, bool unique_only, const char *qualifier, std::string *text,
                              int32_t *warn)
{
    std::string cond;
    // The query still runs and describes its columns but returns no rows. The condition goes into
    // the table row's select and every index part, so none of them can contribute one.
    if (a.table == nullptr || a.table[0] == 0)
        cond += " and 1 = 0 ";
    char owner[67], table[257];
    if (keys_conditions(stmt, a, metadata_id && odbc3, &cond, owner, table, warn) != CLI_OK)
        return CLI_ERROR;
    // The unique filter is kept out of the first select, which has no sysindexes alias i; the
    // table row thus appears with unique_only as well.
    const std::string index_cond = cond + (unique_only ? " and i.idxtype = 'U' " : "");
    const int32_t positions = standard_engine ? 8 : 16;
    const std::string head = keys_piece(standard_engine ? statistics_standard : statistics_other, {qualifier}, {});
    // Sorting on column 4 descending places the table row's 'Z' ahead of the 'U' index rows.
    // Column 8, the key position, comes last so that an index's columns stay in key order.
    return keys_two_pass(
        stmt,
        [&](cli_cat_text &t) {
            t.put(head.c_str());
            t.put(cond.c_str());
            for (int32_t k = 1; k <= positions; ++k) {
                t.put(keys_piece(standard_engine ? index_standard : index_other, {qualifier, qualifier, qualifier},
                                 {k, k, k})
                          .c_str());
                t.put(index_cond.c_str());
            }
        },
        " order by 4 desc, 7, 5, 6, 8 ", text, warn);
}

SQLRETURN cli_statistics_update_text(cli_stmt *stmt, const cli_keys_table &a, const char *qualifier,
                                     std::string *text, int32_t *warn)
{
    // The names stand as identifiers in the statement.
    const bool with_owner = a.schema != nullptr && a.schema[0] != 0;
    // The names go into the statement bare, not as quoted literals, so doubling quotes would not
    // help and they are checked instead. An empty schema counts as none.
    if (a.table == nullptr || !cli_cat_name_allowed(a.table, false) ||
        (with_owner && !cli_cat_name_allowed(a.schema, false)))
        return cli_post_error_v(&stmt->h, &stmt->h, CLI_E_CAT_LENGTH, CLI_E_CAT_LENGTH, warn);
    *text = "UPDATE STATISTICS FOR TABLE ";
    if (with_owner)
        *text += std::string(qualifier) + a.schema + ".";
    *text += a.table;
    return CLI_OK;
}

SQLRETURN cli_special_condition(cli_stmt *stmt, const cli_keys_table &a, int32_t identifier_type, int32_t scope,
                                bool metadata_id, bool odbc3, std::string *cond, char *owner, char *table,
                                int32_t *warn)
{
    // Cleared here because keys_conditions only appends. An unsupported identifier type or scope
    // leads to an empty result, not an error; if both are unsupported, the false condition simply
    // appears twice.
    cond->clear();
    if (identifier_type != SQL_BEST_ROWID)
        *cond += " and 1 = 0 ";
    if (scope != SQL_SCOPE_CURROW && scope != SQL_SCOPE_TRANSACTION)
        *cond += " and 1 = 0 ";
    return keys_conditions(stmt, a, metadata_id && odbc3, cond, owner, table, warn);
}

std::string cli_fragment_count_text(const char *qualifier, const char *owner, const char *table)
{
    std::string t = keys_piece("select count(*) from %svelmorta.systables t, %svelmorta.sysfragments f where t.tabid "
                               "= f.tabid and f.fragtype = 'T' and t.tabname like ",
                               {qualifier, qualifier}, {}) +
                    keys_literal(table);
    // Matches keys_conditions, which leaves the owner buffer empty when no schema was given.
    // Neither name is folded or unquoted here, so both must arrive already in the form the catalog
    // stores.
    if (owner != nullptr && owner[0] != 0)
        t += " and t.owner like " + keys_literal(owner);
    return t;
}

std::string cli_special_text(const char *qualifier, bool fragmented, const std::string &cond)
{
    if (!fragmented)
        return keys_piece(special_rowid, {qualifier}, {}) + cond;
    std::string t;
    // cond is repeated in each of the 16 selects, since a where clause covers only its own part of
    // the union. Parts 1 to 15 are followed by " union ", part 16 by the order clause.
    for (int32_t k = 1; k <= 16; ++k)
        t += keys_piece(special_key_part, {qualifier, qualifier, qualifier, qualifier}, {k}) + cond +
             (k < 16 ? " union " : " order by 1");
    return t;
}

SQLRETURN cli_primary_keys_text(cli_stmt *stmt, const cli_keys_table &a, const char *qualifier, std::string *text,
                                int32_t *warn)
{
    std::string cond;
    char owner[67], table[257];
    // Passing true makes the comparison "=" whatever the metadata-ID setting, so a "%" in a name
    // is not a wildcard.
    if (keys_conditions(stmt, a, true, &cond, owner, table, warn) != CLI_OK)
        return CLI_ERROR;
    return keys_two_pass(
        stmt,
        [&](cli_cat_text &t) {
            for (int32_t v = 1; v <= 16; ++v) {
                if (v > 1)
                    t.put(" union ");
                t.put(keys_piece(primary_key_part, {qualifier, qualifier, qualifier, qualifier}, {v, v}).c_str());
                t.put(cond.c_str());
            }
        },
        " order by 1, 2, 3, 5 ", text, warn);
}

SQLRETURN cli_foreign_keys_condition(cli_stmt *stmt, const cli_keys_table &pk, const cli_keys_table &fk,
                                     std::string *cond, char *pk_table, char *fk_table, int32_t *warn)
{
    cond->clear();
    pk_table[0] = 0;
    fk_table[0] = 0;
    const struct {
        const cli_keys_table &side;
        const char *alias;
        char *table;
    } sides[] = {{pk, "pt", pk_table}, {fk, "ft", fk_table}};
    // A side without a table is skipped whole: its schema adds no condition and its name buffer
    // stays empty. The aliases are those of foreign_key_part, so this text fits only that query.
    for (const auto &s : sides) {
        if (s.side.table == nullptr)
            continue;
        if (s.side.schema != nullptr)
            *cond += std::string(" and ") + s.alias + ".owner=" + keys_literal(cli_cat_owner(s.side.schema).c_str()) +
                     " ";
        if (cli_cat_object_name(stmt, s.side.table, static_cast<int32_t>(std::strlen(s.side.table)), s.table, warn) !=
            CLI_OK)
            return CLI_ERROR;
        *cond += std::string(" and ") + s.alias + ".tabname=" + keys_literal(s.table) + " ";
    }
    return CLI_OK;
}

std::string cli_foreign_keys_probe(const char *pk_qualifier, const char *fk_qualifier, const char *pk_table,
                                   const char *fk_table, int32_t k)
{
    // Both names are looked for in each catalog searched, so one select is enough when the
    // qualifiers are equal. If they differ, a second select with the same names and position is
    // joined by union.
    const std::string pk = keys_literal(pk_table), fk = keys_literal(fk_table);
    std::string t = keys_piece(probe_part, {pk_qualifier, pk_qualifier, pk.c_str(), fk.c_str()}, {k});
    // The foreign-key side in its own catalog, when that is another database's.
    if (std::strcmp(pk_qualifier, fk_qualifier) != 0)
        t += " union " + keys_piece(probe_part, {fk_qualifier, fk_qualifier, pk.c_str(), fk.c_str()}, {k});
    return t;
}

SQLRETURN cli_foreign_keys_text(cli_stmt *stmt, const cli_keys_table &pk, const cli_keys_table &fk,
                                const std::string &cond, int32_t positions, const char *pk_qualifier,
                                const char *fk_qualifier, std::string *text, int32_t *warn)
{
    // Given only the primary table, rows sort by the foreign table's columns 5 to 7; given only
    // the foreign table, by the primary's 1 to 3. Column 9, the key position, is last in each
    // case, keeping multi-column keys in order.
    const char *order = pk.table != nullptr && fk.table == nullptr   ? " order by 5,6,7,9 "
                        : pk.table == nullptr && fk.table != nullptr ? " order by 1,2,3,9 "
                                                                     : " order by 9 ";
    const char *p = pk_qualifier, *f = fk_qualifier;
    return keys_two_pass(
        stmt,
        [&](cli_cat_text &t) {
            // positions has to be at least 1: with 0 the loop writes nothing and the text would be
            // the order clause alone.
            for (int32_t r = 1; r <= positions; ++r) {
                if (r > 1)
                    t.put(" union ");
                // The nine qualifiers follow the from list: four tables of the primary side, four
                // of the foreign side, then sysreferences, which is read through the primary
                // qualifier.
                t.put(keys_piece(foreign_key_part, {p, p, p, p, f, f, f, f, p}, {r, r, r}).c_str());
                t.put(cond.c_str());
            }
        },
        order, text, warn);
}
