// The connection-information record and the message buffer of a connection, and the sending
// of a batch.
#include "proto/proto.h"
#include "xlat/xlat.h"

#include "net/asf.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

namespace {

// A null text copies to null and is not a failure. The flag is only ever set, never cleared, so
// one flag can cover a run of copies and be tested once at the end.
char *text_copy(const char *text, bool *failed)
{
    if (text == nullptr)
        return nullptr;
    char *copy = strdup(text);
    if (copy == nullptr)
        *failed = true;
    return copy;
}

// The association's failure as a server error on the handle.
SQLRETURN post_assoc_error(cli_handle *h, const asf_callctl &call, int32_t *warn)
{
    // The code falls back to CLI_SRV_PROTOCOL when the call block holds no negative one, and an
    // empty error text is passed on as null.
    const int32_t code = call.asfcode < 0 ? call.asfcode : CLI_SRV_PROTOCOL;
    return cli_post_server_error(h, code, call.errstr[0] != '\0' ? call.errstr : nullptr, warn);
}

} // namespace

SQLRETURN cli_conninfo_set(cli_dbc *dbc, const char *target, const char *text2, const char *user,
                           const char *password, int32_t value, int32_t *warn)
{
    if (dbc->conninfo == nullptr) {
        // The record must start zeroed, because cli_conninfo_free below frees whatever text
        // pointers it finds.
        dbc->conninfo = static_cast<cli_conninfo *>(std::calloc(1, sizeof(cli_conninfo)));
        if (dbc->conninfo == nullptr)
            return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    }
    cli_conninfo *info = dbc->conninfo;
    // This releases the texts but not the record, so info stays valid. The arguments must
    // therefore not be the record's own texts, as they are copied only afterwards.
    cli_conninfo_free(dbc);
    bool failed = false;
    info->target = text_copy(target, &failed);
    info->conn_name = text_copy(text2, &failed);
    info->user = text_copy(user, &failed);
    info->password = text_copy(password, &failed);
    // After a partial failure the copies that did succeed are released, so the record is left with
    // no texts rather than a mixture.
    if (failed) {
        cli_conninfo_free(dbc);
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    }
    info->value = value;
    std::memset(info->flags, 0, sizeof info->flags);
    info->counters[0] = 0;
    info->counters[1] = 1;
    info->counters[2] = -1;
    info->slot = nullptr;
    info->rt.brk_timeout = -1;
    return CLI_OK;
}

// Releases the texts and keeps the record itself. Each pointer is set to null, so calling it
// again, or on a record never filled, does no harm.
void cli_conninfo_free(cli_dbc *dbc)
{
    cli_conninfo *info = dbc->conninfo;
    if (info == nullptr)
        return;
    if (info->password != nullptr)
        std::memset(info->password, 0, std::strlen(info->password));
    for (char **p : {&info->target, &info->conn_name, &info->user, &info->password, &info->extra_texts[0],
                     &info->extra_texts[1]}) {
        std::free(*p);
        *p = nullptr;
    }
}

SQLRETURN cli_msgbuf_new(cli_handle *h, cli_dbc *dbc, cli_msgbuf **out, int32_t *warn)
{
    *out = nullptr;
    auto *buf = static_cast<cli_msgbuf *>(std::calloc(1, sizeof(cli_msgbuf)));
    if (buf == nullptr)
        return cli_post_server_error(h, CLI_SRV_NO_MEMORY, nullptr, warn);
    buf->io_ostcb = static_cast<ostcb *>(dbc->rt_os_block);
    buf->io_call.ascid = dbc->assoc;
    // The buffer points into the connection, at its busy flag and its record's rt part, so it must
    // not be used after they are gone.
    buf->io_reqflag = &dbc->busy;
    if (dbc->conninfo != nullptr) {
        buf->io_conn = &dbc->conninfo->rt;
        dbc->conninfo->rt.iobuf = buf;
    }
    // The reset comes last because it works on the fields set above. If it fails, the error is
    // posted before the buffer is freed, since code and text lie in its call block, and the
    // record's link back to it is cleared.
    if (sqli_iobuf_reset(buf) != 0) {
        const SQLRETURN rc = post_assoc_error(h, buf->io_call, warn);
        if (dbc->conninfo != nullptr)
            dbc->conninfo->rt.iobuf = nullptr;
        std::free(buf);
        return rc;
    }
    *out = buf;
    return CLI_OK;
}

