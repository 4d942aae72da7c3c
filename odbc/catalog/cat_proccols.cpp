// SQLProcedureColumns' row fetcher, the reading of a routine's text, the LIKE lookup and the
// column routines of the parameter rows (cat_proccols.h).
#include "catalog/cat_proccols.h"

#include "catalog/cat_cols.h"
#include "catalog/cat_frame.h"
#include "catalog/cat_internal.h"
#include "catalog/cat_procs.h"
#include "conv/values.h"
#include "fetch.h"
#include "proto/proto.h"
#include "types/row_layout.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns each procedure row of the catalog query into a run of parameter rows. cli_proccol_fetch
// takes a procedure from the server, has cli_proccol_parse read its text through an internal
// statement into stmt->param_block, and steps param_index over the entries whose names match.
// next_proc stays on the statement between calls and tells whether to fetch a procedure or advance
// to the next parameter. The column routines reach their entry through pc_current, which gives
// null for an index outside the block; they then deliver NULL or, for texts, the empty text.
cli_cat_param_entry *pc_current(cli_stmt *stmt)
{
    const int16_t i = stmt->param_index;
    if (stmt->param_block == nullptr || i < 0 || i >= CLI_PROC_PARAMS)
        return nullptr;
    return &stmt->param_block->entries[i];
}

// Writes a two-byte integer whatever type the application bound, since its descriptor is not
// passed in; v must fit 16 bits.
SQLRETURN pc_short(cli_descrec *ird, void *target, SQLLEN *length, int32_t v, bool null)
{
    if (null)
        return cli_catcol_deliver_null(ird, length);
    *static_cast<int16_t *>(target) = static_cast<int16_t>(v);
    *length = 2;
    return CLI_OK;
}

// The four-byte counterpart of pc_short, for sizes, lengths and the ordinal.
SQLRETURN pc_long(cli_descrec *ird, void *target, SQLLEN *length, int32_t v, bool null)
{
    if (null)
        return cli_catcol_deliver_null(ird, length);
    *static_cast<int32_t *>(target) = v;
    *length = 4;
    return CLI_OK;
}

// A text of the entry: the empty text once with length 0, cut with 01004 like every
// character column.
SQLRETURN pc_text(cli_stmt *stmt, const char *text, void *target, SQLLEN *length, cli_descrec *ird,
                  cli_descrec *ard, int32_t *warn)
{
    return cli_col_piece(stmt, text, static_cast<int32_t>(std::strlen(text)), target, length, ird, ard, 1, warn);
}

