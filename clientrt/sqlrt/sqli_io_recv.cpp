// The receive side of the field I/O: reading fields out of the receive buffer, the refill
// with its retries at the association's time limit, and the skips.
#include "sqlrt/sqli_io.h"

#include "sqlrt/sqli_codec.h"
#include "sqlrt/sqli_conn.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t skip_piece = 128;
constexpr size_t tblob_image = 56;

// One refill (request 7), retried at the time limit.  False after a failure, which is
// recorded; the receive side is then empty and broken, and every later refill is false at
// once.
bool recvbuf_get(sqli_iobuf *io, bool &waited)
{
    if (io->io_rbroken != 0)
        return false;
    if (!waited) {
        sqli_break_notify(io, 1);
        waited = true;
    }
    for (;;) {
        asf_request req;
        asf_request_init(ASF_RECEIVE, &req);
        const int32_t rc = ASF_Call(&io->io_call, &req);
        rscbufctl *buf = req.u.receive.buf;
        if (rc == 0 && buf != nullptr && buf->p != nullptr && buf->size >= 0) {
            io->io_rbufobj = buf;
            io->io_rbuf = io->io_rcur = io->io_rmark = reinterpret_cast<unsigned char *>(buf->p);
            io->io_rcount = buf->size;
            if (sqlidebug_on())
                sqlidebug_recv(io->io_rcount, io->io_rmark, io->io_ostcb, io);
            sqli_break_notify(io, 0);
            return true;
        }
        if (rc != 0 && io->io_call.asfcode == ASF_TIMEDOUT) {
            sqli_break_notify(io, 2);
            io->io_call.asfcode = 0;
            continue;
        }
        io->io_rbufobj = nullptr;
        io->io_rbuf = io->io_rcur = io->io_rmark = nullptr;
        io->io_rcount = 0;
        io->io_rbroken = 1;
        sqli_seterr_asf(io->io_call.asfcode != 0 ? io->io_call.asfcode : ASF_E_NOASSOC,
                        io->io_call.oserr, io->io_call.errstr);
        sqli_break_notify(io, 0);
        return false;
    }
}

// Reads count bytes into target; after a failed receive the rest of target is 0xFF and the
// answer is false.
bool recv_exact(sqli_iobuf *io, unsigned char *target, size_t count)
{
    bool waited = false;
    bool ok = true;
    while (count > 0) {
        if (io->io_rcount <= 0 && !recvbuf_get(io, waited)) {
            std::memset(target, 0xFF, count);
            ok = false;
            break;
        }
        const size_t n = std::min(count, static_cast<size_t>(io->io_rcount));
        std::memcpy(target, io->io_rcur, n);
        io->io_rcur += n;
        io->io_rcount -= static_cast<int32_t>(n);
        target += n;
        count -= n;
    }
    if (waited)
        io->io_call.timeout = -1;
    return ok;
}

} // namespace

void sqli_skip_exact(uint64_t count, sqli_iobuf *io)
{
    unsigned char scratch[skip_piece];
    while (count > 0) {
        if (io->io_rcount > 0) {
            const uint64_t n = std::min(count, static_cast<uint64_t>(io->io_rcount));
            io->io_rcur += n;
            io->io_rcount -= static_cast<int32_t>(n);
            count -= n;
            continue;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, skip_piece));
        if (!recv_exact(io, scratch, n))
            return;
        count -= n;
    }
}

void sqli_read_split(void *target, size_t count, sqli_iobuf *io)
{
    recv_exact(io, static_cast<unsigned char *>(target), count);
}

int32_t sqli_getchar(sqli_iobuf *io)
{
    unsigned char local[1];
    return *sqli_field_view(io, local);
}

void sqli_getbytes_split(void *target, size_t count, sqli_iobuf *io)
{
    if (recv_exact(io, static_cast<unsigned char *>(target), count) && (count & 1) != 0)
        sqli_skip_exact(1, io);
}

double sqli_getfloat(sqli_iobuf *io)
{
    unsigned char local[SQLI_FLOAT_SIZE];
    return sqli_dec_float(sqli_field_view(io, local), io->io_fltmode);
}

double sqli_getdouble(sqli_iobuf *io)
{
    unsigned char local[SQLI_DOUBLE_SIZE];
    return sqli_dec_double(sqli_field_view(io, local), io->io_fltmode);
}

// The field does not lie whole in the receive buffer, or its length is refused.
void sqli_getdecimal_split(dec_t *target, sqli_iobuf *io)
{
    // The field is gathered whole (length, packed bytes, pad) and handed to the bounded
    // reader, which decides whether it holds a value.
    unsigned char field[SQLI_SHORT_SIZE + SQLI_DECIMAL_MAX_PACKED + 1];
    recv_exact(io, field, SQLI_SHORT_SIZE);
    const size_t n = static_cast<size_t>(sqli_dec_ushort(field));
    if (n == SQLI_DECIMAL_ABSENT)
        return;
    const size_t padded = n + (n & 1);
    if (n > SQLI_DECIMAL_MAX_PACKED) {
        sqli_skip_exact(padded, io);
        sqli_io_malformed();
        return;
    }
    if (!recv_exact(io, field + SQLI_SHORT_SIZE, padded))
        return;
    sqli_rd rd;
    sqli_rd_init(&rd, field, SQLI_SHORT_SIZE + padded);
    int32_t present = 0;
    if (sqli_rd_decimal(&rd, target, &present) != SQLI_RD_OK)
        sqli_io_malformed();
}

void sqli_gettblob(tblob *v, sqli_iobuf *io)
{
    unsigned char local[tblob_image];
    const unsigned char *p = sqli_field_view(io, local);
    auto s16 = [&p]() { const auto x = static_cast<int16_t>(sqli_dec_short(p)); p += SQLI_SHORT_SIZE; return x; };
    auto s32 = [&p]() { const int32_t x = sqli_dec_long(p); p += SQLI_LONG_SIZE; return x; };
    v->tb_fd = s16();
    v->tb_coloff = s16();
    v->tb_tblspace = s32();
    v->tb_start = s32();
    v->tb_end = s32();
    v->tb_size = s32();
    v->tb_addr = s32();
    v->tb_family = s32();
    v->tb_volume = s32();
    v->tb_medium = s16();
    v->tb_bstamp = s16();
    v->tb_sockid = s16();
    v->tb_flags = s16();
    v->tb_reserved1 = s32();
    v->tb_reserved2 = s32();
    v->tb_reserved3 = s32();
    v->tb_reserved4 = s32();
}

void sqli_skip(int64_t count, sqli_iobuf *io)
{
    if (count <= 0)
        return;
    sqli_skip_exact(static_cast<uint64_t>(count) + (static_cast<uint64_t>(count) & 1), io);
}

void sqli_skipshorts(int64_t count, sqli_iobuf *io)
{
    if (count <= 0)
        return;
    sqli_skip_exact(static_cast<uint64_t>(count) * SQLI_SHORT_SIZE, io);
}

int32_t sqli_skipblobs(int32_t count, sqli_iobuf *io)
{
    for (int32_t i = 0; i < count; ++i) {
        for (;;) {
            if (sqli_getshort(io) != SQ_BLOB)
                return -1;
            const int32_t n = sqli_getushort(io);
            if (n == 0)
                break;
            sqli_skip(n, io);
        }
    }
    return 0;
}
