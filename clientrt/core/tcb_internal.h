// What the control-block files share among themselves.
#ifndef CLIENTRT_CORE_TCB_INTERNAL_H
#define CLIENTRT_CORE_TCB_INTERNAL_H

#include "core/tcb.h"
#include "platform/threads.h"

extern plat_critical_section tcb_startup_lock;
extern alltcb *tcb_list;
extern int32_t tcb_slot;
bool tcb_procinit_failed();
// Called before a root is released or the thread's slot changes: the lookups cached by
// rt_check_alltcb read the slot again.
void tcb_roots_changed();

// Start-up statuses of the general, OS and SQL layers (0; a failed layer reports its code).
constexpr int32_t GEN_LAYER_FAILED = -1280;
constexpr int32_t OS_LAYER_FAILED = -1281;
constexpr int32_t SQL_LAYER_FAILED = -1282;
constexpr int32_t RT_NOMEM = -406;

#endif
