// The reply loop, its dispatcher, the reply readers of the wire core and the table of the
// readers handed over from above.
#include "sqlrt/wire/sqli_reply.h"

#include "core/lvx_convert.h"
#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/wire/sqli_xlat.h"
#include "vlmenv.h"
#include "vlmmsg.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

namespace {

enum : int32_t {
    E_ROWSIZE = -403,
    E_NOMEM = -406,
    E_ZERO = -407,          // the server sent error number 0
    E_PROTOCOL = -408,
    E_NOBITMAP = -1812,
    E_SERVER_EXIT = -25582,
    E_DUPKEY_INFO = -619,   // carries no error to record
    E_NO_TEXT = -368,       // carries no message text
    E_WITH_STATE = -937,
    MSG_NO_STATE_TEXT = -1824
};

constexpr size_t message_kept = SQLI_MSGBUF_SIZE - 1;
constexpr size_t sqlerrm_kept = 71;
constexpr size_t sqlstate_len = 5;
constexpr uint16_t row_change_mark = 0x100;
constexpr int32_t tupinfo_step = 10;
constexpr int32_t rowbuf_step = 1028;
constexpr int32_t row_piece = 64 * 1024;   // a row of variable size is given room as it comes
constexpr size_t state_text_max = 1024;

// Whether ANSI warnings are wanted: refreshed from DBANSIWARN once per thread block.
std::atomic<bool> g_ansi_warnings{false};

std::atomic<const sqli_reply_handlers *> g_reply_handlers{nullptr};

inline const sqli_reply_handlers *reply_handlers_now() { return g_reply_handlers.load(std::memory_order_acquire); }

void reply_record(int32_t code, sqlitcb *s) { sqli_seterr_code(code, s); }

// The current connection ended after a protocol failure: the sqlcode.
int32_t reply_conn_drop(sqlitcb *s)
{
    if (const sqli_reply_handlers *h = reply_handlers_now(); h != nullptr && h->conn_drop != nullptr)
        return h->conn_drop(s);
    return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
}

void reply_srvstate(const char *state, int32_t len, const char *text)
{
    if (const sqli_reply_handlers *h = reply_handlers_now(); h != nullptr && h->diag_srvstate != nullptr)
        h->diag_srvstate(state, len, text);
}

void answer_exit(sqli_iobuf *io)
{
    sqli_putshort(SQ_EXIT, io);
    sqli_flush(io);
}

// Sets sqlwarn0 and, for bits 0 to 6 of flags, sqlwarn1 to sqlwarn7.
void warn_by_bits(int32_t flags, sqlca_s *ca)
{
    if (ca == nullptr)
        return;
    char *const w[] = {&ca->sqlwarn.sqlwarn1, &ca->sqlwarn.sqlwarn2, &ca->sqlwarn.sqlwarn3,
                       &ca->sqlwarn.sqlwarn4, &ca->sqlwarn.sqlwarn5, &ca->sqlwarn.sqlwarn6,
                       &ca->sqlwarn.sqlwarn7};
    ca->sqlwarn.sqlwarn0 = 'W';
    for (int i = 0; i < 7; ++i)
        if ((flags & (1 << i)) != 0)
            *w[i] = 'W';
}

// The server ended the session: SQ_EXIT answered, the connection closed, the sqlca kept.
void server_exit(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    // A server that has ended the session may be gone before our answer reaches it: what
    // the sqlca holds is its account of the end, not the failed answer.
    const int32_t code = sqli_sqlcode(s);
    sqlca_s kept{};
    if (s->sqlca != nullptr)
        kept = *s->sqlca;
    if (c->iobuf != nullptr)
        answer_exit(c->iobuf);
    if ((c->caps & SQLI_CAP_INFO) == 0)
        c->db_open = 0;
    if (const sqli_reply_handlers *h = reply_handlers_now(); h != nullptr && h->conn_end_after_exit != nullptr)
        h->conn_end_after_exit(s);
    if (s->sqlca != nullptr)
        *s->sqlca = kept;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
}

// The message of an SQ_ERR into the full-message buffer and sqlerrm; the rest of a longer
// message is skipped.
void read_message(sqli_iobuf *io, sqlitcb *s)
{
    const auto n = static_cast<size_t>(sqli_getushort(io));
    char *full = s->full_msg;
    const size_t kept = std::min(n, message_kept);
    sqli_read(full, kept, io);
    full[kept] = '\0';
    sqli_skip_exact(n + (n & 1) - kept, io);
    sqlca_s *ca = s->sqlca;
    // A message the receive cut off is no text of the server's: the sqlca keeps the
    // failure's.
    if (ca == nullptr || sqli_recv_failed(io))
        return;
    const size_t m = std::min(kept, sqlerrm_kept);
    std::memcpy(ca->sqlerrm, full, m);
    ca->sqlerrm[m] = '\0';
    if (kept == 0 || sqli_xlat_get()->on != 0)
        return;
    const lvx_context *ctx = lvx_env_current();
    auto *cv = ctx != nullptr && ctx->settings != nullptr
                   ? static_cast<zq_cv_handle *>(ctx->settings->cv_from_db)
                   : nullptr;
    if (cv == nullptr)
        return;
    // Each text is converted over itself within its buffer; a text that fails stays as
    // the server sent it.
    int32_t len = static_cast<int32_t>(m);
    int32_t got = len > 0 ? lvx_conv_inplace(cv, ca->sqlerrm, &len, static_cast<int32_t>(sqlerrm_kept), nullptr) : 0;
    if (got > 0)
        ca->sqlerrm[std::min(static_cast<size_t>(got), sqlerrm_kept)] = '\0';
    len = static_cast<int32_t>(kept);
    got = lvx_conv_inplace(cv, full, &len, static_cast<int32_t>(message_kept), nullptr);
    if (got > 0)
        full[std::min(static_cast<size_t>(got), message_kept)] = '\0';
}

// The SQLSTATE and its text that a server with extended errors sends after an error 0 or
// -937, handed to the diagnostics area.
void read_state(sqli_iobuf *io, sqlitcb *s)
{
    char state[sqlstate_len + 1] = {};
    sqli_getbytes(state, sqlstate_len, io);
    const auto n = static_cast<size_t>(sqli_getushort(io));
    if (n > 0) {
        char *text = static_cast<char *>(crtv_malloc(n + 1));
        if (text == nullptr) {
            sqli_skip(static_cast<int64_t>(n), io);
            reply_record(E_NOMEM, s);
            return;
        }
        sqli_getbytes(text, n, io);
        text[n] = '\0';
        reply_srvstate(state, static_cast<int32_t>(n), text);
        crtv_free(text);
        return;
    }
    char text[state_text_max + 1] = {};
    int32_t len = 0;
    if (rgetlmsg(MSG_NO_STATE_TEXT, text, static_cast<int32_t>(sizeof text), &len) != 0)
        len = 0;
    len = std::clamp(len, 0, static_cast<int32_t>(state_text_max));
    text[len] = '\0';
    reply_srvstate(state, len, text);
}

// The row-change mark of a row: its bit in the row-mark bitmap of the statement's table
// entry.  A statement without an entry, or a row past the rows the bitmap counts, has no
// bit to set.
bool mark_row(const _vlm_cursor *cursor, sqlitcb *s)
{
    if (const sqli_reply_handlers *h = reply_handlers_now();
        h != nullptr && h->mark_row != nullptr && h->mark_row(cursor, cursor->_SQCtcount))
        return true;
    if ((s->flags & SQLI_FLAG_NOBITMAP) != 0 && s->sqlca != nullptr) {
        s->sqlca->sqlwarn.sqlwarn0 = 'W';
        s->sqlca->sqlwarn.sqlwarn4 = 'W';
        return true;
    }
    reply_record(E_NOBITMAP, s);
    return false;
}

// The current connection's buffer block, read in place (the reply loop asks for it once a
// message).
inline sqli_iobuf *current_io(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->iobuf : nullptr;
}

// Takes the next code when it is SQ_TUPLE and lies whole in the receive buffer.
bool next_is_row(sqli_iobuf *io)
{
    if (io == nullptr || io->io_rcount < SQLI_SHORT_SIZE || io->io_rcur[0] != 0 ||
        io->io_rcur[1] != SQ_TUPLE)
        return false;
    sqli_radvance(io, io->io_rcur, io->io_rcount, SQLI_SHORT_SIZE);
    return true;
}

// The reader handed over for code, or null.
const sqli_reply_reader *reply_reader_of(int32_t code)
{
    const sqli_reply_handlers *h = reply_handlers_now();
    if (h == nullptr)
        return nullptr;
    for (size_t i = 0; i < h->reader_count; ++i)
        if (h->readers[i].code == code)
            return &h->readers[i];
    return nullptr;
}

} // namespace