// The LIKE lookup of the current entry's type: 0 with the entry's type set (-110 when the
// reference has no table or column, or no column is found), or the lookup's error.
SQLRETURN pc_like_lookup(cli_stmt *stmt, cli_cat_param_entry *e, int32_t *warn)
{
    // The reference is split at the first dot: "customer.lname" gives table customer and column
    // lname. Each part is cut to 129 bytes.
    const char *dot = std::strchr(e->type_name, '.');
    const std::string table = dot != nullptr ? std::string(static_cast<const char *>(e->type_name), dot).substr(0, 129) : "";
    const std::string column = dot != nullptr ? std::string(dot + 1).substr(0, 129) : "";
    if (table.empty() || column.empty()) {
        // Completed as a type not known, like a reference to a column that is not there.
        e->odbc_type = CLI_PROC_TYPE_UNKNOWN;
        cli_proccol_fill_type(stmt);
        return CLI_OK;
    }
    const std::string q = stmt->cat_qualifier;
    // Tables of the same name under several owners can match; distinct folds equal type and length
    // pairs, and one row is read.
    const std::string text = "select distinct coltype,collength from " + q + "velmorta.syscolumns c, " + q +
                             "velmorta.systables t \t\t        where c.tabid = t.tabid and t.tabname = '" +
                             cli_cat_inside(table.c_str()) + "' and c.colname = '" + cli_cat_inside(column.c_str()) +
                             "'";
    cli_cat_internal in(stmt->dbc, stmt->wide_call, true);
    if (in.stmt == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    SQLSMALLINT coltype = 0, collength = 0;
    SQLLEN ind = 0;
    // A run that fails becomes SQL_ERROR without a fetch and falls through to the error branch
    // below.
    SQLRETURN rc = in.run(text) ? in.fetch() : SQL_ERROR;
    if (rc == SQL_NO_DATA) {
        // No such column: the parameter's type is not known, and the rows go on.
        e->odbc_type = CLI_PROC_TYPE_UNKNOWN;
        cli_proccol_fill_type(stmt);
        return CLI_OK;
    }
    // Each step runs only after the one before succeeded, so rc keeps the first failure.
    if (cli_cat_ok(rc))
        rc = in.get(1, SQL_C_SSHORT, &coltype, 0, &ind);
    if (cli_cat_ok(rc))
        rc = in.get(2, SQL_C_SSHORT, &collength, 0, &ind);
    if (!cli_cat_ok(rc)) {
        // The error was posted on the internal statement, which the application cannot see, so it
        // is moved to the application's own.
        cli_diag_move(&stmt->h, &in.stmt->h);
        return CLI_ERROR;
    }
    // Only the low byte of coltype is the type code: 269 (256 + 13) gives 13. The unsigned cast
    // keeps a length above 32767 from turning negative.
    e->odbc_type = cli_server_to_odbc_type(stmt, coltype & 0xFF, static_cast<uint16_t>(collength));
    e->buffer_length = collength;
    // The referenced column's own size, which the type table's row would replace: a
    // character column's length (a VARCHAR's maximum in the low byte), a DECIMAL's
    // precision and scale.
    const auto word = static_cast<uint16_t>(collength);
    switch (coltype & 0xFF) {
    case 0: e->column_size = word; break;
    // A word of 2640 (10 * 256 + 80) gives a size of 80.
    case 13: e->column_size = word & 0xFF; break;
    // Precision is in the high byte and scale in the low one: 2562 (10 * 256 + 2) gives size 10
    // and 2 digits. A low byte of 255 gives 0 digits.
    case 5: case 8:
        e->column_size = word >> 8;
        e->decimal_digits = static_cast<int16_t>((word & 0xFF) == 0xFF ? 0 : word & 0xFF);
        break;
    default: break;
    }
    // Called after the type and sizes are set; it is given only the statement, so param_index must
    // still point at this entry.
    cli_proccol_fill_type(stmt);
    return CLI_OK;
}

// The row's procedure id (query column 4).
int32_t pc_procedure_id(cli_stmt *stmt, int32_t *warn)
{
    int32_t id = 0;
    // A failed read gives 0, which cli_proccol_parse treats as no procedure to read.
    if (cli_catcol_row_long(stmt, cli_catcol_rec(stmt, 4), &id, warn) != CLI_OK)
        return 0;
    return id;
}

// The query's columns laid out in the row fetched without its conversions.
SQLRETURN pc_layout(cli_stmt *stmt, int32_t *warn)
{
    // buffered_row counts from 1 and row_lens from 0, so row 1 uses length 0; a value of 0 means
    // no row and ends in the error below.
    const int32_t i = stmt->buffered_row - 1;
    if (stmt->cur_row == nullptr || stmt->row_lens == nullptr || i < 0 || i >= stmt->rows_held)
        return cli_post_error(&stmt->h, CLI_E_PROTOCOL, warn);
    return cli_row_layout(stmt, stmt->cur_row, static_cast<size_t>(stmt->row_lens[i]), warn);
}

// The bound columns of the current parameter row, as the ordinary fetch converts them:
// every column starts afresh, and every bound one is converted, also after one that failed
// or was cut, so that no bound buffer keeps an earlier row's value.
SQLRETURN pc_transfer(cli_stmt *stmt, int32_t *warn)
{
    cli_desc *ard = stmt->cur_ard;
    SQLRETURN result = CLI_OK;
    // Starts at record 0, unlike the conversion loop below, so that record is reset too but not
    // converted. Without the reset, a column read part-way for one parameter would keep that state
    // for the next.
    for (int32_t c = 0; c <= stmt->ird.count; ++c) {
        stmt->ird.recs[c].returned = 0;
        stmt->ird.recs[c].value_complete = 0;
    }
    for (int32_t c = 1; c <= stmt->ird.count; ++c) {
        cli_descrec *ird = &stmt->ird.recs[c];
        // The bounds are tested before recs[c] is read, as the application may have bound fewer
        // columns than the result has.
        if (c > ard->count || c >= ard->capacity || ard->recs[c].data_ptr == nullptr)
            continue;
        cli_descrec *app = &ard->recs[c];
        // The converter is set up on first use and kept for later rows; if that fails, the other
        // columns are still converted.
        if ((ird->conv_ready == 0 || ird->conv == nullptr) && cli_col_conv_setup(stmt, c, ird, app, warn) != CLI_OK) {
            result = CLI_ERROR;
            continue;
        }
        stmt->cur_impl = ird;
        stmt->cur_app = app;
        // The offset is applied to the record only while the converter runs, and taken off before
        // rc is looked at, so no outcome can leave it applied for the next row.
        cli_descrec_offset_on(ard, app);
        // Each converter gets its own flag, so one column cannot clear a warning raised by
        // another.
        int32_t w = 0;
        const SQLRETURN rc = ird->conv(stmt, ird, app, &w);
        cli_descrec_offset_off(app);
        if (w != 0)
            *warn = 1;
        // An error outranks a warning and stays: CLI_INFO, CLI_ERROR, CLI_OK in turn give
        // CLI_ERROR. SQL_NO_DATA from a converter does not count as a failure.
        if (rc != CLI_OK && rc != CLI_INFO && rc != SQL_NO_DATA)
            result = CLI_ERROR;
        else if ((rc == CLI_INFO || w != 0) && result == CLI_OK)
            result = CLI_INFO;
    }
    return result;
}

}   // namespace

