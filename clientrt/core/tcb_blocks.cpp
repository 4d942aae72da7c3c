// Per-thread control blocks: creation on first use, the process list, and release.
#include "core/tcb.h"

#include "core/char_tables.h"
#include "core/gentcb.h"
#include "core/layer_services.h"
#include "core/lvx_env.h"
#include "core/tcb_internal.h"
#include "core/tcb_ready.h"
#include "oslib/crt_vector.h"
#include "oslib/ostcb.h"
#include "oslib/vlmos.h"
#include "sqlca.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Start-up hooks of the three layers; each reports its status (0: nothing can fail yet).
int32_t gen_layer_startup() { return 0; }
// The status goes into initerr of each new OS block, where layer_status turns a non-zero value
// into OS_LAYER_FAILED.
int32_t os_layer_startup() { return 0; }
int32_t sql_layer_startup() { return 0; }
// The SQL layer starts once per process; every thread that builds its SQL block reads the
// status it left.
std::once_flag g_sql_layer_once;
std::atomic<int32_t> g_sql_layer_status{0};

// Brings up the thread functions first, then the process state. After a failed start-up
// tcb_procinit is called again and repeats its -1, so each later caller is refused as well.
bool ensure_process()
{
    if (!vlmOS_thrfunc_is_ready() && vlmOS_thrfunc_ensure() == -1)
        return false;
    if (!tcb_procinit_done() || tcb_procinit_failed()) {
        if (tcb_procinit() == -1)
            return false;
        gen_layer_startup();
    }
    return true;
}

// The thread's own root wins. The shared XA root is only a fallback for a thread without one, and
// it is not stored in that thread's slot, so the mode is looked at afresh on each call.
alltcb *root_of_thread()
{
    auto *root = static_cast<alltcb *>(plat_tls_get(tcb_slot));
    if (root == nullptr && (xa_tcb_mode & XA_MODE_SHARED) != 0 && xa_shared_root != nullptr)
        root = xa_shared_root;
    return root;
}

// The SQL block and the routine handles cached in it.
void free_sqli(sqlitcb *s)
{
    if (s == nullptr)
        return;
    // The cache is reached through the SQL block, so it must go before the block does.
    vlm_lo_cache_free(s);
    sqli_block_free(s);
}

// The message pool is left alone on purpose: texts handed out by service32 outlive the thread, and
// msgtext_pools_free releases the pools made for them.
void free_gen(gentcb *g)
{
    if (g == nullptr)
        return;
    crtv_free_if(g->workbuf);
    crtv_free_if(g->msg_override);
    crtv_free_if(g->msg_curfile);
    crtv_free_if(g->msg_index);
    crtv_free_if(g->msg_buf);
    crtv_free_if(g->msg_buf80);
    crtv_free_if(g->msg_buf160);
    crtv_free_if(g->dec_digits);
    ex_match_cache_free(g);
    // -1 is the mark for no open file. A zero-filled block would name descriptor 0 and close it
    // here, which is why tcb_gen_create and gentcb_new set -1 straight after allocation.
    if (g->msg_fd != -1)
        crtv_close(g->msg_fd);
    crtv_free(g);
}

void free_os(ostcb *o)
{
    if (o == nullptr)
        return;
    crtv_free_if(o->scratch);
    crtv_free(o);
}

void free_rsv(rsvtcb *r)
{
    if (r == nullptr)
        return;
    for (void *b : r->buffers)
        crtv_free_if(b);
    crtv_free(r);
}

// The first start-up status that marks a failure, or 0.
int32_t layer_status(alltcb *root)
{
    // The acquire load pairs with the release store made under call_once in tcb_sqli_create.
    if (g_sql_layer_status.load(std::memory_order_acquire) != 0)
        return SQL_LAYER_FAILED;
    if (root->os != nullptr && root->os->initerr != 0)
        return OS_LAYER_FAILED;
    if (root->gen != nullptr && root->gen->initerr != 0)
        return GEN_LAYER_FAILED;
    return 0;
}

