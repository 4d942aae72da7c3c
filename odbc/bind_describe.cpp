// Binding and describing: SQLBindParameter, SQLNumParams, SQLDescribeParam, SQLBindCol,
// SQLNumResultCols, SQLDescribeCol(W), SQLColAttribute(W), and the two calls every client
// makes after executing, SQLRowCount and SQLMoreResults.  Bindings are records of the
// statement's current APD and ARD; descriptions come from the IRD and IPD that the server's
// describe reply filled, through the record's entry of the type table.
#include "bind_describe.h"

#include "desc/desc_fields.h"
#include "desc/desc_text.h"
#include "proto/proto.h"
#include "session.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "datetime.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Posted as the secondary number beside CLI_E_GENERAL when SQLDescribeParam meets a statement that
// is neither an INSERT nor an UPDATE.
constexpr int32_t E_DESCRIBE_KIND_SEC = 11331;
// This number and the next go together to cli_post_error_v for the same mistake, negative decimal
// digits on a NUMERIC or DECIMAL parameter, one for ODBC 2 and one for ODBC 3.
constexpr int16_t DECIMAL_DIGITS_ODBC2 = 11075;
constexpr int16_t DECIMAL_DIGITS_ODBC3 = 11084;

// The diagnostics of a call are cleared; the row count of the last execution, which the
// diagnostic header carries, stays for SQLRowCount.
void clear_diag(cli_stmt *stmt)
{
    // The count sits in the same header that cli_diag_clear works on, so it is saved before the
    // clear and put back after it.
    const SQLLEN rows = stmt->h.row_count;
    cli_diag_clear(&stmt->h);
    stmt->h.row_count = rows;
}

// Common entry of the public calls: the handle is checked first, and its diagnostics are cleared
// only once it has proved to be a statement. On failure *out is left untouched, so callers must go
// straight to leave without using their statement pointer.
SQLRETURN enter(SQLHSTMT handle, cli_stmt **out, int32_t *warn)
{
    const SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, warn);
    if (rc != CLI_OK)
        return rc;
    *out = static_cast<cli_stmt *>(handle);
    clear_diag(*out);
    return CLI_OK;
}

// Counterpart of enter, called on every way out of the public functions, including after a failed
// enter. It passes the return code and the collected warnings to cli_api_exit; callers give a null
// handle when the handle itself was refused, so nothing is looked up through it.
SQLRETURN leave(SQLHSTMT handle, SQLRETURN rc, int32_t warn)
{
    return cli_api_exit(rc == CLI_BADHANDLE && handle == nullptr ? nullptr : static_cast<cli_handle *>(handle), rc,
                        warn);
}

// An abandoned wait means that the former owner ended without releasing the mutex, but the caller
// owns it all the same. It therefore counts as taken and has to be released like a normal one.
bool bd_lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// A statement with no environment to ask counts as ODBC 3; the old behaviour needs an explicit
// SQL_OV_ODBC2.
bool odbc3(cli_stmt *stmt)
{
    const cli_env *env = cli_env_of(&stmt->h);
    return env == nullptr || env->odbc_version != SQL_OV_ODBC2;
}

// Maps the ODBC 2 date and time codes 9, 10 and 11 to the ODBC 3 codes 91, 92 and 93, so that
// binding deals with one set of codes. Any other code passes through unchanged.
int16_t modern_datetime(int16_t t)
{
    switch (t) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    default: return t;
    }
}

// Type table entries hold functions for the attributes that depend on the column. An entry without
// a function for an attribute yields 0 for it.
int32_t attr(cli_sqltype_attr fn, cli_stmt *stmt, const cli_descrec *rec, int32_t *warn)
{
    return fn != nullptr ? fn(stmt, rec, warn) : 0;
}

// A column's entry of the type table, from its server type (the catalog column's for a
// catalog result): null with the lookup's error posted.
const cli_sqltype *column_entry(cli_stmt *stmt, cli_descrec *rec, int32_t *warn)
{
    // A catalog result describes its columns through catcol, whose server type takes precedence
    // over the type word of the record.
    const bool cat = rec->catcol.present != 0;
    const int32_t word = cat ? rec->catcol.server_type : rec->server_type_word;
    // The lookup stores its result in the record as well as checking it, which is why the record
    // is not const here and the entry is read back from it.
    if (cli_sqltype_by_server(stmt, word, rec, warn) != CLI_OK)
        return nullptr;
    return rec->type_entry;
}

// The column size as describing reports it: the catalog column's precision, the display
// size of date, time and interval columns (twice it plus 2 for intervals), else the size.
int32_t column_size(cli_stmt *stmt, const cli_descrec *rec, const cli_sqltype *e, int32_t *warn)
{
    if (rec->catcol.present != 0)
        return rec->catcol.precision;
    // The verbose codes tested here are 9 for date and time, 10 for interval and 11 for the old
    // timestamp code. An interval with a display size of 10 is reported as 2 * 10 + 2 = 22, a
    // timestamp with a display size of 19 as 19.
    if (rec->type >= 9 && rec->type <= 11) {
        const int32_t display = attr(e->display, stmt, rec, warn);
        return rec->type == SQL_INTERVAL ? 2 * display + 2 : display;
    }
    return attr(e->precision, stmt, rec, warn);
}

// Three sources in order of strength: the catalog's own answer, then the outer join, which makes
// the column's flag unreliable because unmatched rows bring nulls into NOT NULL columns, and last
// the flag from the describe reply.
int32_t column_nullable(const cli_stmt *stmt, const cli_descrec *rec)
{
    if (rec->catcol.present != 0)
        return rec->catcol.nullable;
    if (stmt->outer_join != 0)
        return SQL_NULLABLE_UNKNOWN;
    return rec->column_flags & CLI_COL_NULLABLE;
}

// A server column without a name gives an empty string instead of null, since the callers take
// strlen of the result or look at its first character without a test.
const char *column_name_text(const cli_descrec *rec)
{
    if (rec->catcol.present != 0)
        return rec->catalog_column_name;
    return rec->column_name != nullptr ? rec->column_name : "";
}

// Whether the name comes from the server in the data source's code set.
bool server_name(const cli_stmt *stmt, const cli_descrec *rec)
{
    // Three conditions must hold: the column is not a catalog one, the server described it, and
    // the statement has no locale of its own. If one fails, the name is not sent through the
    // translation library.
    return rec->catcol.present == 0 && rec->described != 0 && stmt->own_locale == 0;
}

