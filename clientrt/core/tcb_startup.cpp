// Library attach and detach, process initialisation and the ten process mutexes.
#include "core/tcb.h"

#include "core/char_tables.h"
#include "core/env_lists.h"
#include "core/text_helpers.h"
#include "core/layer_services.h"
#include "core/lvx_env.h"
#include "core/msgtext.h"
#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"
#include "oslib/host_names.h"
#include "oslib/vlmos.h"
#include "platform/threads.h"

#include <atomic>

// Takes the library through its life in stages that depend on each other. Process attach prepares
// the C-runtime table and tcb_startup_lock; tcb_procinit, which needs that lock, then makes the
// thread slot and the process mutexes. A thread that ends gives up its root through thread_detach,
// reached from clientrt_dll_main or from the slot's own end routine. Process detach frees the
// roots, then the slot, and deletes the lock last.
void *conn_table_lock;
void *net_init_lock;
void *chdir_lock;
void *trace_lock;
void *regenv_lock;
void *sqlstate_lock;
void *cur7_map_lock;
void *dormant_lock;
void *lvx_init_lock;
void *lvx_list_lock;

std::atomic<int32_t> xa_tcb_mode{0};
std::atomic<alltcb *> xa_shared_root{nullptr};
bool net_layer_used;

plat_critical_section tcb_startup_lock;
alltcb *tcb_list;
// Holds PLAT_TLS_NONE until tcb_procinit allocates a slot, and again after tls_slot_free.
int32_t tcb_slot = PLAT_TLS_NONE;

namespace {

std::atomic<bool> g_attached{false};
// Set by process initialisation whether it succeeded or not; g_procinit_failed tells which.
std::atomic<int16_t> g_procinit_done{0};
std::atomic<bool> g_procinit_failed{false};

struct mutex_row {
    void **cell;
    const char *name;
};

// tcb_procinit creates from this table and tcb_mutexes_close closes from it, so a new process
// mutex needs a row here to be made and released.
const mutex_row process_mutexes[] = {
    {&conn_table_lock, "conn_table_lock"}, {&net_init_lock, "net_init_lock"},
    {&chdir_lock, "chdir_lock"},           {&trace_lock, "trace_lock"},
    {&regenv_lock, "regenv_lock"},         {&sqlstate_lock, "sqlstate_lock"},
    {&cur7_map_lock, "cur7_map_lock"},     {&dormant_lock, "dormant_lock"},
    {&lvx_init_lock, "lvx_init_lock"},     {&lvx_list_lock, "lvx_list_lock"},
};

// Skips empty cells, because an initialisation that failed part way leaves the later mutexes
// unmade. Clearing both flags lets the next tcb_procinit start afresh.
void tcb_mutexes_close()
{
    for (const auto &row : process_mutexes) {
        if (*row.cell != nullptr) {
            vlmOS_mutex_close(*row.cell);
            *row.cell = nullptr;
        }
    }
    g_procinit_done.store(0);
    g_procinit_failed.store(false);
}

// Runs on a thread that ends while it has a control block.
void tcb_thread_end(void *)
{
    clientrt_dll_main(RT_THREAD_DETACH);
}

void dll_process_attach()
{
    crtv_fill();
    crtv_set_exit_work(&rt_process_detach);
    plat_cs_init(&tcb_startup_lock);
    vlmOS_thrfunc_ensure();
}

void tcb_free_all()
{
    plat_cs_enter(&tcb_startup_lock);
    alltcb *root = tcb_list;
    tcb_list = nullptr;
    while (root != nullptr) {
        // Read before tcb_free releases the root that holds the link.
        alltcb *next = root->next;
        // Each root in turn is put in this thread's slot, so that tcb_free runs with the root it
        // frees as the calling thread's own.
        plat_tls_set(tcb_slot, root);
        tcb_free(root);
        root = next;
    }
    xa_shared_root = nullptr;
    plat_cs_leave(&tcb_startup_lock);
}

void tls_slot_free()
{
    if (tcb_slot != PLAT_TLS_NONE) {
        tcb_roots_changed();
        plat_tls_free(tcb_slot);
        tcb_slot = PLAT_TLS_NONE;
    }
}

void dll_process_detach()
{
    if (net_layer_used) {
        sqli_asf_term();
        net_layer_used = false;
    }
    if (sock_lib_started())
        sock_lib_release();
    sqli_diag_msgfree();
    msgtext_pools_free();
    env_lists_free();
    rt_char_tables_reset();
    apicode_reset();
    date_text_process_free();
    // The done flag is also set after a failed initialisation, so mutexes made before the failure
    // are closed too.
    if (g_procinit_done.load() != 0)
        tcb_mutexes_close();
    plat_cs_delete(&tcb_startup_lock);
}

void thread_detach()
{
    if (!crtv_free_callable())
        crtv_reset();
    auto *root = static_cast<alltcb *>(plat_tls_get(tcb_slot));
    if (root == nullptr)
        return;
    // The XA shared root stays valid while the shared mode is on; process detach frees it.
    if (root == xa_shared_root && (xa_tcb_mode & XA_MODE_SHARED) != 0) {
        // Only this thread lets go of the shared root: the cached lookup is invalidated first,
        // then the slot is emptied.
        tcb_roots_changed();
        plat_tls_set(tcb_slot, nullptr);
        return;
    }
    tcb_list_link(root, 0);
}

} // namespace

