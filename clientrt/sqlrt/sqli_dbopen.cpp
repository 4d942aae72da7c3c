// DATABASE and CLOSE DATABASE on the current connection, with what they change in it: the
// ANSI and open flags, the float exchange mode, and the statements it held.
#include "sqlrt/sqli_exec.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

bool warned(char flag) { return flag == 'W'; }

// The database the connection now has open: its ANSI mark and the way floats travel.
void database_opened(sqli_connection *c, sqlitcb *s)
{
    const sqlca_s *ca = s->sqlca;
    c->warn2 = ca != nullptr && warned(ca->sqlwarn.sqlwarn2) ? 1 : 0;
    c->warn7 = ca != nullptr && warned(ca->sqlwarn.sqlwarn7) ? 1 : 0;
    set_ansimode(c->warn2 != 0 ? 1 : 0);
    const int32_t mode = (c->caps & SQLI_CAP_FLTBIG) != 0 ? 1 : c->warn4 != 0 ? 2 : 0;
    if (c->iobuf != nullptr)
        c->iobuf->io_fltmode = mode;
    if (s->back != nullptr)
        set_fltmode_tcb(mode, s->back);
    sqli_curs_freeall(s);
    c->db_open = 1;
}

} // namespace

extern "C" {

VLM_API int32_t sqli_db_open(const char *name, int32_t exclusive)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    sqli_diag_dbstmt(s);
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    if (int32_t rc = _sqs_dbopen(name != nullptr ? name : "", exclusive, s); rc != 0) {
        _iqseterr_tcb(rc, s->back);
        return sqli_sqlcode(s);
    }
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, OptMsg, s);
    sqli_desc_block_free(&scratch);
    if (sqli_sqlcode(s) < 0)
        return sqli_sqlcode(s);
    if (int32_t rc = sqli_reassoc(s); rc != 0)
        return sqli_sqlcode(s);
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr)
        database_opened(c, s);
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_db_close(void)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    sqli_curs_closeall(s);
    _sqs_dbclose(s);
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, OptMsg, s);
    sqli_desc_block_free(&scratch);
    sqli_curs_freeall(s);
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr)
        c->db_open = 0;
    return sqli_sqlcode(s);
}

} // extern "C"
