// TEXT and BYTE values from the server: for a column of the current row the client sends
// the row's descriptor back with SQ_FETCHBLOB and the server answers with the value as
// SQ_BLOB chunks ended by a chunk of length 0, then the end of its reply.  Chunks are read
// in pieces that fit the thread's 1028-byte chunk buffer; TEXT may be translated or
// converted on the way, a character cut between pieces carried to the next.  A value that
// cannot be taken is read past, so that the connection stays in step.
#include "sqlrt/sqli_blob_recv.h"

#include "core/layer_services.h"
#include "core/lvx_convert.h"
#include "genlib/host_services.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqltypes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

using namespace vlm_sql;

constexpr int32_t image_size = 56;
constexpr int32_t flag_null = 0x1;
constexpr int32_t flag_server = 0x10;
constexpr int32_t warn_cut = 1;   // the diagnostics area's warning kind of a cut value

int32_t recv_record(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// A value that did not fit: sqlwarn1 and the warning of a cut value.
void warn_cut_value(sqlitcb *s)
{
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        ca->sqlwarn.sqlwarn0 = 'W';
        ca->sqlwarn.sqlwarn1 = 'W';
    }
    sqli_diag_warn_tcb(warn_cut, s->back);
}

bool optmsg_on(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && c->optmsg != 0;
}

// Where the data goes and how much it may take.
struct sink {
    loc_t *loc;     // a locator, or null for the file fd
    int32_t fd;
    // The room left in a memory locator's buffer, else INT32_MAX.
    int32_t room() const
    {
        if (loc == nullptr || loc->loc_loctype != VLM_LOC_MEMORY)
            return INT32_MAX;
        return std::max(0, loc->lc_union.lc_mem.lc_bufsize - loc->loc_xfercount);
    }
    int32_t write(const char *p, int32_t n, sqlitcb *s) const
    {
        return loc != nullptr ? sqli_loc_write(loc, p, n, s) : sqli_file_write(fd, p, n, s);
    }
};

// The reply's first code: SQ_BLOB, or the value failed (-1), the error read.  Under
// optimised messages the replies of earlier deferred requests come first.
int32_t expect_blob(sqli_iobuf *io, bool dispatch, _vlm_cursor *cursor, sqlitcb *s)
{
    int32_t code = sqli_getshort(io);
    while (code != SQ_BLOB) {
        if (code == SQ_ERR) {
            _sqg_err(s);
            const int32_t next = sqli_getshort(io);
            if (next != SQ_EOT)
                _sqg_unexpected(s, next);
            return -1;
        }
        if (!dispatch || sqli_recv_failed(io) || sqli_dispatch(cursor, code, s) != 0) {
            if (!dispatch || sqli_recv_failed(io))
                _sqg_unexpected(s, code);
            return -1;
        }
        code = sqli_getshort(io);
    }
    return 0;
}

} // namespace

int32_t sqli_blob_load(const char *image, int32_t type, int32_t len, loc_t *loc, tblob *b, sqlitcb *s)
{
    if (len != image_size) {
        _sqg_unexpected(s, 0);
        return -1;
    }
    tblobload(b, image);
    if (loc != nullptr) {
        loc->loc_indicator = (b->tb_flags & flag_null) != 0 ? -1 : 0;
        if ((b->tb_flags & flag_server) != 0)
            loc->loc_oflags |= VLM_LOC_SERVER_FLAG;
        loc->loc_status = 0;
        loc->loc_type = type;
        loc->loc_size = 0;
    }
    return 0;
}

int32_t sqli_blob_expected(const tblob &b, sqlitcb *s)
{
    const int64_t size = static_cast<int64_t>(b.tb_end) - b.tb_start + 1;
    if (size < 0 || size > INT32_MAX)
        return recv_record(BLOB_E_BADREPLY, s);
    return static_cast<int32_t>(size);
}