// Makes the root's sub-block when it is missing: zero-filled, with its back-pointer.
template <typename Block> int32_t sub_block(alltcb *root, Block *&field, int32_t *created, void **out)
{
    // An existing block leaves the created flag untouched, so the caller must have cleared it
    // beforehand.
    if (field == nullptr) {
        field = static_cast<Block *>(crtv_zalloc(sizeof(Block)));
        if (field == nullptr)
            return -1;
        field->back = root;
        *created = 1;
    }
    *out = field;
    return 0;
}

// The calling thread's sub-block of a type, after the process start-up: the block and
// whether it was just made, or null.
template <typename Block> Block *block_of_type(int32_t type, int32_t *created)
{
    *created = 0;
    if (!ensure_process())
        return nullptr;
    void *b;
    if (tcb_getblock(created, type, &b) != 0)
        return nullptr;
    return static_cast<Block *>(b);
}

} // namespace

// Does no process start-up itself, so tcb_slot must already be valid; block_of_type and the root
// lookup call ensure_process first. A missing root is made whatever type is asked for, even one
// the switch then refuses with -1.
int32_t tcb_getblock(int32_t *created, int32_t type, void **block)
{
    *created = 0;
    *block = nullptr;
    alltcb *root = root_of_thread();
    if (root == nullptr) {
        root = static_cast<alltcb *>(crtv_zalloc(sizeof(alltcb)));
        if (root == nullptr)
            return -1;
        plat_tls_set(tcb_slot, root);
        tcb_list_link(root, 1);
        // In shared mode with adoption, a newly made root is published if none is yet, and
        // root_of_thread then gives it to threads that have no root.
        if ((xa_tcb_mode & XA_MODE_SHARED) != 0 && (xa_tcb_mode & XA_MODE_ADOPT) != 0 &&
            xa_shared_root == nullptr)
            xa_shared_root = root;
        // The flag describes the block asked for: a root made on the way to a sub-block is not
        // reported.
        if (type == TCB_ROOT)
            *created = 1;
    }
    switch (type) {
    case TCB_ROOT:
        *block = root;
        return 0;
    case TCB_GEN:
        return sub_block(root, root->gen, created, block);
    case TCB_OS:
        return sub_block(root, root->os, created, block);
    case TCB_SQLI:
        // The SQL block has its own allocator, matched by sqli_block_free in free_sqli, so
        // sub_block cannot serve it.
        if (root->sqli == nullptr) {
            root->sqli = sqli_block_alloc(root);
            if (root->sqli == nullptr)
                return -1;
            *created = 1;
        }
        *block = root->sqli;
        return 0;
    case TCB_RSV:
        return sub_block(root, root->rsv, created, block);
    default:
        return -1;
    }
}

int32_t tcb_list_link(alltcb *root, int32_t link)
{
    if (root == nullptr)
        return -1;
    // The lock stays held while tcb_free runs in the unlink case, so whatever is added to that
    // release path runs under it too.
    plat_cs_enter(&tcb_startup_lock);
    int32_t rc = 0;
    if (link) {
        root->next = tcb_list;
        tcb_list = root;
    } else {
        alltcb **p = &tcb_list;
        // Only addresses are compared and root itself is not read, so a pointer to an already
        // released root can be looked up here.
        while (*p != nullptr && *p != root)
            p = &(*p)->next;
        if (*p == root) {
            *p = root->next;
            tcb_free(root);
        } else {
            // Every root is linked when it is made, so one that is not on the list has been
            // freed already (by process detach); freeing it again would corrupt the heap.
            rc = -1;
        }
    }
    plat_cs_leave(&tcb_startup_lock);
    return rc;
}

