// Posting diagnostics: driver errors, server errors, errors with a text, errors chosen by
// the behaviour version, parameter texts and the exceptions of server routines; the setters
// of the newest record and of the diagnostic header.
#include "cli.h"

#include <cstdio>
#include <cstring>

namespace {

// Cuts the text to width - 1 characters and takes null as empty. strncpy writes no terminator when
// the text fills the space, so the last byte is set separately; width must be at least 1.
void copy_text(char *to, size_t width, const char *from)
{
    if (from == nullptr)
        from = "";
    std::strncpy(to, from, width - 1);
    to[width - 1] = '\0';
}

// A posting that stored a record (a full heap stores none).
cli_diagrec *posted(cli_handle *h, int32_t before) { return h->diag_count != before ? cli_diag_newest(h) : nullptr; }

struct function_row {
    int32_t statement_type;
    int32_t code;
};
// A statement type without a row here is reported with code 0; -1 and -2 are real codes.
const function_row function_codes[] = {
    {2, 85}, {4, 82}, {5, 19}, {6, 50}, {7, 81}, {8, 38}, {14, 77}, {15, 32},
    {16, -1}, {17, -2}, {18, 48}, {19, 59}, {29, 4}, {40, 84}, {41, 36},
};

struct function_text {
    int32_t code;
    const char *text;
};
// Keyed by function code, not statement type. A code added to the table above needs a row here
// too, or its text is reported as empty.
const function_text function_texts[] = {
    {85, "SELECT CURSOR"}, {19, "DELETE WHERE"}, {50, "INSERT"}, {77, "CREATE TABLE"},
    {32, "DROP TABLE"}, {-1, "CREATE INDEX"}, {-2, "DROP INDEX"}, {48, "GRANT"},
    {59, "REVOKE"}, {4, "ALTER TABLE"}, {84, "CREATE VIEW"}, {36, "DROP VIEW"},
    {7, "CALL"}, {38, "DYNAMIC DELETE CURSOR"}, {81, "DYNAMIC UPDATE CURSOR"}, {82, "UPDATE WHERE"},
};

} // namespace

SQLRETURN cli_post_error(cli_handle *h, int32_t n, int32_t *warn) { return cli_post_error_sec(h, n, 0, warn); }

// n and m are stored negated. The count taken before posting tells whether a record was added;
// without that check, a full heap would let these stores overwrite an earlier record. Origin 1
// selects the driver's message prefix.
SQLRETURN cli_post_error_sec(cli_handle *h, int32_t n, int32_t m, int32_t *warn)
{
    const int32_t before = h->diag_count;
    SQLRETURN rc = cli_diag_post(h, -n, warn);
    if (cli_diagrec *rec = posted(h, before); rec != nullptr) {
        rec->native = -n;
        rec->secondary = -m;
        rec->origin = 1;
    }
    return rc;
}

// The code keeps the sign it came with, since cli_diag_message makes a positive one negative for
// its lookup. Origin 0 selects the server prefix, and param later fills the first %s of the
// message.
SQLRETURN cli_post_server_error(cli_handle *h, int32_t code, const char *param, int32_t *warn)
{
    const int32_t before = h->diag_count;
    SQLRETURN rc = cli_diag_post(h, code, warn);
    if (cli_diagrec *rec = posted(h, before); rec != nullptr) {
        rec->native = code;
        rec->origin = 0;
        if (param != nullptr)
            copy_text(rec->param, sizeof rec->param, param);
    }
    return rc;
}

// The text goes into the message field, which cli_diag_message appends to the message-file text of
// CLI_E_LOCK.
SQLRETURN cli_post_error_text(cli_handle *h, const char *text, int32_t *warn)
{
    const int32_t before = h->diag_count;
    SQLRETURN rc = cli_diag_post(h, -CLI_E_LOCK, warn);
    if (cli_diagrec *rec = posted(h, before); rec != nullptr) {
        rec->native = -CLI_E_LOCK;
        rec->origin = 1;
        copy_text(rec->message, sizeof rec->message, text);
    }
    return rc;
}