void sqli_set_reply_handlers(const sqli_reply_handlers *h) { g_reply_handlers.store(h, std::memory_order_release); }

void sqli_setwarn(int32_t flags, sqlitcb *s)
{
    if (s == nullptr)
        return;
    if (s->w16 != 0) {
        s->w16 = 0;
        g_ansi_warnings.store(vlm_getenv("DBANSIWARN") != nullptr, std::memory_order_relaxed);
    }
    if (!g_ansi_warnings.load(std::memory_order_relaxed))
        flags &= ~0x10;
    if (flags == 0)
        return;
    if (const sqli_reply_handlers *h = reply_handlers_now(); h != nullptr && h->diag_warnflags != nullptr)
        h->diag_warnflags(flags, s);
    warn_by_bits(flags, s->sqlca);
}

void _sqg_err(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t code = sqli_getshort(io);
    if (code == E_DUPKEY_INFO) {
        sqli_skipshorts(2, io);
        sqli_skip(sqli_getushort(io), io);
        return;
    }
    const int32_t isam = sqli_getshort(io);
    const int32_t offset = sqli_getshort(io);
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        ca->sqlerrd[1] = isam;
        ca->sqlerrd[4] = offset;
    }
    if (code != E_NO_TEXT) {
        read_message(io, s);
        // A message cut short by a failed receive is no parameter.
        if (const sqli_reply_handlers *h = reply_handlers_now();
            !sqli_recv_failed(io) && h != nullptr && h->msg_param_set != nullptr)
            h->msg_param_set(s->full_msg, sizeof s->full_msg, s);
    }
    // An error whose message did not all come fails with the receive.
    if (sqli_recv_failed(io))
        return;
    const sqli_connection *c = sqli_cur_conn(s);
    if (code != 0)
        reply_record(code, s);
    else if (c != nullptr && (c->caps & SQLI_CAP_KWS) == 0)
        reply_record(E_ZERO, s);
    const int32_t now = sqli_sqlcode(s);
    if (now == 0 || now == E_WITH_STATE)
        read_state(io, s);
}

