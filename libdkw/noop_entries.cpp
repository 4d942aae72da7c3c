// Entry points of the interface that have nothing to do in a client library.  None checks
// its arguments or raises an error.
#include "dkw_internal.h"

extern "C" {

VLM_API int32_t tq_client(void) { return 1; }

VLM_API int32_t tq_get_client_home(char *, long) { return 0; }

VLM_API int32_t tq_processing_needed(tq_connection *, long) { return 0; }

VLM_API int32_t tq_event_pending(tq_connection *) { return 0; }

VLM_API int32_t tq_unix_connection(tq_connection *) { return -1; }

VLM_API int32_t tq_register_function(tq_connection *, int32_t, void *, const char *, void *, int32_t, char **)
{
    return -1;
}

VLM_API int32_t tq_lock_memory(const char *, int32_t) { return -1; }

VLM_API int32_t tq_unlock_memory(const char *, int32_t) { return -1; }

VLM_API int32_t tq_try_lock_memory(const char *, int32_t) { return -1; }

VLM_API void tq_trace(const char *) {}

VLM_API void *tq_trace_getvect(void) { return nullptr; }

VLM_API int32_t tq_def_tprintf(const char *, ...) { return 0; }

} // extern "C"
