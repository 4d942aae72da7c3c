// The live handles of the driver.  An application may pass any pointer as a handle; the
// frame answers -2 for every pointer that is not in this set before it reads a byte there.
// A thread remembers the last handle it found live: while no handle has been removed since,
// that handle is still in the set, and the next call on it skips the lock and the search.
#include "cli.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

using live_set = std::unordered_set<const void *>;

std::mutex g_live_mu;
live_set *g_live;
// Nodes of removed handles, kept for the next ones: handles taken and freed again and again
// cost no heap allocation once the set has grown.
std::vector<live_set::node_type> *g_spare;
constexpr size_t spare_max = 64;

// Raised under the lock by every removal, before the handle leaves the set.
std::atomic<uint64_t> g_removals{0};

struct last_live {
    const void *handle;
    uint64_t removals;                  // g_removals when it was found in the set
};
thread_local last_live t_last{nullptr, 0};

} // namespace

bool cli_registry_add(cli_handle *h)
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    try {
        if (g_live == nullptr)
            g_live = new live_set;
        if (g_spare != nullptr && !g_spare->empty()) {
            live_set::node_type node = std::move(g_spare->back());
            g_spare->pop_back();
            node.value() = h;
            g_live->insert(std::move(node));
        } else {
            g_live->insert(h);
        }
    } catch (...) {
        return false;
    }
    return true;
}

void cli_registry_remove(cli_handle *h)
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    g_removals.fetch_add(1, std::memory_order_release);
    if (g_live == nullptr)
        return;
    live_set::node_type node = g_live->extract(h);
    if (!node.empty()) {
        try {
            if (g_spare == nullptr) {
                g_spare = new std::vector<live_set::node_type>;
                g_spare->reserve(spare_max);
            }
            if (g_spare->size() < spare_max)
                g_spare->push_back(std::move(node));
        } catch (...) {
            // The node goes with `node`.
        }
    }
    if (g_live->empty()) {
        delete g_live;
        g_live = nullptr;
        delete g_spare;
        g_spare = nullptr;
    }
}

int32_t cli_registry_has(const void *p)
{
    if (p == nullptr)
        return 0;
    if (t_last.handle == p && t_last.removals == g_removals.load(std::memory_order_acquire))
        return 1;
    std::lock_guard<std::mutex> hold(g_live_mu);
    if (g_live == nullptr || g_live->count(p) == 0)
        return 0;
    // No removal runs while the lock is held: the count read here is the set's.
    t_last = {p, g_removals.load(std::memory_order_relaxed)};
    return 1;
}

size_t cli_registry_count()
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    return g_live == nullptr ? 0 : g_live->size();
}