void _sqg_puterr(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t rows = sqli_getlong(io);
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = rows;
    _sqg_err(s);
}

void _sqg_done(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t flags = sqli_getshort(io);
    if (const sqli_reply_handlers *h = reply_handlers_now(); h != nullptr && h->diag_record != nullptr)
        h->diag_record(s);
    sqli_setwarn(flags, s);
    const int32_t rows = sqli_getlong(io);
    const int32_t rowid = sqli_getlong(io);
    const int32_t serial = sqli_getlong(io);
    sqlca_s *ca = s->sqlca;
    if (cursor != nullptr && cursor->_SQCstmttype == SQC_STMT_INSERT && cursor->_SQCcl_num > 0)
        ++cursor->_SQCcl_putcnt;
    else if (ca != nullptr)
        ca->sqlerrd[2] = rows;
    if (ca != nullptr) {
        ca->sqlerrd[5] = rowid;
        ca->sqlerrd[1] = serial;
    }
    if (cursor != nullptr)
        cursor->_SQCflags |= SQC_DONE;
}

void _sqg_cost(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t rows = sqli_getlong(io);
    const int32_t cost = sqli_getlong(io);
    if (s->sqlca != nullptr) {
        s->sqlca->sqlerrd[0] = rows;
        s->sqlca->sqlerrd[3] = cost;
    }
}

