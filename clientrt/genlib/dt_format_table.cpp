// The DATETIME format table of a locale context: the display format reduced to each
// qualifier, kept so that reading DATETIME text under USE_DTENV does not reduce the format
// on every call.  A load fills it when USE_DTENV is set; an entry the load left empty (a
// context loaded without USE_DTENV, a qualifier the load does not cover) is filled on first
// use.  The entries live until the context is unloaded.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/lvx_value_seams.h"
#include "core/tcb.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "oslib/crt_vector.h"
#include "zq_locale.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// The table index of a unit: year to second at 0..5, the fraction units 1 to 5 at 6..10;
// -1 for a code that is no unit.
int32_t slot_of(int32_t unit)
{
    if (unit >= 0 && unit <= TU_SECOND)
        return (unit & 1) == 0 ? unit / 2 : -1;
    return unit <= TU_F5 ? unit - TU_F1 + 6 : -1;
}

std::atomic_ref<const char *> entry(lvx_context *ctx, int32_t f, int32_t l)
{
    return std::atomic_ref<const char *>(ctx->dt_formats[slot_of(f)][slot_of(l)]);
}

char *reduced_copy(zq_locale *loc, int32_t q, const std::string &display)
{
    std::string reduced;
    dt_reduce_format(loc, q, display.c_str(), &reduced);
    auto *copy = static_cast<char *>(crtv_malloc(reduced.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, reduced.c_str(), reduced.size() + 1);
    return copy;
}

} // namespace

void lvx_free_dt_formats(lvx_context *ctx)
{
    for (auto &row : ctx->dt_formats)
        for (const char *&f : row) {
            crtv_free(const_cast<char *>(f));
            f = nullptr;
        }
}

int32_t lvx_build_dt_formats(lvx_context *ctx)
{
    lvx_free_dt_formats(ctx);
    const char *use = vlm_getenv("USE_DTENV");
    if (use == nullptr || std::strcmp(use, "1") != 0)
        return 0;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    std::string display;
    // A display format that does not normalise leaves the table empty: reading DATETIME
    // text then reports its error, as it would without the table.
    if (dt_display_format(loc, &display) != 0)
        return 0;
    const auto put = [&](int32_t f, int32_t l) {
        char *copy = reduced_copy(loc, TU_DTENCODE(f, l), display);
        ctx->dt_formats[slot_of(f)][slot_of(l)] = copy;
        return copy != nullptr;
    };
    bool ok = true;
    for (int32_t f = TU_YEAR; f <= TU_SECOND && ok; f += 2)
        for (int32_t l = f; l <= TU_F5 && ok; l += l < TU_SECOND ? 2 : 1)
            ok = put(f, l);
    for (int32_t u = TU_F1; u <= TU_F5 && ok; ++u)
        ok = put(u, u);
    if (!ok) {
        lvx_free_dt_formats(ctx);
        set_lvxerrno(-23102);
        return -1;
    }
    return 0;
}

const char *dt_table_format(int32_t q, int32_t *rc)
{
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    lvx_context *ctx = lvx_init() == 0 ? get_lvx_env() : nullptr;
    if (ctx == nullptr || ctx->locale == nullptr) {
        *rc = -23108;
        return nullptr;
    }
    if (slot_of(f) < 0 || slot_of(l) < 0) {
        *rc = DT_E_QUALIFIER;
        return nullptr;
    }
    if (const char *kept = entry(ctx, f, l).load(std::memory_order_acquire); kept != nullptr)
        return kept;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    std::string display;
    if (const int32_t e = dt_display_format(loc, &display); e != 0) {
        *rc = e;
        return nullptr;
    }
    char *copy = reduced_copy(loc, q, display);
    if (copy == nullptr) {
        *rc = -1211;
        return nullptr;
    }
    // Threads sharing the context may build the same entry at once: the first one stays.
    const char *expected = nullptr;
    if (!entry(ctx, f, l).compare_exchange_strong(expected, copy, std::memory_order_acq_rel)) {
        crtv_free(copy);
        return expected;
    }
    return copy;
}
