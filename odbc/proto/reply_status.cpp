// The status messages of a reply: SQ_DONE, SQ_ERR and SQ_PUTERR, SQ_COST, SQ_TUPID, the
// routine identifier, SQ_INSERTDONE, SQ_XACTSTAT, SQ_VERSION, SQ_XERR and SQ_INFO.
#include "proto/proto.h"
#include "xlat/xlat.h"

#include <cstring>

namespace {

// Reads the bodies of status messages and stores their values in the statement, the connection or
// the handle's diagnostics. The message code has already been taken from the buffer, so each
// function starts at the first field and must consume the fields in wire order, even those it
// drops, or the next code would be read from the wrong place. cli_rcv_error is the shared path for
// errors: cli_rcv_puterr settles the row counts and then hands it the rest of the message. Many
// functions accept a null statement and then skip the statement's fields.
constexpr int32_t kept_text = 512;

// The parameter text of an SQ_ERR, translated for a narrow call on a statement.  Fills
// text (kept_text + 1 bytes); false when the work buffer could not be had (the text is
// skipped, 11061 posted).
bool error_text(cli_handle *h, cli_stmt *stmt, cli_msgbuf *buf, char *text, int32_t *warn)
{
    text[0] = '\0';
    // Other handles and wide calls take the last path below, which keeps the bytes untranslated.
    if (h->type == CLI_STMT && stmt != nullptr && stmt->wide_call == 0) {
        char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
        if (work == nullptr) {
            // The text is still consumed, since further fields can follow it.
            const int32_t n = sqli_getushort(buf);
            sqli_skip(n, buf);
            cli_post_error(h, CLI_E_MEMORY, warn);
            return false;
        }
        const int32_t n = cli_get_counted(buf, work, stmt->work_size);
        if (n <= 0)
            return true;
        int32_t in_len = n < stmt->work_size ? n : stmt->work_size;
        int32_t out_len = kept_text + 1;
        // A failed translation that produced some output keeps that part; one that produced
        // nothing leaves the text empty.
        if (cli_dsn_to_narrow(stmt->dbc, work, &in_len, text, &out_len) != 0 && out_len <= 0)
            text[0] = '\0';
        text[kept_text] = '\0';
        return true;
    }
    const int32_t n = cli_get_counted(buf, text, kept_text);
    // The count is clamped before it is used as an index: 600 terminates at 512, and zero or a
    // negative count gives an empty text.
    text[n > 0 ? (n < kept_text ? n : kept_text) : 0] = '\0';
    return true;
}

} // namespace