int32_t sqli_tupinfo_grow(_vlm_cursor *cursor, sqlitcb *s)
{
    vlm_cl_tupinfo *t = cursor->_SQCcl_tupleinfo;
    if (t != nullptr && t->last < t->capacity)
        return 0;
    if (t != nullptr && t->capacity > INT32_MAX / 8 - tupinfo_step) {
        reply_record(E_NOMEM, s);
        return E_NOMEM;
    }
    const int32_t capacity = t == nullptr ? tupinfo_step : t->capacity + tupinfo_step;
    // The header's three words and capacity + 1 sizes.
    const size_t bytes = sizeof(vlm_cl_tupinfo) + sizeof(int32_t) * static_cast<size_t>(capacity);
    void *p = t == nullptr ? crtv_zalloc(bytes) : crtv_realloc(t, bytes);
    if (p == nullptr) {
        reply_record(E_NOMEM, s);
        return E_NOMEM;
    }
    auto *grown = static_cast<vlm_cl_tupinfo *>(p);
    if (t == nullptr) {
        grown->last = -1;
        grown->total = 0;
    }
    grown->capacity = capacity;
    cursor->_SQCcl_tupleinfo = grown;
    return 0;
}

int32_t sqli_tuple_room(_vlm_cursor *cursor, int32_t len, sqlitcb *s)
{
    if (sqli_tupinfo_grow(cursor, s) != 0)
        return -1;
    const char *base = cursor->_SQCtbuf;
    const int64_t used = base != nullptr && cursor->_SQCtuple != nullptr ? cursor->_SQCtuple - base : 0;
    const int64_t need = used + len;
    if (len < 0 || used < 0 || need > INT32_MAX - rowbuf_step) {
        reply_record(E_PROTOCOL, s);
        return -1;
    }
    if (base != nullptr && need <= cursor->_SQCtbsize)
        return 0;
    const int64_t have = base != nullptr ? cursor->_SQCtbsize : 0;
    const int64_t steps = (need - have + rowbuf_step - 1) / rowbuf_step;
    const int64_t size = have + steps * rowbuf_step;
    void *p = crtv_realloc(cursor->_SQCtbuf, static_cast<size_t>(size));
    if (p == nullptr) {
        reply_record(E_NOMEM, s);
        return -1;
    }
    cursor->_SQCtbuf = static_cast<char *>(p);
    cursor->_SQCtbsize = static_cast<int32_t>(size);
    cursor->_SQCtuple = cursor->_SQCtbuf + used;
    return 0;
}

