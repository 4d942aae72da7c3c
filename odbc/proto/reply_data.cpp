// The data messages of a reply: SQ_BLOB pieces of a TEXT or BYTE column, SQ_LODATA of a
// smart-large-object read, and the output values of a routine (SQ_FPROUTINE).
#include "proto/proto.h"
#include "conv/conv.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "lo_fns.h"

#include "int8.h"

#include <cstring>

namespace {

// Once dispatch has read a message code, these handlers take the rest of the message and move its
// values into application or statement buffers. Bytes without room are skipped, pad byte included,
// because the next message code is read straight after them. Progress lives in the statement:
// blob_received and work_used for TEXT and BYTE pieces, lo.remaining and lo.total for large
// objects, so one value can span several messages. CLI_MALFORMED makes the reply loop close the
// session, while other failures are recorded there and leave it open.
constexpr int32_t lo_piece_max = 32000;
// Servers with this capability name the type of an extended output value.
constexpr uint32_t out_value_names = 0x4;
// Servers with this capability give large-object counts in 32 bits.
constexpr uint32_t lo_wide_lengths = 0x2000;

// The data buffer is left as it is. With no indicator bound the call changes nothing and still
// returns CLI_OK.
SQLRETURN out_null(cli_descrec *apd)
{
    if (apd->indicator_ptr != nullptr)
        *apd->indicator_ptr = SQL_NULL_DATA;
    return CLI_OK;
}

} // namespace

