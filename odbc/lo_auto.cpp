// Automatic smart large objects (statement attribute 2262): the BLOB and CLOB values of a
// statement's parameters become new large objects through a helper statement before the
// statement is sent, which then carries their handles; BLOB and CLOB columns are read from
// their objects piece by piece through a secondary statement.  The helper calls are the
// driver's own client functions, run as SQL text.  With the attribute clear, the 72-byte
// handle itself is the value, both ways, as an extended type's bytes.
#include "lo_fns.h"

#include "bind_describe.h"
#include "conv/conv.h"
#include "conv/conv_routines.h"
#include "conv/pconv_steps.h"
#include "conv/values.h"
#include "params.h"
#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"

#include "platform/crt.h"

#include "vlmlo.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// The automatic read of one column value: the secondary statement on which the object is
// open, the value's place (column and row), the open descriptor, the offset reached and the
// bytes still to come.
struct cli_lo_reading {
    cli_stmt *secondary;
    const cli_descrec *column;
    const unsigned char *row;
    int32_t fd;
    int16_t open;
    int16_t done;
    int64_t offset;
    int64_t remaining;
};

namespace {

constexpr int32_t loauto_e_restricted = 11013;
constexpr int32_t loauto_e_too_long = 11023;
constexpr int32_t loauto_e_memory = 11061;
constexpr int32_t loauto_w_cut = 11003;
constexpr int16_t loauto_sql_opaque = -100;
constexpr int32_t loauto_open_read = 4;
constexpr int32_t loauto_open_write = 8;
constexpr int32_t loauto_load_step = 1 << 20;

// A helper statement on the statement's connection with its automatic-object setting.
SQLRETURN helper_alloc(cli_stmt *stmt, cli_stmt **out, int32_t *warn)
{
    SQLHANDLE h = nullptr;
    if (const SQLRETURN rc = cli_stmt_alloc(stmt->dbc, &h, warn); rc != CLI_OK) {
        cli_diag_move(&stmt->h, &stmt->dbc->h);
        return rc;
    }
    *out = static_cast<cli_stmt *>(h);
    (*out)->lo_automatic = stmt->lo_automatic;
    (*out)->internal_call = 1;
    cli_diag_clear(&(*out)->h);
    return CLI_OK;
}

void helper_drop(cli_stmt *helper)
{
    int32_t ignored = 0;
    (void)cli_stmt_free(helper, SQL_DROP, &ignored);
}

// Runs a client function's text on the helper and resets its parameters; a failure's
// diagnostics go onto the statement.
SQLRETURN helper_run(cli_stmt *stmt, cli_stmt *helper, const char *text, int32_t *warn)
{
    int32_t w = 0;
    const SQLRETURN rc = cli_stmt_exec_direct(helper, text, SQL_NTS, &w);
    if (rc != CLI_OK)
        cli_diag_move(&stmt->h, &helper->h);
    if (w != 0)
        *warn = 1;
    int32_t ignored = 0;
    (void)cli_stmt_free(helper, SQL_RESET_PARAMS, &ignored);
    (void)cli_stmt_free(helper, SQL_CLOSE, &ignored);
    return rc;
}

SQLRETURN helper_bind(cli_stmt *helper, int32_t n, int32_t io, int16_t ctype, int16_t sqltype, SQLULEN size, void *value,
               SQLLEN length, SQLLEN *length_ptr, int32_t *warn)
{
    return cli_stmt_bind_param(helper, n, io, ctype, sqltype, size, 0, value, length, length_ptr, warn);
}

SQLRETURN lo_close_descriptor(cli_stmt *stmt, cli_stmt *helper, int32_t fd, int32_t *warn)
{
    SQLINTEGER d = fd;
    if (helper_bind(helper, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, &d, 0, nullptr, warn) != CLI_OK)
        return CLI_ERROR;
    return helper_run(stmt, helper, "{call vlm_lo_close(?)}", warn);
}

// Whether parameter j of the statement is a BLOB or CLOB: the insert's described column of
// the marker, else the driver's own SQL types of them.
bool lo_smartlob_param(const cli_stmt *stmt, int32_t j, int32_t *word, int32_t *ext_id)
{
    if (j < stmt->ird.capacity && stmt->col_count == stmt->markers && stmt->ird.recs != nullptr) {
        const cli_descrec &col = stmt->ird.recs[j];
        if (col.described != 0 && (col.server_type_word & 0xFF) == 41 && (col.ext_type_id == 10 || col.ext_type_id == 11)) {
            *word = col.server_type_word;
            *ext_id = col.ext_type_id;
            return true;
        }
    }
    const int16_t t = stmt->ipd.recs[j].concise_type;
    if (t == -102 || t == -103) {
        *word = 41;
        *ext_id = t == -102 ? 10 : 11;
        return true;
    }
    return false;
}

// The bytes of a value to be written: the pieces of SQLPutData (the spool file), else the
// application's buffer with the value's own length.
struct lo_value {
    const char *data = nullptr;
    int32_t length = 0;
    char *loaded = nullptr;
    ~lo_value() { std::free(loaded); }
};

// Wide text of a CLOB in the data source's code set.
SQLRETURN lo_wide_value(cli_stmt *stmt, cli_descrec *app, lo_value *v, int32_t *warn)
{
#if defined(CLI_WIDE)
    const auto *text = static_cast<const SQLWCHAR *>(app->data_ptr);
    const SQLLEN given = app->octet_length_ptr != nullptr ? *app->octet_length_ptr : SQL_NTS;
    int32_t bytes = 0;
    if (text != nullptr)
        bytes = given >= 0 ? static_cast<int32_t>(given) : cli_wide_bytes(text);
    if (app->octet_length > 0 && bytes > app->octet_length)
        bytes = app->octet_length;
    bytes -= bytes % 2;
    v->length = 0;
    if (bytes == 0)
        return CLI_OK;
    int32_t out_len = bytes * 2 + 4;
    v->loaded = static_cast<char *>(std::malloc(static_cast<size_t>(out_len)));
    if (v->loaded == nullptr)
        return cli_post_error(&stmt->h, loauto_e_memory, warn);
    int32_t in_len = bytes;
    if (const int32_t x = cli_wide_to_dsn(stmt->dbc, text, &in_len, v->loaded, &out_len); x != 0)
        return cli_post_server_error(&stmt->h, x, nullptr, warn);
    v->data = v->loaded;
    v->length = out_len;
    return CLI_OK;
#else
    (void)app;
    (void)v;
    return cli_post_error(&stmt->h, loauto_e_restricted, warn);
#endif
}

SQLRETURN lo_value_of(cli_stmt *stmt, cli_descrec *app, cli_descrec *impl, bool from_dae, lo_value *v, int32_t *warn)
{
    // In a row of data at execution only the values given late come from their pieces.
    from_dae = from_dae && cli_param_at_exec(app);
    if (from_dae && impl->spool_file != nullptr && impl->spool_file[0] != '\0') {
        // Wide pieces were spooled in the data source's code set: the file says how long.
        const int32_t most = app->concise_type == SQL_C_WCHAR ? INT32_MAX : app->dae_words[1];
        if (cli_spool_load(stmt, impl->spool_file, most, &v->loaded, &v->length, warn) != CLI_OK)
            return CLI_ERROR;
        v->data = v->loaded;
        return CLI_OK;
    }
    if (from_dae && app->value_in_rec != 0) {
        v->data = reinterpret_cast<const char *>(app->work);
        v->length = app->piece_length < static_cast<int32_t>(sizeof app->work) ? app->piece_length
                                                                              : static_cast<int32_t>(sizeof app->work);
        return CLI_OK;
    }
    if (from_dae) {
        v->length = 0;
        return CLI_OK;
    }
    if (app->concise_type == SQL_C_WCHAR)
        return lo_wide_value(stmt, app, v, warn);
    v->data = static_cast<const char *>(app->data_ptr);
    const int32_t room = app->octet_length > 0 ? app->octet_length : 0;
    const SQLLEN given = app->octet_length_ptr != nullptr ? *app->octet_length_ptr : SQL_NTS;
    if (v->data == nullptr)
        v->length = 0;
    else if (given >= 0)
        v->length = room > 0 && given > room ? room : static_cast<int32_t>(given);
    else if (app->concise_type == SQL_C_CHAR)
        v->length = static_cast<int32_t>(strnlen(v->data, room > 0 ? static_cast<size_t>(room) : 0x7fffffff));
    else
        v->length = room;
    return CLI_OK;
}

// One value into a new object: specification, create, write, close.  The new handle goes
// into `handle`; a failed write still closes the object.
SQLRETURN lo_make_object(cli_stmt *stmt, cli_stmt *helper, const lo_value &v, unsigned char *handle, int32_t *warn)
{
    unsigned char spec[CLI_LO_SPEC_SIZE] = {};
    SQLLEN spec_len = CLI_LO_SPEC_SIZE;
    if (helper_bind(helper, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, loauto_sql_opaque, CLI_LO_SPEC_SIZE, spec,
             CLI_LO_SPEC_SIZE, &spec_len, warn) != CLI_OK ||
        helper_run(stmt, helper, "{call vlm_lo_def_create_spec(?)}", warn) != CLI_OK)
        return CLI_ERROR;
    SQLINTEGER mode = loauto_open_write;
    SQLINTEGER fd = -1;
    SQLLEN handle_len = CLI_LO_HANDLE_SIZE;
    if (helper_bind(helper, 1, SQL_PARAM_INPUT, SQL_C_BINARY, loauto_sql_opaque, CLI_LO_SPEC_SIZE, spec, CLI_LO_SPEC_SIZE,
             &spec_len, warn) != CLI_OK ||
        helper_bind(helper, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &mode, 0, nullptr, warn) != CLI_OK ||
        helper_bind(helper, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, loauto_sql_opaque, CLI_LO_HANDLE_SIZE, handle,
             CLI_LO_HANDLE_SIZE, &handle_len, warn) != CLI_OK ||
        helper_bind(helper, 4, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &fd, 0, nullptr, warn) != CLI_OK ||
        helper_run(stmt, helper, "{call vlm_lo_create(?, ?, ?, ?)}", warn) != CLI_OK)
        return CLI_ERROR;
    SQLINTEGER d = fd;
    SQLLEN data_len = v.length;
    static char empty = 0;
    // The value's bytes as they are: binary data are never cut at a zero byte.
    SQLRETURN rc = helper_bind(helper, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &d, 0, nullptr, warn);
    if (rc == CLI_OK)
        rc = helper_bind(helper, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_CHAR, static_cast<SQLULEN>(v.length),
                  const_cast<char *>(v.data != nullptr ? v.data : &empty), v.length, &data_len, warn);
    if (rc == CLI_OK)
        rc = helper_run(stmt, helper, "{call vlm_lo_write(?, ?)}", warn);
    const SQLRETURN closed = lo_close_descriptor(stmt, helper, fd, warn);
    return rc != CLI_OK ? rc : closed;
}

} // namespace

