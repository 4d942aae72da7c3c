// The SQ_ERR reader and the handling of unexpected and closing replies, as far as the
// version exchange and the server queries need them.
#include "sqlrt/sqli_reply.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_io.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t err_dupkey_info = -619;   // carries no error to record
constexpr int32_t err_no_text = -368;       // carries no message text
constexpr int32_t err_zero = -407;          // the server sent error number 0
constexpr int32_t err_with_state = -937;
constexpr int32_t err_server_exit = -25582;
constexpr size_t message_kept = 499;
constexpr size_t sqlerrm_kept = 71;
constexpr size_t sqlstate_len = 5;

int32_t current_sqlcode(const sqlitcb *s) { return s->sqlcode != nullptr ? *s->sqlcode : 0; }

void answer_exit(sqli_iobuf *io)
{
    sqli_putshort(SQ_EXIT, io);
    sqli_flush(io);
}

} // namespace

void _sqg_err(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t code = sqli_getshort(io);
    if (code == err_dupkey_info) {
        sqli_skipshorts(2, io);
        sqli_skip(sqli_getushort(io), io);
        return;
    }
    const int32_t isam = sqli_getshort(io);
    const int32_t offset = sqli_getshort(io);
    sqlca_s *ca = s->sqlca;
    if (ca != nullptr) {
        ca->sqlerrd[1] = isam;
        ca->sqlerrd[4] = offset;
    }
    if (code != err_no_text) {
        const size_t n = static_cast<size_t>(sqli_getushort(io));
        char message[message_kept + 1];
        const size_t kept = std::min(n, message_kept);
        sqli_read(message, kept, io);
        message[kept] = '\0';
        sqli_skip_exact(n + (n & 1) - kept, io);
        if (ca != nullptr) {
            const size_t m = std::min(kept, sqlerrm_kept);
            std::memcpy(ca->sqlerrm, message, m);
            ca->sqlerrm[m] = '\0';
        }
    }
    if (code != 0)
        _iqseterr_tcb(code, s->back);
    else if (c != nullptr && (c->caps & SQLI_CAP_KWS) == 0)
        _iqseterr_tcb(err_zero, s->back);
    // A server with extended errors follows with the SQLSTATE and its text, which only the
    // diagnostics area keeps.
    const int32_t now = current_sqlcode(s);
    if (now == 0 || now == err_with_state) {
        sqli_skip(sqlstate_len, io);
        sqli_skip(sqli_getushort(io), io);
    }
}

int32_t _sqg_unexpected(sqlitcb *s, int32_t code)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (code == SQ_EXIT) {
        if (io != nullptr)
            answer_exit(io);
    } else if (current_sqlcode(s) >= 0) {
        _iqseterr_tcb(-408, s->back);
    }
    const int32_t rc = sqli_conn_drop(s);
    if (code == SQ_EXIT) {
        _iqseterr_tcb(err_server_exit, s->back);
        return err_server_exit;
    }
    return rc;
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
    if (code == SQ_EOT)
        return;
    if (code == SQ_EXIT) {
        sqli_connection *c = sqli_cur_conn(s);
        if (c != nullptr && c->iobuf != nullptr) {
            answer_exit(c->iobuf);
            if ((c->caps & SQLI_CAP_INFO) == 0)
                c->db_open = 0;
        }
        // The server ends the session: the connection goes, the sqlca keeps what it holds.
        sqli_conn_drop(s);
        return;
    }
    _sqg_unexpected(s, code);
}
