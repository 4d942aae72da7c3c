// TEXT and BYTE columns of a fetch-array batch.  The row conversion passes them over; as
// each row of the batch is converted its descriptors set that row's locator and indicator,
// and once the whole batch is converted one exchange fetches every non-NULL value:
// SQ_FETARRSIZE with their number, SQ_ID, one SQ_FETCHBLOB per value in row order, the
// batch ended, then the values' chunk streams in the same order and the end of the reply.
#include "sqlrt/sqli_blob_recv.h"

#include "core/layer_services.h"
#include "genlib/host_services.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqltypes.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace vlm_sql;

// Must equal the size of sqli_blob_entry::image, which is filled with this many bytes.
constexpr int32_t image_size = 56;

int32_t blob_array_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// A TEXT/BYTE output of an array fetch must be a locator with data.
int32_t check_host(const sqlvar_struct &h, sqlitcb *s)
{
    // Tested before the host type, so a file-name host without data reports BLOB_E_NODATA, not
    // BLOB_E_ARRFILE.
    if (h.sqldata == nullptr)
        return blob_array_fail(BLOB_E_NODATA, s);
    const int32_t host = sqli_row_host_code(h.sqltype);
    if (host == CFILETYPE)
        return blob_array_fail(BLOB_E_ARRFILE, s);
    if (host != CLOCTYPE && host != SQLBYTES && host != SQLTEXT)
        return blob_array_fail(BLOB_E_HOSTTYPE, s);
    return 0;
}

// The indicator of row r of item h: 0, or the error of an indicator variable.
int32_t store_indicator(const sqlvar_struct &h, int32_t r, int32_t ind, int32_t flags, sqlitcb *s)
{
    // The short array takes precedence over the typed indicator variable, and only one of them is
    // written.
    if (h.sqlind != nullptr) {
        h.sqlind[r] = static_cast<int16_t>(ind);
        return 0;
    }
    if (h.sqlidata != nullptr) {
        const int32_t size = sqli_hostsize(h.sqlitype, h.sqlilen);
        // The size is the stride of the indicator array, so it must be positive: with 4-byte
        // indicators row 3 lies at offset 12.
        if (size < 1)
            return blob_array_fail(ROW_E_HOSTTYPE, s);
        if (int32_t rc = _sqindhost(ind, h.sqlitype, h.sqlidata + static_cast<int64_t>(r) * size, h.sqlilen);
            rc != 0)
            return blob_array_fail(rc, s);
        return 0;
    }
    // Only NULL needs an indicator. The 1 of a cut value is dropped without error when the item
    // has none.
    if (ind == -1 && (flags & SQLI_ROW_NULLCHECK) != 0)
        return blob_array_fail(BLOB_E_NOIND, s);
    return 0;
}

bool blob_column(const sqli_coldesc &d)
{
    const int32_t code = d.cd_type & 0xFF;
    return code == SQLBYTES || code == SQLTEXT;
}

} // namespace

void sqli_blob_batch_free(sqli_blob_batch *b)
{
    crtv_free_if(b->entries);
    *b = sqli_blob_batch{};
}

