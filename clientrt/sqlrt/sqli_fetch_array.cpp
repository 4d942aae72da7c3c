// Fetch-array mode of the sequential FETCH: one FETCH delivers a whole batch of rows into
// arrays of host variables, the buffer sized to hold the array.
#include "sqlrt/sqli_fetch.h"

#include "oslib/crt_vector.h"
#include "sqlrt/sqli_blob.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

using namespace vlm_sql;

int32_t array_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// Where an item's data and indicator point at the start of the batch.
struct item_start {
    char *data;
    int16_t *ind;
    char *idata;
};

// Whether the batch's rows hold TEXT or BYTE columns, whose values a batch of their own
// fetches once the rows are converted.
bool array_has_blobs(const _vlm_cursor *cursor, int32_t n)
{
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    for (int32_t i = 0; fields != nullptr && i < n && i < cursor->_SQCnfields; ++i) {
        const int32_t code = fields[i].cd_type & 0xFF;
        if (code == SQLBYTES || code == SQLTEXT)
            return true;
    }
    return false;
}

// An item's element and indicator sizes must be positive for the array to step.
int32_t array_sizes(const sqlvar_struct &h, sqlitcb *s)
{
    const int32_t host = sqli_row_host_code(h.sqltype);
    if (host != CLOCTYPE && host != CFILETYPE && sqli_hostsize(h.sqltype, h.sqllen) < 1)
        return array_fail(FETCH_E_HOSTSIZE, s);
    if (h.sqlind == nullptr && h.sqlidata != nullptr && sqli_hostsize(h.sqlitype, h.sqlilen) < 1)
        return array_fail(FETCH_E_HOSTSIZE, s);
    return 0;
}

// The most bytes a row takes: rows whose VARCHAR columns come at their actual length are
// described without them, and may take each at its full length.
int32_t array_row_max(const _vlm_cursor *cursor)
{
    int64_t full = 0;
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    for (int32_t i = 0; fields != nullptr && i < cursor->_SQCnfields; ++i)
        full += sqli_colpacklen(fields[i].cd_type & 0xFF, fields[i].cd_length);
    return static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(full, cursor->_SQCtsize), 0, INT32_MAX));
}

} // namespace

int32_t sqli_fetarr_buffer(_vlm_cursor *cursor, sqlitcb *s)
{
    const int32_t arr = sqli_fetarr_size();
    const int32_t row = array_row_max(cursor);
    if (arr <= 0 || row < 1)
        return 0;
    int64_t need = static_cast<int64_t>(arr) * row;
    if (need > SQLI_FETCH_BUF_MAX) {
        sqli_fetarr_lower(static_cast<int16_t>(SQLI_FETCH_BUF_MAX / row));
        need = SQLI_FETCH_BUF_MAX;
    }
    if (cursor->_SQCtbuf == nullptr || cursor->_SQCtbsize < need) {
        _vlm_cursor *bound = cursor->_SQCcursptr;
        const bool shared = bound != nullptr && bound->_SQCtbuf == cursor->_SQCtbuf;
        char *old = cursor->_SQCtbuf;
        auto *buf = static_cast<char *>(crtv_zalloc(static_cast<size_t>(need)));
        if (buf == nullptr) {
            if (shared) {
                bound->_SQCtbuf = nullptr;
                bound->_SQCtuple = nullptr;
            }
            return array_fail(FETCH_E_NOMEM, s);
        }
        crtv_free_if(old);
        cursor->_SQCtbuf = buf;
        cursor->_SQCtuple = buf;
        if (shared) {
            bound->_SQCtbuf = buf;
            bound->_SQCtuple = buf;
            bound->_SQCtbsize = static_cast<int32_t>(need);
        }
    }
    cursor->_SQCtbsize = static_cast<int32_t>(need);
    return 0;
}

int32_t sqli_fetch_array(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlda *out,
                         int32_t flags, sqlitcb *s)
{
    if (out != nullptr) {
        count = out->sqld;
        items = out->sqlvar;
    }
    if (items == nullptr || count < 0)
        count = 0;
    const int32_t rows = cursor->_SQCtcount;
    if (rows > sqli_fetarr_size())
        return array_fail(FETCH_E_ARRAY, s);
    const bool blobs = array_has_blobs(cursor, count);
    sqli_blob_batch batch{};
    // Each item steps through its array as the rows are converted; its start is kept so
    // that it is set back there whatever row the batch stops at.
    item_start *starts = nullptr;
    if (count > 0) {
        starts = static_cast<item_start *>(crtv_malloc(sizeof(item_start) * static_cast<size_t>(count)));
        if (starts == nullptr)
            return array_fail(FETCH_E_NOMEM, s);
        for (int32_t i = 0; i < count; ++i)
            starts[i] = item_start{items[i].sqldata, items[i].sqlind, items[i].sqlidata};
    }
    int32_t rc = 0;
    sqli_row_plan plan;
    if (rows > 1)
        sqli_row_plan_make(cursor, count, items, flags | SQLI_ROW_ARRAY, s, &plan);
    for (int32_t r = 0; r < rows && rc == 0; ++r) {
        const int32_t f = flags | SQLI_ROW_ARRAY | (r > 0 ? SQLI_ROW_ARRAY_NEXT : 0);
        rc = sqli_row_to_host_planned(cursor, count, items, f, plan, s);
        if (rc == 0 && blobs) {
            const int32_t set = sqli_blob_setind(cursor, count, items, r, flags, &batch, s);
            rc = set < 0 ? set : 0;
        }
        const int32_t size = sqli_fetch_row_size(cursor);
        --cursor->_SQCtcount;
        const int64_t used = cursor->_SQCtuple - cursor->_SQCtbuf;
        cursor->_SQCtuple = cursor->_SQCtbuf + std::min<int64_t>(used + size, cursor->_SQCtbsize);
        if (cursor->_SQCcl_num != 0 && cursor->_SQCcl_tupleinfo != nullptr)
            ++cursor->_SQCcl_tupleinfo->last;
    }
    if (rc == 0 && blobs)
        rc = sqli_blob_fetch_rows(cursor, batch, items, flags, s);
    sqli_blob_batch_free(&batch);
    for (int32_t i = 0; rc == 0 && i < count; ++i)
        rc = array_sizes(items[i], s);
    for (int32_t i = 0; i < count; ++i) {
        items[i].sqldata = starts[i].data;
        items[i].sqlind = starts[i].ind;
        items[i].sqlidata = starts[i].idata;
    }
    crtv_free_if(starts);
    if (rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = rows;
    return 0;
}