SQLRETURN cli_proccol_parse(cli_stmt *stmt, int32_t *warn)
{
    // Allocated on first use and reused for the procedures that follow.
    if (stmt->param_block == nullptr) {
        stmt->param_block = static_cast<cli_cat_param_block *>(std::calloc(1, sizeof(cli_cat_param_block)));
        if (stmt->param_block == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    }
    // Must come before any return below: kind 0 marks the end of the list, so a cleared block
    // reads as empty and shows no parameters of an earlier procedure.
    std::memset(stmt->param_block, 0, sizeof(cli_cat_param_block));
    const int32_t id = pc_procedure_id(stmt, warn);
    if (id <= 0)
        return CLI_OK;
    cli_cat_internal in(stmt->dbc, stmt->wide_call, true);
    if (in.stmt == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    const std::string q = stmt->cat_qualifier;
    const std::string where = "velmorta.sysprocbody p where p.procid=" + std::to_string(id) + " and p.datakey='T'";
    SQLSMALLINT count = 0;
    SQLLEN ind = 0;
    int32_t w = 0;
    // The tests run left to right and stop at the first failure, so count is read only from a
    // fetched row.
    if (!in.run("select count(*) from " + q + where) || !cli_cat_ok(in.fetch()) ||
        !cli_cat_ok(in.get(1, SQL_C_SSHORT, &count, 0, &ind)) || ind == SQL_NULL_DATA)
        return 1;
    (void)cli_stmt_free(in.stmt, SQL_CLOSE, &w);
    if (count <= 0)
        return CLI_OK;
    // The pieces join by the lengths read; the buffer grows with what is read.
    size_t cap = static_cast<size_t>(count) * 256 + 1, used = 0;
    // Room for 256 bytes a row plus the terminator: 3 rows take 769 bytes.
    auto *text = static_cast<char *>(std::malloc(cap));
    if (text == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    // Makes the buffer a valid empty string even if no piece is read.
    text[0] = 0;
    if (!in.run("select p.seqno, p.data from " + q + where + " order by 1")) {
        std::free(text);
        return 1;
    }
    // A failed fetch or read ends the loop, and the text joined so far is what gets parsed.
    for (int32_t row = 0; row < count; ++row) {
        // 256 characters and the terminator that SQL_C_CHAR adds.
        char piece[257];
        SQLSMALLINT seqno = 0;
        if (!cli_cat_ok(in.fetch()) || !cli_cat_ok(in.get(1, SQL_C_SSHORT, &seqno, 0, &ind)))
            break;
        piece[0] = 0;
        if (!cli_cat_ok(in.get(2, SQL_C_CHAR, piece, sizeof piece, &ind)))
            break;
        // A NULL piece adds nothing to the text.
        const size_t n = ind == SQL_NULL_DATA ? 0 : std::strlen(piece);
        if (used + n + 1 > cap) {
            // Held apart from text, because a failed realloc returns null and leaves the old
            // block, which must still be freed.
            auto *grown = static_cast<char *>(std::realloc(text, used + n + 1));
            if (grown == nullptr) {
                std::free(text);
                return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
            }
            text = grown;
            cap = used + n + 1;
        }
        std::memcpy(text + used, piece, n);
        used += n;
        // The copy leaves out the piece's terminator, so the joined text is ended again each time.
        text[used] = 0;
    }
    (void)cli_stmt_free(in.stmt, SQL_CLOSE, &w);
    // The parser works on this buffer, so it is freed only after the parse and the cleanup; the
    // result is kept in parsed meanwhile.
    cli_proctext_start(stmt->param_block, &stmt->param_index, text);
    const int16_t parsed = cli_proctext_parse(stmt, warn);
    cli_proctext_cleanup(stmt->param_block);
    std::free(text);
    return parsed;
}

// Each call returns at most one parameter row. The loop passes over procedures without parameters
// and names that do not match, and every way out is a break, so that work is freed.
SQLRETURN cli_proccol_fetch(cli_stmt *stmt, int32_t *warn)
{
    char *work = static_cast<char *>(std::malloc(257));
    if (work == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    SQLRETURN rc = CLI_OK;
    for (;;) {
        // Must be non-zero on the first call, when there is no parameter list yet.
        if (stmt->next_proc != 0) {
            // With retrieval off, the fetch does not fill the application's buffers from the
            // procedure row; the setting is put back at once, whatever the fetch returned.
            const int32_t retrieve = stmt->retrieve_data;
            stmt->retrieve_data = SQL_RD_OFF;
            rc = cli_fetch_from_server(stmt, warn);
            stmt->retrieve_data = retrieve;
            if (rc == SQL_NO_DATA) {
                stmt->end_of_data = 1;
                break;
            }
            if (rc != CLI_OK && rc != CLI_INFO)
                break;
            // The procedure id, and any result column taken straight from the query, is read from
            // the row through this layout.
            if (rc = pc_layout(stmt, warn); rc != CLI_OK)
                break;
            // A flag of its own, so a warning while reading the routine's text does not become one
            // of this fetch.
            int32_t w = 0;
            (void)cli_proccol_parse(stmt, &w);
            const bool any = stmt->param_block != nullptr && stmt->param_block->entries[0].kind != 0;
            // With -1, next_proc stays set and the loop goes straight on to the next procedure.
            stmt->param_index = static_cast<int16_t>(any ? 0 : -1);
            if (any)
                stmt->next_proc = 0;
        } else {
            ++stmt->param_index;
        }
        if (stmt->param_index < 0)
            continue;
        // The index is tested before the entry is read, since a full block has no closing entry of
        // kind 0. With three parameters, index 3 has kind 0: the index goes back to -1 and the
        // next pass fetches a procedure.
        if (stmt->param_index >= CLI_PROC_PARAMS || stmt->param_block->entries[stmt->param_index].kind == 0) {
            stmt->param_index = -1;
            stmt->next_proc = 1;
            continue;
        }
        // Trimmed in a copy, as the statement's own pattern is needed again for each later
        // parameter; byte 256 is forced to 0 so the copy always ends.
        std::memcpy(work, stmt->col_pattern, 257);
        work[256] = 0;
        const char *pattern = cli_cat_trim(work);
        // next_proc is 0 here, so going on advances to the next parameter of the same procedure.
        if (!cli_cat_like_match(stmt->param_block->entries[stmt->param_index].name, pattern != nullptr ? pattern : ""))
            continue;
        stmt->next_proc = 0;
        // Must precede the transfer, whose column routines read the completed entry.
        cli_proccol_fill_type(stmt);
        // The index stays on this entry even after a conversion error, so the next call goes on
        // with the following parameter.
        rc = pc_transfer(stmt, warn);
        break;
    }
    std::free(work);
    return rc;
}

// ---- the column routines -----------------------------------------------------------------

SQLRETURN cli_proccol_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_text(stmt, e != nullptr ? e->name : "", target, length, ird, ard, warn);
}

SQLRETURN cli_proccol_kind(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *, int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_short(ird, target, length, e != nullptr ? e->kind : 0, e == nullptr);
}

SQLRETURN cli_proccol_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                int32_t *warn)
{
    cli_cat_param_entry *e = pc_current(stmt);
    if (e == nullptr)
        return cli_catcol_deliver_null(ird, length);
    // Type 0 marks an entry whose type must still be looked up. The result is stored in the entry,
    // so a type other than 0 is not looked up again.
    if (e->odbc_type == 0) {
        if (const SQLRETURN rc = pc_like_lookup(stmt, e, warn); rc != CLI_OK)
            return rc;
    }
    return pc_short(ird, target, length, e->odbc_type, false);
}

SQLRETURN cli_proccol_type_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                int32_t *warn)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_text(stmt, e != nullptr ? e->type_name : "", target, length, ird, ard, warn);
}