void tcb_free(alltcb *root)
{
    if (root == nullptr)
        return;
    tcb_roots_changed();
    // Thread-exit work on connections needs the SQL block and the other blocks intact, so it comes
    // before any of them is freed.
    if (root->sqli != nullptr)
        sqli_conn_thread_exit(root->sqli);
    free_sqli(root->sqli);
    free_gen(root->gen);
    free_os(root->os);
    free_rsv(root->rsv);
    crtv_free_if(root->spare);
    crtv_free(root);
    // This clears the slot of the calling thread, whichever thread the root was made for.
    plat_tls_set(tcb_slot, nullptr);
}

namespace {

gentcb *tcb_gen_create()
{
    int32_t created;
    auto *g = block_of_type<gentcb>(TCB_GEN, &created);
    // Only a new block gets its start values; resetting msg_fd on an existing one would lose an
    // open descriptor.
    if (g != nullptr && created) {
        g->msg_fd = -1;
        g->initerr = 0;
    }
    return g;
}

ostcb *tcb_os_create()
{
    int32_t created;
    auto *o = block_of_type<ostcb>(TCB_OS, &created);
    if (o != nullptr && created) {
        o->start_words[0] = 0;
        o->start_words[1] = -1;
        o->start_words[2] = -1;
        o->start_words[3] = 0;
        o->spare = reinterpret_cast<void *>(intptr_t{-1});
        rt_char_tables_copy(o);
        o->initerr = os_layer_startup();
        // On failure the caller gets null, but the block stays linked to the root and is released
        // with it.
        if (lvx_init_tcb(o->back) != 0)
            return nullptr;
    }
    return o;
}

void touch_sqlca_fallbacks()
{
    fnsqlcode();
    fnsqlstate();
    fnsqlca();
}

// Builds the block in stages. A failed sqli_block_init takes the block off the root again, so a
// later check starts over. The later failures return null but leave the block on the root, where
// it is found next time and these steps are not repeated.
sqlitcb *tcb_sqli_create()
{
    if (!ensure_process()) {
        _iqseterr(RT_NOMEM);
        touch_sqlca_fallbacks();
        return nullptr;
    }
    // Concurrent first callers wait here until the hook has finished, so none of them reads the
    // status before it is stored.
    std::call_once(g_sql_layer_once,
                   [] { g_sql_layer_status.store(sql_layer_startup(), std::memory_order_release); });
    int32_t created;
    void *b;
    if (tcb_getblock(&created, TCB_SQLI, &b) != 0) {
        touch_sqlca_fallbacks();
        return nullptr;
    }
    auto *s = static_cast<sqlitcb *>(b);
    if (created) {
        alltcb *root = sqli_block_root(s);
        // The root was fetched beforehand because the failure path must clear root->sqli before
        // the block is freed; otherwise tcb_free would release it a second time.
        if (!sqli_block_init(s)) {
            // A failed build leaves nothing behind.
            root->sqli = nullptr;
            free_sqli(s);
            touch_sqlca_fallbacks();
            return nullptr;
        }
        _sqclrca(s);
        // Reads initerr of the OS and general blocks, skipping missing ones, so those blocks have
        // to be built before this point.
        if (int32_t status = layer_status(root); status != 0) {
            _iqseterr_tcb(status, root);
            return nullptr;
        }
        sqli_block_apply_settings(s);
        if (!sqli_block_recording(s)) {
            if (int32_t err = lvx_init_tcb(root); err != 0) {
                sqli_block_record_start_error(s, err);
                return nullptr;
            }
        }
        sqli_sqlca_bind();
    }
    return s;
}

rsvtcb *tcb_rsv_create()
{
    int32_t created;
    auto *r = block_of_type<rsvtcb>(TCB_RSV, &created);
    if (r != nullptr && created)
        std::memset(r->words, 0, sizeof r->words);
    return r;
}

} // namespace

thread_local constinit tcb_root_seen tcb_seen_root;
std::atomic<uint64_t> tcb_root_release_count{1};

