// The statement runtime's part of the reply loop: the readers of the replies that carry its
// own state (descriptions, the fast path's routines, re-association, client files) and the
// services of its status, diagnostics and tables, handed to the wire core as one table; and
// the round trips that read into a scratch statement block.
#include "core/tcb.h"
#include "sqlrt/sqli_clientfile.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_fastpath.h"
#include "sqlrt/sqli_reassoc.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "vlmenv.h"

#include <iterator>

namespace {

// SQ_DESCRIBE: a dynamic cursor and the statement it is bound to share one description: it
// goes into the statement block, and the cursor takes it from there.
int32_t handed_describe(_vlm_cursor *cursor, sqlitcb *s)
{
    _vlm_cursor *into = cursor;
    _vlm_cursor *bound = nullptr;
    if (cursor != nullptr && cursor->_SQCcursptr != nullptr) {
        if ((cursor->_SQCflags & SQC_BOUND) != 0) {
            bound = cursor->_SQCcursptr;
        } else if ((cursor->_SQCcursptr->_SQCflags & SQC_BOUND) != 0) {
            into = cursor->_SQCcursptr;
            bound = cursor;
        }
    }
    _sqg_desc(into, s);
    if (bound != nullptr)
        sqli_curs_adopt(bound, into, s);
    return 0;
}

int32_t handed_reassoc(_vlm_cursor *, sqlitcb *s)
{
    _sqg_reassoc(s);
    return 0;
}

int32_t handed_file(_vlm_cursor *, sqlitcb *s)
{
    _sqg_file(s);
    return 0;
}

constexpr sqli_reply_reader handed_readers[] = {
    {SQ_DESCRIBE, &handed_describe},  {SQ_GETROUTINE, &_sqg_getroutine},
    {SQ_FPROUTINE, &_sqg_fproutine},  {SQ_FPARAM, &_sqg_fparam},
    {SQ_REASSOC, &handed_reassoc},    {SQ_FILE, &handed_file},
};

constexpr sqli_reply_handlers handed_table = {
    handed_readers,
    std::size(handed_readers),
    &sqli_conn_drop,
    &sqli_conn_end_after_exit,
    &sqli_diag_record,
    &sqli_diag_warnflags,
    &sqli_diag_srvstate,
    &sqli_msg_param_set,
    &sqli_curs_mark_row,
    &sqli_sqlca_restore,
};

} // namespace

void sqli_reply_handlers_install() { sqli_set_reply_handlers(&handed_table); }

// Requests held back by optimised message transfer travel when an error is recorded.
void sqli_deferred_roundtrip(sqlitcb *s)
{
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, 0, s);
    sqli_desc_block_free(&scratch);
}

extern "C" {

VLM_API int32_t sqlstart(void)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (int32_t rc = sqli_default_open(s); rc != 0)
        return rc;
    if (s->back != nullptr)
        set_forkflag_tcb(1, s->back);
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, OptMsg, s);
    sqli_desc_block_free(&scratch);
    return sqli_sqlcode(s);
}

} // extern "C"