SQLRETURN cli_proccol_column_size(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                  int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    // A negative size stands for one not known and is delivered as NULL; 0 is delivered as 0.
    return pc_long(ird, target, length, e != nullptr ? e->column_size : 0, e == nullptr || e->column_size < 0);
}

SQLRETURN cli_proccol_buffer_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                    int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_long(ird, target, length, e != nullptr ? e->buffer_length : 0, e == nullptr || e->buffer_length < 0);
}

SQLRETURN cli_proccol_decimal_digits(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                     int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    // Zero digits is a real answer, as for a DECIMAL without a scale, so only a negative value
    // gives NULL.
    return pc_short(ird, target, length, e != nullptr ? e->decimal_digits : 0, e == nullptr || e->decimal_digits < 0);
}

SQLRETURN cli_proccol_radix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *, int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    // Unlike the sizes, a radix of 0 also gives NULL.
    return pc_short(ird, target, length, e != nullptr ? e->radix : 0, e == nullptr || e->radix <= 0);
}

SQLRETURN cli_proccol_datetime_sub(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                   int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_short(ird, target, length, e != nullptr ? e->datetime_sub : 0, e == nullptr || e->datetime_sub == 0);
}

SQLRETURN cli_proccol_octet_length(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                                   int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    // SQL_CHAR, SQL_VARCHAR and SQL_LONGVARCHAR; other types get NULL, since the octet length
    // applies here to character data only.
    const bool chars = e != nullptr && (e->odbc_type == 1 || e->odbc_type == 12 || e->odbc_type == -1);
    return pc_long(ird, target, length, chars ? e->buffer_length : 0, !chars || e->buffer_length < 0);
}

SQLRETURN cli_proccol_ordinal(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                              int32_t *)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    // Ordinal 0 is delivered as a value; only a negative one becomes NULL.
    return pc_long(ird, target, length, e != nullptr ? e->ordinal : 0, e == nullptr || e->ordinal < 0);
}

SQLRETURN cli_proccol_is_nullable(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                                  int32_t *warn)
{
    const cli_cat_param_entry *e = pc_current(stmt);
    return pc_text(stmt, e != nullptr ? e->nullable : "", target, length, ird, ard, warn);
}