// Rows must be passed in ascending order, since entries are appended as they come and the requests
// and replies follow that order. An error part way leaves the earlier entries in b, still to be
// freed by its owner.
int32_t sqli_blob_setind(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t row,
                         int32_t flags, sqli_blob_batch *b, sqlitcb *s)
{
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    // Only items that have both a host variable and a column are visited; without column
    // descriptions the result is 0.
    const int32_t n = fields != nullptr ? std::min(count, static_cast<int32_t>(cursor->_SQCnfields)) : 0;
    int32_t values = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!blob_column(fields[i]))
            continue;
        const sqlvar_struct &h = items[i];
        if (int32_t rc = check_host(h, s); rc != 0)
            return rc;
        const char *p = nullptr;
        if (sqli_row_column_at(cursor, i, &p, s) != image_size)
            return blob_array_fail(ROW_E_BADROW, s);
        // The entry keeps this pointer into the caller's array, so the array must stay in place
        // until the values are received.
        loc_t *loc = reinterpret_cast<loc_t *>(h.sqldata) + row;
        tblob t;
        // The fallback keeps the result negative when no error code was recorded, as callers tell
        // errors from counts by the sign.
        if (sqli_blob_load(p, fields[i].cd_type & 0xFF, image_size, loc, &t, s) != 0)
            return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : ROW_E_BADROW;
        const bool null = (t.tb_flags & 0x1) != 0;
        if (int32_t rc = store_indicator(h, row, null ? -1 : 0, flags, s); rc != 0)
            return rc;
        // Capacity goes 8, 16, 32 and so on. The new pointer is stored only on success, so after a
        // failure b still owns the old block.
        if (b->used == b->cap) {
            const int32_t cap = b->cap == 0 ? 8 : b->cap * 2;
            auto *grown = static_cast<sqli_blob_entry *>(
                crtv_realloc(b->entries, sizeof(sqli_blob_entry) * static_cast<size_t>(cap)));
            if (grown == nullptr)
                return blob_array_fail(BLOB_E_NOMEM, s);
            b->entries = grown;
            b->cap = cap;
        }
        sqli_blob_entry &e = b->entries[b->used++];
        e.loc = loc;
        e.item = i;
        e.row = row;
        e.type = fields[i].cd_type & 0xFF;
        e.null = null ? 1 : 0;
        // The descriptor is copied because the request is sent only after the whole batch is
        // converted, when p may no longer point at this row.
        std::memcpy(e.image, p, image_size);
        if (!null) {
            // One count is for this row, the other for the batch; the latter is the number
            // announced with SQ_FETARRSIZE.
            ++values;
            ++b->values;
        }
    }
    return values;
}

void sqli_blob_requestall(const sqli_blob_batch &b, sqlitcb *s)
{
    // NULL entries are passed over inside sqli_blob_request, which writes nothing for them, so the
    // requests match b.values.
    for (int32_t k = 0; k < b.used; ++k)
        sqli_blob_request(b.entries[k].image, image_size, s);
}

int32_t sqli_blob_recvall(const sqli_blob_batch &b, sqlvar_struct *items, int32_t flags, bool *lost,
                          sqlitcb *s)
{
    *lost = false;
    int32_t received = 0;
    int32_t first_error = 0;
    // Replies are matched to entries by order alone, so this loop must skip exactly the entries
    // that were not requested.
    for (int32_t k = 0; k < b.used; ++k) {
        const sqli_blob_entry &e = b.entries[k];
        if (e.null != 0)
            continue;
        int32_t ind = 0, null = 0;
        const int32_t got = sqli_blob_recvloc(e.image, e.type, image_size, e.loc, &ind, &null, s);
        if (got == -1) {
            *lost = true;   // the reply is over or cannot be followed
            return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : ROW_E_BADROW;
        }
        if (got == -2) {
            // The code is taken now because a later value may record another. The loop goes on,
            // since the remaining values are still in the stream.
            if (first_error == 0)
                first_error = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : ROW_E_BADROW;
            continue;
        }
        ++received;
        // Replaces the 0 stored by sqli_blob_setind. After an earlier error the indicator is left
        // as it was.
        if (got == 1 && first_error == 0) {
            if (int32_t rc = store_indicator(items[e.item], e.row, 1, flags, s); rc != 0)
                first_error = rc;
        }
    }
    return first_error != 0 ? first_error : received;
}

int32_t sqli_blob_fetch_rows(_vlm_cursor *cursor, const sqli_blob_batch &b, sqlvar_struct *items,
                             int32_t flags, sqlitcb *s)
{
    if (b.values <= 0)
        return 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : -1;
    // Done before the first put, so a lack of memory leaves no half-written request.
    if (sqli_blob_bufs(s) != 0)
        return sqli_sqlcode(s);
    sqli_putshort(SQ_FETARRSIZE, io);
    // For 3 rows with 2 such columns and one NULL, b.used is 6 and b.values 5: five requests
    // follow and five values are read.
    sqli_putshort(b.values, io);
    _sqs_id(cursor->_SQCsqlid, s);
    sqli_blob_requestall(b, s);
    _sqs_eot(s);
    bool lost = false;
    const int32_t got = sqli_blob_recvall(b, items, flags, &lost, s);
    // The end of the reply cannot be read any more, so req_active is cleared here instead of in
    // sqli_blob_endreply.
    if (lost) {
        s->req_active = 0;
        return got;
    }
    // Read even when a value failed, to bring the connection to the end of the reply; the value's
    // error then takes precedence over one found here.
    const int32_t end = sqli_blob_endreply(s, cursor);
    if (got < 0)
        return got;
    return end != 0 ? sqli_sqlcode(s) : 0;
}
