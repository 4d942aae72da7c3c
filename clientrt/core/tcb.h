// Start-up, per-thread control blocks and their accessors.
#ifndef CLIENTRT_CORE_TCB_H
#define CLIENTRT_CORE_TCB_H

#include <atomic>
#include <cstdint>

#include "core/gentcb.h"
#include "oslib/ostcb.h"
#include "rt_records.h"
#include "sqliapi.h"

// Reserved block.
constexpr int RSV_BUFFERS = 15;
struct rsvtcb {
    int32_t words[6];
    void *buffers[RSV_BUFFERS];   // owned
    alltcb *back;
};

// Library entry, in the shape of the operating system's attach/detach notification.
enum rt_dll_reason : int32_t {
    RT_PROCESS_DETACH = 0,
    RT_PROCESS_ATTACH = 1,
    RT_THREAD_ATTACH = 2,
    RT_THREAD_DETACH = 3
};
// 1 for success; 0 when process detach could not re-register the language-library hooks.
// The shared library calls it from its constructor and destructor; static copies call it
// themselves.  Detach is idempotent.
int32_t clientrt_dll_main(int32_t reason);
// Runs the process-detach sequence (also the exit hook's work).
int32_t rt_process_detach();

// The ten process mutexes, created once by tcb_procinit.
extern void *conn_table_lock;
extern void *net_init_lock;
extern void *chdir_lock;
extern void *trace_lock;
extern void *regenv_lock;
extern void *sqlstate_lock;
extern void *cur7_map_lock;
extern void *dormant_lock;
extern void *lvx_init_lock;
extern void *lvx_list_lock;

// XA shared-block mode (written by the XA switch).
enum : int32_t { XA_MODE_SHARED = 0x1, XA_MODE_OPENED = 0x2, XA_MODE_COMMIT = 0x4, XA_MODE_ADOPT = 0x8 };
// Atomics: any thread may look while the XA switch's thread changes them.
extern std::atomic<int32_t> xa_tcb_mode;
extern std::atomic<alltcb *> xa_shared_root;

// Set when the network layer was set up (under net_init_lock); process detach then shuts
// down every association.
extern bool net_layer_used;

// 0, or -1 when process initialisation failed (then and on every later call).
int32_t tcb_procinit();
bool tcb_procinit_done();

enum tcb_block_type : int32_t { TCB_GEN = 0, TCB_OS = 1, TCB_SQLI = 2, TCB_RSV = 4, TCB_ROOT = 5 };
// The calling thread's root or one of its sub-blocks, made (zero-filled) when missing.
int32_t tcb_getblock(int32_t *created, int32_t type, void **block);
// Links a root at the head of the process list (1) or unlinks and frees it (0).
int32_t tcb_list_link(alltcb *root, int32_t link);
// Frees a root and everything it owns.
void tcb_free(alltcb *root);

alltcb *rt_check_alltcb();   // CheckAlltcbInit
gentcb *rt_check_gen();
ostcb *rt_check_os();
sqlitcb *rt_check_sqli();
rsvtcb *get_rsvtcb();
// The calling thread's SQL block without first-use set-up; never creates one.
sqlitcb *peek_sqlitcb();
ostcb *tcb_os_of(alltcb *root);
// A stand-alone general block marked as having no message file.
gentcb *gentcb_new();

// Per-thread values (see the table of fallbacks in each function's comment).
int32_t get_toerrno();
int32_t get_toerrno_tcb(alltcb *t);
int32_t set_toerrno(int32_t v);
int32_t set_toerrno_tcb(int32_t v, alltcb *t);
int32_t get_lvxerrno_tcb(alltcb *t);
int32_t set_lvxerrno(int32_t v);
int32_t set_lvxerrno_tcb(int32_t v, alltcb *t);
int32_t get_forkflag();
int32_t get_forkflag_tcb(alltcb *t);
void set_forkflag(int32_t v);
void set_forkflag_tcb(int32_t v, alltcb *t);
int32_t get_fltmode();
int32_t get_fltmode_tcb(alltcb *t);
void set_fltmode(int32_t v);
void set_fltmode_tcb(int32_t v, alltcb *t);
int32_t get_srvflag();
int32_t get_srvflag_tcb(alltcb *t);
int32_t set_srvflag();
int32_t set_srvflag_tcb(alltcb *t);
int32_t get_gen_initerr();
int32_t get_gen_initerr_tcb(alltcb *t);
int32_t get_os_initerr();
int32_t get_os_initerr_tcb(alltcb *t);
void *get_os_spare();
ostcb *set_os_spare(void *v);

// The process-wide ANSI-mode flag.  Connections on several threads set it as they become
// current, so it is stored and read as a relaxed atomic word.
extern int32_t ansi_mode;
void set_ansimode(int32_t v);
inline int32_t get_ansimode() { return __atomic_load_n(&ansi_mode, __ATOMIC_RELAXED); }

#endif
