// The process-wide registry of older cursor records: a string-keyed table of 128 buckets
// made at the first registration and freed with its last entry, guarded by the older-record
// map lock.  The key is the older record's whole address in hexadecimal, so that records
// whose addresses differ only above bit 32 never share an entry.  Every call of the older
// interface asks for its record's cursor, mostly for the record of the call before: each
// thread remembers its last answer together with the registry's generation, which every
// registration and removal moves on, and answers again from it without the lock while the
// generation stands.
#include "sqlrt/sqli_cur7.h"

#include "core/layer_services.h"
#include "core/strhash.h"
#include "core/tcb.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t E_NOMEM = -406;
constexpr int32_t map_buckets = 128;
constexpr size_t key_size = 2 * sizeof(uintptr_t) + 1;

strhash *g_map = nullptr;
int32_t g_entries = 0;
// Moved on (under the lock) by every change of the registry; read without it.
std::atomic<uint64_t> g_generation{1};

// The calling thread's last answer: the older record asked for, its cursor (or null), and
// the generation under which the registry gave it.
struct last_answer {
    const vlm_cursor7_t *older = nullptr;
    vlm_cursor_t *current = nullptr;
    uint64_t generation = 0;
};
thread_local last_answer t_last;

void registry_changed() { g_generation.fetch_add(1, std::memory_order_release); }

// The address in lower-case hexadecimal without leading zeros.  Every call of the older
// interface looks its record up, so the key is written by hand rather than formatted.
void map_key(const vlm_cursor7_t *older, char (&key)[key_size])
{
    static constexpr char digits[] = "0123456789abcdef";
    uintptr_t v = reinterpret_cast<uintptr_t>(older);
    char rev[key_size];
    size_t n = 0;
    do {
        rev[n++] = digits[v & 0xf];
        v >>= 4;
    } while (v != 0);
    for (size_t i = 0; i < n; ++i)
        key[i] = rev[n - 1 - i];
    key[n] = '\0';
}

// Holds the older-record map lock for a scope; `held` is false when it cannot be had.
class map_guard : public os_mutex_guard {
public:
    map_guard() : os_mutex_guard(cur7_map_lock) {}
};

sqli_cur7_entry *map_find_locked(const vlm_cursor7_t *older)
{
    if (g_map == nullptr)
        return nullptr;
    char key[key_size];
    map_key(older, key);
    return static_cast<sqli_cur7_entry *>(strhash_find(g_map, key));
}

} // namespace

sqli_cur7_entry *sqli_cur7_find(const vlm_cursor7_t *older)
{
    map_guard g;
    return g.held() ? map_find_locked(older) : nullptr;
}

vlm_cursor_t *sqli_cur7_current(const vlm_cursor7_t *older)
{
    if (older != nullptr && t_last.older == older &&
        t_last.generation == g_generation.load(std::memory_order_acquire))
        return t_last.current;
    map_guard g;
    if (!g.held())
        return nullptr;
    const sqli_cur7_entry *e = map_find_locked(older);
    vlm_cursor_t *current = e != nullptr ? e->current : nullptr;
    t_last = last_answer{older, current, g_generation.load(std::memory_order_relaxed)};
    return current;
}

int32_t sqli_cur7_register(const vlm_cursor7_t *older, vlm_cursor_t *current, alltcb *t)
{
    bool made_map = false;
    bool kept = false;
    {
        map_guard g;
        if (g.held()) {
            if (g_map == nullptr) {
                g_map = strhash_create(map_buckets);
                made_map = g_map != nullptr;
            }
            void *room = g_map != nullptr ? crtv_zalloc(sizeof(sqli_cur7_entry) + key_size) : nullptr;
            if (room != nullptr) {
                auto *e = static_cast<sqli_cur7_entry *>(room);
                e->key = static_cast<char *>(room) + sizeof(sqli_cur7_entry);
                char key[key_size];
                map_key(older, key);
                std::memcpy(e->key, key, key_size);
                e->older = older;
                e->current = current;
                kept = strhash_insert(g_map, e) == 1;
                if (kept) {
                    ++g_entries;
                    registry_changed();
                }
                else
                    crtv_free(e);
            }
            // A table made for this entry alone does not outlive its failure.
            if (!kept && made_map && g_entries == 0) {
                strhash_free(g_map);
                g_map = nullptr;
            }
        }
    }
    if (kept)
        return 0;
    _iqseterr_tcb(E_NOMEM, t);
    return -1;
}

void sqli_cur7_unregister(const vlm_cursor7_t *older)
{
    map_guard g;
    if (!g.held() || g_map == nullptr)
        return;
    char key[key_size];
    map_key(older, key);
    void *e = strhash_remove(g_map, key);
    if (e == nullptr)
        return;
    registry_changed();
    crtv_free(e);
    if (--g_entries == 0) {
        strhash_free(g_map);
        g_map = nullptr;
    }
}

int32_t sqli_cur7_count()
{
    map_guard g;
    return g.held() ? g_entries : 0;
}
