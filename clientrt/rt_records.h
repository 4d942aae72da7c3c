// The root of a thread's control blocks, shared by every layer of the runtime and by the
// libraries that carry a static copy of it.  Each layer's own block is declared in that
// layer's header (oslib/ostcb.h, core/gentcb.h, core/tcb.h, sqlrt/wire/sqlitcb.h); the root only
// points at them.
#ifndef CLIENTRT_RT_RECORDS_H
#define CLIENTRT_RT_RECORDS_H

#include <stdint.h>

struct alltcb;
struct gentcb;
struct ostcb;
struct sqlitcb;
struct rsvtcb;
struct lvx_context;

// The root block of one thread.
struct alltcb {
    gentcb *gen;
    ostcb *os;
    sqlitcb *sqli;
    lvx_context *lvx;   // current locale context; not owned
    rsvtcb *rsv;
    void *spare;        // owned
    int16_t inited;     // 1 once CheckAlltcbInit completed the block
    alltcb *next;       // next root in the process list
};

#endif
