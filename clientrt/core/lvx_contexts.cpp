// The process list of locale contexts: finding the context whose settings match a
// connection's locale values, creating and switching to new ones, and tearing them down.
#include "core/lvx_contexts.h"

#include "core/cfg_getenv.h"
#include "core/lvx_numfmt.h"
#include "core/lvx_value_seams.h"
#include "core/tcb.h"
#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

const char *const lvx_value_names[LVX_VALUES] = {
    "CLIENT_LOCALE", "DB_LOCALE", "DBNLS",     "DBLANG",    "LANG",
    "LC_CTYPE",      "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME",
    "DBTIME",        "DBMONEY",    "DBDATE",    "ZQ_DATE",   "ZQ_DATETIME"};

namespace {

// A context after the global one: the link and the context in one allocation.
struct lvx_node {
    lvx_node *next;
    lvx_context ctx;
};

// The contexts after the global one, in the order they were made.
lvx_node *list_head;

char *copy_text(const char *s)
{
    if (s == nullptr)
        return nullptr;
    const size_t n = std::strlen(s) + 1;
    auto *p = static_cast<char *>(crtv_malloc(n));
    if (p != nullptr)
        std::memcpy(p, s, n);
    return p;
}

// Both locks for a scope, in the one order every path takes them: the list, then the load
// (let go in the other order).  The first binding of a thread takes the list lock inside a
// load; the thread is counted first, so that no load waits for the list while the list
// waits for the load.
class list_guard {
public:
    list_guard() : list_((get_lvx_env(), lvx_list_lock)), load_(list_.held() ? lvx_init_lock : nullptr) {}
    bool held() const { return list_.held() && load_.held(); }

private:
    os_mutex_guard list_;
    os_mutex_guard load_;
};

// Value i of a context against the key's.
bool value_matches(const lvx_settings *st, const lvx_key *key, int i)
{
    const char *k = key->values[i];
    const char *c = st->values[i];
    if (k == nullptr)
        return c == nullptr || (st->defaulted & (1 << i)) != 0;
    return c != nullptr && strcasecmp(k, c) == 0;
}

void free_context(lvx_node *node)
{
    lvx_settings *st = node->ctx.settings;
    if (st != nullptr) {
        for (char *&v : st->values) {
            crtv_free(v);
            v = nullptr;
        }
        crtv_free(st->numfmt);
        crtv_free(st);
    }
    crtv_free(node);
}

void set_count(int32_t n) { __atomic_store_n(&lvx_context_count, n, __ATOMIC_RELEASE); }

// Tears every context down; the caller holds the locks, or nobody else runs.
void destroy_contexts()
{
    while (list_head != nullptr) {
        lvx_node *node = list_head;
        list_head = node->next;
        lvx_unload_context(&node->ctx);
        free_context(node);
    }
    // No thread may keep a context that is gone.
    plat_cs_enter(&tcb_startup_lock);
    for (alltcb *root = tcb_list; root != nullptr; root = root->next)
        if (root->lvx != nullptr)
            root->lvx = &lvx_env;
    plat_cs_leave(&tcb_startup_lock);
    if (lvx_context_count > 1)
        set_count(1);
    lvx_settings *st = lvx_env.settings;
    if (lvx_loaded_modes(st) != 0) {
        lvx_unload_context(&lvx_env);
        for (int i : {LVX_CLIENT_LOCALE, LVX_DB_LOCALE, LVX_LC_CTYPE, LVX_LC_COLLATE,
                      LVX_LC_NUMERIC, LVX_LC_MONETARY, LVX_LC_TIME})
            lvx_set_value(st, i, nullptr, false);
    }
}

} // namespace

lvx_key *lvx_env_key()
{
    auto *key = static_cast<lvx_key *>(crtv_calloc(1, sizeof(lvx_key)));
    if (key == nullptr)
        return nullptr;
    for (int i = 0; i < LVX_VALUES; ++i) {
        const char *v = cfg_stored_getenv(lvx_value_names[i]);
        if (v != nullptr && (key->values[i] = copy_text(v)) == nullptr) {
            lvx_env_key_free(key);
            return nullptr;
        }
    }
    return key;
}

void lvx_env_key_free(lvx_key *key)
{
    if (key == nullptr)
        return;
    for (char *v : key->values)
        crtv_free(v);
    crtv_free(key);
}