namespace {

// The lookup when the thread's remembered root is absent or out of date: out of line, so
// that the common check needs no frame of its own.
[[gnu::noinline, gnu::cold]] alltcb *check_alltcb_slow(uint64_t count)
{
    if (tcb_procinit_done() && !tcb_procinit_failed()) {
        auto *root = static_cast<alltcb *>(plat_tls_get(tcb_slot));
        // Only a complete root from the thread's own slot is remembered. A shared XA root is
        // therefore looked up on each call, and a root built below is remembered from the next
        // call on.
        if (root != nullptr && root->inited != 0 && root->gen != nullptr && root->os != nullptr &&
            root->sqli != nullptr && root->rsv != nullptr) {
            tcb_seen_root.root = root;
            tcb_seen_root.count = count;
            return root;
        }
    }
    if (!ensure_process())
        return nullptr;
    int32_t created;
    void *b;
    if (tcb_getblock(&created, TCB_ROOT, &b) != 0)
        return nullptr;
    auto *root = static_cast<alltcb *>(b);
    // An existing root with inited still 0 is under construction: a function called by the steps
    // below has asked for it again. It gets the partial root, which stops endless recursion, and
    // must expect null sub-blocks.
    if (!created && root->inited == 0)
        return root;
    // The order matters: tcb_sqli_create checks the status of the general and OS blocks, so both
    // come first.
    if (root->gen == nullptr)
        tcb_gen_create();
    if (root->os == nullptr)
        tcb_os_create();
    if (root->sqli == nullptr)
        tcb_sqli_create();
    if (root->rsv == nullptr)
        tcb_rsv_create();
    // Set even if a block could not be made. The completeness test above then fails on the next
    // call, and the missing blocks are tried again.
    root->inited = 1;
    return root;
}

} // namespace

// Changing the count makes the comparison in rt_check_alltcb fail once in every thread, without
// touching their thread-local copies.
void tcb_roots_changed() { tcb_root_release_count.fetch_add(1, std::memory_order_acq_rel); }

alltcb *rt_check_alltcb()
{
    const uint64_t count = tcb_root_release_count.load(std::memory_order_acquire);
    const tcb_root_seen &seen = tcb_seen_root;
    if (seen.root != nullptr && seen.count == count) [[likely]]
        return seen.root;
    return check_alltcb_slow(count);
}

// Null can mean no root at all or a root whose general block could not be made; the three
// accessors below follow the same pattern.
gentcb *rt_check_gen()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->gen : nullptr;
}

ostcb *rt_check_os()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->os : nullptr;
}

sqlitcb *rt_check_sqli()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->sqli : nullptr;
}

rsvtcb *get_rsvtcb()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->rsv : nullptr;
}

// The start-up test comes first because the thread slot is read only after process initialisation
// has succeeded.
sqlitcb *peek_sqlitcb()
{
    if (!tcb_procinit_done() || tcb_procinit_failed())
        return nullptr;
    alltcb *root = root_of_thread();
    return root != nullptr ? root->sqli : nullptr;
}

ostcb *tcb_os_of(alltcb *root) { return root != nullptr ? root->os : nullptr; }

// The block has no back-pointer and hangs on no root, so tcb_free will not release it.
gentcb *gentcb_new()
{
    auto *g = static_cast<gentcb *>(crtv_zalloc(sizeof(gentcb)));
    if (g != nullptr)
        g->msg_fd = -1;
    return g;
}

extern "C" {

VLM_API void *CheckAlltcbInit(void) { return rt_check_alltcb(); }
VLM_API void *CheckGenInit(void) { return rt_check_gen(); }
VLM_API void *CheckOsInit(void) { return rt_check_os(); }
VLM_API void *CheckGlobInit(void) { return rt_check_sqli(); }

VLM_API void *GetSqliTcb(void) { return rt_check_sqli(); }

// Reaches the root through the SQL block, so unlike CheckAlltcbInit it depends on that block
// having been built.
VLM_API void *GetAllTcb(void) { return sqli_block_root(rt_check_sqli()); }

} // extern "C"
