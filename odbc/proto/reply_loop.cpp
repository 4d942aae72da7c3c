// The reply loop: the batch is ended with SQ_EOT and sent, then the server's messages are
// read one by one until the reply ends, each handed to its handler.  An error does not end
// the reply; a message code without a handler, or a message that does not hold what its
// fields say, is a protocol error that closes the session.
#include "proto/proto.h"
#include "session.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>

bool cli_reply_broken(const cli_msgbuf *buf)
{
    return buf == nullptr || buf->io_rbroken != 0 || sqli_recv_failed(buf);
}

int32_t cli_get_counted(cli_msgbuf *buf, char *out, int32_t cap)
{
    const int32_t n = sqli_getushort(buf);
    if (cli_reply_broken(buf))
        return -1;
    const int32_t take = n < cap ? n : cap;
    if (take > 0)
        sqli_read(out, static_cast<size_t>(take), buf);
    sqli_skip_exact(static_cast<uint64_t>(n - take + (n & 1)), buf);
    return n;
}

SQLRETURN cli_rcv_unknown(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    (void)stmt;
    (void)buf;
    cli_post_error_sec(h, CLI_E_PROTOCOL, CLI_E_PROTOCOL_SEC, warn);
    int32_t ignored = 0;
    cli_session_close(dbc, 1, 0, &ignored);
    return CLI_ERROR;
}

namespace {

// The loop's outcome: the reply continues, ended, or broke off (the session is closed).
enum class step { go_on, end, broken };

struct loop_state {
    SQLRETURN first = CLI_OK;
    SQLRETURN last = CLI_OK;
    void take(SQLRETURN rc)
    {
        if (rc != CLI_OK && first == CLI_OK)
            first = rc;
        last = rc;
    }
    SQLRETURN result() const { return first != CLI_OK ? first : last; }
};

bool is_xa(const cli_dbc *dbc) { return dbc->global_tx != 0; }

// Answers the server's SQ_EXIT with one of ours.
SQLRETURN answer_exit(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn)
{
    sqli_putshort(SQ_EXIT, buf);
    return cli_msg_send(h, dbc, buf, warn);
}

// A protocol error ends the loop; the message buffer is gone with the session.
SQLRETURN protocol_error(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, loop_state &st, int32_t *warn)
{
    if (is_xa(dbc))
        dbc->xa_status = -3;
    st.take(cli_rcv_unknown(h, dbc, stmt, buf, warn));
    return st.result();
}

// One message of the ordinary loop.
step dispatch(int32_t code, cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, loop_state &st,
              int32_t *warn)
{
    cli_handler handler = nullptr;
    switch (code) {
    case SQ_DESCRIBE: handler = cli_rcv_describe; break;
    case SQ_CLOSE:
        if (stmt != nullptr)
            stmt->closed_by_server = 1;
        return step::go_on;
    case SQ_EOT: return step::end;
    case SQ_ERR: handler = cli_rcv_error; break;
    case SQ_TUPLE: handler = cli_rcv_tuple; break;
    case SQ_DONE: handler = cli_rcv_done; break;
    case SQ_PUTERR: handler = cli_rcv_puterr; break;
    case SQ_TUPID: handler = cli_rcv_tupid; break;
    case SQ_BLOB: {
        const SQLRETURN rc = cli_rcv_blob(h, dbc, stmt, buf, warn);
        if (rc == CLI_MALFORMED)
            return step::broken;
        st.take(rc);
        if (stmt != nullptr && ((stmt->rows_per_fetch > 1 && stmt->blob_piece == 0) || stmt->blob_into_work != 0))
            return step::end;
        return step::go_on;
    }
    case SQ_VERSION: handler = cli_rcv_version; break;
    case SQ_COST: handler = cli_rcv_cost; break;
    case SQ_EXIT:
        st.take(answer_exit(h, dbc, buf, warn));
        return step::end;
    case SQ_XERR: handler = cli_rcv_xerr; break;
    case SQ_INFO: handler = cli_rcv_info; break;
    case SQ_INSERTDONE: handler = cli_rcv_insertdone; break;
    case SQ_LODATA: handler = cli_rcv_lodata; break;
    case SQ_FILE: handler = cli_rcv_sqfile; break;
    case SQ_XACTSTAT: handler = cli_rcv_xactstat; break;
    case 101: handler = cli_rcv_routine_id; break;
    case 103: handler = cli_rcv_out_params; break;
    default: return step::broken;
    }
    const SQLRETURN rc = handler(h, dbc, stmt, buf, warn);
    if (rc == CLI_MALFORMED)
        return step::broken;
    st.take(rc);
    return step::go_on;
}

// Ends the batch with SQ_EOT and sends it, the busy flag set for the reply; false (the flag
// cleared again) when the send failed.
bool send_batch(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn)
{
    cli_busy_begin(dbc);
    sqli_putshort(SQ_EOT, buf);
    if (cli_msg_send(h, dbc, buf, warn) == CLI_OK)
        return true;
    cli_busy_end(dbc);
    return false;
}

// Reads messages until one ends the reply, each given to one(code, state); a broken reply
// closes the session (the buffer is not touched again).
template <typename One>
SQLRETURN read_messages(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn, One one)
{
    loop_state st;
    for (;;) {
        const int32_t code = sqli_getshort(buf);
        const step next = cli_reply_broken(buf) ? step::broken : one(code, st);
        if (next == step::broken || cli_reply_broken(buf)) {
            cli_busy_end(dbc);
            return protocol_error(h, dbc, stmt, buf, st, warn);
        }
        if (next == step::end)
            break;
    }
    cli_busy_end(dbc);
    return st.result();
}

} // namespace

