// The per-thread store of prepared date and time formats.  Each thread keeps a few formats
// of its own, so lookups take no lock; a global change count, raised whenever any
// context's data changes or a context is freed, retires every form prepared before it.
#include "lc_fmt_cache.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lc_datetime.h"
#include "lc_numtext.h"
#include "zq_api.h"

namespace {

std::atomic<uint64_t> tfc_changes{1};

struct tfc_entry {
    const zq_locale *ctx = nullptr;
    uint64_t changes = 0;
    std::string key; // the multibyte format
    std::vector<zq_wchar> wide;
    std::vector<zq_tf_step> steps;
};

// A handful of formats: a program formats and reads times by few of them.
constexpr size_t tfc_slots = 8;

struct tfc_store {
    tfc_entry entries[tfc_slots];
    size_t victim = 0;
    bool busy = false;
};

thread_local tfc_store tfc_local;

// Fills e with the prepared form of fmt; false when the format does not widen.
bool tfc_prepare(zq_locale *ctx, const char *fmt, tfc_entry &e)
{
    zq_nt_wtext w;
    if (zq_nt_widen(ctx, fmt, w) != 0)
        return false;
    e.wide.assign(w.data(), w.data() + w.size() + 1);
    e.steps.clear();
    const zq_wchar *base = e.wide.data();
    for (const zq_wchar *p = base; *p != 0;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        zq_tf_step s{static_cast<uint32_t>(p - base), 0, 0, {}};
        const zq_wchar *next = nullptr;
        s.err = zq_time_directive(p, &s.d, &next);
        if (s.err == 0)
            s.next = static_cast<uint32_t>(next - base);
        e.steps.push_back(s);
        if (s.err != 0)
            break;
        p = next;
    }
    e.key.assign(fmt);
    return true;
}

const tfc_entry *tfc_find(zq_locale *ctx, const char *fmt)
{
    tfc_store &store = tfc_local;
    uint64_t now = zq_lc_change_count();
    for (tfc_entry &e : store.entries)
        if (e.ctx == ctx && e.changes == now && std::strcmp(e.key.c_str(), fmt) == 0)
            return &e;
    tfc_entry &e = store.entries[store.victim];
    store.victim = (store.victim + 1) % tfc_slots;
    e.ctx = nullptr;
    // The widened text is bounded by what a 32-bit offset reaches.
    if (std::strlen(fmt) >= UINT32_MAX / 2)
        return nullptr;
    // A format that cannot be prepared is the caller's to report: the error word is left
    // as it was.
    int32_t *word = _zq_ext_errno(ctx);
    int32_t before = word != nullptr ? *word : 0;
    bool ready = false;
    try {
        ready = tfc_prepare(ctx, fmt, e);
    } catch (const std::bad_alloc &) {
        ready = false;
    }
    if (!ready) {
        if (word != nullptr)
            *word = before;
        return nullptr;
    }
    e.ctx = ctx;
    e.changes = now;
    return &e;
}

} // namespace

void zq_lc_changed() { tfc_changes.fetch_add(1, std::memory_order_acq_rel); }

uint64_t zq_lc_change_count() { return tfc_changes.load(std::memory_order_acquire); }

zq_tf_lease::zq_tf_lease(zq_locale *ctx, const char *fmt)
{
    tfc_store &store = tfc_local;
    if (ctx == nullptr || fmt == nullptr || store.busy)
        return;
    const tfc_entry *e = tfc_find(ctx, fmt);
    if (e == nullptr)
        return;
    store.busy = true;
    held_ = true;
    form_ = zq_tf_prepared{e->wide.data(), e->wide.size() - 1, e->steps.data(), e->steps.size()};
}

zq_tf_lease::~zq_tf_lease()
{
    if (held_)
        tfc_local.busy = false;
}
