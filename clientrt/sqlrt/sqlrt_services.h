// Services of the SQL runtime that the runtime's start-up and shutdown call.
#ifndef CLIENTRT_SQLRT_SQLRT_SERVICES_H
#define CLIENTRT_SQLRT_SQLRT_SERVICES_H

#include <cstdint>

#include "rt_records.h"
#include "sqlca.h"
#include "sqliapi.h"

// Ends the SQL block's current connection (an open transaction is rolled back) and clears it.
void sqli_conn_thread_exit(sqlitcb *s);
// Shuts down every association of the process (process detach, when the network was used).
void sqli_asf_term();
// Frees the process-wide cached diagnostic message.
void sqli_diag_msgfree();

extern "C" {
// Clears the sqlca, the sqlcode cell and the diagnostics; marks the block's sqlca cleared.
// Returns the sqlcode cell's value.
VLM_API int32_t _sqclrca(sqlitcb *s);
// Records an error in the calling (or given) thread's sqlca; nothing without a block.
VLM_API void _iqseterr(int32_t code);
VLM_API void _iqseterr_tcb(int32_t code, alltcb *t);
}

#endif