SQLRETURN cli_spool_load(cli_stmt *stmt, char *path, int32_t most, char **out, int32_t *count, int32_t *warn)
{
    *out = nullptr;
    *count = 0;
    int fd = -1;
    SQLRETURN rc = cli_spool_open(&stmt->h, path, 0, &fd, warn);
    char *buffer = nullptr;
    int32_t got = 0;
    if (rc == CLI_OK) {
        // At most `most` bytes, in a buffer that grows with what the file holds.
        int32_t cap = most > 0 && most < loauto_load_step ? most : loauto_load_step;
        buffer = static_cast<char *>(std::malloc(static_cast<size_t>(cap)));
        if (buffer == nullptr)
            rc = cli_post_error(&stmt->h, loauto_e_memory, warn);
        while (rc == CLI_OK && got < most) {
            if (got == cap) {
                const int32_t grown = most - cap > cap ? cap * 2 : most;
                char *bigger = static_cast<char *>(std::realloc(buffer, static_cast<size_t>(grown)));
                if (bigger == nullptr) {
                    rc = cli_post_error(&stmt->h, loauto_e_memory, warn);
                    break;
                }
                buffer = bigger;
                cap = grown;
            }
            int32_t n = 0;
            rc = cli_spool_read(&stmt->h, fd, buffer + got, cap - got, &n, warn);
            if (n <= 0)
                break;
            got += n;
        }
        const SQLRETURN closed = cli_spool_close(&stmt->h, fd, warn);
        if (rc == CLI_OK)
            rc = closed;
    }
    // The file goes in every case.
    if (path[0] != '\0' && plat_crt_unlink(path) != 0 && rc == CLI_OK)
        rc = cli_post_server_error(&stmt->h, CLI_SRV_REMOVE, path, warn);
    path[0] = '\0';
    if (rc != CLI_OK) {
        std::free(buffer);
        return rc;
    }
    *out = buffer;
    *count = got;
    return CLI_OK;
}