void _sqg_tuple(_vlm_cursor *cursor, sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    sqli_iobuf *io = c != nullptr ? c->iobuf : nullptr;
    if (io == nullptr)
        return;
    const int32_t flags = sqli_getushort(io);
    if ((flags & ~row_change_mark) != 0)
        warn_by_bits(flags, s->sqlca);
    const bool long_length = (c->caps & SQLI_CAP_KWS) != 0;
    const int64_t len = long_length ? static_cast<int64_t>(static_cast<uint32_t>(sqli_getlong(io)))
                                    : sqli_getushort(io);
    auto skip_row = [&](int32_t err) {
        sqli_skip(len, io);
        if (err != 0)
            reply_record(err, s);
    };
    // A length cut by a failed receive is the 0xFF fill, not the server's: nothing is sized
    // by it, and the reply ends with the failure.
    if (sqli_recv_failed(io))
        return;
    if (len > INT32_MAX) {
        // No row is that long: the peer is not one to stay in step with.
        reply_record(E_PROTOCOL, s);
        reply_conn_drop(s);
        return;
    }
    if (cursor == nullptr) {
        skip_row(E_PROTOCOL);
        return;
    }
    const auto n = static_cast<int32_t>(len);
    if (cursor->_SQCcl_num == 0) {
        if (n != cursor->_SQCtsize) {
            skip_row(E_ROWSIZE);
            return;
        }
        // A row before any description, or past the end of the row buffer.
        const char *base = cursor->_SQCtbuf;
        const char *at = cursor->_SQCtuple;
        if (base == nullptr || at == nullptr || at < base ||
            at - base > static_cast<int64_t>(cursor->_SQCtbsize) - n) {
            skip_row(E_PROTOCOL);
            return;
        }
    } else {
        // The row buffer grows as the row's bytes come: a length the server announces takes
        // no memory ahead of them.
        int32_t room = std::min(n, row_piece);
        if (sqli_tuple_room(cursor, room, s) != 0) {
            skip_row(0);
            return;
        }
        for (int32_t got = 0; got < n;) {
            const int32_t piece = std::min(n - got, row_piece);
            if (got + piece > room) {
                room = static_cast<int32_t>(std::min<int64_t>(n, 2 * static_cast<int64_t>(room)));
                if (sqli_tuple_room(cursor, room, s) != 0) {
                    sqli_skip_exact(static_cast<uint64_t>(n - got) + (n & 1), io);
                    return;
                }
            }
            sqli_read(cursor->_SQCtuple + got, static_cast<size_t>(piece), io);
            if (sqli_recv_failed(io))
                return;   // the row never came whole
            got += piece;
        }
        if ((n & 1) != 0)
            sqli_skip_exact(1, io);
        vlm_cl_tupinfo *t = cursor->_SQCcl_tupleinfo;
        ++t->last;
        t->sizes[t->last] = n;
        t->total += n;
    }
    if (cursor->_SQCcl_num == 0)
        sqli_getbytes(cursor->_SQCtuple, static_cast<size_t>(n), io);
    if ((flags & row_change_mark) != 0 && !mark_row(cursor, s))
        return;
    ++cursor->_SQCtcount;
    cursor->_SQCtuple += n;
    cursor->_SQCflags &= ~SQC_DONE;
}

void _sqg_tupid(_vlm_cursor *cursor, sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t first = sqli_getlong(io);
    if (cursor == nullptr)
        return;
    cursor->_SQCflags &= ~SQC_SCROLL_FAILED;
    if (cursor->_SQCtcount != 0) {
        cursor->_SQCfirst = first;
        cursor->_SQClast = static_cast<int32_t>(static_cast<int64_t>(first) + cursor->_SQCtcount - 1);
    }
}

void _sqg_insertdone(sqlitcb *s)
{
    if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr)
        sqli_getint8(&s->last_serial8, io);
}

void _sqg_xactstat(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t event = sqli_getshort(io);
    const int32_t newlevel = sqli_getshort(io);
    const int32_t oldlevel = sqli_getshort(io);
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr) {
        c->xact_event = static_cast<int16_t>(event);
        c->xact_newlevel = static_cast<int16_t>(newlevel);
        c->xact_oldlevel = static_cast<int16_t>(oldlevel);
    }
}

void _sqg_close(_vlm_cursor *cursor, sqlitcb *)
{
    if (cursor != nullptr)
        cursor->_SQCflags |= SQC_SERVER_CLOSED;
}

int32_t _sqg_unexpected(sqlitcb *s, int32_t code)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (code == SQ_EXIT) {
        if (io != nullptr)
            answer_exit(io);
    } else if (sqli_sqlcode(s) >= 0) {
        reply_record(E_PROTOCOL, s);
    }
    const int32_t rc = reply_conn_drop(s);
    if (code == SQ_EXIT) {
        reply_record(E_SERVER_EXIT, s);
        return E_SERVER_EXIT;
    }
    return rc;
}