SQLRETURN cli_rcv_done(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    (void)warn;
    const int32_t warnings = sqli_getshort(buf) & 0xFF;
    const int32_t rows = sqli_getlong(buf);
    const int32_t serial = sqli_getlong(buf);
    const int32_t rowid = sqli_getlong(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    // For this statement type the warning bits describe the database: a value of 5 sets
    // db_has_transactions and db_full_engine and clears the other two.
    if (stmt != nullptr && stmt->stmt_type == 12) {
        dbc->db_has_transactions = static_cast<int16_t>(warnings & 1);
        dbc->db_ansi = static_cast<int16_t>((warnings >> 1) & 1);
        dbc->db_full_engine = static_cast<int16_t>((warnings >> 2) & 1);
        dbc->db_decimal_floats = static_cast<int16_t>((warnings >> 3) & 1);
    }
    if (stmt != nullptr) {
        // Row counts add up over several SQ_DONE messages, while serial and rowid keep the latest;
        // the diagnostics below get this message's count alone.
        stmt->total_rows += rows;
        stmt->serial = serial;
        stmt->rowid = rowid;
        if (stmt->row_received != 0)
            stmt->rows_returned = 1;
    }
    cli_diag_set_row_count(h, rows);
    return CLI_OK;
}

SQLRETURN cli_rcv_error(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    (void)dbc;
    const int32_t code = sqli_getshort(buf);
    const int32_t isam = sqli_getshort(buf);
    const int32_t pos = sqli_getshort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (stmt != nullptr)
        stmt->err_pos = pos;
    char text[kept_text + 1] = {};
    bool have_text = true;
    // No text is read for this code; the local text stays empty.
    if (code != -368)
        have_text = error_text(h, stmt, buf, text, warn);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (code == -213 && stmt != nullptr)
        stmt->end_of_data = 1;
    switch (code) {
    // Two shorts and a counted block are read and dropped, and nothing is posted.
    case -619: {
        (void)sqli_getshort(buf);
        (void)sqli_getshort(buf);
        const int32_t n = sqli_getushort(buf);
        sqli_skip(n, buf);
        return cli_reply_broken(buf) ? CLI_MALFORMED : CLI_OK;
    }
    case -535:
        return cli_post_error_sec(h, CLI_E_GENERAL, CLI_E_LOCKED_SEC, warn);
    case 100:
        return cli_post_error(h, CLI_E_WARN_NO_ROWS, warn);
    // These two codes carry five state bytes and a message after the text. The zeroed arrays keep
    // both terminated.
    case 0:
    case -937: {
        char state[6] = {};
        sqli_getbytes(state, 5, buf);
        char message[kept_text + 1] = {};
        const int32_t n = cli_get_counted(buf, message, kept_text);
        if (cli_reply_broken(buf) || n < 0)
            return CLI_MALFORMED;
        // One trailing newline is cut, so "abc\n" is posted as "abc".
        size_t len = std::strlen(message);
        if (len > 0 && message[len - 1] == '\n')
            message[--len] = '\0';
        return cli_post_routine_error(h, code, text, state, message, warn);
    }
    default:
        break;
    }
    if ((code == -244 || code == -271) && isam == -143)
        return cli_post_error(h, CLI_E_ROUTINE_LOCK, warn);
    // An empty text is passed as null. The special cases above have returned already, so the isam
    // code is set just for errors posted here.
    const SQLRETURN rc = cli_post_server_error(h, code, have_text && text[0] != '\0' ? text : nullptr, warn);
    cli_diag_set_sec(h, 0, isam);
    return rc;
}

SQLRETURN cli_rcv_puterr(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t rows = sqli_getlong(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (stmt != nullptr) {
        if (SQLULEN *done = stmt->ipd.rows_processed_ptr; done != nullptr) {
            // The count moves by the server's rows less the rows buffered, plus one if another row
            // still fits. With 10 done, 3 from the server, 5 buffered and room left, it becomes 9;
            // the negative difference works because unsigned addition wraps.
            const bool room = stmt->row_size > 0 && stmt->insert_cap - stmt->insert_pos >= stmt->row_size;
            *done += static_cast<SQLULEN>(rows - stmt->insert_rows + (room ? 1 : 0));
            if (SQLUSMALLINT *status = stmt->ipd.array_status_ptr; status != nullptr && *done > 0) {
                const SQLULEN size = stmt->apd.array_size > 0 ? static_cast<SQLULEN>(stmt->apd.array_size) : 1;
                // The count is the one-based number of the failing row: 3 of 5 marks status[2] as
                // the error and status[3] and status[4] as unused. Earlier entries are untouched,
                // and a count beyond the array writes nothing.
                if (*done <= size) {
                    status[*done - 1] = SQL_PARAM_ERROR;
                    for (SQLULEN i = *done; i < size; ++i)
                        status[i] = SQL_PARAM_UNUSED;
                }
            }
        }
    }
    return cli_rcv_error(h, dbc, stmt, buf, warn);
}

SQLRETURN cli_rcv_cost(cli_handle *h, cli_dbc *, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    const int32_t rows = sqli_getlong(buf);
    (void)sqli_getlong(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    cli_diag_set_cursor_rows(h, rows);
    return CLI_OK;
}

SQLRETURN cli_rcv_tupid(cli_handle *, cli_dbc *, cli_stmt *stmt, cli_msgbuf *buf, int32_t *)
{
    const int32_t rowid = sqli_getlong(buf);
    if (stmt != nullptr)
        stmt->rowid = rowid;
    return CLI_OK;
}

SQLRETURN cli_rcv_routine_id(cli_handle *, cli_dbc *, cli_stmt *stmt, cli_msgbuf *buf, int32_t *)
{
    const int32_t id = sqli_getlong(buf);
    if (stmt != nullptr)
        stmt->routine_id = id;
    return CLI_OK;
}

SQLRETURN cli_rcv_insertdone(cli_handle *, cli_dbc *, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    // The value is not used, but its bytes have to be consumed.
    sqli_skip_exact(SQLI_INT8_SIZE, buf);
    return CLI_OK;
}

SQLRETURN cli_rcv_xactstat(cli_handle *, cli_dbc *, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    sqli_skipshorts(3, buf);
    return CLI_OK;
}

SQLRETURN cli_rcv_version(cli_handle *, cli_dbc *dbc, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    char text[8] = {};
    const int32_t n = cli_get_counted(buf, text, sizeof text);
    if (n < 0)
        return CLI_MALFORMED;
    // Clearing first keeps the end of a longer earlier version from showing behind a shorter one.
    std::memset(dbc->server_version_text, 0, sizeof dbc->server_version_text);
    std::memcpy(dbc->server_version_text, text, static_cast<size_t>(n < 8 ? n : 8));
    return CLI_OK;
}

SQLRETURN cli_rcv_xerr(cli_handle *, cli_dbc *dbc, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    // The status is stored in either case, but becomes the call's result only inside a global
    // transaction.
    const int32_t status = sqli_getshort(buf);
    dbc->xa_status = status;
    return dbc->global_tx != 0 ? static_cast<SQLRETURN>(status) : CLI_OK;
}

SQLRETURN cli_rcv_info(cli_handle *, cli_dbc *dbc, cli_stmt *, cli_msgbuf *buf, int32_t *)
{
    // Items the server leaves out keep these defaults, not the values of an earlier reply.
    dbc->server_info = cli_srvinfo{};
    for (;;) {
        const int32_t kind = sqli_getshort(buf);
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
        // The list has no count; a kind of zero or below ends it.
        if (kind <= 0)
            return CLI_OK;
        const int32_t len = sqli_getushort(buf);
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
        if (kind == 2) {
            if (len < 4)
                return CLI_MALFORMED;
            dbc->server_info.value = sqli_getlong(buf);
            const int32_t rest = len - 4;
            if (rest >= 1 && rest <= 32767) {
                constexpr int32_t keep = 83;
                char text[keep] = {};
                const int32_t take = rest < keep ? rest : keep;
                sqli_read(text, static_cast<size_t>(take), buf);
                // Drops the text beyond 83 bytes and the pad of an odd item: a len of 105 leaves
                // 101 text bytes, of which 83 are kept and 18 plus 1 skipped.
                sqli_skip_exact(static_cast<uint64_t>(rest - take + (len & 1)), buf);
                std::memcpy(dbc->server_info.text, text, static_cast<size_t>(take));
                dbc->server_info.text[take] = '\0';
            } else {
                sqli_skip_exact(static_cast<uint64_t>(rest + (len & 1)), buf);
            }
        } else if (kind == 3 || kind == 4) {
            int32_t value = 0;
            // The last long wins: a len of 12 reads three and keeps the third.
            for (int32_t i = 0; i < len / 4; ++i)
                value = sqli_getlong(buf);
            if (len >= 4)
                (kind == 3 ? dbc->server_info.value2 : dbc->server_info.value3) = value;
            // A len of 7 holds one long, so 3 left-over bytes and 1 pad byte are skipped.
            sqli_skip_exact(static_cast<uint64_t>(len % 4 + (len & 1)), buf);
        } else {
            sqli_skip(len, buf);
        }
    }
}