void cli_lo_handles_clear(cli_stmt *stmt)
{
    for (int32_t j = 1; j < stmt->ipd.capacity; ++j) {
        cli_descrec &impl = stmt->ipd.recs[j];
        const bool marked = (impl.server_type_word & 0xFF) == 41 && (impl.ext_type_id == 10 || impl.ext_type_id == 11);
        if (impl.lo_handle == nullptr && !marked)
            continue;
        std::free(impl.lo_handle);
        impl.lo_handle = nullptr;
        impl.server_type_word = 0;
        impl.ext_type_id = 0;
        impl.conv_ready = 0;
    }
}

bool cli_params_have_smartlob(const cli_stmt *stmt)
{
    for (int32_t j = 1; j <= stmt->markers && j < stmt->ipd.capacity; ++j) {
        int32_t word = 0, ext = 0;
        if (lo_smartlob_param(stmt, j, &word, &ext))
            return true;
    }
    return false;
}

SQLRETURN cli_lo_auto_insert(cli_stmt *stmt, int32_t from_dae, int32_t *warn)
{
    cli_stmt *helper = nullptr;
    SQLRETURN result = CLI_OK;
    cli_desc *apd = stmt->cur_apd;
    for (int32_t j = 1; j <= stmt->markers && j < stmt->ipd.capacity && j < apd->capacity; ++j) {
        int32_t word = 0, ext = 0;
        if (!lo_smartlob_param(stmt, j, &word, &ext))
            continue;
        cli_descrec *impl = &stmt->ipd.recs[j];
        cli_descrec *app = &apd->recs[j];
        if (impl->param_type != SQL_PARAM_INPUT && impl->param_type != SQL_PARAM_INPUT_OUTPUT)
            continue;
        cli_descrec_offset_on(apd, app);
        struct offset_guard {
            cli_descrec *rec;
            ~offset_guard() { cli_descrec_offset_off(rec); }
        } guard{app};
        const cli_aligned_lengths lengths(app);
        const bool late = from_dae != 0 && cli_param_at_exec(app);
        const bool null = late ? app->indicator_ptr != nullptr && *app->indicator_ptr == SQL_NULL_DATA
                               : cli_pconv_null(app);
        // The value's send conversion is the large object's from now on.
        impl->server_type_word = static_cast<int16_t>(word);
        impl->ext_type_id = ext;
        impl->conv_ready = 0;
        if (null)
            continue;
        int16_t ctype = app->concise_type;
        if (ctype == SQL_C_DEFAULT)
            ctype = ext == 10 ? SQL_C_BINARY : SQL_C_CHAR;
        if (ctype != SQL_C_CHAR && ctype != SQL_C_BINARY && !(ctype == SQL_C_WCHAR && ext == 11)) {
            result = cli_post_error(&stmt->h, loauto_e_restricted, warn);
            break;
        }
        if (helper == nullptr && (result = helper_alloc(stmt, &helper, warn)) != CLI_OK)
            break;
        lo_value v;
        if ((result = lo_value_of(stmt, app, impl, from_dae != 0, &v, warn)) != CLI_OK)
            break;
        auto *handle = static_cast<unsigned char *>(std::calloc(1, CLI_LO_HANDLE_SIZE));
        if (handle == nullptr) {
            result = cli_post_error(&stmt->h, loauto_e_memory, warn);
            break;
        }
        if ((result = lo_make_object(stmt, helper, v, handle, warn)) != CLI_OK) {
            std::free(handle);
            break;
        }
        std::free(impl->lo_handle);
        impl->lo_handle = handle;
    }
    if (helper != nullptr)
        helper_drop(helper);
    return result;
}