int32_t sqli_blob_chunks(const sink_target &to, int32_t type, bool dispatch, _vlm_cursor *cursor,
                         sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    const sink k{to.loc, to.fd};
    zq_cv_handle *cv = type == SQLTEXT ? sqli_blob_cv(false) : nullptr;
    const sqli_xlat *xl = sqli_xlat_get();
    const bool xlat = type == SQLTEXT && xl->on != 0 && xl->in != nullptr;
    char *const buf = s->blob_chunk;
    char carry[SQLI_BLOB_CARRY_MAX];
    int32_t carried = 0;
    int64_t size = 0;   // the value's size so far, in the client's form
    for (;;) {
        if (expect_blob(io, dispatch, cursor, s) != 0)
            return -1;
        const int32_t n = sqli_getshort(io);
        if (n < 0 || sqli_recv_failed(io)) {
            _sqg_unexpected(s, SQ_BLOB);
            return -1;
        }
        if (n == 0)
            break;
        size += n;
        if (to.loc != nullptr)
            to.loc->loc_size = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
        int32_t left = n;
        while (left > 0) {
            const int32_t max = (cv != nullptr ? SQLI_BLOB_CHUNK : SQLI_BLOB_HEADER + SQLI_BLOB_CHUNK) - carried;
            const int32_t piece = std::min(left, max);
            if (carried > 0)
                std::memcpy(buf, carry, static_cast<size_t>(carried));
            sqli_read(buf + carried, static_cast<size_t>(piece), io);
            left -= piece;
            if (sqli_recv_failed(io)) {
                _sqg_unexpected(s, SQ_BLOB);
                return -1;
            }
            const char *out = buf;
            int32_t w = piece;
            if (xlat) {
                xl->in(buf, s->blob_conv, piece);
                out = s->blob_conv;
            } else if (cv != nullptr) {
                const int32_t in = carried + piece;
                carried = 0;
                if (sqli_blob_conv(cv, buf, in, s->blob_conv, SQLI_BLOB_CONVBUF, &w, carry, &carried, s) != 0)
                    return sqli_blob_abandon(left + (n & 1), BLOB_E_UREAD, s);
                out = s->blob_conv;
                size += w - (in - carried);
                if (to.loc != nullptr)
                    to.loc->loc_size = static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
            }
            // Bytes past a memory buffer are not written: what fits goes, the rest is cut.
            if (const int32_t room = k.room(); w > room) {
                if (room > 0 && k.write(out, room, s) != 0)
                    return sqli_blob_abandon(left + (n & 1), -1, s);
                to.loc->loc_status = BLOB_E_LOCSIZE;
                return sqli_blob_abandon(left + (n & 1), BLOB_E_LOCSIZE, s);
            }
            if (w > 0 && k.write(out, w, s) != 0)
                return sqli_blob_abandon(left + (n & 1), -1, s);
        }
        if ((n & 1) != 0)
            sqli_skip_exact(1, io);
    }
    if (carried > 0) {
        // The value ends inside a character: its bytes are not delivered, the reply goes on.
        recv_record(LVX_CONV_EILSEQ, s);
        return -2;
    }
    return 0;
}

int32_t sqli_blob_abandon(int32_t rest, int32_t why, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    s->req_active = 0;
    if (io == nullptr)
        return -1;
    sqli_skip_exact(static_cast<uint64_t>(rest), io);
    if (sqli_skipblobs(1, io) != 0 || sqli_recv_failed(io)) {
        _sqg_unexpected(s, 0);
        return -1;
    }
    return why == BLOB_E_LOCSIZE ? 1 : -2;
}

int32_t sqli_blob_endreply(sqlitcb *s, _vlm_cursor *cursor)
{
    s->req_active = 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    for (;;) {
        const int32_t code = sqli_getshort(io);
        switch (code) {
        case SQ_CLOSE:
            _sqg_close(cursor, s);
            continue;
        case SQ_EOT:
            return 0;
        case SQ_ERR: {
            _sqg_err(s);
            const int32_t next = sqli_getshort(io);
            if (next != SQ_EOT)
                _sqg_unexpected(s, next);
            return -1;
        }
        default:
            _sqg_unexpected(s, code);
            return -1;
        }
    }
}

void sqli_blob_request(const char *image, int32_t len, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || len != image_size)
        return;
    tblob b;
    tblobload(&b, image);
    if ((b.tb_flags & flag_null) != 0)
        return;
    sqli_putshort(SQ_FETCHBLOB, io);
    sqli_puttblob(&b, io);
}

// The value's end after the chunks: 0 (a value cut at a memory buffer's end: *ind 1), or -1.
namespace {

int32_t finish(int32_t got, int32_t *ind, sqlitcb *s, _vlm_cursor *cursor)
{
    if (got == -1) {
        s->req_active = 0;
        return -1;
    }
    const int32_t end = sqli_blob_endreply(s, cursor);
    if (got == 1) {
        if (ind != nullptr)
            *ind = 1;
        return end;
    }
    return got == 0 ? end : -1;
}

// Loads a value's descriptor for its locator, the indicator first set to 0.  A NULL value
// sets *null and the indicator to -1, and makes a file-name locator's file empty: 0 then,
// or -1 when that fails.  0 with *null clear: the value follows.
int32_t load_for_loc(const char *image, int32_t type, int32_t len, loc_t *loc, int32_t *ind, tblob *b,
                     bool *null, sqlitcb *s)
{
    if (ind != nullptr)
        *ind = 0;
    *null = false;
    if (sqli_blob_load(image, type, len, loc, b, s) != 0)
        return -1;
    if ((b->tb_flags & flag_null) == 0)
        return 0;
    *null = true;
    if (ind != nullptr)
        *ind = -1;
    if (loc->loc_loctype == VLM_LOC_FILE_NAME)
        return sqli_loc_open(loc, VLM_LOC_WRITE, 0, s) != 0 || sqli_loc_close(loc, s) != 0 ? -1 : 0;
    return 0;
}

} // namespace

