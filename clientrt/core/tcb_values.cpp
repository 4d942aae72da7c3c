// Small accessors of per-thread values.  Each plain form works on the calling thread's block
// (through CheckAlltcbInit) and gives a fixed fallback when there is none; each _tcb form
// takes the root.
#include "core/tcb.h"

#include "core/tcb_internal.h"

// Reads and writes single fields of the general and OS blocks that hang from a thread's root.
// Either the root or the block can be missing, so both are tested, and a setter without its block
// drops the value. ansi_mode stands apart: it is one value for the whole process and needs no
// root.
int32_t ansi_mode;

// The relaxed store keeps the value whole but orders no other memory, so a reader must not infer
// other changes from it.
void set_ansimode(int32_t v) { __atomic_store_n(&ansi_mode, v, __ATOMIC_RELAXED); }

int32_t get_toerrno_tcb(alltcb *t) { return t->gen != nullptr ? t->gen->toerrno : RT_NOMEM; }

int32_t get_toerrno()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_toerrno_tcb(t) : RT_NOMEM;
}

// Returns v even when there is no general block and nothing was stored, so the result does not
// prove a store.
int32_t set_toerrno_tcb(int32_t v, alltcb *t)
{
    if (t->gen != nullptr)
        t->gen->toerrno = v;
    return v;
}

// Without a root this gives 0, while set_lvxerrno gives RT_NOMEM.
int32_t set_toerrno(int32_t v)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? set_toerrno_tcb(v, t) : 0;
}

int32_t get_lvxerrno_tcb(alltcb *t) { return t->gen != nullptr ? t->gen->lvxerrno : RT_NOMEM; }

int32_t set_lvxerrno_tcb(int32_t v, alltcb *t)
{
    if (t->gen != nullptr)
        t->gen->lvxerrno = v;
    return v;
}

int32_t set_lvxerrno(int32_t v)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? set_lvxerrno_tcb(v, t) : RT_NOMEM;
}

int32_t get_forkflag_tcb(alltcb *t) { return t->os != nullptr ? t->os->forkflag : 0; }

int32_t get_forkflag()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_forkflag_tcb(t) : 0;
}

void set_forkflag_tcb(int32_t v, alltcb *t)
{
    if (t->os != nullptr)
        t->os->forkflag = v;
}

void set_forkflag(int32_t v)
{
    if (alltcb *t = rt_check_alltcb(); t != nullptr)
        set_forkflag_tcb(v, t);
}

int32_t get_fltmode_tcb(alltcb *t) { return t->gen != nullptr ? t->gen->fltmode : -1; }

int32_t get_fltmode()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_fltmode_tcb(t) : -1;
}

void set_fltmode_tcb(int32_t v, alltcb *t)
{
    if (t->gen != nullptr)
        t->gen->fltmode = v;
}

void set_fltmode(int32_t v)
{
    if (alltcb *t = rt_check_alltcb(); t != nullptr)
        set_fltmode_tcb(v, t);
}

// Tests one bit of the shared flags word and turns it into 1 or 0, not the mask value.
int32_t get_srvflag_tcb(alltcb *t)
{
    return t->gen != nullptr && (t->gen->flags & GEN_FLAG_SRVCAP) != 0 ? 1 : 0;
}

int32_t get_srvflag()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_srvflag_tcb(t) : 0;
}

// Sets the bit and leaves the other flags alone; the 0 returned does not tell whether a general
// block was there.
int32_t set_srvflag_tcb(alltcb *t)
{
    if (t->gen != nullptr)
        t->gen->flags |= GEN_FLAG_SRVCAP;
    return 0;
}

int32_t set_srvflag()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? set_srvflag_tcb(t) : 0;
}

int32_t get_gen_initerr_tcb(alltcb *t) { return t->gen != nullptr ? t->gen->initerr : 0; }

// A missing root gives RT_NOMEM, but a root without a general block gives 0, the same as a block
// whose initerr is 0.
int32_t get_gen_initerr()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_gen_initerr_tcb(t) : RT_NOMEM;
}

int32_t get_os_initerr_tcb(alltcb *t) { return t->os != nullptr ? t->os->initerr : 0; }

int32_t get_os_initerr()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_os_initerr_tcb(t) : 0;
}

void *get_os_spare()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr && t->os != nullptr ? t->os->spare : nullptr;
}

// Returns the OS block that took the pointer; nullptr means nothing was stored.
ostcb *set_os_spare(void *v)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || t->os == nullptr)
        return nullptr;
    t->os->spare = v;
    return t->os;
}

extern "C" {

VLM_API int32_t fntoerrno(void)
{
    alltcb *t = rt_check_alltcb();
    // Reads the field directly because its fallback is 0 at both levels, where get_toerrno_tcb
    // would give RT_NOMEM.
    return t != nullptr && t->gen != nullptr ? t->gen->toerrno : 0;
}

VLM_API int32_t fnforkflag(void)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_forkflag_tcb(t) : 0;
}

VLM_API int32_t service31(void)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? get_lvxerrno_tcb(t) : RT_NOMEM;
}

} // extern "C"
