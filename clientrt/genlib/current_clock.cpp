// The current local date and time that the language library asks for through its hooks.
// The system clock until the DATETIME current time (with DBTODAY) is built.
#include "core/lvx_value_seams.h"

#include "zq_locale.h"

#include <ctime>

namespace {

bool local_now(std::tm &tm)
{
    std::time_t now = std::time(nullptr);
    return localtime_r(&now, &tm) != nullptr;
}

} // namespace

int32_t lvx_current_mdy(int16_t mdy[3])
{
    std::tm tm{};
    if (mdy == nullptr || !local_now(tm))
        return -1;
    mdy[0] = static_cast<int16_t>(tm.tm_mon + 1);
    mdy[1] = static_cast<int16_t>(tm.tm_mday);
    mdy[2] = static_cast<int16_t>(tm.tm_year + 1900);
    return 0;
}

int32_t lvx_current_tm(zq_tm *out)
{
    std::tm tm{};
    if (out == nullptr || !local_now(tm))
        return -1;
    *out = zq_tm{0, tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year,
                 tm.tm_wday, tm.tm_yday, tm.tm_isdst, {0, 0}};
    return 0;
}