// The interval type name: the entry's format filled with the leading precision and the
// fraction digits as the qualifier's fields need them.
std::string interval_name(const cli_descrec *rec, const cli_sqltype *e)
{
    // The qualifier packs total digits, start field and end field into one word. Taking the
    // distance from start to end off the total leaves the digits of the leading field: a length of
    // 9 with start 4 and end 10 gives 9 + 4 - 10 = 3.
    const int32_t q = rec->length_word;
    const int32_t start = TU_START(q);
    const int32_t end = TU_END(q);
    const int32_t leading = TU_LEN(q) + start - end;
    // End codes past TU_SECOND count fraction digits, so an end of TU_SECOND + 3 means three
    // digits, and an end at or before the second means none.
    const int32_t fraction = end > TU_SECOND ? end - TU_SECOND : 0;
    char text[96];
    // The number of arguments has to match the placeholders of the entry's format: a fraction
    // alone, leading digits and a fraction, or leading digits alone. The start is tested first
    // because an interval that starts in the fraction also ends there and would otherwise take the
    // second branch.
    if (start > TU_SECOND)
        std::snprintf(text, sizeof text, e->type_name, fraction);
    else if (end > TU_SECOND)
        std::snprintf(text, sizeof text, e->type_name, leading, fraction);
    else
        std::snprintf(text, sizeof text, e->type_name, leading);
    return text;
}

// The type code is the low byte of the server type word, so the mask keeps higher bits from
// spoiling the comparison. Catalog columns are left out because their type does not come from this
// word.
bool is_interval(const cli_descrec *rec) { return (rec->server_type_word & 0xFF) == 14 && rec->catcol.present == 0; }

// A failure of the translation library posted under its own number (an unknown one as
// -21004); a full output is a warning and the call goes on.
SQLRETURN post_xlat(cli_stmt *stmt, int32_t rc, int32_t *warn)
{
    if (rc == 0)
        return CLI_OK;
    if (rc == CLI_XLAT_FULL)
        return cli_post_error(&stmt->h, CLI_E_TEXT_CUT, warn);
    // Only numbers from CLI_XLAT_UNKNOWN up to CLI_XLAT_BAD_CHAR are posted as they come; anything
    // outside that range is folded into CLI_XLAT_UNKNOWN.
    if (rc < CLI_XLAT_UNKNOWN || rc > CLI_XLAT_BAD_CHAR)
        rc = CLI_XLAT_UNKNOWN;
    return cli_diag_post(&stmt->h, rc, warn);
}

#if defined(CLI_WIDE)

// A column name in wide characters: server names through the translation library when one
// is loaded, every other name (and every name without a library) through the UTF-16
// helpers from the UTF-8 the driver keeps.
SQLRETURN wide_name(cli_stmt *stmt, const cli_descrec *rec, std::vector<SQLWCHAR> &out, int32_t *warn)
{
    const char *text = column_name_text(rec);
    const auto n = static_cast<int32_t>(std::strlen(text));
    // One unit per byte and one for the terminator is enough for UTF-8, where a sequence never
    // yields more UTF-16 units than it has bytes: four bytes make at most two units.
    out.assign(static_cast<size_t>(n) + 1, 0);
    cli_dbc *dbc = stmt->dbc;
    // An empty name skips the library, as there is nothing to translate; the helper below then
    // produces just the terminator.
    if (server_name(stmt, rec) && dbc != nullptr && dbc->xlat.module != nullptr && n > 0) {
        int32_t in = n;
        // The library counts its output in bytes, going in as the space available and coming back
        // as the space used. For a name of 5 bytes room starts at 12; if it returns as 10, the
        // vector is cut to 10 / 2 + 1 = 6 units, the last one zero.
        int32_t room = (n + 1) * static_cast<int32_t>(sizeof(SQLWCHAR));
        const int32_t rc = cli_dsn_to_wide(dbc, text, &in, out.data(), &room);
        out.resize(static_cast<size_t>(room) / sizeof(SQLWCHAR) + 1);
        out.back() = 0;
        if (rc != 0 && post_xlat(stmt, rc, warn) != CLI_OK)
            return CLI_ERROR;
        return CLI_OK;
    }
    // The buffer was sized for the worst case, so it is cut to the units really written plus a
    // terminator. Callers measure the name by that terminator or hand its data on as a terminated
    // string.
    int32_t units = 0;
    cli_utf8_to_utf16(text, out.data(), out.size(), &units, true);
    out.resize(static_cast<size_t>(units) + 1);
    out.back() = 0;
    return CLI_OK;
}

// Lengths are in bytes on the outside and in characters for the copy: a buffer of 10 bytes offers
// 5 characters, and a text of 7 characters is reported as 14 bytes. After an error *length keeps
// its old value; a cut text still sets it.
SQLRETURN wide_text_out(cli_stmt *stmt, const SQLWCHAR *text, SQLPOINTER buf, int32_t bytes, SQLSMALLINT *length,
                        int32_t *warn)
{
    int32_t n = 0;
    const SQLRETURN rc =
        cli_copy_wstr_out(&stmt->h, text, static_cast<SQLWCHAR *>(buf), bytes / 2, &n, warn);
    if (rc == CLI_ERROR)
        return rc;
    *length = static_cast<SQLSMALLINT>(n * 2);
    return rc;
}

// Widens the driver's UTF-8 text before the common copy, so its length is reported in bytes of
// wide characters too. A null text is treated as an empty one, and one unit per byte plus the
// terminator is again enough room.
SQLRETURN ascii_text_out(cli_stmt *stmt, const char *text, SQLPOINTER buf, int32_t bytes, SQLSMALLINT *length,
                         int32_t *warn)
{
    std::vector<SQLWCHAR> w(std::strlen(text != nullptr ? text : "") + 1, 0);
    cli_utf8_to_utf16(text != nullptr ? text : "", w.data(), w.size(), nullptr, true);
    return wide_text_out(stmt, w.data(), buf, bytes, length, warn);
}

#else

