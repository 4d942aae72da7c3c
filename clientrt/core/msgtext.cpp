// Message texts for sibling libraries: copies in the calling thread's message pool, which
// outlive the thread, and the table of texts the runtime fills from the message files.
#include "core/msgtext.h"

#include "core/blkpool.h"
#include "core/msgfile.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"

#include <cstring>

namespace {

constexpr int32_t first_buffer_size = 512;

// Every pool service32 made, so that process detach can free them together.
struct pool_node {
    blkpool *pool;
    pool_node *next;
};
os_leaf_lock g_pools_mu;
pool_node *g_pools = nullptr;

const char builtin_unknown[] = "Unknown error message number '%d'\n";
const char builtin_press_return[] = "Press RETURN to continue.";
const char builtin_no_msgfile[] = "Cannot open message file.  Check VELMORTADIR and DBLANG.";
const char builtin_terminal[] = "The type of your terminal is unknown to the system.";

const char *g_text_unknown = builtin_unknown;
const char *g_text_press_return = builtin_press_return;
const char *g_text_no_msgfile = builtin_no_msgfile;
const char *g_text_terminal = builtin_terminal;

msgtab g_default_table[] = {
    {&g_text_unknown, MSG_UNKNOWN_NUMBER},
    {&g_text_press_return, 1202},
    {&g_text_no_msgfile, 1203},
    {&g_text_terminal, 1204},
    {nullptr, 0},
};

blkpool *new_registered_pool()
{
    auto *node = static_cast<pool_node *>(crtv_malloc(sizeof(pool_node)));
    if (node == nullptr)
        return nullptr;
    blkpool *pool = pool_block_new("rldmsg", 0, 0);
    if (pool == nullptr) {
        crtv_free(node);
        return nullptr;
    }
    os_leaf_hold lock(g_pools_mu);
    node->pool = pool;
    node->next = g_pools;
    g_pools = node;
    return pool;
}

// Restores the previous pool selection on every way out.
struct pool_selection {
    blkpool *previous;
    explicit pool_selection(blkpool *pool) : previous(pool_select_current(pool)) {}
    ~pool_selection() { pool_select_current(previous); }
    pool_selection(const pool_selection &) = delete;
    pool_selection &operator=(const pool_selection &) = delete;
};

char *message_copy(int32_t number)
{
    alltcb *root = rt_check_alltcb();
    gentcb *g = root != nullptr ? root->gen : nullptr;
    if (g == nullptr)
        return nullptr;
    if (g->msg_buf == nullptr) {
        g->msg_buf = static_cast<char *>(crtv_zalloc(first_buffer_size));
        if (g->msg_buf == nullptr)
            return nullptr;
        g->msg_bufsize = first_buffer_size;
    }
    if (g->msgpool == nullptr) {
        g->msgpool = new_registered_pool();
        if (g->msgpool == nullptr)
            return nullptr;
    }
    pool_selection selected(g->msgpool);

    int32_t len = 0;
    int32_t rc = msg_read_tcb(root, number, g->msg_buf, g->msg_bufsize, &len, nullptr);
    if (rc == MSG_ETOOSMALL) {
        auto *grown = static_cast<char *>(crtv_realloc(g->msg_buf, static_cast<size_t>(len) + 1));
        if (grown == nullptr)
            return nullptr;
        g->msg_buf = grown;
        g->msg_bufsize = len + 1;
        rc = msg_read_tcb(root, number, g->msg_buf, g->msg_bufsize, &len, nullptr);
    }
    if (rc != 0)
        return nullptr;
    size_t n = static_cast<size_t>(len);
    if (n > 0)
        --n;   // the line end
    auto *copy = static_cast<char *>(pool_alloc_current(n + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, g->msg_buf, n);
    copy[n] = '\0';
    return copy;
}

} // namespace

extern "C" {

// The text of message `number` without its line end, in the calling thread's message pool
// (valid after the thread ends, until the library is detached).  Null without a thread
// block or when the text cannot be had.
VLM_API char *service32(int32_t number) { return message_copy(number); }

} // extern "C"

char *msgtext_copy(int32_t number) { return message_copy(number); }

int32_t msgtab_fill(msgtab *table)
{
    if (table == nullptr)
        return 0;
    for (msgtab *e = table; e->text != nullptr; ++e) {
        const char *text = message_copy(e->number);
        if (text == nullptr)
            return e->number;
        *e->text = text;
    }
    return 0;
}

int32_t msgtab_fill_default() { return msgtab_fill(g_default_table); }

const msgtab *msgtab_default() { return g_default_table; }

blkpool *msgpool_get()
{
    alltcb *root = rt_check_alltcb();
    return root != nullptr && root->gen != nullptr ? root->gen->msgpool : nullptr;
}

int32_t msgpool_set(blkpool *pool)
{
    alltcb *root = rt_check_alltcb();
    if (root == nullptr || root->gen == nullptr)
        return -1;
    root->gen->msgpool = pool;
    return 0;
}

void msgtext_pools_free()
{
    pool_node *list = nullptr;
    {
        os_leaf_hold lock(g_pools_mu);
        list = g_pools;
        g_pools = nullptr;
    }
    // The default table may point into the pools: back to the built-in texts.
    g_text_unknown = builtin_unknown;
    g_text_press_return = builtin_press_return;
    g_text_no_msgfile = builtin_no_msgfile;
    g_text_terminal = builtin_terminal;
    while (list != nullptr) {
        pool_node *next = list->next;
        pool_free(list->pool);
        crtv_free(list);
        list = next;
    }
}
