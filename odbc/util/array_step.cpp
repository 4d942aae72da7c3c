// Stepping the application's bound buffers through the rows of a parameter array or a
// rowset, and keeping the pointers as the application set them.
#include "util/drv_util.h"

namespace {

// Walks bound application pointers through an array in place, with the implementation descriptor's
// records holding the starting values. A call to cli_array_step without the advance flag saves the
// pointers, each call with it moves them one row on, and cli_bind_restore puts the saved ones
// back. The save therefore has to come before the first advance, and the restore after the last.
// Null pointers stay null throughout, so an unbound buffer never turns into an address.
template <typename T>
T *moved(T *p, SQLLEN bytes)
{
    return p == nullptr ? nullptr : reinterpret_cast<T *>(reinterpret_cast<char *>(p) + bytes);
}

int32_t records_stepped(const cli_stmt *stmt, const cli_desc *app, const cli_desc *impl)
{
    // While the prepare is still deferred under optofc and no cursor is open, the application's
    // count alone decides, without the implementation descriptor's count.
    const cli_dbc *dbc = stmt->dbc;
    if (stmt->deferred_prepare != 0 && dbc != nullptr && dbc->settings.optofc != 0 && stmt->cursor_open == 0)
        return app->count;
    return app->count < impl->count ? app->count : impl->count;
}

// The last record both descriptors hold.
int32_t held_records(const cli_desc *app, const cli_desc *impl, int32_t n)
{
    // The result is an index, not a count, because the loops run from 0 to n inclusive. A capacity
    // of 0 gives -1 and the loops do nothing.
    const int32_t cap = (app->capacity < impl->capacity ? app->capacity : impl->capacity) - 1;
    return n < cap ? n : cap;
}

} // namespace

void cli_bind_save(cli_desc *app, cli_desc *impl, int32_t n)
{
    n = held_records(app, impl, n);
    for (int32_t i = 0; i <= n; ++i) {
        const cli_descrec &a = app->recs[i];
        cli_descrec &s = impl->recs[i];
        // A null pointer is skipped, so the saved field keeps its earlier value; the restore skips
        // nulls as well and does not bring that value back.
        if (a.data_ptr != nullptr)
            s.saved_data_ptr = a.data_ptr;
        if (a.octet_length_ptr != nullptr)
            s.saved_octet_length_ptr = a.octet_length_ptr;
        if (a.indicator_ptr != nullptr)
            s.saved_indicator_ptr = a.indicator_ptr;
    }
}

void cli_bind_restore(cli_desc *app, cli_desc *impl, int32_t n)
{
    n = held_records(app, impl, n);
    for (int32_t i = 0; i <= n; ++i) {
        cli_descrec &a = app->recs[i];
        const cli_descrec &s = impl->recs[i];
        if (a.data_ptr != nullptr)
            a.data_ptr = s.saved_data_ptr;
        if (a.octet_length_ptr != nullptr)
            a.octet_length_ptr = s.saved_octet_length_ptr;
        if (a.indicator_ptr != nullptr)
            a.indicator_ptr = s.saved_indicator_ptr;
    }
}

SQLRETURN cli_array_step(cli_stmt *stmt, int32_t advance, cli_desc *app, cli_desc *impl, int32_t, int32_t *warn)
{
    const int32_t n = held_records(app, impl, records_stepped(stmt, app, impl));
    if (advance == 0) {
        // Later advances use this offset, so a row-wise array needs the saving call first.
        if (app->bind_type != 0)
            stmt->row_offset = app->bind_type;
        cli_bind_save(app, impl, n);
        return CLI_OK;
    }
    const bool params = (impl->h.slot_flags & CLI_DESC_IPD) != 0;
    for (int32_t i = 0; i <= n; ++i) {
        cli_descrec &a = app->recs[i];
        // Row-wise binding moves all three pointers by the same row size: with 24, two advances
        // put each of them 48 bytes past its start.
        if (app->bind_type != 0) {
            a.data_ptr = moved(a.data_ptr, stmt->row_offset);
            a.octet_length_ptr = moved(a.octet_length_ptr, stmt->row_offset);
            a.indicator_ptr = moved(a.indicator_ptr, stmt->row_offset);
            continue;
        }
        // Column-wise: a value buffer steps by its buffer length (in bytes, wide-character
        // buffers too), a length or indicator by one SQLLEN.
        const int16_t sqltype = impl->recs[i].type;
        // A step of zero or less would not reach the next row's value. Record 0 is exempt, and
        // records before the failing one have already moved.
        if (params && i > 0 && a.data_ptr != nullptr && (sqltype == SQL_CHAR || sqltype == SQL_VARCHAR) &&
            a.octet_length <= 0)
            return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
        a.data_ptr = moved(a.data_ptr, a.octet_length);
        a.octet_length_ptr = moved(a.octet_length_ptr, static_cast<SQLLEN>(sizeof(SQLLEN)));
        a.indicator_ptr = moved(a.indicator_ptr, static_cast<SQLLEN>(sizeof(SQLLEN)));
    }
    return CLI_OK;
}