// Takes one piece per call and appends it to the statement's work buffer or to the column's
// target. The reply loop tests blob_piece afterwards: a piece of length 0 ends the reply of a
// multi-row fetch.
SQLRETURN cli_rcv_blob(cli_handle *h, cli_dbc *, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t len = sqli_getshort(buf);
    if (cli_reply_broken(buf) || len < 0)
        return CLI_MALFORMED;
    if (stmt == nullptr) {
        sqli_skip(len, buf);
        return CLI_OK;
    }
    stmt->blob_piece = len;
    if (stmt->blob_into_work != 0) {
        // Room is asked for the bytes held so far, the new piece and 3 more: 100 held and a piece
        // of 50 need 153.
        const int32_t need = stmt->work_used + len + 3;
        if ((stmt->work_buf == nullptr || need > stmt->work_size) && cli_work_buffer(stmt, need) == nullptr) {
            sqli_skip(len, buf);
            return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        sqli_getbytes(stmt->work_buf + stmt->work_used, static_cast<size_t>(len), buf);
        stmt->work_used += len;
        stmt->blob_received += len;
        return CLI_OK;
    }
    // Into the column's target, never past its room; what does not fit is skipped.
    const int32_t room = stmt->blob_target != nullptr ? stmt->blob_room - stmt->blob_received : 0;
    // With 10 of 12 bytes filled, a piece of 5 stores 2 and skips 3 plus the pad byte of an odd
    // length. The next piece finds no room and is skipped whole.
    const int32_t take = len < room ? len : (room > 0 ? room : 0);
    if (take > 0)
        sqli_read(stmt->blob_target + stmt->blob_received, static_cast<size_t>(take), buf);
    sqli_skip_exact(static_cast<uint64_t>(len - take + (len & 1)), buf);
    // Counts only what was stored, so it doubles as the next write offset into the target.
    stmt->blob_received += take;
    return CLI_OK;
}

// Kinds 2 and 3 carry a result code, kinds 0 and 1 a total followed by counted pieces. The
// transfer state in stmt->lo is updated only after the piece loop, so an error return inside the
// loop leaves remaining and total as they were.
SQLRETURN cli_rcv_lodata(cli_handle *h, cli_dbc *, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t kind = sqli_getshort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (kind == 2 || kind == 3) {
        const int32_t result = sqli_getlong(buf);
        // A failure is followed, with wide large-object lengths, by the count written.
        const cli_conninfo *info = stmt != nullptr && stmt->dbc != nullptr ? stmt->dbc->conninfo : nullptr;
        // The extra count must be consumed here, or the loop would take it for the next message
        // code.
        if (result < 0 && info != nullptr && (info->capabilities & lo_wide_lengths) != 0)
            (void)sqli_getlong(buf);
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
        return result < 0 ? cli_post_server_error(h, result, nullptr, warn) : CLI_OK;
    }
    if (kind != 0 && kind != 1)
        return CLI_MALFORMED;
    const int32_t total = sqli_getlong(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    if (total < 0) {
        (void)sqli_getshort(buf);
        return cli_post_server_error(h, CLI_SRV_LO_DATA, nullptr, warn);
    }
    cli_lo_transfer *lo = stmt != nullptr ? &stmt->lo : nullptr;
    int32_t capacity = 0;
    if (lo != nullptr && lo->target != nullptr) {
        capacity = lo->buffer_length;
        // One byte is kept back for the terminator, so a buffer of 8 takes 7 bytes of data. A
        // length of 0 would give -1 and is raised to 0 below.
        if (lo->nul_terminate != 0 && lo->char_target != 0)
            --capacity;
        if (capacity < 0)
            capacity = 0;
    }
    int32_t cut = total;
    SQLRETURN rc = CLI_OK;
    // Without a target the capacity is 0, so a total above 0 counts as cut, yet its pieces are
    // still consumed.
    if (total > capacity) {
        rc = cli_post_error(h, CLI_E_TEXT_CUT, warn);
        cut = capacity;
    }
    // The pieces: every one is read whole, what passes the cut is dropped.
    int32_t seen = 0;
    int32_t received = 0;
    while (seen < total) {
        const int32_t n = sqli_getshort(buf);
        if (cli_reply_broken(buf) || n > lo_piece_max)
            return CLI_MALFORMED;
        if (n < 0)
            return cli_post_server_error(h, CLI_SRV_LO_DATA, nullptr, warn);
        if (n == 0)
            break;
        // The pieces may not add up to more than the announced total: with 100 announced and 90
        // seen, a piece of 11 is refused.
        if (n > total - seen)
            return CLI_MALFORMED;
        // For a cut of 7, a piece of 10 stores 7 and skips 3. The cut is 0 when lo is null, so
        // take stays 0 and lo is not dereferenced below.
        const int32_t take = cut - received < n ? cut - received : n;
        if (take > 0)
            sqli_read(lo->target + received, static_cast<size_t>(take), buf);
        sqli_skip_exact(static_cast<uint64_t>(n - take + (n & 1)), buf);
        received += take;
        seen += n;
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
    }
    if (lo != nullptr) {
        // remaining is set afresh by each message, while total adds up over successive reads. A
        // total of 10 cut to 7 leaves 3 remaining.
        lo->remaining = total - received;
        lo->total += received;
        if (lo->char_target != 0 && lo->target != nullptr && received < lo->buffer_length)
            lo->target[received] = '\0';
        // With nul_terminate the full length is reported even after a cut, 10 and not 7; without
        // it a cut value reports the bytes stored.
        if (lo->length_ptr != nullptr)
            *lo->length_ptr = lo->nul_terminate != 0 || cut == total ? total : received;
    }
    return rc;
}

// Pairs values with parameters by position: the reply is read as values for output and
// input-output parameters alone, in ascending order, so input parameters are stepped over without
// reading anything.
SQLRETURN cli_rcv_out_params(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t count = sqli_getshort(buf);
    if (cli_reply_broken(buf) || stmt == nullptr)
        return CLI_MALFORMED;
    if (count != 0 && count != cli_count_params(stmt, 1)) {
        // The values cannot be told apart without their parameters: the reply ends here.
        cli_post_error_sec(h, CLI_E_GENERAL, CLI_E_OUT_PARAMS_SEC, warn);
        return CLI_MALFORMED;
    }
    if (count == 0)
        return CLI_OK;
    const uint32_t caps = dbc != nullptr && dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    SQLRETURN result = CLI_OK;
    // Record 0 is not a parameter, so a capacity of 4 allows the indexes 1 to 3.
    const int32_t last = stmt->param_count < stmt->ipd.capacity - 1 ? stmt->param_count : stmt->ipd.capacity - 1;
    for (int32_t i = 1; i <= last; ++i) {
        cli_descrec *ipd = &stmt->ipd.recs[i];
        if (ipd->param_type != SQL_PARAM_OUTPUT && ipd->param_type != SQL_PARAM_INPUT_OUTPUT)
            continue;
        cli_desc *apd_desc = stmt->cur_apd != nullptr ? stmt->cur_apd : &stmt->apd;
        if (i >= apd_desc->capacity)
            return CLI_MALFORMED;
        cli_descrec *apd = &apd_desc->recs[i];
        const int32_t type = sqli_getshort(buf) & 0xFF;
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
        const bool extended = type == 40 || type == 41 || type == 43 || type == 44;
        if (extended && (caps & out_value_names) != 0) {
            // The type's owner and name: not needed, the parameter has its own type.
            char skipped[1];
            // A capacity of 0 makes cli_get_counted store nothing and skip the whole text with its
            // pad byte.
            if (cli_get_counted(buf, skipped, 0) < 0 || cli_get_counted(buf, skipped, 0) < 0)
                return CLI_MALFORMED;
        }
        const int32_t indicator = sqli_getshort(buf);
        (void)sqli_getshort(buf);
        if (cli_reply_broken(buf))
            return CLI_MALFORMED;
        // Paired with cli_descrec_offset_off, which must run before each return from here to the
        // end of the iteration.
        cli_descrec_offset_on(apd_desc, apd);
        SQLRETURN rc = CLI_OK;
        // The value is read before the indicator is looked at, since a null still has its bytes in
        // the message.
        if (type == 1 || type == 2 || type == 17) {
            int64_t value = 0;
            if (type == 1) {
                value = sqli_getshort(buf);
            } else if (type == 2) {
                value = sqli_getlong(buf);
            } else {
                vlm_int8_t v{};
                sqli_getint8(&v, buf);
                // The magnitude comes in two 32-bit words, the low one in data[0]: data[1] = 1 and
                // data[0] = 5 give 4294967301. The sign is kept apart.
                const uint64_t mag = (static_cast<uint64_t>(v.data[1]) << 32) | v.data[0];
                value = v.sign == INT8_SIGN_NEG ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
            }
            if (cli_reply_broken(buf))
                rc = CLI_MALFORMED;
            else if (indicator < 0)
                rc = out_null(apd);
            else
                rc = cli_lofn_store_integer(stmt, apd, ipd, value, warn);
        } else if (extended) {
            const int32_t n = sqli_getlong(buf);
            if (cli_reply_broken(buf) || n < 0) {
                cli_descrec_offset_off(apd);
                return CLI_MALFORMED;
            }
            // Never more than the buffer holds, whatever the reply says.
            const int32_t room = apd->data_ptr != nullptr && apd->octet_length > 0 ? apd->octet_length : 0;
            const int32_t take = n < room ? n : room;
            if (take > 0)
                sqli_read(static_cast<char *>(apd->data_ptr), static_cast<size_t>(take), buf);
            sqli_skip_exact(static_cast<uint64_t>(n - take + (n & 1)), buf);
            if (cli_reply_broken(buf)) {
                // The value is not whole: nothing of it counts.
                rc = CLI_MALFORMED;
            } else if (indicator < 0) {
                rc = out_null(apd);
            } else {
                if (apd->concise_type == SQL_C_CHAR && take < room)
                    static_cast<char *>(apd->data_ptr)[take] = '\0';
                // Gets the uncut length, so the application can see how much there was: 20 for a
                // value of 20 in a buffer of 8.
                if (apd->octet_length_ptr != nullptr)
                    *apd->octet_length_ptr = n;
                if (take < n)
                    rc = cli_post_error(h, CLI_E_TEXT_CUT, warn);
            }
        } else {
            // The size of a value of another type is not known here, so nothing after it could be
            // located.
            rc = CLI_MALFORMED;
        }
        cli_descrec_offset_off(apd);
        if (rc == CLI_MALFORMED || cli_reply_broken(buf))
            return CLI_MALFORMED;
        // A value the application cannot take was still read whole: the next ones follow.
        if (rc != CLI_OK && result == CLI_OK)
            result = rc;
    }
    return result;
}