// ---- conversions ---------------------------------------------------------------------------

// SQL_C_CHAR and SQL_C_BINARY for LVARCHAR, user-defined types and (without automatic
// objects) BLOB and CLOB: their bytes.
SQLRETURN cli_pconv_udt(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn)
{
    if (cli_pconv_null(app))
        return cli_bind_udt(stmt, app->data_ptr, app->octet_length_ptr, impl, app, warn);
    SQLLEN n = cli_pconv_bytes(app, app->data_ptr);
    SQLRETURN rc = CLI_OK;
    if (impl->length > 0 && n > impl->length) {
        if (app->concise_type == SQL_C_BINARY || cli_is_odbc3(&stmt->h) != 0)
            return cli_pconv_fail(stmt, loauto_e_too_long, warn);
        rc = cli_post_error(&stmt->h, loauto_w_cut, warn);
        n = impl->length;
    }
    const SQLRETURN put = cli_bind_udt(stmt, app->data_ptr, &n, impl, app, warn);
    return put == CLI_OK ? rc : put;
}

// BLOB and CLOB under automatic objects: the handle of the object made for the value.
SQLRETURN cli_pconv_smartlob(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn)
{
    if (cli_pconv_null(app) || impl->lo_handle == nullptr) {
        const SQLLEN null = SQL_NULL_DATA;
        return cli_bind_smartlob(stmt, nullptr, &null, impl, app, warn);
    }
    const SQLLEN n = cli_pconv_at_exec(app) ? 0 : cli_pconv_bytes(app, app->data_ptr);
    if (impl->length > 0 && n > impl->length)
        return cli_pconv_fail(stmt, loauto_e_too_long, warn);
    const SQLLEN size = CLI_LO_HANDLE_SIZE;
    return cli_bind_smartlob(stmt, impl->lo_handle, &size, impl, app, warn);
}

