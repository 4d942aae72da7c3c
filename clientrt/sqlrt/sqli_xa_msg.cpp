// The SQLI messages of distributed transactions: the XID, open/close, recover and state
// requests, and the readers of their replies.
#include "sqlrt/sqli_xa.h"

#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"

#include <climits>
#include <cstring>

namespace {

// Builds the XA requests field by field in the current connection's send buffer and reads the
// replies to them. A send function only queues its message; the reader called next ends the
// request through first_code, so a reader has to follow a send that returned 0. The readers set
// their result to a failure value first and replace it only once reply_tail has seen the reply
// through to SQ_EOT. The functions at the end convert and compare the identifiers that these
// messages carry.
enum : int32_t { E_TOOLONG = -460 };
constexpr int32_t reply_ended = SQ_EOT;

// The whole data array is written whatever the two lengths say, so an identifier takes the same
// space in each message.
void put_xid(const sqli_xid *xid, sqli_iobuf *io)
{
    sqli_putlong(xid->format, io);
    sqli_putlong(xid->gtrid_length, io);
    sqli_putlong(xid->bqual_length, io);
    sqli_putbytes(xid->data, sizeof xid->data, io);
}

int32_t send_text(int32_t code, const char *info, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    const size_t n = info != nullptr ? std::strlen(info) : 0;
    // Tested before the first put, so a refused text leaves nothing of the message in the buffer:
    // 65535 bytes pass, 65536 return -460.
    if (n > 0xFFFF) {
        _iqseterr_tcb(E_TOOLONG, s->back);
        return E_TOOLONG;
    }
    sqli_putshort(code, io);
    sqli_putstring(info != nullptr ? info : "", n, io);
    sqli_putlong(rmid, io);
    sqli_putlong(static_cast<int32_t>(flags), io);
    return 0;
}

// Ends the request and reads the reply's first code; the request flag clears with it.
// Without a connection (or once it has gone) the code is -1.
int32_t first_code(sqlitcb *s)
{
    _sqs_eot(s);
    // Looked up after the request is ended, not before, because the connection may be gone by
    // then.
    sqli_iobuf *io = sqli_cur_iobuf(s);
    const int32_t code = io != nullptr ? sqli_getshort(io) : -1;
    s->req_active = 0;
    return code;
}

int32_t next_code(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    return io != nullptr ? sqli_getshort(io) : -1;
}

// A code the reply may not carry: -408 recorded (unless an error is) and the connection
// dropped.
int32_t unexpected(int32_t code, sqlitcb *s)
{
    if (sqli_cur_conn(s) != nullptr)
        _sqg_unexpected(s, code);
    return -1;
}

// The end of a reply after its SQ_XERR body: SQ_ERR messages into the sqlca, then SQ_EOT.
// True when the reply ended so.
bool reply_tail(sqlitcb *s)
{
    int32_t code = next_code(s);
    // The connection is tested again after each message, since reading one can lose it.
    while (code == SQ_ERR && sqli_cur_conn(s) != nullptr) {
        _sqg_err(s);
        code = next_code(s);
    }
    if (code == SQ_EOT && sqli_cur_conn(s) != nullptr)
        return true;
    unexpected(code, s);
    return false;
}

} // namespace

int32_t sqli_xa_send(int32_t code, const sqli_xid *xid, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || xid == nullptr)
        return -1;
    sqli_putshort(code, io);
    put_xid(xid, io);
    sqli_putlong(rmid, io);
    sqli_putlong(static_cast<int32_t>(flags), io);
    return 0;
}

int32_t sqli_xa_send_open(const char *info, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    return send_text(SQ_XOPEN, info, rmid, flags, s);
}

int32_t sqli_xa_send_close(const char *info, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    return send_text(SQ_XCLOSE, info, rmid, flags, s);
}

int32_t sqli_xa_send_recover(int32_t count, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return -1;
    sqli_putshort(SQ_XRECOVER, io);
    sqli_putlong(count, io);
    sqli_putlong(rmid, io);
    sqli_putlong(static_cast<int32_t>(flags), io);
    return 0;
}

int32_t sqli_xa_send_state(const sqli_xid *xid, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || xid == nullptr)
        return -1;
    sqli_putshort(SQ_XASTATE, io);
    put_xid(xid, io);
    return 0;
}