// A column name in the client's bytes: server names through the translation library when
// one is loaded, else as they are.
SQLRETURN narrow_name(cli_stmt *stmt, const cli_descrec *rec, std::string &out, int32_t *warn)
{
    const char *text = column_name_text(rec);
    cli_dbc *dbc = stmt->dbc;
    const auto n = static_cast<int32_t>(std::strlen(text));
    if (server_name(stmt, rec) && dbc != nullptr && dbc->xlat.module != nullptr && n > 0) {
        // A translated name can be longer than its source, so the library is asked for the largest
        // size that n bytes can grow to, and one byte is added for a terminator.
        const int32_t cap = cli_xlat_expansion(dbc, n) + 1;
        std::vector<char> buf(static_cast<size_t>(cap), 0);
        int32_t in = n;
        int32_t room = cap;
        const int32_t rc = cli_dsn_to_narrow(dbc, text, &in, buf.data(), &room);
        // The returned length is believed only if it lies within the buffer; anything else gives
        // an empty name and avoids reading past the end.
        out.assign(buf.data(), static_cast<size_t>(room > 0 && room <= cap ? room : 0));
        // The length may include the terminator. It is dropped so that size() counts characters of
        // the name alone, which is what SQLDescribeCol reports.
        if (!out.empty() && out.back() == 0)
            out.pop_back();
        if (rc != 0 && post_xlat(stmt, rc, warn) != CLI_OK)
            return CLI_ERROR;
        return CLI_OK;
    }
    out = text;
    return CLI_OK;
}

// Here the client's characters are bytes, so buffer size and reported length need no conversion.
// After an error *length keeps its old value.
SQLRETURN ascii_text_out(cli_stmt *stmt, const char *text, SQLPOINTER buf, int32_t bytes, SQLSMALLINT *length,
                         int32_t *warn)
{
    int32_t n = 0;
    const SQLRETURN rc = cli_copy_str_out(&stmt->h, text, static_cast<char *>(buf), bytes, &n, warn);
    if (rc == CLI_ERROR)
        return rc;
    *length = static_cast<SQLSMALLINT>(n);
    return rc;
}

#endif

// The checks of the column-number argument of describing calls.
SQLRETURN column_record(cli_stmt *stmt, int32_t column, cli_descrec **rec, int32_t *warn)
{
    // Records are indexed by the column number itself, so the first column is recs[1] and the
    // highest valid index equals the count. Column 0 is refused here; cli_stmt_col_attr makes its
    // own check because it admits that column when bookmarks are on.
    if (column < 1 || column > stmt->ird.count || stmt->ird.recs == nullptr)
        return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    *rec = &stmt->ird.recs[column];
    return CLI_OK;
}

} // namespace

// ---- binding ------------------------------------------------------------------------------

SQLRETURN cli_stmt_bind_param(cli_stmt *stmt, int32_t number, int32_t io_type, int16_t value_type,
                              int16_t param_type, SQLULEN column_size, int16_t digits, SQLPOINTER value,
                              SQLLEN buffer_length, SQLLEN *length_ptr, int32_t *warn)
{
    // The old date and time codes are replaced before anything looks at the types, so every later
    // test and both descriptors see the ODBC 3 codes.
    value_type = modern_datetime(value_type);
    param_type = modern_datetime(param_type);
    if (stmt->h.state == 0)
        return CLI_BADHANDLE;
    // From CLI_STMT_NEED_DATA on, the bindings must not change, because an execution is still
    // waiting for values described by them.
    if (stmt->h.state >= CLI_STMT_NEED_DATA)
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    if (number < 1)
        return cli_post_error(&stmt->h, CLI_E_PARAM_NUMBER, warn);
    if (io_type != SQL_PARAM_INPUT && io_type != SQL_PARAM_INPUT_OUTPUT && io_type != SQL_PARAM_OUTPUT)
        return cli_post_error(&stmt->h, CLI_E_PARAM_DIRECTION, warn);
    // A null value pointer is accepted if no length pointer is given, or if the length says that
    // no buffer is needed: SQL_NULL_DATA, SQL_DATA_AT_EXEC, or SQL_LEN_DATA_AT_EXEC(n), which is
    // -100 - n. So a length of -150 passes, while 10 or SQL_NTS (-3) is refused. The length is
    // read now, at bind time.
    if (value == nullptr && length_ptr != nullptr && *length_ptr != SQL_NULL_DATA && *length_ptr != SQL_DATA_AT_EXEC &&
        *length_ptr > SQL_LEN_DATA_AT_EXEC_OFFSET)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    // The application side goes to the current APD, which can be changed for the statement,
    // whereas the parameter's own description goes to the IPD that is part of the statement.
    cli_desc *apd = stmt->cur_apd;
    cli_desc *ipd = &stmt->ipd;
    // Since record 0 exists, parameter n needs a capacity of at least n + 1, hence the comparison
    // with >=. Growing posts its error on the descriptor; the error is moved to the statement, the
    // handle on which the application will ask for it.
    if (number >= apd->capacity && cli_desc_grow(apd, number, warn) != CLI_OK) {
        cli_diag_move(&stmt->h, &apd->h);
        return CLI_ERROR;
    }
    if (number >= ipd->capacity && cli_desc_grow(ipd, number, warn) != CLI_OK) {
        cli_diag_move(&stmt->h, &ipd->h);
        return CLI_ERROR;
    }
    // This test precedes the raising of both counts, so a refused call leaves the number of
    // parameters as it was.
    if (digits < 0 && (param_type == SQL_NUMERIC || param_type == SQL_DECIMAL))
        return cli_post_error_v(&stmt->h, &stmt->h, DECIMAL_DIGITS_ODBC2, DECIMAL_DIGITS_ODBC3, warn);
    // The counts only rise here: binding parameter 2 after parameter 5 leaves 5 in place.
    if (apd->count < number)
        apd->count = static_cast<int16_t>(number);
    if (ipd->count < number)
        ipd->count = static_cast<int16_t>(number);
    cli_descrec &irec = ipd->recs[number];
    // A length of -1 asks for a default. Character, binary, numeric and default types take the
    // column size, so SQL_C_CHAR with a column size of 20 gets 20 bytes; the other types take the
    // fixed size of their type table entry.
    if (buffer_length == -1) {
        switch (value_type) {
        case SQL_C_CHAR: case SQL_C_NUMERIC: case SQL_DECIMAL: case SQL_VARCHAR: case SQL_C_DEFAULT:
        case SQL_C_WCHAR: case SQL_C_BINARY: case -100: case -101:
            buffer_length = static_cast<SQLLEN>(column_size);
            break;
        default:
            // The lookup works on the IPD record and leaves the C type's entry there just long
            // enough to read its octet length. The parameter's SQL type is set further down.
            if (cli_sqltype_by_odbc(&stmt->h, value_type, &irec, warn) != CLI_OK)
                return CLI_ERROR;
            buffer_length = irec.type_entry->octet_length;
            break;
        }
    }
    // With -1 already replaced, SQL_NTS is the one negative length that may still pass.
    if (buffer_length < 0 && buffer_length != SQL_NTS)
        return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    // A conversion prepared for the previous binding no longer fits the new types and buffer, so
    // it is marked as not ready before they change.
    irec.conv_ready = 0;
    irec.param_type = static_cast<int16_t>(io_type);
    irec.param_app_data = value;
    cli_descrec &arec = apd->recs[number];
    arec.data_ptr = value;
    arec.octet_length = static_cast<int32_t>(buffer_length);
    // SQLBindParameter has a single pointer for both the null indicator and the length, while the
    // descriptor keeps two fields, so both get the same address.
    arec.indicator_ptr = length_ptr;
    arec.octet_length_ptr = length_ptr;
    if (cli_descrec_set_type(&stmt->h, apd, number, value_type, -1, warn) != CLI_OK)
        return CLI_ERROR;
    if (cli_descrec_set_type(&stmt->h, ipd, number, param_type, -1, warn) != CLI_OK)
        return CLI_ERROR;
    // The application's size and digits are written after the type has been set, so that they are
    // the values which stand at the end of the call.
    cli_descrec &irec2 = ipd->recs[number];
    irec2.precision = static_cast<int16_t>(column_size);
    irec2.scale = digits;
    irec2.value_complete = 0;
    // For the exact and approximate numeric types the column size is a precision and nothing more.
    // For the rest, such as a character type of size 20, it is also the length of the parameter.
    if (param_type != SQL_NUMERIC && param_type != SQL_DECIMAL && param_type != SQL_FLOAT &&
        param_type != SQL_REAL && param_type != SQL_DOUBLE)
        irec2.length = static_cast<int32_t>(column_size);
    return CLI_OK;
}