// ---- the automatic read ----------------------------------------------------------------

namespace {

void lo_reading_free(cli_stmt *stmt, int32_t *warn)
{
    cli_lo_reading *r = stmt->lo_reading;
    if (r == nullptr)
        return;
    stmt->lo_reading = nullptr;
    if (r->secondary != nullptr) {
        if (r->open != 0 && stmt->dbc->msgbuf != nullptr) {
            int32_t w = 0;
            (void)lo_close_descriptor(stmt, r->secondary, r->fd, &w);
            (void)warn;
        }
        helper_drop(r->secondary);
    }
    std::free(r);
}

// The read of one piece into the application's buffer at the offset reached.
SQLRETURN lo_read_piece(cli_stmt *stmt, cli_lo_reading *r, void *target, int32_t want, bool first, SQLLEN *got,
                     int32_t *warn)
{
    SQLINTEGER d = r->fd;
    SQLINTEGER offset = static_cast<SQLINTEGER>(r->offset);
    SQLINTEGER whence = 0;
    *got = 0;
    cli_stmt *h = r->secondary;
    if (helper_bind(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, &d, 0, nullptr, warn) != CLI_OK ||
        helper_bind(h, 2, SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_CHAR, static_cast<SQLULEN>(want), target, want, got, warn) !=
            CLI_OK)
        return CLI_ERROR;
    if (first)
        return helper_run(stmt, h, "{call vlm_lo_read(?, ?)}", warn);
    if (helper_bind(h, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &offset, 0, nullptr, warn) != CLI_OK ||
        helper_bind(h, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &whence, 0, nullptr, warn) != CLI_OK)
        return CLI_ERROR;
    return helper_run(stmt, h, "{call vlm_lo_readwithseek(?, ?, ?, ?)}", warn);
}

// Opens the value's object on a new secondary statement and learns its size.
SQLRETURN lo_reading_begin(cli_stmt *stmt, cli_lo_reading *r, unsigned char *handle, int32_t *warn)
{
    if (helper_alloc(stmt, &r->secondary, warn) != CLI_OK)
        return CLI_ERROR;
    cli_stmt *h = r->secondary;
    SQLINTEGER fd = -1;
    SQLINTEGER mode = loauto_open_read;
    SQLLEN handle_len = CLI_LO_HANDLE_SIZE;
    if (helper_bind(h, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, &fd, 0, nullptr, warn) != CLI_OK ||
        helper_bind(h, 2, SQL_PARAM_INPUT, SQL_C_BINARY, loauto_sql_opaque, CLI_LO_HANDLE_SIZE, handle, CLI_LO_HANDLE_SIZE,
             &handle_len, warn) != CLI_OK ||
        helper_bind(h, 3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, &mode, 0, nullptr, warn) != CLI_OK ||
        helper_run(stmt, h, "{? = call  vlm_lo_open(?, ?)}", warn) != CLI_OK)
        return CLI_ERROR;
    r->fd = fd;
    r->open = 1;
    unsigned char status[CLI_LO_STAT_SIZE] = {};
    SQLLEN status_len = CLI_LO_STAT_SIZE;
    SQLINTEGER d = fd;
    if (helper_bind(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, &d, 0, nullptr, warn) != CLI_OK ||
        helper_bind(h, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, loauto_sql_opaque, CLI_LO_STAT_SIZE, status,
             CLI_LO_STAT_SIZE, &status_len, warn) != CLI_OK ||
        helper_run(stmt, h, "{call vlm_lo_stat(?, ?)}", warn) != CLI_OK)
        return CLI_ERROR;
    vlm_int8_t size{};
    std::memcpy(&size, status + offsetof(vlm_lo_stat_t, size), sizeof size);
    const uint64_t mag = (static_cast<uint64_t>(size.data[1]) << 32) | size.data[0];
    r->remaining = size.sign == INT8_SIGN_NEG ? 0 : static_cast<int64_t>(mag);
    r->offset = 0;
    return CLI_OK;
}

} // namespace

