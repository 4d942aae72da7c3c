// The start of a preprocessor fuzz target: the runtime attached, the client locale loaded,
// the message texts read, diagnostics thrown away, and the pool set with its global and
// local levels (the SQL lexer's control blocks made in the global one when asked for).
#ifndef TARNC_FUZZ_START_H
#define TARNC_FUZZ_START_H

#include "tarnc.h"

#include "core/tcb.h"
#include "vlmlocale.h"

#include <cstdio>
#include <cstdlib>

inline void tarnc_fuzz_start(bool scanner)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    if (service30(1) != 0)
        std::abort();
    p_msgfile_check();
    p_diag_stream = std::fopen("/dev/null", "w");
    p_pools_new();
    p_newpool(p_pools(), P_POOL_GLOBAL);
    if (scanner && (sqscb_alc(nullptr) != 0 || pcb_alc() != 0))
        std::abort();
    p_newpool(p_pools(), P_POOL_LOCAL);
}

#endif