// On a refused handle the null passed to leave keeps it from touching an object that is not a
// statement; the other entry failures still report on the handle. The public calls below follow
// the same pattern.
CLI_API SQLRETURN SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT io_type, SQLSMALLINT value_type,
                                   SQLSMALLINT param_type, SQLULEN column_size, SQLSMALLINT digits, SQLPOINTER value,
                                   SQLLEN buffer_length, SQLLEN *length_ptr)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    rc = cli_stmt_bind_param(stmt, number, io_type, value_type, param_type, column_size, digits, value, buffer_length,
                             length_ptr, &warn);
    return leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // The gate decides whether the statement's state allows the call, and it must come before the
    // count is read. A null count pointer is accepted and the call succeeds without output.
    rc = cli_stmt_gate(stmt, CLI_CALL_NUM_PARAMS, &warn);
    if (rc == CLI_OK && count != nullptr)
        *count = stmt->ipd.count;
    return leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *size,
                                   SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // The same gate call number serves SQLNumParams, SQLDescribeParam and SQLNumResultCols.
    rc = cli_stmt_gate(stmt, CLI_CALL_NUM_PARAMS, &warn);
    if (rc != CLI_OK)
        return leave(handle, rc, warn);
    // Parameter records are numbered from 1, so a number above the IPD's count, or an IPD without
    // records, is an index error.
    if (number < 1 || number > stmt->ipd.count || stmt->ipd.recs == nullptr)
        return leave(handle, cli_post_error(&stmt->h, CLI_E_RECORD, &warn), warn);
    if (stmt->stmt_type != CLI_KIND_INSERT && stmt->stmt_type != CLI_KIND_UPDATE)
        return leave(handle, cli_post_error_sec(&stmt->h, CLI_E_GENERAL, E_DESCRIBE_KIND_SEC, &warn), warn);
    cli_descrec *rec = &stmt->ipd.recs[number];
    // The markers of an INSERT whose described columns are one a marker take their
    // column's description; the record itself is left as it is.
    cli_descrec column_rec;
    // Marker n can stand for column n only if there are as many markers as columns. With 3 columns
    // and 3 markers, marker 2 takes column 2; if one value is a literal there are 2 markers, the
    // positions no longer agree, and the parameter's own record is used.
    const bool by_column = stmt->stmt_type == CLI_KIND_INSERT && rec->described == 0 &&
                           stmt->col_count == stmt->markers && number < stmt->ird.capacity &&
                           stmt->ird.recs[number].described != 0;
    if (by_column) {
        // The copy is made byte for byte, so pointers inside it still belong to the IPD record and
        // must not be released through it. It lives until the end of this call.
        std::memcpy(static_cast<void *>(&column_rec), rec, sizeof column_rec);
        const cli_descrec &col = stmt->ird.recs[number];
        column_rec.server_type_word = col.server_type_word;
        column_rec.length_word = col.length_word;
        column_rec.column_flags = col.column_flags;
        column_rec.length = col.length;
        column_rec.precision = col.precision;
        column_rec.ext_type_id = col.ext_type_id;
        // From here on rec points at the copy, so the type lookup below stores its entry there and
        // the IPD record stays undescribed.
        rec = &column_rec;
    }
    // Everything below reads the entry, so a lookup that succeeds without leaving one is treated
    // as an error too.
    if (cli_sqltype_by_server(stmt, rec->server_type_word, rec, &warn) != CLI_OK || rec->type_entry == nullptr)
        return leave(handle, CLI_ERROR, warn);
    const cli_sqltype *e = rec->type_entry;
    const bool cat = rec->catcol.present != 0;
    // A BLOB or CLOB read and written automatically is described as the long type its
    // values are given in, of the size an object holds.
    const bool lo_value = stmt->lo_automatic != 0 && (e->ext_id == 10 || e->ext_id == 11);
    // Each output pointer may be null, in which case that answer is skipped. The application's
    // form of the type is asked for only for large objects; other parameters report the entry's
    // ODBC type directly.
    if (type != nullptr)
        *type = lo_value ? cli_app_sqltype(stmt, e->odbc_type) : e->odbc_type;
    if (size != nullptr)
        *size = lo_value ? static_cast<SQLULEN>(INT32_MAX)
                         : static_cast<SQLULEN>(cat ? rec->catcol.precision : attr(e->precision, stmt, rec, &warn));
    if (digits != nullptr)
        *digits = static_cast<SQLSMALLINT>(attr(e->scale_of, stmt, rec, &warn));
    if (nullable != nullptr)
        *nullable = static_cast<SQLSMALLINT>(cat ? rec->catcol.nullable : rec->column_flags & CLI_COL_NULLABLE);
    return leave(handle, CLI_OK, warn);
}

