// The current local date and time that the language library asks for through its hooks:
// the date of the DATETIME current time (shifted by DBTODAY), the time of the clock.
#include "core/lvx_value_seams.h"
#include "genlib/dt_values.h"

#include "zq_locale.h"

#include <ctime>

namespace {

bool local_now(std::tm &tm)
{
    std::time_t now = std::time(nullptr);
    return localtime_r(&now, &tm) != nullptr;
}

} // namespace

// The current date of the DATETIME current time, so that the language library's century
// rules see the date that DBTODAY sets.
int32_t lvx_current_mdy(int16_t mdy[3])
{
    if (mdy == nullptr)
        return -1;
    dec_t now;
    rdtcurrent(&now);
    uint8_t p[DT_PAIRS];
    rdtpairs(&now, TU_DTENCODE(TU_YEAR, TU_F5), p);
    if (p[2] == 0) {
        std::tm tm{};
        if (!local_now(tm))
            return -1;
        mdy[0] = static_cast<int16_t>(tm.tm_mon + 1);
        mdy[1] = static_cast<int16_t>(tm.tm_mday);
        mdy[2] = static_cast<int16_t>(tm.tm_year + 1900);
        return 0;
    }
    mdy[0] = p[2];
    mdy[1] = p[3];
    mdy[2] = static_cast<int16_t>(p[0] * 100 + p[1]);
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