void cli_lo_read_end(cli_stmt *stmt, int32_t *warn) { lo_reading_free(stmt, warn); }

namespace {

// The next piece of the value being read into the application's buffer: the length is the
// count of bytes still to come before the call, and a piece that leaves bytes is a warning
// (the first too); the object is closed once it is read.
SQLRETURN lo_next_piece(cli_stmt *stmt, cli_lo_reading *r, cli_descrec *app, int32_t *warn)
{
    if (r->done != 0)
        return SQL_NO_DATA;
    const bool chars = app->concise_type == SQL_C_CHAR;
    const int32_t buflen = app->data_ptr != nullptr ? app->octet_length : 0;
    const int32_t room = chars ? buflen - 1 : buflen;
    const int64_t before = r->remaining;
    if (app->indicator_ptr != nullptr)
        *app->indicator_ptr = 0;
    const bool first = r->offset == 0;
    int32_t want = room > 0 ? (before < room ? static_cast<int32_t>(before) : room) : 0;
    SQLLEN got = 0;
    if (want > 0) {
        if (lo_read_piece(stmt, r, app->data_ptr, want, first, &got, warn) != CLI_OK) {
            lo_reading_free(stmt, warn);
            return CLI_ERROR;
        }
        // Never more than asked for, whatever the reply says.
        if (got < 0 || got > want)
            got = got < 0 ? 0 : want;
    }
    if (chars && buflen > 0)
        static_cast<char *>(app->data_ptr)[got] = '\0';
    r->offset += got;
    r->remaining -= got;
    if (app->octet_length_ptr != nullptr)
        *app->octet_length_ptr = static_cast<SQLLEN>(before);
    if (want > 0 && got == 0 && r->remaining > 0)
        r->remaining = 0;   // the object ended before its size: nothing more comes
    if (r->remaining > 0)
        return cli_post_error(&stmt->h, loauto_w_cut, warn);
    // Read whole: the object is closed now, later calls have no data.
    cli_stmt *h = r->secondary;
    SQLRETURN rc = CLI_OK;
    if (h != nullptr) {
        if (r->open != 0)
            rc = lo_close_descriptor(stmt, h, r->fd, warn);
        r->open = 0;
        helper_drop(h);
        r->secondary = nullptr;
    }
    r->done = 1;
    return rc;
}

} // namespace

SQLRETURN cli_cconv_smartlob(cli_stmt *stmt, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    if (app->concise_type != SQL_C_CHAR && app->concise_type != SQL_C_BINARY)
        return cli_post_error(&stmt->h, loauto_e_restricted, warn);
    cli_lo_reading *r = stmt->lo_reading;
    if (r != nullptr && r->column == ird && r->row == stmt->cur_row && ird->returned != 0)
        return lo_next_piece(stmt, r, app, warn);
    // A new value: the last one's object is closed first.
    lo_reading_free(stmt, warn);
    unsigned char handle[CLI_LO_HANDLE_SIZE] = {};
    cli_descrec tmp = *app;
    tmp.concise_type = SQL_C_BINARY;
    tmp.data_ptr = handle;
    tmp.octet_length = CLI_LO_HANDLE_SIZE;
    SQLLEN len = 0;
    ird->returned = 0;
    const SQLRETURN rc = cli_col_udt_bytes(stmt, handle, &len, ird, &tmp, warn);
    if (rc == CLI_ERROR || rc == SQL_NO_DATA)
        return rc;
    ird->returned = 1;
    r = static_cast<cli_lo_reading *>(std::calloc(1, sizeof *r));
    if (r == nullptr)
        return cli_post_error(&stmt->h, loauto_e_memory, warn);
    r->column = ird;
    r->row = stmt->cur_row;
    stmt->lo_reading = r;
    if (len == SQL_NULL_DATA) {
        if (app->indicator_ptr != nullptr)
            *app->indicator_ptr = SQL_NULL_DATA;
        r->done = 1;
        return CLI_OK;
    }
    if (lo_reading_begin(stmt, r, handle, warn) != CLI_OK) {
        lo_reading_free(stmt, warn);
        return CLI_ERROR;
    }
    return lo_next_piece(stmt, r, app, warn);
}