// Binds a column, or unbinds it if target is null. Both ways touch two descriptors: the ARD holds
// the application's buffer, and the IRD record of the same number holds the state of the
// conversion into it.
SQLRETURN cli_stmt_bind_col(cli_stmt *stmt, int32_t column, int16_t target_type, SQLPOINTER target,
                            SQLLEN buffer_length, SQLLEN *length_ptr, int32_t *warn)
{
    if (stmt->h.state == 0)
        return CLI_BADHANDLE;
    if (stmt->h.state >= CLI_STMT_NEED_DATA)
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    // Unlike a parameter, a column has no use for SQL_NTS: the length is the room in the buffer,
    // so every negative value is refused. Zero passes.
    if (buffer_length < 0)
        return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    cli_desc *ird = &stmt->ird;
    // With a cursor open the set of columns is known and a number beyond it is an error. Before
    // that, columns may be bound ahead of the describe, so the IRD is grown to hold the record
    // whose conv_ready is cleared below.
    if (stmt->h.state >= CLI_STMT_CURSOR_OPEN) {
        if (column > ird->count)
            return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    } else if (column >= ird->capacity && cli_desc_grow(ird, column, warn) != CLI_OK) {
        cli_diag_move(&stmt->h, &ird->h);
        return CLI_ERROR;
    }
    // Column 0 is the bookmark column, which can be fetched only as binary or as an unsigned long.
    // Unbinding it, with a null target, is allowed whatever the type.
    if (column == 0 && target != nullptr && target_type != SQL_C_BINARY && target_type != SQL_C_ULONG)
        return cli_post_error(&stmt->h, CLI_E_STMT_TYPE, warn);
    cli_desc *ard = stmt->cur_ard;
    // The ARD may be smaller than the IRD and is grown separately. As with parameters, its error
    // is moved to the statement for the application to find.
    if (column >= ard->capacity && cli_desc_grow(ard, column, warn) != CLI_OK) {
        cli_diag_move(&stmt->h, &ard->h);
        return CLI_ERROR;
    }
    if (target != nullptr) {
        // Binding a lower column later leaves the count alone, so it stays at the highest column
        // bound.
        if (ard->count < column)
            ard->count = static_cast<int16_t>(column);
        cli_descrec &rec = ard->recs[column];
        // The single length pointer of SQLBindCol fills both the indicator and the length field of
        // the record.
        rec.indicator_ptr = length_ptr;
        rec.octet_length_ptr = length_ptr;
        rec.data_ptr = target;
        rec.octet_length = static_cast<int32_t>(buffer_length);
        if (cli_descrec_set_type(&stmt->h, ard, column, target_type, -1, warn) != CLI_OK)
            return CLI_ERROR;
        // The statement's prepared set of bindings and this column's conversion were both derived
        // from the old buffer and type. Clearing the two flags keeps a later fetch from relying on
        // them.
        stmt->bindings_ready = 0;
        ird->recs[column].conv_ready = 0;
        return CLI_OK;
    }
    // A null data pointer is what marks a column as unbound; its other fields may stay. The count
    // is trimmed after that, since the trimming has to see the column as unbound to let the count
    // fall when the highest column goes.
    ard->recs[column].data_ptr = nullptr;
    ird->recs[column].conv_ready = 0;
    cli_desc_trim_count(ard, CLI_ATTR_ARD, column);
    return CLI_OK;
}

CLI_API SQLRETURN SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT target_type, SQLPOINTER target,
                             SQLLEN buffer_length, SQLLEN *length_ptr)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    rc = cli_stmt_bind_col(stmt, column, target_type, target, buffer_length, length_ptr, &warn);
    return leave(handle, rc, warn);
}

// ---- describing -----------------------------------------------------------------------------

CLI_API SQLRETURN SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    rc = cli_stmt_gate(stmt, CLI_CALL_NUM_PARAMS, &warn);
    // Unlike SQLNumParams, this call treats a null count pointer as an error. A statement that
    // returns no columns reports 0.
    if (rc == CLI_OK) {
        if (count == nullptr)
            rc = cli_post_error(&stmt->h, CLI_E_NULL_POINTER, &warn);
        else
            *count = stmt->ird.count;
    }
    return leave(handle, rc, warn);
}

// Shared by the wide and narrow entry points. The buffer length and the name length are in
// characters of the build, not in bytes, and each output pointer may be null.
SQLRETURN cli_stmt_describe_col(cli_stmt *stmt, int32_t column, cli_char *name, int32_t buffer_length,
                                int32_t *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                                SQLSMALLINT *nullable, int32_t *warn)
{
    if (const SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_DESCRIBE_COL, warn); rc != CLI_OK)
        return rc;
    cli_descrec *rec = nullptr;
    if (column_record(stmt, column, &rec, warn) != CLI_OK)
        return CLI_ERROR;
    if (buffer_length < 0 && buffer_length != SQL_NTS)
        return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    SQLRETURN rc = CLI_OK;
#if defined(CLI_WIDE)
    std::vector<SQLWCHAR> text;
    if (wide_name(stmt, rec, text, warn) != CLI_OK)
        return CLI_ERROR;
    // The full length is reported before the copy, so an application whose buffer was too short
    // learns how much room the name needs.
    const int32_t len = cli_wlen(text.data());
    if (name_length != nullptr)
        *name_length = len;
    // A name that does not fit lowers the result to CLI_INFO without ending the call, so type,
    // size, digits and nullability are still filled in. A null or zero-sized buffer is not a cut
    // and leaves the result as it is.
    if (name != nullptr && buffer_length > 0 && cli_copy_wstr_out(&stmt->h, text.data(), name, buffer_length, nullptr,
                                                                  warn) != CLI_OK)
        rc = CLI_INFO;
