// The live handles of the driver.  An application may pass any pointer as a handle; the
// frame answers -2 for every pointer that is not in this set before it reads a byte there.
#include "cli.h"

#include <mutex>
#include <unordered_set>

namespace {

std::mutex g_live_mu;
std::unordered_set<const void *> *g_live;

} // namespace

bool cli_registry_add(cli_handle *h)
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    try {
        if (g_live == nullptr)
            g_live = new std::unordered_set<const void *>;
        g_live->insert(h);
    } catch (...) {
        return false;
    }
    return true;
}

void cli_registry_remove(cli_handle *h)
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    if (g_live == nullptr)
        return;
    g_live->erase(h);
    if (g_live->empty()) {
        delete g_live;
        g_live = nullptr;
    }
}

int32_t cli_registry_has(const void *p)
{
    if (p == nullptr)
        return 0;
    std::lock_guard<std::mutex> hold(g_live_mu);
    return g_live != nullptr && g_live->count(p) != 0 ? 1 : 0;
}

size_t cli_registry_count()
{
    std::lock_guard<std::mutex> hold(g_live_mu);
    return g_live == nullptr ? 0 : g_live->size();
}
