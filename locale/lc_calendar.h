// What the date formatter and parser share with the calendar conversions.
#ifndef LOCALE_LC_CALENDAR_H
#define LOCALE_LC_CALENDAR_H

#include <cstdint>

#include "zq_calendar.h"

// zq_alt_getcentury with today's Gregorian date given (month 1..12, day, full year), for a
// century rule that has already resolved the current date (its override included).
int32_t zq_alt_century_at(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                          int32_t cur_month, int32_t cur_day, int32_t cur_year, int32_t rule);

#endif