#else
    std::string text;
    if (narrow_name(stmt, rec, text, warn) != CLI_OK)
        return CLI_ERROR;
    // As in the wide branch, this is the length of the whole name, whatever part of it fits into
    // the buffer.
    if (name_length != nullptr)
        *name_length = static_cast<int32_t>(text.size());
    if (name != nullptr && buffer_length > 0 &&
        cli_copy_str_out(&stmt->h, text.c_str(), reinterpret_cast<char *>(name), buffer_length, nullptr, warn) != CLI_OK)
        rc = CLI_INFO;
#endif
    // The entry is looked up after the name has been delivered; if it fails, the call ends in
    // error although the name and its length may already be written.
    const cli_sqltype *e = column_entry(stmt, rec, warn);
    if (e == nullptr)
        return CLI_ERROR;
    if (type != nullptr)
        *type = cli_app_sqltype(stmt, e->odbc_type);
    if (digits != nullptr)
        *digits = static_cast<SQLSMALLINT>(rec->catcol.present != 0 ? rec->catcol.scale
                                                                    : attr(e->scale_of, stmt, rec, warn));
    // Date, time and interval columns report their display size here, and intervals the doubled
    // form, so the value can differ from what SQL_DESC_PRECISION gives for the same column.
    if (size != nullptr)
        *size = static_cast<SQLULEN>(column_size(stmt, rec, e, warn));
    if (nullable != nullptr)
        *nullable = static_cast<SQLSMALLINT>(column_nullable(stmt, rec));
    return rc;
}

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR *name, SQLSMALLINT buffer_length,
                                  SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                                  SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // The length goes through a local of 32 bits and is passed on only if the application gave a
    // pointer and the call did not fail.
    int32_t n = 0;
    rc = cli_stmt_describe_col(stmt, column, name, buffer_length, &n, type, size, digits, nullable, &warn);
    if (name_length != nullptr && rc != CLI_ERROR)
        *name_length = static_cast<SQLSMALLINT>(n);
    return leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name, SQLSMALLINT buffer_length,
                                 SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                                 SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // The helper below receives the buffer length before cli_stmt_describe_col can check it, so a
    // bad one is refused here.
    if (buffer_length < 0 && buffer_length != SQL_NTS)
        return leave(handle, cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, &warn), warn);
    int32_t n = 0;
    // Without a name buffer there is nothing to convert, and the describe runs directly with a
    // length of 0.
    if (name == nullptr) {
        rc = cli_stmt_describe_col(stmt, column, nullptr, 0, &n, type, size, digits, nullable, &warn);
    } else {
        // The callback writes the wide name into the helper's buffer, counting in characters, and
        // the helper turns it into the client's bytes. The other answers go from inside the
        // callback straight to the application's pointers.
        rc = cli_narrow_text_return(
            &stmt->h, stmt->dbc, reinterpret_cast<char *>(name), buffer_length, &n, false,
            [&](SQLWCHAR *wbuf, int32_t wlen, int32_t *out) {
                return cli_stmt_describe_col(stmt, column, wbuf, wlen, out, type, size, digits, nullable, &warn);
            },
            &warn);
    }
    if (name_length != nullptr && rc != CLI_ERROR)
        *name_length = static_cast<SQLSMALLINT>(n);
    return leave(handle, rc, warn);
}

#else

CLI_API SQLRETURN SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name, SQLSMALLINT buffer_length,
                                 SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                                 SQLSMALLINT *nullable)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    int32_t n = 0;
    rc = cli_stmt_describe_col(stmt, column, name, buffer_length, &n, type, size, digits, nullable, &warn);
    if (name_length != nullptr && rc != CLI_ERROR)
        *name_length = static_cast<SQLSMALLINT>(n);
    return leave(handle, rc, warn);
}

#endif