SQLRETURN cli_read_reply(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t no_send,
                         int32_t *warn)
{
    if (no_send != 0) {
        cli_busy_end(dbc);
        return CLI_OK;
    }
    if (buf == nullptr)
        return cli_post_error_sec(h, CLI_E_PROTOCOL, CLI_E_PROTOCOL_SEC, warn);
    // The reply to an SQ_FETCHBLOB batch being consumed was asked for already.
    if (stmt != nullptr && stmt->blob_reply == 1)
        dbc->busy = 1;
    else if (!send_batch(h, dbc, buf, warn))
        return CLI_ERROR;
    return read_messages(h, dbc, stmt, buf, warn,
                         [&](int32_t code, loop_state &st) { return dispatch(code, h, dbc, stmt, buf, st, warn); });
}

int32_t cli_read_xid_list(cli_xid *xids, int32_t room, cli_dbc *dbc, cli_msgbuf *buf)
{
    const int32_t status = sqli_getshort(buf);
    dbc->xa_status = status;
    for (int32_t i = 0; i < status && !cli_reply_broken(buf); ++i) {
        cli_xid x{};
        x.format_id = sqli_getlong(buf);
        x.gtrid_length = sqli_getlong(buf);
        x.bqual_length = sqli_getlong(buf);
        sqli_read(x.data, sizeof x.data, buf);
        if (xids != nullptr && i < room)
            xids[i] = x;
    }
    return status;
}

SQLRETURN cli_xa_read_reply(cli_xid *xids, int32_t room, cli_handle *h, cli_dbc *dbc, cli_stmt *stmt,
                            cli_msgbuf *buf, int32_t *warn)
{
    if (buf == nullptr)
        return cli_post_error_sec(h, CLI_E_PROTOCOL, CLI_E_PROTOCOL_SEC, warn);
    if (!send_batch(h, dbc, buf, warn))
        return CLI_ERROR;
    return read_messages(h, dbc, stmt, buf, warn, [&](int32_t code, loop_state &st) {
        switch (code) {
        case SQ_DESCRIBE:
        case SQ_ERR:
        case SQ_TUPLE:
        case SQ_DONE:
        case SQ_PUTERR:
        case SQ_BLOB:
        case SQ_VERSION:
        case SQ_COST:
        case SQ_INSERTDONE:
        case SQ_XACTSTAT:
            return dispatch(code, h, dbc, stmt, buf, st, warn);
        case SQ_EOT:
            return step::end;
        case SQ_EXIT:
            st.take(answer_exit(h, dbc, buf, warn));
            return step::end;
        case SQ_INFO: {
            const SQLRETURN rc = cli_rcv_info(h, dbc, stmt, buf, warn);
            if (rc == CLI_MALFORMED)
                return step::broken;
            st.take(rc);
            return step::end;
        }
        case SQ_XERR:
            cli_read_xid_list(xids, room, dbc, buf);
            return step::go_on;
        default:
            return step::broken;
        }
    });
}

SQLRETURN cli_read_dsn_string(cli_handle *h, cli_stmt *stmt, cli_msgbuf *buf, char **out, int32_t *out_length,
                              int32_t *warn)
{
    *out = nullptr;
    if (out_length != nullptr)
        *out_length = 0;
    const int32_t n = sqli_getushort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (n == 0)
        return CLI_OK;
    // Text of a narrow call is translated for the application; a wide call takes it as it is.
    if (stmt == nullptr || stmt->wide_call != 0) {
        auto *copy = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (copy == nullptr) {
            sqli_skip(n, buf);
            return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        sqli_getbytes(copy, static_cast<size_t>(n), buf);
        copy[n] = '\0';
        *out = copy;
        if (out_length != nullptr)
            *out_length = n;
        return CLI_OK;
    }
    char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
    if (work == nullptr) {
        sqli_skip(n, buf);
        return cli_post_error(h, CLI_E_MEMORY, warn);
    }
    const int32_t half = stmt->work_size / 2;
    if (n > half) {
        sqli_skip(n, buf);
        return cli_post_error(h, CLI_E_BUFFER_LENGTH, warn);
    }
    sqli_getbytes(work, static_cast<size_t>(n), buf);
    int32_t in_len = n;
    int32_t out_len = stmt->work_size - half;
    const int32_t rc = cli_dsn_to_narrow(stmt->dbc, work, &in_len, work + half, &out_len);
    if (rc != 0)
        return cli_post_server_error(h, rc, nullptr, warn);
    auto *copy = static_cast<char *>(std::malloc(static_cast<size_t>(out_len) + 1));
    if (copy == nullptr)
        return cli_post_error(h, CLI_E_MEMORY, warn);
    std::memcpy(copy, work + half, static_cast<size_t>(out_len));
    copy[out_len] = '\0';
    *out = copy;
    if (out_length != nullptr)
        *out_length = out_len;
    return CLI_OK;
}