// The return value tells only whether the reply was read whole: SQ_EOT, not 0, on success and -1
// otherwise. The XA result is in *xacode and may be an error even then.
int32_t sqli_xa_reply(int32_t *xacode, sqlitcb *s)
{
    *xacode = XAER_RMFAIL;
    if (s == nullptr)
        return -1;
    int32_t code = first_code(s);
    // One SQ_XACTSTAT may precede the result; a second one in a row would be refused as
    // unexpected.
    if (code == SQ_XACTSTAT && sqli_cur_conn(s) != nullptr) {
        _sqg_xactstat(s);
        code = next_code(s);
    }
    if (code != SQ_XERR || sqli_cur_conn(s) == nullptr)
        return unexpected(code, s);
    const int32_t sent = sqli_getshort(sqli_cur_iobuf(s));
    if (!reply_tail(s))
        return -1;
    *xacode = sent;
    return reply_ended;
}

int32_t sqli_xa_recover_reply(XID *xids, int32_t *count, sqlitcb *s)
{
    // *count carries the caller's room in and the result out, so it is read before the failure
    // value overwrites it. A null array gives room 0: the identifiers are still read, but none is
    // kept.
    const int32_t room = *count > 0 && xids != nullptr ? *count : 0;
    *count = XAER_RMFAIL;
    if (s == nullptr)
        return -1;
    const int32_t code = first_code(s);
    if (code != SQ_XERR || sqli_cur_conn(s) == nullptr)
        return unexpected(code, s);
    sqli_iobuf *io = sqli_cur_iobuf(s);
    // Read unsigned, so a count above 32767 does not turn negative and end the loop at once.
    const int32_t sent = sqli_getushort(io);
    int32_t kept = 0;
    for (int32_t i = 0; i < sent && sqli_cur_conn(s) != nullptr; ++i) {
        XID x{};
        x.formatID = sqli_getlong(io);
        x.gtrid_length = sqli_getlong(io);
        x.bqual_length = sqli_getlong(io);
        sqli_getbytes(x.data, sizeof x.data, io);
        // Leaving before the store keeps a half-read identifier out of the caller's array.
        if (sqli_recv_failed(io))
            break;
        // Identifiers beyond the caller's room are read past, so that the reply stays in
        // step.
        if (kept < room)
            xids[kept++] = x;
    }
    // With room for 2 and 5 sent, all 5 are read and *count becomes 2. If the tail fails, the
    // array may already be filled while *count stays XAER_RMFAIL.
    if (!reply_tail(s))
        return -1;
    *count = kept;
    return reply_ended;
}

int32_t sqli_xa_state_reply(int32_t *state, sqlitcb *s)
{
    *state = VLM_XA_STATE_FAILED;
    if (s == nullptr)
        return -1;
    const int32_t code = first_code(s);
    if (code != SQ_XERR || sqli_cur_conn(s) == nullptr)
        return unexpected(code, s);
    const int32_t sent = sqli_getshort(sqli_cur_iobuf(s));
    if (!reply_tail(s))
        return -1;
    *state = sent;
    return reply_ended;
}

bool sqli_xid_from(const XID *in, sqli_xid *out)
{
    // Where long has 64 bits, a value such as 2147483648 would be cut by the casts below; it is
    // refused instead, with *out untouched.
    auto fits = [](long v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (in == nullptr || !fits(in->formatID) || !fits(in->gtrid_length) || !fits(in->bqual_length))
        return false;
    out->format = static_cast<int32_t>(in->formatID);
    out->gtrid_length = static_cast<int32_t>(in->gtrid_length);
    out->bqual_length = static_cast<int32_t>(in->bqual_length);
    std::memcpy(out->data, in->data, sizeof out->data);
    return true;
}

// An identifier of format -1 equals nothing, not even itself; sqli_xid_same is the test that lets
// two absent ones match.
int32_t sqli_xid_equal(const sqli_xid *a, const sqli_xid *b)
{
    if (a == nullptr || b == nullptr || a->format == -1 || b->format == -1)
        return 0;
    if (a->format != b->format || a->gtrid_length != b->gtrid_length || a->bqual_length != b->bqual_length)
        return 0;
    // Lengths from outside cover at most the data bytes there are.
    const int64_t covered = static_cast<int64_t>(a->gtrid_length) + a->bqual_length;
    // Lengths 20 and 8 compare 28 bytes and ignore the rest. Two lengths of 2147483647 add up to
    // 4294967294 without overflow in 64 bits and are capped at 128; a sum of zero or less compares
    // no bytes.
    const size_t n = covered <= 0 ? 0 : covered >= 128 ? 128 : static_cast<size_t>(covered);
    return std::memcmp(a->data, b->data, n) == 0 ? 1 : 0;
}

// A null pointer and format -1 both mean no branch, so they match each other but no real
// identifier.
bool sqli_xid_same(const sqli_xid *a, const sqli_xid *b)
{
    const bool a_none = a == nullptr || a->format == -1;
    const bool b_none = b == nullptr || b->format == -1;
    if (a_none || b_none)
        return a_none && b_none;
    return sqli_xid_equal(a, b) != 0;
}