// Text fields go to buf with their length in string_length, the others to numeric. Buffer sizes
// and lengths are in bytes, also for wide characters, unlike those of cli_stmt_describe_col.
SQLRETURN cli_stmt_col_attr(cli_stmt *stmt, int32_t column, int32_t field, SQLPOINTER buf, int32_t buffer_length,
                            SQLSMALLINT *string_length, SQLLEN *numeric, int32_t *warn)
{
    // Both pointers are optional for the application. Pointing them at locals lets the cases below
    // write without testing them.
    SQLSMALLINT local_length = 0;
    SQLLEN local_numeric = 0;
    if (string_length == nullptr)
        string_length = &local_length;
    if (numeric == nullptr)
        numeric = &local_numeric;
    if (const SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_DESCRIBE_COL, warn); rc != CLI_OK)
        return rc;
    if (buffer_length < 0 && buffer_length != SQL_NTS)
        return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    // The count belongs to the whole result, so it is answered before the column number is checked
    // and any column number will do.
    if (field == SQL_DESC_COUNT) {
        *numeric = stmt->ird.count;
        return CLI_OK;
    }
    // Column 0 is valid only while bookmarks are switched on for the statement.
    if (column > stmt->ird.count || (column == 0 && stmt->use_bookmarks == SQL_UB_OFF) || stmt->ird.recs == nullptr)
        return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    cli_descrec *rec = &stmt->ird.recs[column];
    const cli_sqltype *e = column_entry(stmt, rec, warn);
    if (e == nullptr)
        return CLI_ERROR;
    const bool cat = rec->catcol.present != 0;
    // Turns a null text into an empty one, so a name or literal that is not set is reported with
    // length 0 and not as an error.
    auto text = [&](const char *t) { return ascii_text_out(stmt, t != nullptr ? t : "", buf, buffer_length, string_length, warn); };
    switch (field) {
    // An ODBC 2 application knows date and time types by their old codes, so it gets the entry's
    // type mapped back to them; an ODBC 3 application gets the type in the form cli_app_sqltype
    // chooses for the statement.
    case SQL_DESC_CONCISE_TYPE:
        *numeric = odbc3(stmt) ? cli_app_sqltype(stmt, e->odbc_type) : cli_odbc2_datetime_code(e->odbc_type);
        *string_length = 4;
        return CLI_OK;
    // This is the verbose type kept in the record, under which all intervals share one code, while
    // the concise type above tells them apart.
    case SQL_DESC_TYPE:
        *numeric = rec->type;
        return CLI_OK;
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_LENGTH:
        *numeric = cat ? rec->catcol.length : attr(e->octets, stmt, rec, warn);
        return CLI_OK;
    // For the types 9 to 11 the display size stands in for a precision, as in column_size, but an
    // interval's value is not doubled here: a display size of 10 stays 10 instead of becoming 22.
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_PRECISION:
        *numeric = cat ? rec->catcol.precision
                       : attr(rec->type >= 9 && rec->type <= 11 ? e->display : e->precision, stmt, rec, warn);
        return CLI_OK;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE:
        *numeric = cat ? rec->catcol.scale : attr(e->scale_of, stmt, rec, warn);
        return CLI_OK;
    // Catalog columns carry a display size of their own in the record, separate from the precision
    // in catcol.
    case SQL_DESC_DISPLAY_SIZE:
        *numeric = cat ? rec->catalog_display_size : attr(e->display, stmt, rec, warn);
        return CLI_OK;
    case SQL_DESC_UNSIGNED:
        *numeric = e->unsigned_attr;
        return CLI_OK;
    case SQL_DESC_FIXED_PREC_SCALE:
        *numeric = e->fixed_prec_scale;
        return CLI_OK;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        *numeric = e->auto_unique;
        return CLI_OK;
    case SQL_DESC_CASE_SENSITIVE:
        *numeric = e->case_sensitive;
        return CLI_OK;
    case SQL_DESC_SEARCHABLE:
        *numeric = e->searchable;
        return CLI_OK;
    case SQL_DESC_NUM_PREC_RADIX:
        *numeric = e->radix;
        return CLI_OK;
    // A column without a name, such as an expression, has nothing that could be updated, and
    // catalog results are read-only. For the rest the driver does not know, and says so.
    case SQL_DESC_UPDATABLE:
        *numeric = cat || column_name_text(rec)[0] == 0 ? SQL_ATTR_READONLY : SQL_ATTR_READWRITE_UNKNOWN;
        return CLI_OK;
    case SQL_DESC_TYPE_NAME:
        // The type name of an interval entry is a printf format, so it has to be filled in before
        // it is returned.
        return is_interval(rec) ? text(interval_name(rec, e).c_str()) : text(e->type_name);
    // The describe data used here does not feed these three fields, so they succeed with an empty
    // text. The table's name is available through SQL_DESC_BASE_TABLE_NAME.
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
        return text("");
    // A column has no label apart from its name, so both fields give the same text.
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME: {
#if defined(CLI_WIDE)
        std::vector<SQLWCHAR> name;
        if (wide_name(stmt, rec, name, warn) != CLI_OK)
            return CLI_ERROR;
        return wide_text_out(stmt, name.data(), buf, buffer_length, string_length, warn);
#else
        std::string name;
        if (narrow_name(stmt, rec, name, warn) != CLI_OK)
            return CLI_ERROR;
        return text(name.c_str());
#endif
    }
    case SQL_DESC_BASE_COLUMN_NAME: {
        // The helper fills the types and the name in one go, and just the name is wanted. The
        // locals satisfy its other outputs, and a name left null comes back as an empty text.
        int16_t concise = 0, type = 0, sub = 0;
        const char *name = nullptr;
        cli_descrec_types(&stmt->h, rec, CLI_DESC_IRD, &concise, &type, &sub, &name);
        return text(name);
    }
    case SQL_DESC_BASE_TABLE_NAME:
        return text(rec->base_table_name);
    case SQL_DESC_LITERAL_PREFIX:
        return text(e->literal_prefix);
    case SQL_DESC_LITERAL_SUFFIX:
        return text(e->literal_suffix);
    case SQL_DESC_LOCAL_TYPE_NAME:
        return text(e->type_name);
    case SQL_DESC_NULLABLE:
        // Stricter than column_nullable: the flag is used only if the column was described or its
        // nullability is otherwise known, and not under an outer join. If neither is known, the
        // answer is SQL_NULLABLE_UNKNOWN.
        if (cat)
            *numeric = rec->catcol.nullable;
        else if ((rec->described == 0 && rec->nullability_known == 0) || stmt->outer_join != 0)
            *numeric = SQL_NULLABLE_UNKNOWN;
        else
            *numeric = rec->column_flags & CLI_COL_NULLABLE;
        return CLI_OK;
    case SQL_DESC_UNNAMED:
        *numeric = rec->unnamed;
        return CLI_OK;
    // The descriptor code works out this value and posts failures on the IRD, so an error is moved
    // to the statement. The local keeps *numeric unchanged in that case.
    case SQL_DESC_OCTET_LENGTH: {
        SQLLEN v = 0;
        if (cli_desc_get_field(&stmt->ird, static_cast<SQLSMALLINT>(column), SQL_DESC_OCTET_LENGTH, &v, sizeof v,
                               nullptr, warn) == CLI_ERROR) {
            cli_diag_move(&stmt->h, &stmt->ird.h);
            return CLI_ERROR;
        }
        *numeric = v;
        return CLI_OK;
    }
    // This and the fields below are the driver's own additions to the ODBC set. The cast keeps the
    // low 16 bits without a sign, so a pattern of 0x8001 is reported as 32769 and not as a
    // negative number.
    case CLI_COLATTR_FLAGS:
        *numeric = static_cast<uint16_t>(rec->column_flags);
        return CLI_OK;
    case CLI_COLATTR_EXT_ID:
        *numeric = rec->ext_type_id;
        return CLI_OK;
    case CLI_COLATTR_EXT_NAME:
        return text(rec->ext_type_name);
    case CLI_COLATTR_EXT_OWNER:
        return text(rec->ext_type_owner);
    case CLI_COLATTR_ALIGNMENT:
        *numeric = static_cast<uint16_t>(rec->alignment);
        return CLI_OK;
    case CLI_COLATTR_SOURCE_TYPE:
        *numeric = rec->distinct_source;
        return CLI_OK;
    default:
        return cli_post_error(&stmt->h, CLI_E_FIELD, warn);
    }
}