// The end of a reply: a server sends nothing behind its SQ_EOT until the next request, so
// bytes already received behind it mean an SQ_EOT out of step with the reply (the rest of
// the reply would be taken for the next request's answer).  The reply fails with -408 and
// the receive side is broken, so that the connection is dropped at its next use.
static void reply_end_check(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr || io->io_rcount <= 0 || io->io_peer_queues != 0)
        return;
    if (sqli_sqlcode(s) >= 0)
        reply_record(E_PROTOCOL, s);
    io->io_rbufobj = nullptr;
    io->io_rbuf = io->io_rcur = io->io_rmark = nullptr;
    io->io_rcount = 0;
    io->io_rbroken = 1;
}

int32_t sqli_dispatch(_vlm_cursor *cursor, int32_t code, sqlitcb *s)
{
    switch (code) {
    case SQ_CLOSE:
        _sqg_close(cursor, s);
        return 0;
    case SQ_EOT:
        if (cursor != nullptr && cursor->_SQCstmttype == SQC_STMT_INSERT && cursor->_SQCcl_num > 0 &&
            cursor->_SQCcl_putcnt != 0) {
            if (s->sqlca != nullptr)
                s->sqlca->sqlerrd[2] = cursor->_SQCcl_putcnt;
            cursor->_SQCcl_putcnt = 0;
        }
        // The first error of the batch is its outcome, whatever replies followed it.
        if (const sqli_reply_handlers *h = reply_handlers_now();
            s->saved_valid != 0 && h != nullptr && h->sqlca_restore != nullptr)
            h->sqlca_restore(s->sqlca, s);
        reply_end_check(s);
        return 0;
    case SQ_ERR:
        _sqg_err(s);
        return 0;
    case SQ_TUPLE:
        _sqg_tuple(cursor, s);
        return 0;
    case SQ_DONE:
        _sqg_done(cursor, s);
        return 0;
    case SQ_PUTERR:
        _sqg_puterr(s);
        return 0;
    case SQ_TUPID:
        _sqg_tupid(cursor, s);
        return 0;
    case SQ_COST:
        _sqg_cost(s);
        return 0;
    case SQ_EXIT:
        server_exit(s);
        return 0;
    case SQ_INSERTDONE:
        _sqg_insertdone(s);
        return 0;
    case SQ_XACTSTAT:
        _sqg_xactstat(s);
        return 0;
    default:
        if (const sqli_reply_reader *r = reply_reader_of(code); r != nullptr)
            return r->read(cursor, s);
        _sqg_unexpected(s, code);
        s->req_active = 0;
        return -1;
    }
}

void sqli_roundtrip(_vlm_cursor *cursor, int32_t chain, sqlitcb *s)
{
    if (s == nullptr)
        return;
    const sqli_connection *c = sqli_cur_conn(s);
    if (c != nullptr && c->optmsg != 0 && chain == 1)
        return;
    // A batch whose send fails reads the association's failure as its reply.
    _sqs_eot(s);
    for (;;) {
        sqli_iobuf *io = current_io(s);
        if (io == nullptr)
            break;
        const int32_t code = sqli_getshort(io);
        s->req_active = 0;
        if (code == SQ_TUPLE) {
            // A run of rows in the receive buffer is read without a dispatch for each.
            do
                _sqg_tuple(cursor, s);
            while (next_is_row(current_io(s)));
            continue;
        }
        if (sqli_dispatch(cursor, code, s) != 0 || code == SQ_EOT || code == SQ_EXIT)
            break;
    }
    s->req_active = 0;
}

void sqli_eot_reply(sqlitcb *s)
{
    if (s == nullptr)
        return;
    _sqs_eot(s);
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t code = sqli_getshort(io);
    s->req_active = 0;
    sqli_reply_tail(code, s);
}

void sqli_reply_tail(int32_t code, sqlitcb *s)
{
    while (code == SQ_ERR) {
        _sqg_err(s);
        sqli_iobuf *io = sqli_cur_iobuf(s);
        if (io == nullptr)
            return;
        code = sqli_getshort(io);
    }
    if (code == SQ_EOT) {
        reply_end_check(s);
        return;
    }
    if (code == SQ_EXIT) {
        server_exit(s);
        return;
    }
    _sqg_unexpected(s, code);
}
