// The DBCENTURY letter and the century of two-digit years, shared by DATE and DATETIME text.
#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "genlib/date_text.h"
#include "oslib/os_leaf_lock.h"
#include "zq_api.h"
#include "zq_datetime.h"
#include "zq_locale.h"

#include <atomic>
#include <cstring>

namespace {

// 0 until a valid value (or no value) has been seen; then kept for the process.
std::atomic<int32_t> century_letter{0};
os_leaf_lock century_mu;

} // namespace

int32_t date_century_letter()
{
    const int32_t seen = century_letter.load(std::memory_order_acquire);
    if (seen != 0)
        return seen;
    os_leaf_hold hold(century_mu);
    if (const int32_t again = century_letter.load(std::memory_order_acquire); again != 0)
        return again;
    const char *v = vlm_getenv("DBCENTURY");
    int32_t letter = 0;
    if (v == nullptr)
        letter = 'R';
    else if (v[0] != '\0' && v[1] == '\0' && std::strchr("PFCR", v[0]) != nullptr)
        letter = v[0];
    // Another value is passed on as no letter, which the century rule reads as 'R', and the
    // variable is looked at again next time.
    if (letter != 0)
        century_letter.store(letter, std::memory_order_release);
    return letter;
}

void date_century_forget() { century_letter.store(0, std::memory_order_release); }

int32_t rgetcentury(int32_t month, int32_t day, int32_t year)
{
    lvx_context *ctx = nullptr;
    if (date_context(&ctx) != 0)
        return DATE_E_NOMATCH;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    int32_t *err = _zq_ext_errno(loc);
    if (err != nullptr)
        *err = 0;
    const int32_t c = zq_getcentury(loc, month, day, year, date_century_letter());
    if (c >= 0)
        return c;
    switch (err != nullptr ? *err : 0) {
    case ZQ_ETIME_MDAY: return DATE_E_DAY;
    case ZQ_ETIME_MONTH: return DATE_E_MONTH;
    case ZQ_ETIME_YEAR: return DATE_E_YEAR;
    default: return DATE_E_NOMATCH;
    }
}
