// The transaction statements of embedded SQL: BEGIN WORK (with or without replication),
// COMMIT WORK and ROLLBACK WORK on the thread's current connection.
#ifndef CLIENTRT_SQLRT_SQLI_TRANS_H
#define CLIENTRT_SQLRT_SQLI_TRANS_H

#include <cstdint>

#include "sqlrt/sqlrt_services.h"
#include "vlmdefs.h"

extern "C" {
// BEGIN WORK: the same as sqli_trans_begin2 with replication 1.
VLM_API int32_t sqli_trans_begin_tcb(alltcb *t);
VLM_API int32_t sqli_trans_begin(void);
// BEGIN WORK: SQ_BEGIN with replication non-zero, else SQ_BEGIN_NOREPL, which only a server
// with capability 0x800 takes (-1830 recorded and -1 returned otherwise, nothing sent).  The
// connection is made sure of first (the implicit one when the thread has none).  The
// sqlcode; -1 without a thread block.
VLM_API int32_t sqli_trans_begin2_tcb(int32_t replication, alltcb *t);
VLM_API int32_t sqli_trans_begin2(int32_t replication);
// COMMIT WORK: the rows waiting in insert cursors are sent first (a failure ends the commit
// with its sqlcode), every open cursor without WITH HOLD is closed, then SQ_CMMTWORK.  The
// sqlcode; -1 without a thread block.
VLM_API int32_t sqli_trans_commit_tcb(alltcb *t);
VLM_API int32_t sqli_trans_commit(void);
// ROLLBACK WORK: as COMMIT WORK, except that the rows waiting in insert cursors are dropped
// and SQ_RBWORK is sent.
VLM_API int32_t sqli_trans_rollback_tcb(alltcb *t);
VLM_API int32_t sqli_trans_rollback(void);
}

#endif
