// The send side of the field I/O: appending fields to the send buffer, the flush with its
// retries at the association's time limit, and the reset of a buffer block.
#include "sqlrt/wire/sqli_io.h"

#include "core/tcb.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_conn_block.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes the association's send buffer (request 16).  Without one, the block holds no send
// buffer and the failure is recorded.
int32_t sendbuf_get(sqli_iobuf *io)
{
    asf_request req;
    asf_request_init(ASF_GETBUFFER, &req);
    rscbufctl *buf = nullptr;
    if (ASF_Call(&io->io_call, &req) == 0)
        buf = req.u.getbuffer.buf;
    if (buf == nullptr || buf->p == nullptr || buf->size < 0) {
        io->io_wbufobj = nullptr;
        io->io_wbase = io->io_wstart = io->io_wcur = nullptr;
        io->io_wspace = 0;
        io->io_wcap = 0;
        sqli_seterr_asf(io->io_call.asfcode != 0 ? io->io_call.asfcode : ASF_E_NOASSOC,
                        io->io_call.oserr, io->io_call.errstr);
        return -1;
    }
    io->io_wbufobj = buf;
    io->io_wbase = reinterpret_cast<unsigned char *>(buf->p);
    io->io_wstart = io->io_wcur = io->io_wbase;
    io->io_wspace = buf->size;
    io->io_wcap = buf->size;
    io->io_wbroken = 0;
    ++io->io_wturn;
    return 0;
}

enum class send_outcome { done, again, failed };

// One send attempt (request 6) of the bytes from io_wstart to io_wcur.  At the time limit
// the association has taken the first part of them; io_wstart moves past that part.
send_outcome sendbuf_send(sqli_iobuf *io)
{
    rscbufctl *buf = io->io_wbufobj;
    buf->p = reinterpret_cast<char *>(io->io_wstart);
    buf->size = static_cast<int32_t>(io->io_wcur - io->io_wstart);
    asf_request req;
    asf_request_init(ASF_SEND, &req);
    req.u.send.bufflag = -1;
    req.u.send.buf = buf;
    if (ASF_Call(&io->io_call, &req) == 0)
        return send_outcome::done;
    if (io->io_call.asfcode != ASF_TIMEDOUT)
        return send_outcome::failed;
    // The part taken must lie inside what was handed over; anything else is a failure, not
    // a reason to send bytes from outside the buffer.
    auto *taken = reinterpret_cast<unsigned char *>(buf->p);
    if (taken < io->io_wstart || taken > io->io_wcur)
        return send_outcome::failed;
    io->io_wstart = taken;
    return send_outcome::again;
}

template <size_t N, typename Encode> void put_fixed(sqli_iobuf *io, Encode encode)
{
    if (io->io_wspace >= static_cast<int32_t>(N)) {
        encode(io->io_wcur);
        io->io_wcur += N;
        io->io_wspace -= static_cast<int32_t>(N);
        return;
    }
    unsigned char field[N];
    encode(field);
    sqli_write(field, N, io);
}

} // namespace

void sqli_write_split(const void *bytes, size_t count, sqli_iobuf *io)
{
    const auto *src = static_cast<const unsigned char *>(bytes);
    while (count > 0) {
        if (io->io_wbroken != 0)
            return;
        if (io->io_wspace <= 0 && (sqli_flush(io) != 0 || io->io_wspace <= 0))
            return;
        const size_t n = std::min(count, static_cast<size_t>(io->io_wspace));
        std::memcpy(io->io_wcur, src, n);
        io->io_wcur += n;
        io->io_wspace -= static_cast<int32_t>(n);
        src += n;
        count -= n;
    }
}

void sqli_putrawbytes(const void *bytes, size_t count, sqli_iobuf *io) { sqli_write(bytes, count, io); }

void sqli_putbytes(const void *bytes, size_t count, sqli_iobuf *io)
{
    sqli_write(bytes, count, io);
    if ((count & 1) != 0)
        sqli_putpad(io);
}

// The field does not fit the send buffer whole (or its count does not fit the length).
int32_t sqli_putstring_split(const void *bytes, size_t count, sqli_iobuf *io)
{
    unsigned char len[SQLI_SHORT_SIZE];
    if (sqli_enc_count(count, len) != 0)
        return -1;
    sqli_write(len, sizeof len, io);
    sqli_putbytes(bytes, count, io);
    return 0;
}

void sqli_putchar(int32_t value, sqli_iobuf *io)
{
    const auto b = static_cast<unsigned char>(value);
    sqli_write(&b, 1, io);
}