SQLRETURN cli_post_error_v(cli_handle *version_of, cli_handle *h, int32_t n2, int32_t n3, int32_t *warn)
{
    return cli_post_error(h, cli_is_odbc3(version_of) != 0 ? n3 : n2, warn);
}

SQLRETURN cli_post_param_text(cli_handle *h, int32_t number, const char *param, int32_t kind, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    if (kind == 10) {
        const int32_t before = h->diag_count;
        rc = cli_diag_post(h, number, warn);
        // Without a new record, going on would put param into an older one. Kinds other than 10
        // post nothing and do aim at the newest existing record.
        if (posted(h, before) == nullptr)
            return rc;
    }
    if (param != nullptr)
        cli_diag_set_param(h, param);
    return rc;
}

SQLRETURN cli_post_routine_error(cli_handle *h, int32_t code, const char *param, const char *,
                                 const char *routine_message, int32_t *warn)
{
    // Code 0 counts as success with a warning: a record with native 0 is left, and warn is set
    // here rather than by the posting.
    if (code == 0) {
        const int32_t before = h->diag_count;
        cli_diag_post(h, -10999, nullptr);
        if (cli_diagrec *rec = posted(h, before); rec != nullptr) {
            rec->native = 0;
            rec->origin = 0;
        }
        if (warn != nullptr)
            *warn = 1;
        return CLI_OK;
    }
    int32_t local_warn = 0;
    const int32_t before = h->diag_count;
    SQLRETURN rc = cli_post_param_text(h, code, param, 10, &local_warn);
    cli_diagrec *rec = posted(h, before);
    if (rec != nullptr && rc == CLI_ERROR) {
        rec->native = -code;
        rec->origin = 0;
    }
    // Only with a stored record and a routine message does the caller get the posting's own code
    // and warning; otherwise the result is CLI_ERROR and warn stays untouched.
    if (rec != nullptr && routine_message != nullptr) {
        std::snprintf(rec->message, sizeof rec->message, "[U0000]%s", routine_message);
        if (local_warn != 0 && warn != nullptr)
            *warn = 1;
        return rc;
    }
    return CLI_ERROR;
}

// Like the other record setters, this changes the newest record, so it must run before anything
// else is posted on the handle. Without a record it does nothing.
void cli_diag_set_native(cli_handle *h, int32_t native, int32_t secondary)
{
    if (cli_diagrec *rec = cli_diag_newest(h); rec != nullptr) {
        rec->native = native;
        rec->secondary = secondary;
    }
}

void cli_diag_set_origin(cli_handle *h, int32_t origin)
{
    if (cli_diagrec *rec = cli_diag_newest(h); rec != nullptr)
        rec->origin = origin;
}

void cli_diag_set_param(cli_handle *h, const char *text)
{
    if (cli_diagrec *rec = cli_diag_newest(h); rec != nullptr)
        copy_text(rec->param, sizeof rec->param, text);
}

void cli_diag_set_text(cli_handle *h, const char *text)
{
    if (cli_diagrec *rec = cli_diag_newest(h); rec != nullptr)
        copy_text(rec->message, sizeof rec->message, text);
}

void cli_diag_set_sec(cli_handle *h, int32_t selector, int32_t value)
{
    if (cli_diagrec *rec = cli_diag_newest(h); rec != nullptr) {
        if (selector == 0)
            rec->driver_value13 = value;
        else
            rec->driver_value14 = value;
    }
}

void cli_diag_set_cursor_rows(cli_handle *h, SQLLEN n) { h->cursor_row_count = n; }

void cli_diag_set_row_count(cli_handle *h, SQLLEN n) { h->row_count = n; }

void cli_diag_set_function(cli_handle *h, int32_t statement_type)
{
    // Cleared first so that a type without a row does not keep the code of an earlier statement.
    // Type 4 gives 82, which reads back as UPDATE WHERE.
    h->dynamic_function = 0;
    for (const function_row &row : function_codes)
        if (row.statement_type == statement_type)
            h->dynamic_function = row.code;
}

// Never returns null, because diag_field takes the length of the result unchecked.
const char *cli_diag_function_text(int32_t code)
{
    if (code == 0)
        return "";
    for (const function_text &row : function_texts)
        if (row.code == code)
            return row.text;
    return "";
}
