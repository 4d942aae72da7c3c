// EXECUTE PROCEDURE in a statement block, and CREATE PROCEDURE FROM a file.
#include "sqlrt/sqli_stmt.h"

#include "core/tcb.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

// NOT_FOUND goes through the same error call as the negative codes, but only when no error was
// read. The two connection codes are compared, not recorded: after either one, the row and warning
// handling of the execution is skipped.
enum : int32_t {
    NOT_FOUND = 100,
    E_MORE_VALUES = -684,    // the procedure returns more values than there are outputs
    E_FEWER_VALUES = -685,   // fewer
    E_CONN_GONE = -25587,
    E_CONN_ENDED = -25582
};

} // namespace

extern "C" {

// Queues the execute request and, when release is set, the close or release request behind it, so
// one round trip covers both. Only then is the returned row converted into outputs. The first
// failing step before that ends the call with its own code.
VLM_API int32_t sqli_proc_exec_2_tcb(int32_t, _vlm_cursor *cursor, const char *const *text,
                                     int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                                     sqlvar_struct *outputs, int32_t desc_flag,
                                     int32_t null_needs_ind, int32_t release, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr || cursor == nullptr)
        return -1;
    if (int32_t rc = sqli_exec_begin(cursor, text, icount, inputs, nullptr, release, s); rc != 0)
        return rc;
    if (s->blob_pending > 0) {
        if (int32_t rc = sqli_blob_send(icount, inputs, nullptr, s); rc != 0) {
            // The server is told that the values will not come, and its reply read.
            const int32_t code = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
            if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr)
                sqli_putshort(SQ_FERR, io);
            sqli_roundtrip(cursor, 0, s);
            // Reading the reply can change the recorded code. The failure that stopped the values
            // is put back, so the caller sees the cause and not its consequence.
            if (sqli_sqlcode(s) != code)
                _iqseterr_tcb(code, s->back);
            return sqli_sqlcode(s);
        }
    }
    if (int32_t rc = sqli_outputs_rettype(cursor, ocount, outputs, desc_flag, release, s); rc != 0)
        return rc;
    const sqli_connection *c = sqli_cur_conn(s);
    // Read before the round trip and kept as a flag, so the connection block is not touched again
    // once the reply may have ended it.
    const bool release_on = c != nullptr && c->release_mode != 0;
    _sqs_exproc(s);
    if (release != 0) {
        if (release_on)
            _sqs_release(s);
        else
            _sqs_close(s);
    }
    sqli_roundtrip(cursor, 0, s);
    const int32_t code = sqli_sqlcode(s);
    if (code != E_CONN_GONE && code != E_CONN_ENDED) {
        // The row pointer and the varying-row index go back to the first row, because the
        // conversion reads from there.
        cursor->_SQCtuple = cursor->_SQCtbuf;
        if (cursor->_SQCcl_tupleinfo != nullptr)
            cursor->_SQCcl_tupleinfo->last = 0;
        if (cursor->_SQCtcount > 0) {
            const int32_t flags = (desc_flag != 0 ? SQLI_ROW_NAMED : 0) |
                                  (null_needs_ind != 0 ? SQLI_ROW_NULLCHECK : 0);
            sqli_row_to_host(cursor, ocount, outputs, nullptr, flags, s);
            cursor->_SQCflags &= ~SQC_VARSIZE_SELECT;
        }
        // Code 100 is recorded only over a non-negative code, so an error from the server is never
        // turned into "not found".
        if (code >= 0 && (cursor->_SQCflags & SQC_DONE) != 0 && cursor->_SQCtcount == 0)
            _iqseterr_tcb(NOT_FOUND, s->back);
        if (s->sqlca != nullptr && s->sqlca->sqlwarn.sqlwarn3 == 'W') {
            // The count mismatch replaces what the conversion reported.
            _sqclrca(s);
            // With 3 outputs, a reply of 2 fields gives -685; with 2 outputs, a reply of 3 fields
            // gives -684.
            _iqseterr_tcb(cursor->_SQCnfields < ocount ? E_FEWER_VALUES : E_MORE_VALUES, s->back);
        }
    }
    if (release_on && release != 0)
        sqli_stmt_clear(cursor, s);   // the next execution prepares the text again
    // The code is read afresh, since the conversion, the not-found case and the count mismatch can
    // each have replaced the one saved above.
    return sqli_sqlcode(s);
}

// Finds the calling thread's control block and gives -1 when there is none.
VLM_API int32_t sqli_proc_exec_2(int32_t version, _vlm_cursor *cursor, const char *const *text,
                                 int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                                 sqlvar_struct *outputs, int32_t desc_flag, int32_t null_needs_ind,
                                 int32_t release)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_proc_exec_2_tcb(version, cursor, text, icount, inputs, ocount, outputs, desc_flag,
                                null_needs_ind, release, t);
}

// Passes 0 as desc_flag, so the row is converted without SQLI_ROW_NAMED.
VLM_API int32_t sqli_proc_exec(int32_t version, _vlm_cursor *cursor, const char *const *text,
                               int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                               sqlvar_struct *outputs, int32_t null_needs_ind, int32_t release)
{
    return sqli_proc_exec_2(version, cursor, text, icount, inputs, ocount, outputs, 0, null_needs_ind,
                            release);
}

// Clears the old status, queues the file's statement followed by the describe and execute
// requests, and sends them in one exchange. The result is the sqlcode left by the reply.
VLM_API int32_t sqli_proc_create_tcb(const char *filename, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (_sqs_(0, s) != 0)
        return sqli_stmt_fail(-1, s);
    // No program cursor exists here, so a zeroed local one takes what the reply describes. Each
    // path that runs a round trip must free its descriptor block before returning.
    _vlm_cursor scratch{};
    if (int32_t rc = _sqs_procfile(filename, s); rc != 0) {
        // What the file's failure left in the batch goes out, and the reply is read, so
        // that the connection stays in step; the file's error is the outcome.
        const int32_t code = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
        sqli_roundtrip(&scratch, 0, s);
        sqli_desc_block_free(&scratch);
        if (sqli_sqlcode(s) != code)
            _iqseterr_tcb(code, s->back);
        return sqli_sqlcode(s);
    }
    _sqs_ndescribe(s);
    _sqs_execute(s);
    sqli_roundtrip(&scratch, OptMsg, s);
    sqli_desc_block_free(&scratch);
    return sqli_sqlcode(s);
}

// A null control block needs no check here: the call below turns it into -1.
VLM_API int32_t sqli_proc_create(const char *filename)
{
    return sqli_proc_create_tcb(filename, rt_check_alltcb());
}

} // extern "C"