extern "C" VLM_API int32_t _sqg_blob(const char *image, int32_t type, int32_t len, loc_t *loc,
                                     int32_t *ind, sqlitcb *s, _vlm_cursor *cursor)
{
    tblob b;
    bool null = false;
    if (const int32_t rc = load_for_loc(image, type, len, loc, ind, &b, &null, s); rc != 0 || null)
        return rc;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    const int32_t size = sqli_blob_expected(b, s);
    if (size < 0 || sqli_loc_open(loc, VLM_LOC_WRITE, size, s) != 0)
        return -1;
    if (sqli_blob_bufs(s) != 0) {
        sqli_loc_close(loc, s);
        return -1;
    }
    _sqs_id(cursor != nullptr ? cursor->_SQCsqlid : 0, s);
    sqli_putshort(SQ_FETCHBLOB, io);
    sqli_puttblob(&b, io);
    _sqs_eot(s);
    const int32_t got = sqli_blob_chunks(sink_target{loc, -1}, type, optmsg_on(s), cursor, s);
    const int32_t status = loc->loc_status;
    const int32_t rc = finish(got, ind, s, cursor);
    const int32_t closed = sqli_loc_close(loc, s);
    if (got != 0 && status != 0)
        loc->loc_status = status;
    return rc != 0 || closed != 0 ? -1 : 0;
}

int32_t sqli_blob_getfile(const char *image, int32_t len, const char *name, int32_t name_len,
                          int32_t *ind, int32_t type, sqlitcb *s, _vlm_cursor *cursor)
{
    if (ind != nullptr)
        *ind = 0;
    tblob b;
    if (sqli_blob_load(image, type, len, nullptr, &b, s) != 0)
        return -1;
    if (sqli_cur_iobuf(s) == nullptr)
        return -1;
    const int32_t fd = sqli_file_open(name, name_len, 0, s);
    if (fd < 0)
        return -1;
    if ((b.tb_flags & flag_null) != 0) {
        if (ind != nullptr)
            *ind = -1;
        return sqli_file_close(fd, s);
    }
    const int32_t size = sqli_blob_expected(b, s);
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (size < 0 || sqli_blob_bufs(s) != 0 || io == nullptr) {
        sqli_file_close(fd, s);
        return -1;
    }
    _sqs_id(cursor != nullptr ? cursor->_SQCsqlid : 0, s);
    sqli_putshort(SQ_FETCHBLOB, io);
    sqli_puttblob(&b, io);
    _sqs_eot(s);
    const int32_t got = sqli_blob_chunks(sink_target{nullptr, fd}, type, optmsg_on(s), cursor, s);
    const int32_t rc = finish(got == 1 ? -2 : got, ind, s, cursor);
    const int32_t closed = sqli_file_close(fd, s);
    return rc != 0 || closed != 0 ? -1 : 0;
}

int32_t sqli_blob_recvloc(const char *image, int32_t type, int32_t len, loc_t *loc, int32_t *ind,
                          int32_t *null, sqlitcb *s)
{
    tblob b;
    bool was_null = false;
    const int32_t rc = load_for_loc(image, type, len, loc, ind, &b, &was_null, s);
    *null = was_null ? 1 : 0;
    if (rc != 0 || was_null)
        return rc;
    const int32_t size = sqli_blob_expected(b, s);
    if (size < 0)
        return -1;
    if (sqli_loc_open(loc, VLM_LOC_WRITE, size, s) != 0) {
        // The value is on its way all the same: it is read past.
        sqli_iobuf *io = sqli_cur_iobuf(s);
        if (io == nullptr || sqli_skipblobs(1, io) != 0) {
            _sqg_unexpected(s, 0);
            return -1;
        }
        return -2;
    }
    const int32_t got = sqli_blob_chunks(sink_target{loc, -1}, type, false, nullptr, s);
    const int32_t status = loc->loc_status;
    const int32_t closed = sqli_loc_close(loc, s);
    if (got != 0 && status != 0)
        loc->loc_status = status;
    if (got == 1) {
        if (ind != nullptr)
            *ind = 1;
        warn_cut_value(s);
        return closed != 0 ? -2 : 1;
    }
    return got != 0 ? got : (closed != 0 ? -2 : 0);
}