// Has to name exactly the fields that cli_stmt_col_attr answers with text. A text field missing
// from this list would reach a narrow application of the wide build as unconverted wide
// characters.
bool cli_col_attr_is_text(int32_t field)
{
    switch (field) {
    case SQL_DESC_TYPE_NAME: case SQL_DESC_LABEL: case SQL_DESC_BASE_COLUMN_NAME: case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX: case SQL_DESC_LITERAL_SUFFIX: case SQL_DESC_LOCAL_TYPE_NAME: case SQL_DESC_NAME:
    case CLI_COLATTR_EXT_NAME: case CLI_COLATTR_EXT_OWNER:
    case SQL_DESC_TABLE_NAME: case SQL_DESC_SCHEMA_NAME: case SQL_DESC_CATALOG_NAME:
        return true;
    default:
        return false;
    }
}

#if defined(CLI_WIDE)

CLI_API SQLRETURN SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER buf,
                                   SQLSMALLINT buffer_length, SQLSMALLINT *string_length, SQLLEN *numeric)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // No conversion is needed here, since the shared code already writes wide characters and
    // counts in bytes.
    rc = cli_stmt_col_attr(stmt, column, field, buf, buffer_length, string_length, numeric, &warn);
    return leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER buf,
                                  SQLSMALLINT buffer_length, SQLSMALLINT *string_length, SQLLEN *numeric)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // A numeric field needs no conversion, and without a buffer there is no text to convert, so
    // both go directly to the shared code.
    if (!cli_col_attr_is_text(field) || buf == nullptr) {
        rc = cli_stmt_col_attr(stmt, column, field, buf, buffer_length, string_length, numeric, &warn);
        // The shared code reports bytes of wide characters. Halving gives the number of
        // characters, so a name of 5 characters comes back as 10 and is reported as 5. Numeric
        // fields are left alone.
        if (string_length != nullptr && rc != CLI_ERROR && cli_col_attr_is_text(field))
            *string_length = static_cast<SQLSMALLINT>(*string_length / 2);
        return leave(handle, rc, warn);
    }
    int32_t n = 0;
    // The true passed here, where SQLDescribeCol passes false, goes with a callback that counts
    // its buffer and its result in bytes. The numeric answer goes straight to the application's
    // pointer.
    rc = cli_narrow_text_return(
        &stmt->h, stmt->dbc, static_cast<char *>(buf), buffer_length, &n, true,
        [&](SQLWCHAR *wbuf, int32_t wlen, int32_t *out) {
            SQLSMALLINT len = 0;
            const SQLRETURN r = cli_stmt_col_attr(stmt, column, field, wbuf, wlen, &len, numeric, &warn);
            *out = len;
            return r;
        },
        &warn);
    if (rc == CLI_ERROR)
        cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, &warn);
    else if (string_length != nullptr)
        *string_length = static_cast<SQLSMALLINT>(n);
    return leave(handle, rc, warn);
}

#else

CLI_API SQLRETURN SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER buf,
                                  SQLSMALLINT buffer_length, SQLSMALLINT *string_length, SQLLEN *numeric)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // In this build the text is already in bytes, so the lengths need no adjusting.
    rc = cli_stmt_col_attr(stmt, column, field, buf, buffer_length, string_length, numeric, &warn);
    return leave(handle, rc, warn);
}

#endif

// ---- after executing -------------------------------------------------------------------------

CLI_API SQLRETURN SQLRowCount(SQLHSTMT handle, SQLLEN *count)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    rc = cli_stmt_gate(stmt, CLI_CALL_ROW_COUNT, &warn);
    if (rc == CLI_OK) {
        // A described result whose row count is not valid yet reports -1, the ODBC value for an
        // unknown count. Otherwise the count comes from the diagnostic header, where clear_diag
        // kept it when this call was entered.
        if (count == nullptr)
            rc = cli_post_error(&stmt->h, CLI_E_NULL_POINTER, &warn);
        else if (stmt->result_described != 0 && stmt->row_count_valid == 0)
            *count = -1;
        else
            *count = stmt->h.row_count;
    }
    return leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLMoreResults(SQLHSTMT handle)
{
    int32_t warn = 0;
    cli_stmt *stmt = nullptr;
    SQLRETURN rc = enter(handle, &stmt, &warn);
    if (rc != CLI_OK)
        return leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    // Beside its return code the gate can ask for an action. Only CLI_GATE_CLOSE leads to work
    // here: the current result is finished and its cursor has to be closed.
    cli_gate g = CLI_GATE_OK;
    rc = cli_stmt_gate(stmt, CLI_CALL_MORE_RESULTS, &warn, &g);
    if (rc == CLI_OK && g == CLI_GATE_CLOSE) {
        cli_diag_set_function(&stmt->h, stmt->stmt_type);
        cli_dbc *dbc = stmt->dbc;
        // The connection's lock is held while the cursor closes. If there is no connection or the
        // wait fails, an error is posted and the cursor stays as it is; in that branch there is no
        // lock to release.
        if (dbc == nullptr || !bd_lock_taken(dbc->h.lock)) {
            rc = cli_post_error(&stmt->h, CLI_E_LOCK, &warn);
        } else {
            rc = cli_stmt_close_cursor(stmt, &warn);
            plat_mutex_release(dbc->h.lock);
        }
        // A successful close means that no further result follows, so CLI_OK and CLI_INFO both
        // become SQL_NO_DATA. An error from the lock or the close is passed on as it is.
        if (rc == CLI_OK || rc == CLI_INFO)
            rc = SQL_NO_DATA;
    }
    return leave(handle, rc, warn);
}

// ---- 64-bit integers ------------------------------------------------------------------------

int32_t cli_int8_to_int4(const vlm_int8_t *value, int32_t *out)
{
    // A magnitude beyond 32 bits has no 32-bit form: a conversion that cut it would hand
    // the application another number.
    if (value->data[1] != 0)
        return CLI_E_NUM_RANGE;
    // The value is kept as a magnitude with a separate sign. With a low word of 5 and a sign of
    // -1, the unsigned subtraction gives 0xFFFFFFFB, which as a signed number is -5.
    const uint32_t low = value->data[0];
    *out = static_cast<int32_t>(value->sign < 0 ? 0u - low : low);
    // Zero means success; the other result is an error number that the caller has to post itself,
    // and then *out has not been written.
    return 0;
}