void cli_free(void *p) { std::free(p); }

SQLRETURN cli_buf_resize(cli_handle *h, void *old, int32_t old_len, void **out, int32_t new_len, int32_t *warn)
{
    void *fresh = std::malloc(new_len > 0 ? static_cast<size_t>(new_len) : 1);
    if (fresh == nullptr)
        return cli_post_server_error(h, CLI_SRV_NO_MEMORY, nullptr, warn);
    // Only the shorter length is copied: going from 100 bytes to 40 keeps the first 40. The old
    // block is freed after the copy, so the caller must drop its pointers into it.
    if (old != nullptr && old_len > 0)
        std::memcpy(fresh, old, static_cast<size_t>(old_len < new_len ? old_len : new_len));
    std::free(old);
    *out = fresh;
    return CLI_OK;
}

char *cli_work_buffer(cli_stmt *stmt, int32_t n)
{
    if (n < CLI_WORK_SIZE)
        n = CLI_WORK_SIZE;
    if (stmt->work_buf != nullptr && stmt->work_size >= n)
        return stmt->work_buf;
    // Growing keeps the contents but may move the block, so a pointer from an earlier call is
    // stale after a larger request. On failure the old buffer and its size stay.
    void *grown = std::realloc(stmt->work_buf, static_cast<size_t>(n));
    if (grown == nullptr)
        return nullptr;
    stmt->work_buf = static_cast<char *>(grown);
    stmt->work_size = n;
    return stmt->work_buf;
}

void cli_msg_discard(cli_stmt *stmt, int32_t *warn)
{
    (void)warn;
    cli_msgbuf *buf = stmt->dbc != nullptr ? stmt->dbc->msgbuf : nullptr;
    if (buf == nullptr || buf->io_wcur == nullptr || buf->io_wstart == nullptr || buf->io_wcur < buf->io_wstart)
        return;
    // The written bytes are zeroed and handed back as space: with 10 bytes written, io_wcur moves
    // back 10 and io_wspace grows by 10.
    const auto written = static_cast<int32_t>(buf->io_wcur - buf->io_wstart);
    std::memset(buf->io_wstart, 0, static_cast<size_t>(written));
    buf->io_wcur = buf->io_wstart;
    buf->io_wspace += written;
}

SQLRETURN cli_msg_send(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn)
{
    // Noted before the flush, so it names this buffer even when sending fails.
    if (dbc->conninfo != nullptr)
        dbc->conninfo->last_sent = buf;
    // Refreshed on each send, as the connection's association may differ from the one copied when
    // the buffer was made.
    buf->io_call.ascid = dbc->assoc;
    if (sqli_flush(buf) != 0)
        return post_assoc_error(h, buf->io_call, warn);
    return CLI_OK;
}

SQLRETURN cli_msg_send_busy(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn)
{
    // The earlier value is restored, not cleared, on success and failure alike, so a caller that
    // had already marked the connection busy keeps its mark.
    const int16_t was = dbc->busy;
    dbc->busy = 1;
    const SQLRETURN rc = cli_msg_send(h, dbc, buf, warn);
    dbc->busy = was;
    return rc;
}

void cli_stmt_proto_free(cli_stmt *stmt)
{
    for (void **p : {reinterpret_cast<void **>(&stmt->work_buf), reinterpret_cast<void **>(&stmt->rowbuf),
                     reinterpret_cast<void **>(&stmt->row_lens), reinterpret_cast<void **>(&stmt->names),
                     reinterpret_cast<void **>(&stmt->col_types), reinterpret_cast<void **>(&stmt->blobs),
                     reinterpret_cast<void **>(&stmt->insert_buf)}) {
        std::free(*p);
        *p = nullptr;
    }
    // The capacities must fall to zero with the pointers: cli_fetch_buffer_setup compares
    // rowbuf_cap to decide whether to allocate, and a stale size would leave it with a null
    // buffer.
    stmt->work_size = stmt->rowbuf_cap = stmt->row_lens_cap = stmt->names_cap = 0;
    stmt->col_types_cap = stmt->blob_cap = stmt->blob_count = stmt->insert_cap = 0;
    // The flag, not the descriptor's value, tells whether a file is open; clearing it prevents a
    // second close of the same number.
    if (stmt->sqfile_open != 0) {
        ::close(stmt->sqfile_fd);
        stmt->sqfile_open = 0;
    }
}