void sqli_putpad(sqli_iobuf *io) { sqli_putchar(0, io); }

void sqli_putfloat(double value, sqli_iobuf *io)
{
    const int32_t mode = io->io_fltmode;
    put_fixed<SQLI_FLOAT_SIZE>(io, [value, mode](unsigned char *out) { sqli_enc_float(value, mode, out); });
}

void sqli_putdouble(double value, sqli_iobuf *io)
{
    const int32_t mode = io->io_fltmode;
    put_fixed<SQLI_DOUBLE_SIZE>(io, [value, mode](unsigned char *out) { sqli_enc_double(value, mode, out); });
}

// The longest field may not fit the send buffer: encoded aside, then written.
int32_t sqli_putdecimal_split(const dec_t *value, sqli_iobuf *io)
{
    unsigned char field[SQLI_DECIMAL_MAX_FIELD];
    const size_t n = sqli_enc_decimal(value, field, sizeof field);
    if (n == 0)
        return -1;
    sqli_write(field, n, io);
    return 0;
}

void sqli_puttblob(const tblob *v, sqli_iobuf *io)
{
    unsigned char img[56];
    unsigned char *p = img;
    auto s16 = [&p](int32_t x) { sqli_enc_short(x, p); p += SQLI_SHORT_SIZE; };
    auto s32 = [&p](int32_t x) { sqli_enc_long(x, p); p += SQLI_LONG_SIZE; };
    s16(v->tb_fd);
    s16(v->tb_coloff);
    s32(v->tb_tblspace);
    s32(v->tb_start);
    s32(v->tb_end);
    s32(v->tb_size);
    s32(v->tb_addr);
    s32(v->tb_family);
    s32(v->tb_volume);
    s16(v->tb_medium);
    s16(v->tb_bstamp);
    s16(v->tb_sockid);
    s16(v->tb_flags);
    s32(v->tb_reserved1);
    s32(v->tb_reserved2);
    s32(v->tb_reserved3);
    s32(v->tb_reserved4);
    sqli_write(img, sizeof img, io);
}

int32_t sqli_flush(sqli_iobuf *io)
{
    // A broken send side, or none: nothing can go out, and the error is recorded already.
    if (io->io_wbroken != 0 || io->io_wbufobj == nullptr)
        return -1;
    if (sqlidebug_on() && io->io_wcur > io->io_wstart)
        sqlidebug_send(io->io_wstart, static_cast<int32_t>(io->io_wcur - io->io_wstart), io->io_ostcb, io);
    sqli_break_notify(io, 1);
    send_outcome out;
    while ((out = sendbuf_send(io)) == send_outcome::again) {
        sqli_break_notify(io, 2);
        io->io_call.asfcode = 0;
    }
    int32_t rc;
    if (out == send_outcome::done) {
        rc = sendbuf_get(io);
    } else {
        sqli_seterr_asf(io->io_call.asfcode, io->io_call.oserr, io->io_call.errstr);
        // The bytes stay where they are; nothing more is accepted.
        io->io_wbroken = 1;
        io->io_wspace = 0;
        rc = -1;
    }
    sqli_break_notify(io, 0);
    io->io_call.timeout = -1;
    return rc;
}

int32_t sqli_iobuf_reset(sqli_iobuf *io)
{
    io->io_call.flags = ASF_CALL_SYNC;
    io->io_call.timeout = -1;
    io->io_rbuf = io->io_rmark = io->io_rcur = nullptr;
    io->io_rbufobj = nullptr;
    io->io_rcount = 0;
    io->io_rbroken = 0;
    int32_t rc = 0;
    if (io->io_wbufobj == nullptr) {
        rc = sendbuf_get(io);
    } else {
        io->io_wbroken = 0;
        io->io_wspace = io->io_wcap;
    }
    io->io_wstart = io->io_wcur = io->io_wbase;
    return rc;
}

int32_t _sqs_eot(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    sqli_putshort(SQ_EOT, io);
    const int32_t rc = sqli_flush(io);
    s->req_active = 1;
    if (io->io_rcount > 0) {
        // Bytes the server sent after its last reply ended are still unread: its replies are
        // out of step with the requests, and they would be taken as this request's answer.
        // The reply reads as a failed receive, which ends the connection.
        if (sqli_sqlcode(s) >= 0)
            sqli_seterr_code(-408, s);
        io->io_rbufobj = nullptr;
        io->io_rbuf = io->io_rcur = io->io_rmark = nullptr;
        io->io_rcount = 0;
        io->io_rbroken = 1;
        return -1;
    }
    return rc;
}
