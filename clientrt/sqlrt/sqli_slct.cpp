// SELECT ... INTO: one statement, its inputs and the one row it returns, converted into the
// output host variables in the same exchange; and the output types that a singleton
// SELECT and a procedure call announce to an object-relational server.
#include "sqlrt/sqli_stmt.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

// The first two are recorded here: 100 is a positive sqlcode and so not a failure, while -408
// comes with the connection being dropped. The last two are only compared with the sqlcode after
// the round trip.
enum : int32_t {
    NOT_FOUND = 100,
    E_NOMEM = -406,
    E_PROTOCOL = -408,
    E_CONN_GONE = -25587,
    E_CONN_ENDED = -25582
};

// A SELECT into a temporary table delivers no row to the client, so the checks for a missing row
// exempt this statement type.
constexpr int16_t stmt_select_into_temp = 3;
constexpr int32_t rettype_flags = RETTYPE_WRITE | RETTYPE_FIRST_ONE | RETTYPE_CHKQUAL;

// After a failure inside the batch: the statement is released as the execution would have
// released it, and the reply read so that the connection stays in step.
void slct_release(_vlm_cursor *cursor, int32_t release, sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    // The close or release must be chosen as sqli_slct_core chooses it, by release_mode. Without a
    // connection only the round trip is left to do.
    if (release != 0 && c != nullptr) {
        if (c->release_mode == 0)
            _sqs_close(s);
        else
            _sqs_release(s);
    }
    sqli_roundtrip(cursor, 0, s);
}

int32_t slct_noblock(sqlitcb *s)
{
    // The status is cleared before -404 is recorded; a failure of the clearing itself is returned
    // instead.
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    return sqli_stmt_fail(-404, s);
}

} // namespace

// Runs between sqli_exec_begin and _sqs_exselect, while the batch is still being built. Returns 0
// when the types were announced or need not be. On an error the batch has already been finished
// and its reply read, so the caller only returns the code.
int32_t sqli_outputs_rettype(_vlm_cursor *cursor, int32_t ocount, sqlvar_struct *outputs,
                             int32_t desc_flag, int32_t release, sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || (c->caps & SQLI_CAP_KWS) == 0)
        return 0;
    // Set before the deferred-prepare test, so the mark stays on the cursor even when nothing is
    // announced here.
    if (cursor->_SQCsqlid == -1)
        cursor->_SQCflags |= SQC_VARSIZE_SELECT;
    if ((cursor->_SQCflags & SQC_DEFERRED_PREP) != 0)
        return 0;
    // A prepared statement is matched against its described columns; one sent with this
    // batch has none yet, and every output type is announced.
    const auto *fields = static_cast<const sqli_coldesc *>(cursor->_SQCfields);
    const int32_t ncols = fields != nullptr ? cursor->_SQCnfields : 0;
    sqli_rettype_col *cols = nullptr;
    if (ncols > 0) {
        cols = static_cast<sqli_rettype_col *>(crtv_malloc(sizeof(sqli_rettype_col) * static_cast<size_t>(ncols)));
        if (cols == nullptr) {
            cursor->_SQCflags &= ~SQC_VARSIZE_SELECT;
            slct_release(cursor, release, s);
            return sqli_stmt_fail(E_NOMEM, s);
        }
        for (int32_t i = 0; i < ncols; ++i) {
            cols[i].type = fields[i].cd_type;
            cols[i].distinct = (fields[i].cd_flags & SQLI_CD_DISTINCT) != 0 ? 1 : 0;
        }
    }
    const int32_t flags = rettype_flags | (desc_flag != 0 ? RETTYPE_DESCRIPTOR : 0);
    const int32_t rc = _sqs_rettype(cursor, ocount, outputs, cols, ncols, flags, nullptr, s);
    crtv_free_if(cols);
    if (rc == 0)
        return 0;
    // Taken before slct_release, whose round trip can change the sqlcode. A negative sqlcode wins
    // over rc: with sqlcode -1820 and rc -1 the result is -1820; with sqlcode 0 and rc -406 it is
    // -406.
    const int32_t code = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : rc;
    cursor->_SQCflags &= ~SQC_VARSIZE_SELECT;
    slct_release(cursor, release, s);
    return sqli_stmt_fail(code, s);
}

