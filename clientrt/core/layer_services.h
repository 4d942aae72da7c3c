// The services that start-up and shutdown need of the layers above this one.  The SQL
// runtime and the collection library implement them; the control-block code calls them
// without seeing those layers' records.
#ifndef CLIENTRT_CORE_LAYER_SERVICES_H
#define CLIENTRT_CORE_LAYER_SERVICES_H

#include <cstdint>

#include "rt_records.h"
#include "vlmdefs.h"

// SQL runtime: the thread's SQL block.

// A zero-filled SQL block that points back at its root; null without memory.
sqlitcb *sqli_block_alloc(alltcb *root);
// Sets the initial values and allocates the three owned status buffers.  False when one of
// them cannot be had (the caller then frees the block).
bool sqli_block_init(sqlitcb *s);
// Reads the per-thread settings (VLM_AUTOFREE, VLM_DEFERRED_PREPARE, BLANK_STRINGS_NOT_NULL).
void sqli_block_apply_settings(sqlitcb *s);
// The root the block belongs to.
alltcb *sqli_block_root(const sqlitcb *s);
// True while a start-up error of the block is being recorded (so none is recorded again).
bool sqli_block_recording(const sqlitcb *s);
// Records a start-up error in the block's sqlca, guarded against recursion.
void sqli_block_record_start_error(sqlitcb *s, int32_t err);
// Frees the block and everything it owns except the smart-large-object routine handles.
void sqli_block_free(sqlitcb *s);
// Ends the block's current connection, if it has one (an open transaction is rolled back),
// and clears it.
void sqli_conn_thread_exit(sqlitcb *s);
// Shuts down every association of the process (process detach, when the network was used).
void sqli_asf_term();
// Does the first-use work of the three status accessors for the calling thread (once its SQL
// block is built).
void sqli_sqlca_bind();
// Frees the process-wide cached diagnostic message.
void sqli_diag_msgfree();
// Stores an error in the block's sqlca and sqlcode cell with SQLSTATE "IX001", without a
// diagnostics record (the runtime's own file loads report this way); null does nothing.
void sqli_seterr_ix001(int32_t code, sqlitcb *s);

extern "C" {
// Clears the sqlca, the sqlcode cell and the diagnostics; marks the block's sqlca cleared.
// Returns the sqlcode cell's value.
VLM_API int32_t _sqclrca(sqlitcb *s);
// Records an error in the calling (or given) thread's sqlca; nothing without a block.
VLM_API void _iqseterr(int32_t code);
VLM_API void _iqseterr_tcb(int32_t code, alltcb *t);
}

// Value types: frees the process-wide DATE text state (the name lists of the message texts,
// the DBCENTURY letter, the DBDATE mask), so that a new attach reads them again.
void date_text_process_free();
// Value types: frees the expression evaluator's cached compiled pattern of a thread's
// general block.
void ex_match_cache_free(gentcb *g);

// Collection library: drops the cached smart-large-object routine handles of a SQL block
// (the table itself stays, and is freed with the block).
void vlm_lo_cache_free(sqlitcb *s);

#endif