bool tcb_procinit_done() { return g_procinit_done.load(std::memory_order_acquire) != 0; }
bool tcb_procinit_failed() { return g_procinit_failed.load(std::memory_order_acquire); }

int32_t tcb_procinit()
{
    if (tcb_procinit_done())
        return tcb_procinit_failed() ? -1 : 0;
    plat_cs_enter(&tcb_startup_lock);
    // Checked again under the lock, since another thread may have finished the work while this one
    // waited.
    if (g_procinit_done.load() != 0) {
        plat_cs_leave(&tcb_startup_lock);
        return tcb_procinit_failed() ? -1 : 0;
    }
    int32_t rc = 0;
    tcb_slot = plat_tls_alloc(&tcb_thread_end);
    if (tcb_slot == PLAT_TLS_NONE) {
        rc = -1;
    } else {
        for (const auto &row : process_mutexes) {
            if (vlmOS_mutex_new(row.cell, row.name, 0) != 0) {
                rc = -1;
                // The slot and the mutexes made so far stay as they are; process detach releases
                // them.
                break;
            }
        }
    }
    // Attempted once: a failure stays, and every later call fails as this one did.
    g_procinit_failed.store(rc != 0);
    // Stored after g_procinit_failed and with release order, so a thread that sees done without
    // taking the lock also sees the right outcome.
    g_procinit_done.store(1, std::memory_order_release);
    plat_cs_leave(&tcb_startup_lock);
    return rc;
}

int32_t rt_process_detach()
{
    // One caller wins the exchange and does the work; a second detach, or one without an attach,
    // returns 1 at once.
    bool expected = true;
    if (!g_attached.compare_exchange_strong(expected, false))
        return 1;
    if (!crtv_free_callable())
        crtv_reset();
    if (lvx_hooks_register() != 0) {
        // Nothing more can be released safely; but no thread may call into this library at
        // its end once it is gone.
        tls_slot_free();
        return 0;
    }
    lvx_unload_all();
    // Must come before tls_slot_free and dll_process_detach, as it writes the slot and enters
    // tcb_startup_lock.
    tcb_free_all();
    lvx_hooks_remove();
    tls_slot_free();
    dll_process_detach();
    return 1;
}

int32_t clientrt_dll_main(int32_t reason)
{
    switch (reason) {
    case RT_PROCESS_ATTACH: {
        bool expected = false;
        if (g_attached.compare_exchange_strong(expected, true))
            dll_process_attach();
        return 1;
    }
    case RT_THREAD_ATTACH:
        return 1;
    case RT_THREAD_DETACH:
        // A thread that ends after process detach finds the flag cleared and touches neither slot
        // nor list.
        if (g_attached.load())
            thread_detach();
        return 1;
    case RT_PROCESS_DETACH:
        return rt_process_detach();
    default:
        return 1;
    }
}