// Builds one batch (statement and inputs, output types, execution, close or release), sends it
// with a single round trip, then converts the row from the tuple buffer. Results are reported
// through the thread's status, which is why the sqlcode is read again after each stage.
int32_t sqli_slct_core(_vlm_cursor *cursor, const char *const *text, int32_t icount,
                       sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs, value *vals,
                       int32_t null_needs_ind, int32_t release, int32_t desc_flag,
                       const char *desc_name, sqlitcb *s)
{
    if (int32_t rc = sqli_exec_begin(cursor, text, icount, inputs, vals, release, s); rc != 0)
        return rc;
    if (int32_t rc = sqli_outputs_rettype(cursor, ocount, outputs, desc_flag, release, s); rc != 0)
        return rc;
    // Only this reply's SQ_DONE says that no row was found.
    cursor->_SQCflags &= ~SQC_DONE;
    _sqs_exselect(s);
    const sqli_connection *c = sqli_cur_conn(s);
    if (release != 0 && c != nullptr) {
        if (c->release_mode == 0)
            _sqs_close(s);
        else
            _sqs_release(s);
    }
    sqli_roundtrip(cursor, 0, s);
    const int32_t code = sqli_sqlcode(s);
    // With the connection lost, neither the row nor the statement is handled any further.
    if (code == E_CONN_GONE || code == E_CONN_ENDED)
        return code;
    // Fetched again because the round trip may have changed the current connection; the conversion
    // below is checked against this pointer.
    c = sqli_cur_conn(s);
    if (code >= 0 && c != nullptr && cursor->_SQCstmttype != stmt_select_into_temp &&
        (cursor->_SQCflags & SQC_DONE) == 0 && cursor->_SQCtcount <= 0) {
        // Neither a row nor the end of the rows: the reply answers some other request, and
        // the one to this request would answer the next.
        _iqseterr_tcb(E_PROTOCOL, s->back);
        return sqli_conn_drop(s);
    }
    // The conversion reads at _SQCtuple, so it is set to the start of the buffer, where the one
    // row lies.
    cursor->_SQCtuple = cursor->_SQCtbuf;
    if (code >= 0 && (cursor->_SQCflags & SQC_DONE) != 0) {
        const bool ansi = c != nullptr && c->warn2 != 0;
        const bool none = cursor->_SQCstmttype != stmt_select_into_temp && cursor->_SQCtcount <= 0;
        // Into a temporary table, only an ANSI database reports an empty result: with sqlerrd[2]
        // at 0 it gives 100, any other database leaves the sqlcode as it is.
        const bool none_into_temp = ansi && cursor->_SQCstmttype == stmt_select_into_temp &&
                                    s->sqlca != nullptr && s->sqlca->sqlerrd[2] < 1;
        if (none || none_into_temp)
            _iqseterr_tcb(NOT_FOUND, s->back);
    }
    // Reads the sqlcode afresh, so a 100 recorded just above also skips the conversion.
    if (cursor->_SQCtcount > 0 && sqli_sqlcode(s) == 0) {
        bool described = true;
        // With a deferred prepare the columns are known only from this reply, so the named
        // descriptor is described now, before the row is converted into it. If that fails, the row
        // is not converted.
        if (desc_flag != 0 && (cursor->_SQCflags & SQC_DEFERRED_PREP) != 0)
            described = sqli_describe_into(cursor, desc_name, s) == 0;
        if (described) {
            const int32_t flags = (desc_flag != 0 ? SQLI_ROW_NAMED : 0) |
                                  (null_needs_ind != 0 ? SQLI_ROW_NULLCHECK : 0);
            sqli_row_to_host(cursor, ocount, outputs, nullptr, flags, s);
            // Leaves at once, since c may no longer be valid and is read again below.
            if (sqli_cur_conn(s) != c)
                return sqli_sqlcode(s);   // a TEXT/BYTE value's exchange lost the connection
        }
        cursor->_SQCflags &= ~SQC_VARSIZE_SELECT;
    }
    // Matches the choice made in the batch: the cursor's statement is cleared only when it was
    // released, not when it was merely closed.
    if (c != nullptr && c->release_mode != 0 && release != 0)
        sqli_stmt_clear(cursor, s);
    return sqli_sqlcode(s);
}

extern "C" {

// A nonzero coll_flag sends the call to the collection form, which takes names and ignores cursor
// and text. Otherwise the statement is always released after its row, and no named descriptor is
// used.
VLM_API int32_t sqli_slct_tcb(int32_t, _vlm_cursor *cursor, const char *const *text, int32_t icount,
                              sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs,
                              int32_t null_needs_ind, int32_t, void *names, int32_t coll_flag, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (coll_flag != 0) {
        if (int32_t rc = _sqclrca(s); rc != 0)
            return rc;
        return sqli_cl_slct(icount, inputs, ocount, outputs, static_cast<const vlm_namelist *>(names), s);
    }
    if (cursor == nullptr)
        return slct_noblock(s);
    return sqli_slct_core(cursor, text, icount, inputs, ocount, outputs, nullptr, null_needs_ind, 1, 0,
                          nullptr, s);
}

VLM_API int32_t sqli_slct(int32_t version, _vlm_cursor *cursor, const char *const *text, int32_t icount,
                          sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs,
                          int32_t null_needs_ind, int32_t unused, void *coll, int32_t coll_flag)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_slct_tcb(version, cursor, text, icount, inputs, ocount, outputs, null_needs_ind, unused,
                         coll, coll_flag, t);
}

// The inputs arrive as values instead of host variables. The NULL check is off, so a NULL for a
// host without an indicator is not reported as -467.
VLM_API int32_t _fgislct(_vlm_cursor *cursor, const char *const *text, int32_t icount, value *vals,
                         int32_t ocount, sqlvar_struct *outputs)
{
    alltcb *t = rt_check_alltcb();
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (cursor == nullptr)
        return slct_noblock(s);
    return sqli_slct_core(cursor, text, icount, nullptr, ocount, outputs, vals, 0, 1, 0, nullptr, s);
}

} // extern "C"
