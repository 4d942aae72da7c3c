// The bytes of an open smart large object: SQ_LODATA requests, flushed with SQ_EOT, and
// their replies read field by field here rather than by the reply loop.
#include "complex/lo_records.h"

#include <algorithm>

#include "core/layer_services.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace vlm_lo {

namespace {

constexpr int32_t e_noconn = -1803;

enum lodata_op : int32_t { op_read = 0, op_read_seek = 1, op_write = 2, op_write_seek = 3 };

// The server's failure: its detail in the second counter, -9810.
void server_failed(int32_t detail, sqlitcb *s)
{
    record(e_server, s);
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[1] = detail;
}

// The request's head: operation, descriptor, count, piece limit and, after a seek, the
// offset and whence.
void put_head(lodata_op op, int32_t fd, int32_t count, const vlm_int8_t *offset, int32_t whence, sqli_iobuf *io)
{
    sqli_putshort(SQ_LODATA, io);
    sqli_putshort(op, io);
    sqli_putshort(fd & 0xFFFF, io);
    sqli_putlong(count, io);
    sqli_putshort(piece_max, io);
    if (op == op_read_seek || op == op_write_seek) {
        sqli_putint8(offset, io);
        sqli_putshort(whence, io);
    }
}

// The end of a reply: SQ_EOT, or -1 with the stream out of step and the connection dropped.
int32_t reply_end(int32_t result, sqlitcb *s, sqli_iobuf *io)
{
    const int32_t code = sqli_getshort(io);
    if (code == SQ_EOT && !sqli_recv_failed(io))
        return result;
    if (!sqli_recv_failed(io))
        _sqg_unexpected(s, code);
    return -1;
}

} // namespace

int32_t read_reply(char *buf, int32_t count, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    sqli_getshort(io);
    sqli_getshort(io);
    const int32_t announced = sqli_getlong(io);
    if (sqli_recv_failed(io))
        return -1;
    if (announced < 0) {
        server_failed(sqli_getshort(io), s);
        return reply_end(-1, s, io);
    }
    const bool wide = has_cap(s, cap_long_pieces);
    // Pieces are taken until they make up the announced count (a piece of 0 ends them
    // early); only the first count bytes are stored.  A piece past the count is no reply
    // of this request.
    int64_t total = 0;
    int32_t stored = 0;
    for (bool first = true; first || total < announced; first = false) {
        const int32_t len = wide ? sqli_getlong(io) : static_cast<int16_t>(sqli_getshort(io));
        if (sqli_recv_failed(io))
            return -1;
        if (len < 0) {
            server_failed(len, s);
            return reply_end(-1, s, io);
        }
        if (len == 0)
            break;
        if (total + len > announced) {
            _sqg_unexpected(s, SQ_LODATA);
            return -1;
        }
        const int32_t take = std::min(len, count - stored);
        if (take == len) {
            sqli_getbytes(buf + stored, static_cast<size_t>(len), io);
        } else {
            if (take > 0)
                sqli_read(buf + stored, static_cast<size_t>(take), io);
            sqli_skip_exact(static_cast<uint64_t>(len - take + (len & 1)), io);
        }
        if (sqli_recv_failed(io))
            return -1;
        total += len;
        stored += take;
    }
    sqli_diag_record(s);
    return reply_end(stored, s, io);
}

int32_t write_reply(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    const int32_t code = sqli_getshort(io);
    if (sqli_recv_failed(io))
        return -1;
    if (code != SQ_LODATA) {
        _sqg_unexpected(s, code);
        return -1;
    }
    sqli_getshort(io);
    const int32_t n = sqli_getlong(io);
    const bool wide = has_cap(s, cap_long_pieces);
    int32_t result = n;
    if (n < 0) {
        if (wide)
            s->lo_last_write = sqli_getlong(io);
        server_failed(n, s);
        // A count before the failure that no write can have is no count.
        result = wide && s->lo_last_write >= 0 ? s->lo_last_write : -1;
    } else {
        s->lo_last_write = n;
    }
    if (sqli_recv_failed(io))
        return -1;
    const int32_t next = sqli_getshort(io);
    if (next == SQ_EOT && !sqli_recv_failed(io))
        return result;
    if (next != SQ_XACTSTAT) {
        if (!sqli_recv_failed(io))
            _sqg_unexpected(s, next);
        return -1;
    }
    // A transaction status before the end: the count stands unless an error follows it.
    _sqg_xactstat(s);
    const int32_t after = sqli_getshort(io);
    if (after == SQ_EOT && !sqli_recv_failed(io))
        return result;
    if (after == SQ_ERR) {
        _sqg_err(s);
        reply_end(-1, s, io);
        return -1;
    }
    if (!sqli_recv_failed(io))
        _sqg_unexpected(s, after);
    return -1;
}

namespace {

// One SQ_LODATA exchange of a read or a write.
int32_t exchange(lodata_op op, int32_t fd, char *buf, int32_t count, vlm_int8_t *offset, int32_t whence,
                 int32_t *error)
{
    int32_t rc = 0;
    sqlitcb *s = op_begin(&rc);
    if (s == nullptr || rc != 0) {
        if (error != nullptr)
            *error = rc;
        return rc;
    }
    const bool seek = op == op_read_seek || op == op_write_seek;
    if (buf == nullptr || error == nullptr || fd < 0 || count < 0 || (seek && offset == nullptr))
        return record(e_arg, s);
    const bool write = op == op_write || op == op_write_seek;
    if (!write)
        *error = 0;
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr) {
        *error = record(e_noconn, s);
        return -1;
    }
    // The request is in progress from its first byte, so that a flush inside a long write
    // tells the break callback.
    s->req_active = 1;
    put_head(op, fd, count, offset, whence, io);
    if (write) {
        s->lo_last_write = 0;
        if (count == 0)
            sqli_putshort(0, io);
        for (int32_t at = 0; at < count;) {
            const int32_t n = std::min(count - at, piece_max);
            sqli_putshort(n, io);
            sqli_putbytes(buf + at, static_cast<size_t>(n), io);
            at += n;
        }
    }
    int32_t result = -1;
    if (_sqs_eot(s) == 0)
        result = write ? write_reply(s) : read_reply(buf, count, s);
    s->req_active = 0;
    *error = sqli_sqlcode(s);
    return result;
}

} // namespace

} // namespace vlm_lo

using namespace vlm_lo;

extern "C" {

VLM_API int32_t vlm_lo_read(int32_t fd, char *buf, int32_t count, int32_t *error)
{
    return exchange(op_read, fd, buf, count, nullptr, 0, error);
}

VLM_API int32_t vlm_lo_readwithseek(int32_t fd, char *buf, int32_t count, vlm_int8_t *offset, int32_t whence,
                                    int32_t *error)
{
    return exchange(op_read_seek, fd, buf, count, offset, whence, error);
}

VLM_API int32_t vlm_lo_write(int32_t fd, const char *buf, int32_t count, int32_t *error)
{
    return exchange(op_write, fd, const_cast<char *>(buf), count, nullptr, 0, error);
}

VLM_API int32_t vlm_lo_writewithseek(int32_t fd, const char *buf, int32_t count, vlm_int8_t *offset,
                                     int32_t whence, int32_t *error)
{
    return exchange(op_write_seek, fd, const_cast<char *>(buf), count, offset, whence, error);
}

} // extern "C"
