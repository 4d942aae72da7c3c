// The thread's cache of smart-large-object routine handles.
#ifndef CLIENTRT_COMPLEX_LO_CACHE_H
#define CLIENTRT_COMPLEX_LO_CACHE_H

#include "rt_records.h"

// Drops the cached handles from the SQL block's routine cache (the table itself stays).
void vlm_lo_cache_free(sqlitcb *s);

#endif