int32_t lvx_env_matches(const lvx_context *ctx, const lvx_key *key)
{
    const lvx_settings *st = ctx->settings;
    for (int i : {LVX_CLIENT_LOCALE, LVX_DB_LOCALE, LVX_DBNLS})
        if (!value_matches(st, key, i))
            return 0;
    // The national variables count only where both sides work at a national level.
    if (key->values[LVX_DBNLS] != nullptr && st->values[LVX_DBNLS] != nullptr)
        for (int i = LVX_DBLANG; i <= LVX_LC_TIME; ++i)
            if (!value_matches(st, key, i))
                return 0;
    for (int i : {LVX_DBMONEY, LVX_DBTIME, LVX_DBDATE})
        if (!value_matches(st, key, i))
            return 0;
    // DBDATE on either side decides the date format: ZQ_DATE is not read then.
    if (key->values[LVX_DBDATE] == nullptr && st->values[LVX_DBDATE] == nullptr &&
        !value_matches(st, key, LVX_ZQ_DATE))
        return 0;
    return value_matches(st, key, LVX_ZQ_DATETIME) ? 1 : 0;
}

int32_t lvx_env_find(const lvx_key *key, lvx_context **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (key == nullptr || out == nullptr)
        return -1;
    lvx_context *found = nullptr;
    {
        list_guard hold;
        if (!hold.held())
            return -1;
        if (lvx_env_matches(&lvx_env, key))
            found = &lvx_env;
        for (lvx_node *n = list_head; found == nullptr && n != nullptr; n = n->next)
            if (lvx_env_matches(&n->ctx, key))
                found = &n->ctx;
    }
    *out = found;
    return found != nullptr ? 0 : -1;
}

int32_t lvx_env_create(const lvx_key *key, lvx_context **out, int32_t switch_to)
{
    if (out != nullptr)
        *out = nullptr;
    if (key == nullptr || out == nullptr)
        return -1;
    list_guard hold;
    if (!hold.held())
        return -1;
    auto *node = static_cast<lvx_node *>(crtv_calloc(1, sizeof(lvx_node)));
    auto *st = static_cast<lvx_settings *>(crtv_calloc(1, sizeof(lvx_settings)));
    auto *fmt = static_cast<lvx_numfmt *>(crtv_calloc(1, sizeof(lvx_numfmt)));
    if (node != nullptr) {
        node->ctx.settings = st;
        if (st != nullptr)
            st->numfmt = fmt;
    }
    bool ok = node != nullptr && st != nullptr && fmt != nullptr;
    for (int i = 0; ok && i < LVX_VALUES; ++i) {
        const char *v = key->values[i] != nullptr ? key->values[i]
                                                  : cfg_stored_getenv(lvx_value_names[i]);
        if (v != nullptr && (st->values[i] = copy_text(v)) == nullptr)
            ok = false;
    }
    if (!ok) {
        if (st != nullptr)
            for (char *v : st->values)
                crtv_free(v);
        crtv_free(fmt);
        crtv_free(st);
        crtv_free(node);
        return RT_NOMEM;
    }
    st->mode = 1;
    const int32_t before = lvx_context_count;
    set_count(before + 1);
    if (switch_to) {
        if (int32_t rc = lvx_env_switch(&node->ctx); rc != 0) {
            lvx_unload_context(&node->ctx);
            free_context(node);
            set_count(before);
            return rc;
        }
    }
    lvx_node **tail = &list_head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    *out = &node->ctx;
    return 0;
}

int32_t lvx_env_switch(lvx_context *ctx)
{
    if (ctx == nullptr || ctx->settings == nullptr)
        return -1;
    lvx_context *previous = get_lvx_env();
    set_lvx_env(ctx);
    const int32_t rc = lvx_init();
    if (rc == 0) {
        lvx_money_setup(ctx);
        return 0;
    }
    set_lvx_env(previous);
    // The context the thread stays with must still match a key without CLIENT_LOCALE.
    lvx_settings *st = previous->settings;
    if (st->values[LVX_CLIENT_LOCALE] == nullptr &&
        lvx_set_value(st, LVX_CLIENT_LOCALE, "en_US.CP1252", true) != 0)
        return -2;
    return rc;
}

int32_t lvx_env_destroy_all()
{
    list_guard hold;
    if (!hold.held())
        return -1;
    destroy_contexts();
    set_lvx_env(&lvx_env);
    return 0;
}

int32_t lvx_env_count() { return __atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE); }

void lvx_contexts_release()
{
    // The contexts go whether or not the lock can be had: the process is ending.
    os_mutex_guard hold(lvx_list_lock);
    destroy_contexts();
}
