// Today's date, shifted by DBTODAY, else with a per-thread cache of the local-time
// conversion per quarter-hour of the clock.
#include "core/tcb.h"
#include "genlib/dt_values.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr int64_t quarter_hour = 900;

// The clock through the C-runtime table, so that an application's replacement is used.
time_t clock_now()
{
    using time_fn = time_t (*)(time_t *);
    return reinterpret_cast<time_fn>(crt_vector[CRTV_TIME])(nullptr);
}

int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool same_local_date(time_t t, const std::tm &ref)
{
    std::tm lt{};
    return localtime_r(&t, &lt) != nullptr && lt.tm_year == ref.tm_year &&
           lt.tm_yday == ref.tm_yday;
}

} // namespace

// Reads the clock on every call; the conversion to a local date is kept for the rest of
// the clock's quarter-hour, but only when that whole quarter-hour lies on one local date
// (a zone whose offset is not a whole number of quarter-hours has its midnight inside one).
extern "C" VLM_API void rtoday(int32_t *today)
{
    gentcb *g = rt_check_gen();
    if (g == nullptr)
        return;
    // Under DBTODAY the date is that of the shifted clock, on every call.
    if (int32_t shifted = 0; dt_shifted_today(&shifted)) {
        g->today_cached = shifted;
        *today = shifted;
        return;
    }

    const time_t now = clock_now();
    const int64_t stamp = floor_div(static_cast<int64_t>(now), quarter_hour);
    // A cached day of 0 (31 December 1899) marks an empty cache: the block starts zeroed.
    if (g->today_cached != 0 && g->today_stamp == static_cast<int32_t>(stamp)) {
        *today = g->today_cached;
        return;
    }

    g->today_cached = 0;
    std::tm lt{};
    if (localtime_r(&now, &lt) == nullptr) {
        *today = VLM_DATE_NULL;
        return;
    }
    const int16_t mdy[3] = {static_cast<int16_t>(lt.tm_mon + 1),
                            static_cast<int16_t>(lt.tm_mday),
                            static_cast<int16_t>(lt.tm_year > 9999 - 1900 || lt.tm_year < 1 - 1900
                                                     ? 0 : lt.tm_year + 1900)};
    int32_t day = VLM_DATE_NULL;
    if (mdy[2] == 0 || rmdyjul(mdy, &day) != 0) {
        *today = VLM_DATE_NULL;
        return;
    }
    *today = day;

    const time_t first = static_cast<time_t>(stamp * quarter_hour);
    const time_t last = static_cast<time_t>(first + quarter_hour - 1);
    if (same_local_date(first, lt) && same_local_date(last, lt)) {
        g->today_stamp = static_cast<int32_t>(stamp);
        g->today_cached = day;
    }
}
